#pragma once

#include "fees/feerowwriter.h"
#include "fees/unitpricereader.h"
#include "platform/database.h"
#include "printdata/printdatacontext.h"

#include <QString>

namespace kb {

class PrintBuild;
struct FeeCalcState;
struct PrintDataContext;

// The batch twin of the screens' fee inputs: fills the fee calculation's
// state of one patient from the sheet as stored in the month database and
// runs the month calculation, which appends the patient's rows to
// R_施術録（裏面）M and O (the caller empties them once, before its loop).
//
// One loader serves one build: its statements, the price reader and the row
// writer are prepared once and kept for patient after patient.
class PatientCalcStateLoader
{
public:
    explicit PatientCalcStateLoader(PrintBuild &build);

    // LoadPatientCalcState: afterwards context().FeeState holds the patient's
    // inputs and month results. A patient without a settings row gets every
    // setting 0 and no clinic entry; without a calendar row no day is priced.
    // A stored first-visit date that is no valid era date gives no first-visit
    // day. Throws DbError or FeeCalcError.
    void load(const QString &patientId);

private:
    void readSettings(FeeCalcState &s, const QString &patientId);
    void readPlaces(FeeCalcState &s, const QString &patientId);
    void readDays(FeeCalcState &s, const QString &patientId);

    PrintDataContext &m_ctx;
    UnitPriceReader m_prices;
    FeeRowWriter m_rows;
    Statement m_settings;
    RowColumns m_settingColumns;
    Statement m_places;
    Statement m_days;
    int m_dayColumns[6][31] = {}; // 施術, 施術B, 温罨, 前患家名, 同一算定, 往療順 by day
    bool m_dayColumnsKnown = false;
};

// The day of the first-visit date when it lies in the month, else 0. The date
// is the era name and the stored year, month and day; one that does not read
// as a valid era date gives 0, and so does an unset date (all three 0).
int firstVisitDayInMonth(const QString &eraName, int year, int month, int day,
                         const QString &currentMonth);

// The three electrotherapy flags of 鍼灸電療 ("101": needle and light), read as
// its three-digit form: a number is padded with zeros, any other character
// counts 0.
std::array<int, 3> electroFlags(const QString &stored);

} // namespace kb
