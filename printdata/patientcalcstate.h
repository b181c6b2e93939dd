#pragma once

#include "fees/feeinputs.h"
#include "fees/feerowwriter.h"
#include "fees/storedfeesheet.h"
#include "fees/unitpricereader.h"
#include "platform/database.h"
#include "printdata/printdatacontext.h"
#include "storedsheet/insurancekind.h"
#include "storedsheet/storedday.h"

#include <QString>
#include <QStringList>

#include <array>

namespace kb {

class PrintBuild;
struct FeeCalcState;
struct PrintDataContext;

// The fee inputs of one patient from the sheet as stored in the month
// database: its columns are read into the stored codes, which the stored
// sheet's one reading (fees/storedfeesheet.h, as the tally's) makes a
// FeeSheet of, and sheet::fillFeeInputs makes the calculation's inputs of
// that, as for the sheet on screen. Then it runs the month calculation, which
// appends the patient's rows to R_施術録（裏面）M and O (the caller empties them
// once, before its loop).
//
// One loader serves one build: its statements, the price reader and the row
// writer are prepared once and kept for patient after patient.
class PatientCalcStateLoader
{
public:
    explicit PatientCalcStateLoader(PrintBuild &build);

    // LoadPatientCalcState: afterwards context().FeeState holds the patient's
    // inputs and month results, and sheet() the sheet they came from. Throws
    // DbError or FeeCalcError.
    void load(const QString &patientId);
    // The stored sheet as read, without pricing it: what a printed document
    // shows of the sheet's flags and codes. A patient without a settings row
    // gets every setting 0 and no clinic entry; without a calendar row no day
    // is priced; only the days of the month are filled. A stored first-visit
    // date that is no valid era date gives no first-visit day. Throws DbError.
    sheet::FeeSheet read(const QString &patientId);
    const sheet::FeeSheet &sheet() const { return m_sheet; }
    // Whether the sheet read last has the second body chart (storedSecondSet).
    bool secondChart() const { return m_secondChart; }

private:
    bool readSettings(sheet::StoredSheetCodes &codes, qint64 &kindCode, const QString &patientId);
    QList<VisitPlace> readPlaces(const QString &patientId);
    bool readDays(days::StoredMonth &days, const QString &patientId);

    PrintDataContext &m_ctx;
    UnitPriceReader m_prices;
    FeeRowWriter m_rows;
    sheet::KindBurdens m_kinds;
    Statement m_settings;
    RowColumns m_settingColumns;
    Statement m_places;
    Statement m_days;
    std::array<days::StoredDayColumns, 31> m_dayColumns{}; // by day
    bool m_dayColumnsKnown = false;
    sheet::FeeSheet m_sheet;
    bool m_secondChart = false;
};

} // namespace kb
