/*
 * Builds the month databases, settings and work rows that the tally tests start from, and reads
 * the resulting tables back. A Sheet goes through addSheet, which spreads its fields over the
 * sheet tables of one month. TallyInstall sets up a small installation around a fixed month, while
 * PracticeYear fills one month with generated patients and copies its file for the other eleven.
 * Both point the application paths at their own root, so the one built last decides what path
 * readers see. For results, a test runs a tally first and then reads its tables through tableRows.
 */
#include "tally/tests/tallyfixture.h"

#include "common/apppaths.h"
#include "report/printworktables.h"
#include "schema/demo.h"
#include "tally/monthlists.h"
#include "tally/startup.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace kb::tally::test {

namespace {

using kb::schema::CompleteRow;

// Stores Null instead of the value when the sheet lists the column in nullColumns. The match is on
// the full column name, so 施術3 blanks day 3 alone. 患者ID is set without this helper and therefore
// can't be blanked.
void put(CompleteRow &row, const Sheet &sheet, const QString &column, const QVariant &value)
{
    row.append({column, sheet.nullColumns.contains(column) ? QVariant() : value});
}

} // namespace

// Rows are tied together by 患者ID: one in each table, except E_往療, which gets one per place and
// none for an empty list. No transaction is opened here, so a caller adding many sheets wraps the
// calls in its own.
void addSheet(Database &month, const Sheet &s)
{
    CompleteRow main{{QStringLiteral("患者ID"), s.id}};
    put(main, s, QStringLiteral("患者名"), s.name);
    put(main, s, QStringLiteral("ﾌﾘｶﾞﾅ"), QStringLiteral("ﾐｻｷﾉ"));
    put(main, s, QStringLiteral("施術種別"), s.treatment);
    put(main, s, QStringLiteral("続柄"), s.relation);
    put(main, s, QStringLiteral("保険種別ｺｰﾄﾞ"), s.kind);
    put(main, s, QStringLiteral("負担割合"), s.burden);
    put(main, s, QStringLiteral("まる福種別"), s.welfare);
    put(main, s, QStringLiteral("（まる福）自己負担"), s.selfPayKind);
    put(main, s, QStringLiteral("（まる福）自己負担額"), s.selfPayAmount);
    put(main, s, QStringLiteral("ﾏｯｻｰｼﾞ部位数"), s.regions);
    put(main, s, QStringLiteral("ﾏｯｻｰｼﾞ部位数2"), s.regions2);
    put(main, s, QStringLiteral("変形徒手肢数"), s.limbs);
    // The sheet program ticks the limbs it counts: the first `limbs` of the four.
    const char16_t *const limbColumns[4] = {u"変形徒手（右上肢）", u"変形徒手（左上肢）", u"変形徒手（右下肢）",
                                            u"変形徒手（左下肢）"};
    // With limbs at 3 the columns get 1, 1, 1, 0. A count above 4 ticks all four, while 変形徒手肢数
    // still stores the count as given.
    for (int k = 0; k < 4; ++k)
        put(main, s, QString::fromUtf16(limbColumns[k]), k < s.limbs ? 1 : 0);
    put(main, s, QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), s.artCode);
    put(main, s, QStringLiteral("転帰"), s.outcome);
    put(main, s, QStringLiteral("温罨法等"), s.hotCompress);
    put(main, s, QStringLiteral("往療種別"), s.visits);
    put(main, s, QStringLiteral("施術所距離"), s.clinicKm);
    put(main, s, QStringLiteral("集計月度"), s.claimMonth);
    put(main, s, QStringLiteral("レセプト回数"), s.claimCount);
    put(main, s, QStringLiteral("機関ID"), s.institution);
    put(main, s, QStringLiteral("返戻FLG"), s.returned);
    put(main, s, QStringLiteral("世帯主でない本人FLG"), s.notHeadSelf);
    put(main, s, QStringLiteral("初検料FLG"), s.noFirstVisitFee);
    kb::schema::insertCompleteRow(month, QStringLiteral("E_受療者票"), main);

    CompleteRow sick{{QStringLiteral("患者ID"), s.id}};
    put(sick, s, QStringLiteral("初療年月日（年号）"), s.firstEra);
    put(sick, s, QStringLiteral("初療年月日（年）"), s.firstYear);
    put(sick, s, QStringLiteral("初療年月日（月）"), s.firstMonth);
    put(sick, s, QStringLiteral("初療年月日（日）"), s.firstDay);
    put(sick, s, QStringLiteral("施術報告書FLG"), s.report);
    put(sick, s, QStringLiteral("交付日（日）"), s.reportDay);
    kb::schema::insertCompleteRow(month, QStringLiteral("E_受療者票（傷病等）"), sick);

    CompleteRow grid{{QStringLiteral("患者ID"), s.id}};
    CompleteRow orders{{QStringLiteral("患者ID"), s.id}};
    // All 31 day columns are written whatever the length of the month, with unpadded numbers: 施術1
    // to 施術31.
    for (int d = 1; d <= 31; ++d) {
        const auto it = s.days.find(d);
        // The zeros must be spelled out: a default Day has 施術 = 1 and would turn each day missing
        // from the map into a treated one. The place keeps its dash, and group and order stay 0.
        const Day day = it != s.days.end() ? it->second : Day{0, 0, 0};
        const QString n = QString::number(d);
        put(grid, s, QStringLiteral("施術") + n, day.施術);
        put(grid, s, QStringLiteral("施術B") + n, day.施術B);
        put(grid, s, QStringLiteral("温罨") + n, day.温罨);
        put(grid, s, QStringLiteral("前患家名") + n, day.place);
        put(orders, s, QStringLiteral("往療順") + n, day.order);
        put(orders, s, QStringLiteral("同一算定") + n, day.group);
    }
    kb::schema::insertCompleteRow(month, QStringLiteral("E_受療者票（施術）"), grid);
    kb::schema::insertCompleteRow(month, QStringLiteral("E_受療者票（往療順）"), orders);

    CompleteRow card{{QStringLiteral("患者ID"), s.id}};
    put(card, s, QStringLiteral("保険者番号"), s.insurer);
    put(card, s, QStringLiteral("保険者名"), s.insurerName);
    put(card, s, QStringLiteral("被保険者証記号"), QStringLiteral("岬"));
    put(card, s, QStringLiteral("被保険者証番号"), QStringLiteral("1234"));
    put(card, s, QStringLiteral("被保険者名"), QStringLiteral("岬野　一郎"));
    put(card, s, QStringLiteral("被保険者ｶﾅ"), QStringLiteral("ﾐｻｷﾉ ｲﾁﾛｳ"));
    kb::schema::insertCompleteRow(month, QStringLiteral("E_受療者票（保険証）"), card);
    kb::schema::insertCompleteRow(month, QStringLiteral("E_受療者票（人体図）"), {{QStringLiteral("患者ID"), s.id}});

    for (int i = 0; i < s.places.size(); ++i) {
        const Place &p = s.places.at(i);
        // 行 counts from 1 in list order. Days refer to a place by its name, not by this number.
        CompleteRow place{{QStringLiteral("患者ID"), s.id}, {QStringLiteral("行"), i + 1}};
        put(place, s, QStringLiteral("前患家名"), p.name);
        put(place, s, QStringLiteral("住所"), QStringLiteral("岬野市"));
        put(place, s, QStringLiteral("距離"), p.km);
        put(place, s, QStringLiteral("特別地域FLG"), p.special);
        kb::schema::insertCompleteRow(month, QStringLiteral("E_往療"), place);
    }
}

