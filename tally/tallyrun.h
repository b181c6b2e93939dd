#pragma once

#include "fees/feecalc.h"
#include "fees/feerowwriter.h"
#include "platform/database.h"
#include "platform/money.h"
#include "tally/tallysettings.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace kb::tally {

class SheetReader;

// A run that cannot go on: the month folder (and the patient, when one was being
// tallied) with the engine's or the check's own text. The report run shows it
// and previews nothing.
class TallyError : public std::runtime_error
{
public:
    TallyError(const QString &monthFolder, const QString &patientId, const QString &message);
    QString monthFolder() const { return m_monthFolder; }
    QString patientId() const { return m_patientId; }
    QString message() const { return m_message; }

private:
    QString m_monthFolder;
    QString m_patientId;
    QString m_message;
};

// One row of W_集計表: a sheet of a visited month with its recomputed fees.
struct TallyRow
{
    QString 月度; // yyyymm of the visited database
    QDate 集計月度;
    QString 患者ID, 患者名, ﾌﾘｶﾞﾅ;
    int 施術種別 = 0;
    int 保険種別ｺｰﾄﾞ = 0;
    QString 保険種別名;
    int 料金FLG = 0;
    int 本人家族 = 0; // 本人・家族
    QString 家族名;
    int 年齢FLG = 0;
    int 負担割合 = 0;
    int まる福種別 = 0;
    QString 保険者番号, 保険者名, 被保険者証記号, 被保険者証番号, 被保険者名, 被保険者ﾌﾘｶﾞﾅ;
    int 転帰 = 0;
    int 施術日数 = 0;
    Money 一部負担額, まる福自己負担額, 自己負担額, 施術総料金;
    int 初療日 = 0;
    int ﾏｯｻｰｼﾞ初回数 = 0; Money ﾏｯｻｰｼﾞ初金額;
    int ﾏｯｻｰｼﾞ回数 = 0;   Money ﾏｯｻｰｼﾞ金額;
    int 温罨回数 = 0;     Money 温罨金額;
    int 温電回数 = 0;     Money 温電金額;
    int 変形徒手回数 = 0; Money 変形徒手金額;
    int 鍼初回数 = 0;     Money 鍼初金額;
    int 鍼回数 = 0;       Money 鍼金額;
    int 灸初回数 = 0;     Money 灸初金額;
    int 灸回数 = 0;       Money 灸金額;
    int 鍼灸初回数 = 0;   Money 鍼灸初金額;
    int 鍼灸回数 = 0;     Money 鍼灸金額;
    int 電療回数 = 0;     Money 電療金額;
    int 往療回数 = 0;     Money 往療金額;
    int 特別地域回数 = 0; Money 特別地域金額;
    Money 施術報告書交付料;
    int ﾏｯｻｰｼﾞ部位数1 = 0, ﾏｯｻｰｼﾞ部位数2 = 0, 変形徒手肢数 = 0, 温罨法FLG = 0;
    int はりFLG = 0, きゅうFLG = 0, 電療FLG = 0;
    int 往療FLG = 0;
    QString 往療距離; // always empty
    int レセプト回数 = 0;
    int 返戻FLG = 0;
    int 印刷順 = 9;
    QString 請求先保険者番号, 請求先保険者名, 請求先県番号;
    int 総括票FLG = 0, 償還FLG = 0;
};

// The 73 columns of W_集計表 in table order.
const QStringList &tallyColumns();

// --- The rules of a row, each on its own ---

struct BurdenClass
{
    int tenths = 0;  // 負担割合 of the row and the fee calculation's burden
    int ageFlag = 0; // 年齢FLG
};
// The sheet's 負担割合 code: 0 1割, 1 老3割, 2 3割, 3 2割, 4 老2割, any other none.
BurdenClass burdenClass(int code);

// 印刷順 of an insurance system (保険制度): 5 老人保健, 4 国民健保/退職者,
// 3 健康保険協, 2 健康保険組, 1 市町村共済/共済組合, 9 anything else.
int printOrder(const QString &insuranceSystem);

// 本人・家族 and 家族名 from 続柄, the name and 世帯主でない本人FLG.
struct FamilyValues
{
    int familyFlag = 0; // 本人・家族
    QString givenName;  // 家族名
};
FamilyValues familyValues(const QString &relation, const QString &patientName, int notHeadSelfFlag);

