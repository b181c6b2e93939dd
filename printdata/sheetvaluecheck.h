#pragma once

#include "platform/database.h"
#include "printdata/printdatacontext.h"
#include "report/printworktables.h"
#include "storedsheet/days/daychecks.h"
#include "storedsheet/storedday.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace kb::sheet {
struct BoxFault;
struct SheetMain;
struct VisitWorkRow;
} // namespace kb::sheet

namespace kb {

// The refusal of a value of a patient's sheet that no box of a document can
// take as it stands: the document when the value is one document's own
// ("【領収書】"), the patient, then the box and the value as the sheet's own
// check says them, under its title.
PrintMessage sheetValueRefusal(const QString &patient, const sheet::BoxFault &fault,
                               const QString &document = QString());
// The refusal of a day's stored code that no choice of its box stands for,
// named with the patient, the day, the column and the code as stored.
PrintMessage dayValueRefusal(const QString &patient, const days::UnlistedDayCode &code);

// Whose a row of a patient's document is, for the report's refusal of a
// value its digit boxes would cut: the row's 患者ID, told as
// "患者：0030 山田 太郎" with the name of the month's sheet (the ID alone when
// the month holds none), and for a value copied from the patient's sheet
// (the card's insurer, the consenting doctor) the sheet's box:
// "患者：0030 山田 太郎（受療者票の保険証の[保険者名]）" (patientSheetBoxPrintedAs),
// the box of the value the row holds where the claim builders copied another
// there (PrintDataContext::HeldOnClaimRows). The month connection of `print`
// must outlive the report's preparation.
ReportRequest::RowOwner patientRowOwner(const PrintDataContext &print);

// The checks of a patient's document and whose each value is, for the
// report's refusals: the code lists of the coded values its forms circle
// (patientDocumentCodeLists), the institution's box for the institution's
// values (institutionKeeper), the row's patient for the others
// (patientRowOwner).
void nameValueOwners(ReportRequest &request, const PrintDataContext &print);

// The coded values the patient documents mark by circling an option or
// print as one of the texts of their codes, each with the codes of its list
// that mark nothing: the eras of the dates (the consent form's by name), the
// sexes (9 unknown), the onset and the outcome, the institution's kinds of
// bank, branch (5 a blank choice) and deposit, the kind of treatment
// (マッサージ, 鍼灸), the welfare kind (the visits' breakdown by name), the
// insured person's class and the co-payment tenths.
QHash<QString, QStringList> patientDocumentCodeLists();

// Where the institution's values that a document prints are mended, for the
// report's refusal of one (ReportRequest::keeper): a claim's 口座番号, the
// practitioner of a visit, a formula's 施術者名 are the current
// institution's, kept in 施設届出 (M_機関), and named there by the box that
// holds the refused value (institutionBoxOf), as the window's own refusals
// name it: "施設届出（機関ID 1）の[代理人・口座番号]". A column or formula
// that prints no value of the institution, or a value none of its boxes
// holds, gives "" and the row's owner is named. `month` must outlive the
// report's preparation.
std::function<QString(const QString &name, const QString &value, char32_t character)>
institutionKeeper(Database &month);

// The one check of what a print charges of a patient's sheet, on every print
// path: the sheet's print window gives the sheet on screen, 個別印刷 and the
// batch the sheet as the sheet program loads it (StoredSheetCheck). Every
// document but the consent form charges the sheet, so each of these is named
// with the patient, the first found in this order: a stored code that no
// choice of its box stands for (unlistedCodeFault: 性別 3, まる福種別 9, 負担割合
// 1.5), which would be charged and printed as the choice its box shows; a
// day's code that no choice of its box stands for (`dayCode`: 施術B 2, 温罨 5,
// 同一算定 7), which would be charged and printed as the choice its box shows
// or as none; a home-visit place's 特別地域FLG no box state stands for
// (placeFlagFault), which would charge the place as outside a special area,
// named with the place; and a まる福 自己負担額 that no box takes
// (welfareAmountFault: past its four places, below zero, with a fraction),
// which would print as another number.
// nullopt when the sheet charges what it can print.
std::optional<PrintMessage> chargedValueRefusal(const sheet::SheetMain &main,
                                                const QList<sheet::VisitWorkRow> &places = {},
                                                std::optional<days::UnlistedDayCode> dayCode = std::nullopt);

// The stored sheets of a print, one after the other, read as the sheet
// program loads them and looked at by chargedValueRefusal: their coded
// columns (storedsheet/storedcodes.h), the era codes of their dates among
// them (a code that names no era would print a date without its era), the
// welfare amount, its days of the month as every program reads a stored day
// (readStoredDay) and its home-visit places' 特別地域FLG as the sheet's load
// reads them (storedVisitRow); each is named with the patient and its box.
// Its statements are prepared once. For a whole month's print
// (`wholeMonth`) it first finds, in one pass over every sheet, the sheets
// holding anything but what their boxes store, and reads only those. Throws
// DbError.
class StoredSheetCheck
{
public:
    StoredSheetCheck(Database &month, bool wholeMonth);
    // The refusal for the patient's stored sheet; nullopt when it holds what
    // a print can charge, or when the month holds no sheet of the ID.
    std::optional<PrintMessage> refusal(const QString &patientId);

private:
    // The first of the patient's days of the month holding a code no choice stands for.
    std::optional<days::UnlistedDayCode> unlistedDay(const QString &patientId);

    Statement m_days;
    Statement m_sheet;
    Statement m_places; // the sheet's rows of E_往療
    int m_dayCount = days::MonthDayColumns;
    std::array<days::StoredDayColumns, days::MonthDayColumns> m_dayColumns{};
    // For a whole month: the patients whose sheet refusal() reads, and
    // those whose days unlistedDay() reads; without it, every patient's.
    std::optional<std::pair<QSet<QString>, QSet<QString>>> m_doubtful;
    // The tables whose coded columns m_sheet reads, in the order they are
    // judged, each with where its columns stand in the row.
    QList<std::pair<QString, QHash<QString, int>>> m_codedAt;
};

// The first patient of the selection (one patient by the ID given, or every
// batch patient in the order of their IDs) whose stored sheet a print would
// charge with a value no box takes, named; nullopt when there is none. Asked
// before a document is built, so that nothing is built, read or printed for
// it. Throws DbError.
std::optional<PrintMessage> storedSheetRefusal(Database &month, const PatientSelection &patients);

} // namespace kb