void addInstitution(Database &month, int id, const QString &practitioner)
{
    kb::schema::insertCompleteRow(month, QStringLiteral("M_機関"),
                                  {{QStringLiteral("機関ID"), id},
                                   {QStringLiteral("機関ｺｰﾄﾞ"), QStringLiteral("39001%1").arg(id)},
                                   {QStringLiteral("施術者名"), practitioner},
                                   {QStringLiteral("施術所名"), QStringLiteral("みさきの治療院")}});
}

TallyInstall::TallyInstall(const QList<QDate> &earlierMonths)
{
    // A constructor can't return a failure, so it stops here without institutions or application
    // paths; a test has to look at install.isValid() itself.
    if (!install.isValid())
        return;
    for (const QDate &m : earlierMonths)
        install.addMonth(m);
    QList<QDate> all = earlierMonths;
    // The current month joins the earlier ones, so the loop below gives each month both
    // institutions.
    all.prepend(current);
    for (const QDate &m : all) {
        Database db = install.openMonth(m);
        addInstitution(db, 1, QStringLiteral(" 浜田 健一 "));
        addInstitution(db, 2, QStringLiteral("岡本 誠"));
    }
    setApplicationPaths(install.root());
}

// The practitioner's name repeats, blanks included, what the constructor stored for institution 1.
// The lists are read anew on each call, so add the sheets and months a test needs before calling.
TallySettings TallyInstall::settings() const
{
    TallySettings s;
    s.CurrentMonthFolder = current.toString(QStringLiteral("yyyyMM"));
    s.CurrentInstitutionId = QStringLiteral("1");
    s.CurrentMonth = current;
    // From 2024-10-01 this goes to 2024-11-01 and back one day to 2024-10-31, which works because
    // current is the first of its month.
    s.MonthEnd = current.addMonths(1).addDays(-1);
    s.機関ID = 1;
    s.施術者名 = QStringLiteral(" 浜田 健一 ");
    Database db = install.openMonth(current);
    readTallyLists(db, s);
    s.VisitMonths = visitMonthFolders(install.dataFolder(), current);
    s.StartMonths = startMonthTable(install.dataFolder(), current);
    return s;
}

