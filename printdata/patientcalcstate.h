#pragma once

#include "fees/feerowwriter.h"
#include "fees/unitpricereader.h"
#include "platform/database.h"
#include "printdata/printdatacontext.h"
#include "storedsheet/feeinputs.h"

#include <QString>
#include <QStringList>

namespace kb {

class PrintBuild;
struct FeeCalcState;
struct PrintDataContext;

// The fee inputs of one patient from the sheet as stored in the month
// database: its stored codes and days are read by the sheet's decoders into a
// FeeSheet, which sheet::fillFeeInputs makes the calculation's inputs of, as
// for the sheet on screen. Then it runs the month calculation, which appends
// the patient's rows to R_施術録（裏面）M and O (the caller empties them once,
// before its loop).
//
// One loader serves one build: its statements, the price reader and the row
// writer are prepared once and kept for patient after patient.
class PatientCalcStateLoader
{
public:
    explicit PatientCalcStateLoader(PrintBuild &build);

    // LoadPatientCalcState: afterwards context().FeeState holds the patient's
    // inputs and month results. A patient without a settings row gets every
    // setting 0 and no clinic entry; without a calendar row no day is priced;
    // only the days of the month are filled. A stored first-visit date that is
    // no valid era date gives no first-visit day. Throws DbError or
    // FeeCalcError.
    void load(const QString &patientId);

private:
    void readSettings(sheet::FeeSheet &sheet, const QString &patientId);
    // The burden of a sheet whose stored code stands for none: its insurance kind's.
    sheet::Burden kindBurden(const QString &patientId);
    void readPlaces(sheet::FeeSheet &sheet, const QString &patientId);
    void readDays(sheet::FeeSheet &sheet, const QString &patientId);

    PrintDataContext &m_ctx;
    UnitPriceReader m_prices;
    FeeRowWriter m_rows;
    Statement m_settings;
    RowColumns m_settingColumns;
    Statement m_places;
    Statement m_days;
    int m_dayColumns[6][31] = {}; // 施術, 施術B, 温罨, 前患家名, 同一算定, 往療順 by day
    bool m_dayColumnsKnown = false;
    bool m_secondSet = false;   // a massage sheet with a second set of regions
    QStringList m_placeItems;   // the clinic and the places, as a day names its place
};

// The day of the first-visit date when it lies in the month, else 0. The date
// is the era name and the stored year, month and day; one that does not read
// as a valid era date gives 0, and so does an unset date (all three 0).
int firstVisitDayInMonth(const QString &eraName, int year, int month, int day,
                         const QString &currentMonth);


} // namespace kb
