#pragma once

#include <QString>
#include <QVariantList>

namespace kb {

struct InstitutionValues;
class Database;
class PrintBuild;
struct PrintDataContext;

// The documents printed beside the claim, from the stored sheets. Each build
// runs in one work-database transaction: its tables hold the rows of this
// call only, and on failure nothing is kept and DbError is thrown. A Null
// number reads as 0 and a Null text as "".

// The receipt rows: one R_レセプト（領収書） row (9 values) per selected sheet of
// Q_一括出力（領収書）. The receipt date is left empty on every row for which
// ctx.omitReceiptDate() answers true (asked row by row).
void BuildReceiptData(PrintDataContext &ctx, const QString &patientId);

// The patient's values of the consent form, from the stored sheet or the screens.
struct ConsentPatient
{
    QString 患者ID;
    QString 患者名;
    int 年号 = 0;       // era code of the birth date
    QString 年, 月, 日; // birth date as digits
    QString 郵便番号;   // the insured person's, from the insurance card
    QString 住所;
    int 施術種別 = 0;   // 0 massage, 1 acupuncture and moxibustion
};

// The 36 values of the R_同意書 row in column order: the patient ID and the
// kind always, the patient block (positions 2-8) when patientBlock (otherwise
// empty texts and era code 0), the clinic block (31-36) from the institution
// when clinicBlock (otherwise empty texts), -1 in 往療種別 and empty texts in
// the columns between.
QVariantList consentRow(const ConsentPatient &patient, bool patientBlock, bool clinicBlock,
                        const InstitutionValues &clinic);

// The consent form of one patient: one R_同意書 row (36 values), none when the
// patient has no sheet. patientFlag 1 fills the patient block, clinicFlag 1
// the clinic block (from ctx.CurrentInstitution); the two middle arguments
// are kept for the callers' sake and not read.
void BuildConsentData(PrintDataContext &ctx, const QString &patientId, int patientFlag, int unusedFlag1,
                      int unusedFlag2, int clinicFlag);

// The home-visit breakdown: one R_往療内訳表H row per selected sheet with home
// visits, then one R_往療内訳表M row per visit day of R_施術録（裏面）M (the
// rows the last fee calculation left, so BuildRecordBackData runs first) of
// the patients that have a header row, then blank rows 行 51.. that fill each
// patient's page to a multiple of 15 lines (15 for a patient without visit rows).
void BuildVisitBreakdownData(PrintDataContext &ctx, const QString &patientId);

// The blank lines after `visitRows` rows of a patient's breakdown.
int breakdownBlankLines(int visitRows);

// The steps both breakdowns share (the stored sheets' above and the print
// window's): the R_往療内訳表M rows of the visit days in R_施術録（裏面）M of
// the patients with an R_往療内訳表H row, with the practitioner of the day,
// where the practitioner came from ("施術者宅" for the clinic of one who works
// from home) and the several-visits flag; and a patient's blank rows 行 51, 52,
// … after `visitRows` rows.
void insertVisitBreakdownRows(PrintBuild &build);
void insertBreakdownBlankRows(Database &work, const QString &patientId, int visitRows);

} // namespace kb