// Each value follows from n by remainders, without randomness, so a given n and claim month yield
// the same sheet on every run.
Sheet PracticeYear::patient(int n, const QDate &claimMonth)
{
    Sheet s;
    // Patient 0 becomes 0001 and patient 11 becomes 0012, so the ids sort in the order of n.
    s.id = QStringLiteral("%1").arg(n + 1, 4, 10, QLatin1Char('0'));
    s.name = QStringLiteral("岬野　%1").arg(n + 1);
    s.treatment = n % 2;
    s.kind = 1 + n % 8;
    s.burden = n % 5;
    s.regions = 1 + n % 5;
    s.limbs = n % 3;
    s.artCode = 1 + n % 3;
    s.hotCompress = n % 3;
    s.visits = 1;
    s.clinicKm = 1.0;
    s.claimMonth = claimMonth;
    s.welfare = n % 4 == 0;
    s.selfPayKind = 1;
    s.report = n % 6 == 0;
    s.reportDay = 20;
    s.firstYear = 6, s.firstMonth = 12, s.firstDay = 2;
    s.places = {{QStringLiteral("自宅"), 2.5, 1}, {QStringLiteral("施設"), 6.0, 0}, {QStringLiteral("前の患家"), 3.0, 0}};
    for (int d = 1; d <= 31; ++d) {
        // Leaves out one day in seven, shifted by patient: n = 0 skips days 6, 13, 20 and 27, n =
        // 1 skips 5, 12, 19 and 26.
        if ((d + n) % 7 == 6)
            continue;
        Day day;
        day.施術 = 1;
        day.施術B = d % 3 == 0;
        day.温罨 = d % 2;
        // Picks one of the three places set above, which must be filled before this loop: patient
        // 0 is at 施設 on day 1 and at 前の患家 on day 2.
        day.place = s.places[(d + n) % 3].name;
        day.group = d % 5;
        day.order = d % 4;
        s.days[d] = day;
    }
    return s;
}