// 請求先保険者番号, 請求先保険者名 and 請求先県番号 of an insurer number.
struct ClaimTargetValues
{
    QString number;
    QString name;
    QString prefecture;
};
ClaimTargetValues claimTargetOf(const QString &insurerNumber, const QString &insurerName, int printOrder,
                                const QList<ClaimTarget> &table);


// The class sums of one patient's month, as the work views Q_レセプト（初検料）,
// （料金１）..（料金４）, （往療料） and （特別地域） give them for the patient, taken
// from the calculation's own rows.
struct ClassSums
{
    struct Sum
    {
        int count = 0;
        Money amount;
    };
    Sum firstVisit;
    std::array<Sum, 4> feeClass{};
    Sum distance;
    Sum specialArea;
};
ClassSums classSums(const MonthFeeRows &rows);

// --- The run ---

// The WHERE text over Q_集計表 of a mode and its bound values.
struct TallySelection
{
    QString where;
    QVariantList values;
};
// Mode 1: the institution's sheets claimed in the current month; mode 2: every
// sheet of the institution; any other mode: the sheets claimed in the current
// month that are not returned and, when the visited database is the current
// month's own, every returned sheet as well. Months compare as dates.
TallySelection tallySelection(int mode, qint64 institutionId, const QDate &currentMonth, const QDate &visitedMonth);

// Where the time of a run goes (the benchmark reads it).
struct TallyTimings
{
    std::chrono::nanoseconds monthReads{};
    std::chrono::nanoseconds feeCalculation{};
    std::chrono::nanoseconds workWrites{};
};

using ProgressFn = std::function<void(const QString &)>;

// One report run's tally: PrepareTally once per visited month appends that
// month's rows to W_集計表. The work database must outlive the run; the run
// prepares its statements once.
class TallyRun
{
public:
    TallyRun(const TallySettings &settings, Database &workDb, ProgressFn progress = {});
    // The run keeps a reference to its settings: never to a temporary.
    TallyRun(const TallySettings &&, Database &, ProgressFn = {}) = delete;
    ~TallyRun();
    TallyRun(const TallyRun &) = delete;
    TallyRun &operator=(const TallyRun &) = delete;

    // Opens the month folder's database read-only with the password, runs
    // PrepareTally on it and closes it again. Throws TallyError naming the folder.
    void visitMonth(const QString &monthFolder, int mode);

    // Reads the month database's control row, builds the mode's selection and
    // runs BuildTallyRows. A database without a control row (or without a month
    // in it) stops the run. Throws TallyError.
    void PrepareTally(Database &monthDb, int mode, const QString &monthFolder);

    // Recomputes every selected sheet of the month, ordered by patient, with the
    // month's own fee tables and appends its W_集計表 row; the month's rows are
    // committed together. The calculation's day and place rows of the month
    // replace those of the previous call and reach R_施術録（裏面）M and O at
    // finish(). A sheet charging a stored code that no choice of its box
    // stands for (of its row, of a day, or of a place on a sheet with home
    // visits) stops the run, named as every print names it. Throws TallyError
    // naming the month folder and the patient.
    void BuildTallyRows(Database &monthDb, const TallySelection &selection, const QDate &visitedMonth,
                        const Money &reportFee, const QString &monthFolder);

    // Empties R_施術録（裏面）M and O and writes the calculation's rows of the
    // last visited month into them (the daily tally reads them). Only that
    // month's rows survive a run, so the earlier months' rows are never
    // written. Throws TallyError.
    void finish();

    const TallyTimings &timings() const { return m_timings; }

    // The calendars and places of a month's patients, read once per month.
    struct Calendars;

private:
    TallyRow buildRow(const SheetReader &sheet, const Calendars &calendars, const QDate &visitedMonth,
                      const Money &reportFee, UnitPriceReader &prices, MonthFeeRows &feeRows);

    const TallySettings &m_settings;
    Database &m_work;
    ProgressFn m_progress;
    FeeCalcState m_state;
    FeeRowWriter m_feeRows;
    Statement m_insert;
    MonthFeeRows m_lastMonthRows;
    QString m_lastMonthFolder;
    TallyTimings m_timings;
};

} // namespace kb::tally
