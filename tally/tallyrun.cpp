#include "tally/tallyrun.h"

#include "common/eradate.h"
#include "common/monthdb.h"
#include "common/storedentry.h"
#include "fees/storedfeesheet.h"
#include "fees/unitpricereader.h"
#include "storedsheet/days/daychecks.h"
#include "storedsheet/insurancekind.h"
#include "storedsheet/save/sheetchecks.h"
#include "storedsheet/sheetvalue.h"
#include "storedsheet/storedcodes.h"
#include "storedsheet/storedday.h"
#include "storedsheet/storedsheet.h"
#include "tally/prefectures.h"

#include <QHash>
#include <QSet>

#include <optional>
#include <vector>

namespace kb::tally {

namespace {

using Clock = std::chrono::steady_clock;

// Adds the time from construction to destruction to a counter.
class Stopwatch
{
public:
    explicit Stopwatch(std::chrono::nanoseconds &total) : m_total(total), m_start(Clock::now()) {}
    ~Stopwatch() { m_total += Clock::now() - m_start; }

private:
    std::chrono::nanoseconds &m_total;
    Clock::time_point m_start;
};

// A numeric sheet column without a value: the run stops rather than guess 0.
struct MissingValue
{
    QString column;
};

QString missingValueText(const QString &column)
{
    return QStringLiteral("「%1」に値がありません。").arg(column);
}

QString monthFolderOf(const QDate &month)
{
    return month.toString(QStringLiteral("yyyyMM"));
}

// Trims half-width blanks only: a full-width blank is part of a stored name.
QString trimHalfWidth(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

// Reads the columns of one result by name, each name looked up once.
class SheetReader
{
public:
    explicit SheetReader(const Statement &st) : m_st(st) {}

    int index(const QString &name) const
    {
        auto it = m_index.constFind(name);
        if (it == m_index.constEnd()) {
            const int i = m_st.columnIndex(name);
            if (i < 0)
                throw DbError(QStringLiteral("no column %1 in the result").arg(name));
            it = m_index.insert(name, i);
        }
        return *it;
    }
    QString text(const QString &name) const { return m_st.text(index(name)); }
    QDate date(const QString &name) const { return m_st.date(index(name)); }
    // A value compared with a constant: Null compares with nothing, read as 0.
    int compared(const QString &name) const { return int(m_st.integer(index(name))); }
    // A value taken as it is: Null stops the run.
    int required(const QString &name) const
    {
        const int i = index(name);
        if (m_st.isNull(i))
            throw MissingValue{name};
        return int(m_st.integer(i));
    }
    // Values read as every program reads a stored sheet: Null is 0 (or Null itself).
    Money money(const QString &name) const { return m_st.money(index(name)); }
    Distance distance(const QString &name) const { return storedDistance(m_st, index(name)); }
    QVariant value(const QString &name) const { return m_st.value(index(name)); }
    // The stored codes of the sheet's main row and illness row that no
    // choice of their box stands for, as every print judges them; a column
    // the result lacks is not judged.
    UnlistedCodes unlistedCodes(const sheet::MasterListed &masterListed) const
    {
        return m_coded.unlisted(m_st, masterListed);
    }

private:
    const Statement &m_st;
    mutable QHash<QString, int> m_index;
    const sheet::ResultCodedColumns m_coded{
        m_st, {QStringLiteral("E_受療者票"), QStringLiteral("E_受療者票（傷病等）")}};
};

TallyError::TallyError(const QString &monthFolder, const QString &patientId, const QString &message)
    : std::runtime_error(message.toStdString()), m_monthFolder(monthFolder), m_patientId(patientId),
      m_message(message)
{
}

const QStringList &tallyColumns()
{
    static const QStringList columns = {
        QStringLiteral("月度"), QStringLiteral("集計月度"), QStringLiteral("患者ID"), QStringLiteral("患者名"),
        QStringLiteral("ﾌﾘｶﾞﾅ"), QStringLiteral("施術種別"), QStringLiteral("保険種別ｺｰﾄﾞ"),
        QStringLiteral("保険種別名"), QStringLiteral("料金FLG"), QStringLiteral("本人・家族"),
        QStringLiteral("家族名"), QStringLiteral("年齢FLG"), QStringLiteral("負担割合"),
        QStringLiteral("まる福種別"), QStringLiteral("保険者番号"), QStringLiteral("保険者名"),
        QStringLiteral("被保険者証記号"), QStringLiteral("被保険者証番号"), QStringLiteral("被保険者名"),
        QStringLiteral("被保険者ﾌﾘｶﾞﾅ"), QStringLiteral("転帰"), QStringLiteral("施術日数"),
        QStringLiteral("一部負担額"), QStringLiteral("（まる福）自己負担額"), QStringLiteral("自己負担額"),
        QStringLiteral("施術総料金"), QStringLiteral("初療日"), QStringLiteral("ﾏｯｻｰｼﾞ初回数"),
        QStringLiteral("ﾏｯｻｰｼﾞ初金額"), QStringLiteral("ﾏｯｻｰｼﾞ回数"), QStringLiteral("ﾏｯｻｰｼﾞ金額"),
        QStringLiteral("温罨回数"), QStringLiteral("温罨金額"), QStringLiteral("温電回数"),
        QStringLiteral("温電金額"), QStringLiteral("変形徒手回数"), QStringLiteral("変形徒手金額"),
        QStringLiteral("鍼初回数"), QStringLiteral("鍼初金額"), QStringLiteral("鍼回数"), QStringLiteral("鍼金額"),
        QStringLiteral("灸初回数"), QStringLiteral("灸初金額"), QStringLiteral("灸回数"), QStringLiteral("灸金額"),
        QStringLiteral("鍼灸初回数"), QStringLiteral("鍼灸初金額"), QStringLiteral("鍼灸回数"),
        QStringLiteral("鍼灸金額"), QStringLiteral("電療回数"), QStringLiteral("電療金額"),
        QStringLiteral("往療回数"), QStringLiteral("往療金額"), QStringLiteral("特別地域回数"),
        QStringLiteral("特別地域金額"), QStringLiteral("施術報告書交付料"), QStringLiteral("ﾏｯｻｰｼﾞ部位数1"),
        QStringLiteral("ﾏｯｻｰｼﾞ部位数2"), QStringLiteral("変形徒手肢数"), QStringLiteral("温罨法FLG"),
        QStringLiteral("はりFLG"), QStringLiteral("きゅうFLG"), QStringLiteral("電療FLG"),
        QStringLiteral("往療FLG"), QStringLiteral("往療距離"), QStringLiteral("レセプト回数"),
        QStringLiteral("返戻FLG"), QStringLiteral("印刷順"), QStringLiteral("請求先保険者番号"),
        QStringLiteral("請求先保険者名"), QStringLiteral("請求先県番号"), QStringLiteral("総括票FLG"),
        QStringLiteral("償還FLG"),
    };
    return columns;
}

BurdenClass burdenClass(int code)
{
    switch (code) {
    case 0: return {1, 1};
    case 1: return {3, 1};
    case 2: return {3, 0};
    case 3: return {2, 2};
    case 4: return {2, 1};
    default: return {0, 0};
    }
}

int printOrder(const QString &system)
{
    if (system == u"老人保健")
        return 5;
    if (system == u"国民健保" || system == u"退職者")
        return 4;
    if (system == u"健康保険協")
        return 3;
    if (system == u"健康保険組")
        return 2;
    if (system == u"市町村共済" || system == u"共済組合")
        return 1;
    return 9;
}

FamilyValues familyValues(const QString &relation, const QString &patientName, int notHeadSelfFlag)
{
    if (relation == u"本人")
        return {0, QString()};
    FamilyValues v;
    v.familyFlag = notHeadSelfFlag == 1 ? 0 : 1;
    const QString name = trimHalfWidth(patientName);
    qsizetype blank = name.indexOf(u'\u3000');
    if (blank < 0)
        blank = name.indexOf(u' ');
    if (blank >= 0)
        v.givenName = name.mid(blank + 1, 20);
    return v;
}

ClaimTargetValues claimTargetOf(const QString &insurerNumber, const QString &insurerName, int order,
                                const QList<ClaimTarget> &table)
{
    // Format(number, "00000000"): a number is zero-padded to eight digits; a
    // text that is not one stays as it is.
    const QString padded = isAsciiDigits(insurerNumber) ? insurerNumber.rightJustified(8, u'0') : insurerNumber;
    ClaimTargetValues v{insurerNumber, insurerName, padded.mid(2, 2)};
    if (order == 4) {
        v.number = padded.mid(2, 6);
        for (const ClaimTarget &t : table) {
            if (t.保険者番号 == insurerNumber) {
                v.number = t.請求先番号;
                v.name = t.請求先名;
                break;
            }
        }
    } else if (order == 5) {
        const LateElderlyUnion u = LateElderlyUnionByPrefecture(insurerNumber.left(4));
        v.number = u.number;
        v.name = u.name;
    }
    return v;
}

ClassSums classSums(const MonthFeeRows &rows)
{
    ClassSums s;
    auto add = [](ClassSums::Sum &sum, const Money &amount) {
        if (amount > Money()) {
            ++sum.count;
            sum.amount += amount;
        }
    };
    for (const BackPageDayRow &r : rows.dayRows) {
        add(s.firstVisit, r.初検料);
        add(s.feeClass[0], r.料金1);
        add(s.feeClass[1], r.料金2);
        add(s.feeClass[2], r.料金3);
        add(s.feeClass[3], r.料金4);
        add(s.distance, r.往療料金);
        add(s.specialArea, r.特別地域料金);
    }
    return s;
}

TallySelection tallySelection(int mode, qint64 institutionId, const QDate &currentMonth, const QDate &visitedMonth)
{
    const QVariant id = institutionId;
    const QVariant month = dateToStored(currentMonth);
    // 集計月度 is compared as a date, whatever time part a stored value carries.
    switch (mode) {
    case 1:
        return {QStringLiteral("WHERE ([機関ID]=?) AND (date([集計月度])=?)"), {id, month}};
    case 2:
        return {QStringLiteral("WHERE ([機関ID]=?)"), {id}};
    default:
        if (visitedMonth == currentMonth)
            return {QStringLiteral("WHERE (([機関ID]=?) AND ([返戻FLG]=0) AND (date([集計月度])=?)) "
                                   "OR (([機関ID]=?) AND ([返戻FLG]=1))"),
                    {id, month, id}};
        return {QStringLiteral("WHERE ([機関ID]=?) AND ([返戻FLG]=0 AND date([集計月度])=?)"), {id, month}};
    }
}

// The calendars and home-visit places of every patient of a month database,
// read once per month instead of once per sheet, and the burdens of its
// insurance kinds, each read when a sheet first needs it.
struct TallyRun::Calendars
{
    explicit Calendars(Database &monthDb) : kinds(monthDb) {}

    QHash<QString, days::StoredMonth> days;
    QHash<QString, QList<VisitPlace>> places;
    // Each patient's places whose stored 特別地域FLG no state of its box
    // stands for (2, 1.5, 'a'), as the sheet's load keeps them.
    QHash<QString, QList<sheet::VisitWorkRow>> unlistedFlags;
    // The codes of M_鍼灸施術: an acupuncture content it lacks is charged by no print.
    QSet<qint64> contents;
    mutable sheet::KindBurdens kinds;
};

namespace {

void readCalendars(Database &monthDb, QHash<QString, days::StoredMonth> &days);
void readPlaces(Database &monthDb, TallyRun::Calendars &calendars);
std::optional<QString> chargedCodeFault(const SheetReader &sheet, const TallyRun::Calendars &calendars,
                                        const sheet::StoredSheetCodes &codes, const QString &patientId,
                                        const std::optional<days::UnlistedDayCode> &dayCode);

} // namespace

TallyRun::TallyRun(const TallySettings &settings, Database &workDb, ProgressFn progress)
    : m_settings(settings), m_work(workDb), m_progress(std::move(progress)), m_feeRows(workDb)
{
    m_state.MonthRoundingMode = settings.MonthRoundingMode;
}

TallyRun::~TallyRun() = default;

void TallyRun::visitMonth(const QString &monthFolder, int mode)
{
    Database monthDb;
    try {
        openMonthDatabase(monthDb, monthFolder, Database::OpenMode::ReadOnly);
    } catch (const DbError &e) {
        throw TallyError(monthFolder, QString(), e.message());
    }
    PrepareTally(monthDb, mode, monthFolder);
}

void TallyRun::PrepareTally(Database &monthDb, int mode, const QString &monthFolder)
{
    std::optional<ControlRow> control;
    try {
        control = readControlRow(monthDb);
    } catch (const DbError &e) {
        throw TallyError(monthFolder, QString(), e.message());
    }
    // Without its control row the month has no date and no report fee of its own.
    if (!control || !control->月度.isValid())
        throw TallyError(monthFolder, QString(), QStringLiteral("管理マスタに不備があります。"));
    const TallySelection selection =
        tallySelection(mode, m_settings.機関ID, m_settings.CurrentMonth, control->月度);
    BuildTallyRows(monthDb, selection, control->月度, control->施術報告書交付料, monthFolder);
}

void TallyRun::BuildTallyRows(Database &monthDb, const TallySelection &selection, const QDate &visitedMonth,
                              const Money &reportFee, const QString &monthFolder)
{
    QString patientId;
    try {
        // The month is read and its rows built first; the work database is
        // written only after, in one short transaction, so that no other
        // program's write waits for a month's read.
        std::vector<TallyRow> rows;
        // Only the last visited month's rows are written; cleared, not
        // reassigned, so that the next month reuses the memory.
        m_lastMonthRows.dayRows.clear();
        m_lastMonthRows.originRows.clear();
        m_lastMonthFolder = monthFolder;
        if (m_progress)
            m_progress(QStringLiteral("※※　[%1] 施術 集計中　※※").arg(monthFolderOf(visitedMonth)));

        // One read transaction: the month is read as one state, and the engine
        // does not check the file again at every statement.
        std::optional<ReadTransaction> monthRead(std::in_place, monthDb);
        Calendars calendars(monthDb);
        Statement sheets;
        {
            Stopwatch r(m_timings.monthReads);
            readCalendars(monthDb, calendars.days);
            readPlaces(monthDb, calendars);
            calendars.contents = sheet::acupunctureContentCodes(monthDb);
            sheets = monthDb.prepare(QStringLiteral("SELECT * FROM [Q_集計表] ") + selection.where
                                     + QStringLiteral(" ORDER BY [E患者.患者ID]"));
            for (int i = 0; i < selection.values.size(); ++i)
                sheets.bind(i + 1, selection.values.at(i));
        }
        UnitPriceReader prices(monthDb);
        const SheetReader sheet(sheets);
        MonthFeeRows feeRows;
        while (true) {
            {
                Stopwatch r(m_timings.monthReads);
                if (!sheets.step())
                    break;
            }
            patientId = sheet.text(QStringLiteral("E患者.患者ID"));
            rows.push_back(buildRow(sheet, calendars, visitedMonth, reportFee, prices, feeRows));
            // Moved, not copied: the patient's rows are not needed again.
            m_lastMonthRows.dayRows.insert(m_lastMonthRows.dayRows.end(),
                                           std::make_move_iterator(feeRows.dayRows.begin()),
                                           std::make_move_iterator(feeRows.dayRows.end()));
            m_lastMonthRows.originRows.insert(m_lastMonthRows.originRows.end(),
                                              std::make_move_iterator(feeRows.originRows.begin()),
                                              std::make_move_iterator(feeRows.originRows.end()));
        }
        patientId.clear();
        // The month's read ends before the work database is written.
        sheets = Statement();
        monthRead.reset();

        Stopwatch w(m_timings.workWrites);
        WriteTransaction workTx(m_work);
        for (const TallyRow &row : rows) {
            if (!m_insert.isValid()) {
                QStringList marks;
                for (int i = 0; i < tallyColumns().size(); ++i)
                    marks << QStringLiteral("?");
                m_insert = m_work.prepare(QStringLiteral("INSERT INTO [W_集計表] VALUES(%1)").arg(marks.join(u',')));
            }
            m_insert.reset();
            int n = 0;
            auto bind = [&](const auto &value) { m_insert.bind(++n, value); };
            bind(row.月度); bind(row.集計月度); bind(row.患者ID); bind(row.患者名); bind(row.ﾌﾘｶﾞﾅ);
            bind(row.施術種別); bind(row.保険種別ｺｰﾄﾞ); bind(row.保険種別名); bind(row.料金FLG);
            bind(row.本人家族); bind(row.家族名); bind(row.年齢FLG); bind(row.負担割合); bind(row.まる福種別);
            bind(row.保険者番号); bind(row.保険者名); bind(row.被保険者証記号); bind(row.被保険者証番号);
            bind(row.被保険者名); bind(row.被保険者ﾌﾘｶﾞﾅ); bind(row.転帰); bind(row.施術日数);
            bind(row.一部負担額); bind(row.まる福自己負担額); bind(row.自己負担額); bind(row.施術総料金);
            bind(row.初療日);
            bind(row.ﾏｯｻｰｼﾞ初回数); bind(row.ﾏｯｻｰｼﾞ初金額); bind(row.ﾏｯｻｰｼﾞ回数); bind(row.ﾏｯｻｰｼﾞ金額);
            bind(row.温罨回数); bind(row.温罨金額); bind(row.温電回数); bind(row.温電金額);
            bind(row.変形徒手回数); bind(row.変形徒手金額); bind(row.鍼初回数); bind(row.鍼初金額);
            bind(row.鍼回数); bind(row.鍼金額); bind(row.灸初回数); bind(row.灸初金額); bind(row.灸回数);
            bind(row.灸金額); bind(row.鍼灸初回数); bind(row.鍼灸初金額); bind(row.鍼灸回数); bind(row.鍼灸金額);
            bind(row.電療回数); bind(row.電療金額); bind(row.往療回数); bind(row.往療金額);
            bind(row.特別地域回数); bind(row.特別地域金額); bind(row.施術報告書交付料);
            bind(row.ﾏｯｻｰｼﾞ部位数1); bind(row.ﾏｯｻｰｼﾞ部位数2); bind(row.変形徒手肢数); bind(row.温罨法FLG);
            bind(row.はりFLG); bind(row.きゅうFLG); bind(row.電療FLG); bind(row.往療FLG); bind(row.往療距離);
            bind(row.レセプト回数); bind(row.返戻FLG); bind(row.印刷順); bind(row.請求先保険者番号);
            bind(row.請求先保険者名); bind(row.請求先県番号); bind(row.総括票FLG); bind(row.償還FLG);
            m_insert.exec();
        }
        workTx.commit();
    } catch (const MissingValue &m) {
        throw TallyError(monthFolder, patientId, missingValueText(m.column));
    } catch (const DbError &e) {
        throw TallyError(monthFolder, patientId, e.message());
    } catch (const FeeCalcError &e) {
        throw TallyError(monthFolder, patientId, QString::fromUtf8(e.what()));
    } catch (const TallyError &e) {
        throw TallyError(monthFolder, patientId, e.message());
    }
}

void TallyRun::finish()
{
    Stopwatch w(m_timings.workWrites);
    try {
        WriteTransaction tx(m_work);
        m_work.execScript(QStringLiteral("DELETE FROM [R_施術録（裏面）M]; DELETE FROM [R_施術録（裏面）O];"));
        m_feeRows.write(m_lastMonthRows);
        tx.commit();
    } catch (const DbError &e) {
        throw TallyError(m_lastMonthFolder, QString(), e.message());
    }
}

TallyRow TallyRun::buildRow(const SheetReader &sheet, const Calendars &calendars, const QDate &visitedMonth,
                            const Money &reportFee, UnitPriceReader &prices, MonthFeeRows &feeRows)
{
    FeeCalcState &s = m_state;

    TallyRow r;
    r.月度 = monthFolderOf(visitedMonth);
    r.集計月度 = sheet.date(QStringLiteral("集計月度"));
    r.患者ID = sheet.text(QStringLiteral("E患者.患者ID"));
    r.患者名 = sheet.text(QStringLiteral("患者名"));
    r.ﾌﾘｶﾞﾅ = sheet.text(QStringLiteral("ﾌﾘｶﾞﾅ"));
    r.保険種別ｺｰﾄﾞ = sheet.required(QStringLiteral("保険種別ｺｰﾄﾞ"));
    r.保険種別名 = sheet.text(QStringLiteral("保険種別名"));

    // The sheet as every program reads a stored sheet: its money, and the
    // codes the row shows of it, from the stored sheet's one reading and the
    // one mapping to the fee inputs, as its claim has them.
    sheet::StoredSheetCodes codes;
    codes.施術種別 = sheet.compared(QStringLiteral("施術種別"));
    codes.ﾏｯｻｰｼﾞ部位数 = sheet.compared(QStringLiteral("ﾏｯｻｰｼﾞ部位数"));
    codes.ﾏｯｻｰｼﾞ部位数2 = sheet.compared(QStringLiteral("ﾏｯｻｰｼﾞ部位数2"));
    codes.変形徒手 = {sheet.compared(QStringLiteral("変形徒手（右上肢）")), sheet.compared(QStringLiteral("変形徒手（左上肢）")),
                      sheet.compared(QStringLiteral("変形徒手（右下肢）")), sheet.compared(QStringLiteral("変形徒手（左下肢）"))};
    codes.温罨法等 = sheet.compared(QStringLiteral("温罨法等"));
    codes.鍼灸施術内容ｺｰﾄﾞ = sheet.compared(QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"));
    codes.鍼灸電療 = sheet.text(QStringLiteral("鍼灸電療"));
    codes.往療種別 = sheet.compared(QStringLiteral("往療種別"));
    codes.まる福種別 = sheet.compared(QStringLiteral("まる福種別"));
    codes.自己負担 = sheet.compared(QStringLiteral("（まる福）自己負担"));
    codes.自己負担額 = sheet.money(QStringLiteral("（まる福）自己負担額"));
    codes.負担割合 = sheet.value(QStringLiteral("負担割合"));
    codes.料金FLG = sheet.compared(QStringLiteral("料金FLG"));
    codes.施術報告書FLG = sheet.compared(QStringLiteral("施術報告書FLG"));
    codes.交付日 = sheet.compared(QStringLiteral("交付日（日）"));
    codes.初検料FLG = sheet.compared(QStringLiteral("初検料FLG"));
    codes.初療年号名 = sheet.text(QStringLiteral("初療年月日（年号名）"));
    codes.初療年 = sheet.compared(QStringLiteral("初療年月日（年）"));
    codes.初療月 = sheet.compared(QStringLiteral("初療年月日（月）"));
    codes.初療日 = sheet.compared(QStringLiteral("初療年月日（日）"));
    codes.施術所距離 = sheet.distance(QStringLiteral("施術所距離"));
    codes.施術所特別地域FLG = sheet.compared(QStringLiteral("施術所特別地域FLG"));
    sheet::FeeSheet fees = sheet::storedFeeSheet(codes, calendars.kinds.of(r.保険種別ｺｰﾄﾞ), visitedMonth);
    const auto stored = calendars.days.constFind(r.患者ID);
    // A stored code that no choice of its box stands for, of the row, of a
    // day or of a place, is named as every print names it, never tallied as
    // the choice its box shows.
    if (const std::optional<QString> fault = chargedCodeFault(
            sheet, calendars, codes, r.患者ID,
            stored != calendars.days.constEnd() ? days::unlistedDayCode(*stored, fees.dayCount) : std::nullopt))
        throw TallyError(QString(), r.患者ID, patientValueText(printedPatient(r.患者ID, r.患者名), *fault));
    sheet::addStoredPlaces(fees, calendars.places.value(r.患者ID));
    if (stored != calendars.days.constEnd())
        sheet::addStoredDays(fees, *stored, sheet::storedSecondSet(codes));
    sheet::fillFeeInputs(s, fees, reportFee);

    r.施術種別 = s.施術種別;
    r.料金FLG = s.料金FLG;
    r.負担割合 = s.BurdenTenths;
    r.年齢FLG = burdenClass(int(sheet::burdenCode(fees.burden))).ageFlag;
    r.まる福種別 = s.まる福種別;
    if (fees.reportIssued)
        r.施術報告書交付料 = reportFee;
    const FamilyValues family = familyValues(sheet.text(QStringLiteral("続柄")), r.患者名,
                                             sheet.compared(QStringLiteral("世帯主でない本人FLG")));
    r.本人家族 = family.familyFlag;
    r.家族名 = family.givenName;

    const bool massage = s.施術種別 == 0;
    if (massage) {
        r.ﾏｯｻｰｼﾞ部位数1 = s.ﾏｯｻｰｼﾞ部位数;
        r.ﾏｯｻｰｼﾞ部位数2 = s.ﾏｯｻｰｼﾞ部位数2;
        r.変形徒手肢数 = s.変形徒手肢数;
        r.温罨法FLG = s.温罨法等;
    } else {
        // The days of each treatment, over the treated days of the month.
        for (int d = 0; d < std::min(fees.dayCount, kDayCount); ++d) {
            const sheet::FeeDay &day = fees.days[std::size_t(d)];
            if (!day.treated())
                continue;
            r.はりFLG += day.first > 0;
            r.きゅうFLG += day.second;
            r.電療FLG += day.third;
        }
    }
    r.往療FLG = s.往療種別;
    r.初療日 = s.FirstVisitDay;

    {
        Stopwatch f(m_timings.feeCalculation);
        prices.load(s);
        feeRows = computeMonthFees(s, r.患者ID, visitedMonth.toString(QStringLiteral("yyyy/MM/dd")));
    }
    r.施術日数 = s.施術日数;
    r.一部負担額 = s.一部負担額;
    r.まる福自己負担額 = s.まる福負担額;
    r.自己負担額 = s.自己負担額;
    r.施術総料金 = s.施術総料金;

    const ClassSums sums = classSums(feeRows);
    if (massage) {
        r.ﾏｯｻｰｼﾞ初回数 = sums.firstVisit.count;
        r.ﾏｯｻｰｼﾞ初金額 = sums.firstVisit.amount;
        r.ﾏｯｻｰｼﾞ回数 = sums.feeClass[0].count + sums.feeClass[1].count;
        r.ﾏｯｻｰｼﾞ金額 = sums.feeClass[0].amount + sums.feeClass[1].amount;
        r.変形徒手回数 = sums.feeClass[2].count;
        r.変形徒手金額 = sums.feeClass[2].amount;
        if (s.温罨法等 == 1) {
            r.温罨回数 = sums.feeClass[3].count;
            r.温罨金額 = sums.feeClass[3].amount;
        } else {
            r.温電回数 = sums.feeClass[3].count;
            r.温電金額 = sums.feeClass[3].amount;
        }
    } else {
        switch (s.鍼灸施術内容ｺｰﾄﾞ) {
        case 1: r.鍼初回数 = sums.firstVisit.count; r.鍼初金額 = sums.firstVisit.amount; break;
        case 2: r.灸初回数 = sums.firstVisit.count; r.灸初金額 = sums.firstVisit.amount; break;
        case 3: r.鍼灸初回数 = sums.firstVisit.count; r.鍼灸初金額 = sums.firstVisit.amount; break;
        default: break; // no first-visit column for another art code
        }
        r.鍼回数 = sums.feeClass[0].count;
        r.鍼金額 = sums.feeClass[0].amount;
        r.灸回数 = sums.feeClass[1].count;
        r.灸金額 = sums.feeClass[1].amount;
        r.鍼灸回数 = sums.feeClass[2].count;
        r.鍼灸金額 = sums.feeClass[2].amount;
        r.電療回数 = sums.feeClass[3].count;
        r.電療金額 = sums.feeClass[3].amount;
    }
    r.往療回数 = sums.distance.count;
    r.往療金額 = sums.distance.amount;
    r.特別地域回数 = sums.specialArea.count;
    r.特別地域金額 = sums.specialArea.amount;

    r.保険者番号 = sheet.text(QStringLiteral("保険者番号"));
    r.保険者名 = sheet.text(QStringLiteral("保険者名"));
    r.被保険者証記号 = sheet.text(QStringLiteral("被保険者証記号"));
    r.被保険者証番号 = sheet.text(QStringLiteral("被保険者証番号"));
    r.被保険者名 = sheet.text(QStringLiteral("被保険者名"));
    r.被保険者ﾌﾘｶﾞﾅ = sheet.text(QStringLiteral("被保険者ｶﾅ"));
    r.転帰 = sheet.required(QStringLiteral("転帰"));
    r.レセプト回数 = sheet.required(QStringLiteral("レセプト回数"));
    r.返戻FLG = sheet.required(QStringLiteral("返戻FLG"));

    r.印刷順 = printOrder(sheet.text(QStringLiteral("保険制度")));
    const ClaimTargetValues target = claimTargetOf(r.保険者番号, r.保険者名, r.印刷順, m_settings.ClaimTargets);
    r.請求先保険者番号 = target.number;
    r.請求先保険者名 = target.name;
    r.請求先県番号 = target.prefecture;
    r.総括票FLG = m_settings.SummaryInsurers.contains(r.保険者番号) ? 1 : 0;
    r.償還FLG = m_settings.ReimbursementInsurers.contains(r.保険者番号) ? 1 : 0;
    return r;
}

namespace {

void readPlaces(Database &monthDb, TallyRun::Calendars &calendars)
{
    Statement places = monthDb.prepare(QStringLiteral(
        "SELECT [患者ID], [前患家名], [住所], [距離], [特別地域FLG], [行] FROM [E_往療] ORDER BY [患者ID], [行]"));
    // Every stored place, as the stored sheet's reading takes them
    // (addStoredPlaces); a flag no state of its box stands for is kept as
    // stored beside it, for the check of a sheet with home visits.
    while (places.step()) {
        const QString patientId = places.text(0);
        VisitPlace place{places.text(1), places.text(2), storedDistance(places, 3), int(places.integer(4))};
        if (QString flag = sheet::unlistedPlaceFlag(places.value(4)); !flag.isEmpty()) {
            // What the check names of the place: its line, its name and the flag.
            sheet::VisitWorkRow row;
            row.行 = int(places.integer(5));
            row.前患家名 = place.前患家名;
            row.特別地域Unlisted = std::move(flag);
            calendars.unlistedFlags[patientId].append(row);
        }
        calendars.places[patientId].append(std::move(place));
    }
}

// The first of the sheet's charged codes that no choice of its box stands
// for, in the order every print looks (chargedValueRefusal), as the text of
// its refusal: a coded column of the row, judged as the print check judges
// it (a column Q_集計表 lacks, the illness page's era codes among them, is
// not judged here), then a day's code (`dayCode`), then on a sheet with home
// visits a place's 特別地域FLG. nullopt when the sheet charges only listed
// codes.
std::optional<QString> chargedCodeFault(const SheetReader &sheet, const TallyRun::Calendars &calendars,
                                        const sheet::StoredSheetCodes &codes, const QString &patientId,
                                        const std::optional<days::UnlistedDayCode> &dayCode)
{
    sheet::MainRow row;
    row.unlisted = sheet.unlistedCodes([&calendars](const sheet::CodedColumn &column, qint64 code) {
        return sheet::chargedMasterCode(column, calendars.contents.contains(code));
    });
    const auto places = calendars.unlistedFlags.constFind(patientId);
    if (row.unlisted.isEmpty() && !dayCode && places == calendars.unlistedFlags.constEnd())
        return std::nullopt;
    // The sheet made the one way a load makes one, of the values the checks ask.
    row.施術種別 = int(codes.施術種別);
    row.ﾏｯｻｰｼﾞ部位数2 = int(codes.ﾏｯｻｰｼﾞ部位数2);
    row.往療種別 = int(codes.往療種別);
    const sheet::SheetMain main = sheet::storedMain(row);
    if (const std::optional<sheet::BoxFault> fault = sheet::unlistedCodeFault(main))
        return sheet::boxFaultText(*fault);
    if (dayCode)
        return dayCode->text();
    if (places != calendars.unlistedFlags.constEnd()) {
        if (const std::optional<sheet::BoxFault> fault = sheet::placeFlagFault(main, *places))
            return sheet::boxFaultText(*fault);
    }
    return std::nullopt;
}

void readCalendars(Database &monthDb, QHash<QString, days::StoredMonth> &calendars)
{
    Statement st = monthDb.prepare(QStringLiteral("SELECT * FROM [Q_集計表（施術）]"));
    const int idColumn = st.requireColumn(QStringLiteral("患者ID"));
    std::array<days::StoredDayColumns, kDayCount> cols{};
    for (int d = 0; d < kDayCount; ++d)
        cols[std::size_t(d)] = days::storedDayColumns(st, d + 1);
    // A stored day as every program reads it; its place is matched to the
    // sheet's places by decodeStoredDay.
    while (st.step()) {
        days::StoredMonth &month = calendars[st.text(idColumn)];
        for (int d = 0; d < kDayCount; ++d)
            month[std::size_t(d)] = days::readStoredDay(st, cols[std::size_t(d)]);
    }
}

} // namespace

} // namespace kb::tally