// For a last month of October 2024 the first month is November 2023. Only that one is filled sheet
// by sheet; the others take over its content as file copies.
PracticeYear::PracticeYear(int patients, const QDate &lastMonth) : install(lastMonth)
{
    const QDate first = lastMonth.addMonths(-11);
    install.addMonth(first);
    {
        // The block closes the database after the commit, so the file is complete and no longer
        // open here when it is copied below.
        Database db = install.openMonth(first);
        WriteTransaction tx(db);
        addInstitution(db, 1, QStringLiteral("浜田 健一"));
        for (int n = 0; n < patients; ++n)
            addSheet(db, patient(n, lastMonth));
        tx.commit();
    }
    for (int m = 1; m <= 11; ++m) {
        const QDate month = first.addMonths(m);
        QDir().mkpath(install.monthFolder(month));
        // QFile::copy neither overwrites an existing file nor creates folders, so the folder is
        // made and any old database removed first.
        QFile::remove(install.monthDbPath(month));
        QFile::copy(install.monthDbPath(first), install.monthDbPath(month));
        Database db = install.openMonth(month);
        // The copy still carries the first month's 月度; without this update it would disagree with
        // the folder it lies in.
        db.exec(QStringLiteral("UPDATE [M_管理] SET [月度]=?"), month);
    }
    settings.CurrentMonth = lastMonth;
    settings.CurrentMonthFolder = lastMonth.toString(QStringLiteral("yyyyMM"));
    settings.CurrentInstitutionId = QStringLiteral("1");
    settings.機関ID = 1;
    settings.施術者名 = QStringLiteral("浜田 健一");
    settings.VisitMonths = {settings.CurrentMonthFolder};
    // Counting down gives the oldest month first, 202311 to 202410 for October 2024. Only
    // StartMonths is turned round afterwards.
    for (int m = 11; m >= 0; --m) {
        months << lastMonth.addMonths(-m).toString(QStringLiteral("yyyyMM"));
        settings.StartMonths << lastMonth.addMonths(-m);
    }
    std::reverse(settings.StartMonths.begin(), settings.StartMonths.end()); // newest first
    setApplicationPaths(install.root());
}

bool copyTallyTemplates(const kb::test::TestInstall &install)
{
    return kb::test::installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), install.reportsFolder(),
                                            {QStringLiteral("tally")});
}

// Opens the copy read-only, so checks can't alter it. Call it while the folder that holds the copy
// still exists.
Database printedWork()
{
    Database printed;
    printed.open(PrintWorkTables::lastKeptCopy(), std::nullopt, Database::OpenMode::ReadOnly);
    return printed;
}

QList<QVariantMap> tallyRows(Database &work)
{
    return tableRows(work, QStringLiteral("W_集計表"));
}

// The table name is quoted here and must be passed bare. The order goes into the SQL as it stands,
// so it may name several columns or a direction but must already be quoted where needed.
QList<QVariantMap> tableRows(Database &work, const QString &table, const QString &order)
{
    QList<QVariantMap> rows;
    Statement st = work.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(quoteIdentifier(table), order));
    while (st.step()) {
        QVariantMap row;
        for (int i = 0; i < st.columnCount(); ++i)
            row.insert(st.columnName(i), st.value(i));
        rows << row;
    }
    return rows;
}

// Needs at least one value, since an empty column list is not valid SQL.
void addTallyRow(Database &work, const QVariantMap &values)
{
    QStringList names;
    QStringList marks;
    for (auto it = values.begin(); it != values.end(); ++it) {
        names << quoteIdentifier(it.key());
        marks << QStringLiteral("?");
    }
    Statement st = work.prepare(
        QStringLiteral("INSERT INTO [W_集計表](%1) VALUES(%2)").arg(names.join(u','), marks.join(u',')));
    int i = 0;
    // QMap iterates in key order, so this second pass meets the values in the same order as the
    // names collected above. Bind positions start at 1, hence the increment before use.
    for (auto it = values.begin(); it != values.end(); ++it)
        st.bind(++i, it.value());
    st.exec();
}

} // namespace kb::tally::test
