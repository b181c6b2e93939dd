// The tally run on an installation with three month folders and sheets built
// by hand: which sheets each mode takes, the W_集計表 row of a sheet, the class
// sums against the work views, and the faults that stop a run.
#include "fees/patientviews.h"
#include "platform/messageservice.h"
#include "report/printworktables.h"
#include "tally/reportrun.h"
#include "tally/tallyrun.h"
#include "tally/tests/tallyfixture.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kb;
using namespace kb::tally;
using namespace kb::tally::test;

namespace {

// October is the current month of the installation; the tests add September and August as the
// earlier month databases that a tally also visits.
const QDate October(2024, 10, 1);
const QDate September(2024, 9, 1);
const QDate August(2024, 8, 1);

// An ordinary sheet with two treated days. The claim month is given apart from the database the
// sheet is put in, since the choice of sheets depends on both.
Sheet sheet(const QString &id, const QDate &claimMonth, int institution = 1, int returned = 0)
{
    Sheet s;
    s.id = id;
    s.claimMonth = claimMonth;
    s.institution = institution;
    s.returned = returned;
    s.days = {{1, Day{}}, {2, Day{}}};
    return s;
}

// Carries out a whole tally in one mode and returns the rows as month/patient in stored order. The
// month is that of the visited folder, so a sheet claimed late shows its old month.
QStringList tallied(const TallyInstall &t, int mode)
{
    Database work = t.install.openWork();
    // A test calls this once for each mode on one installation, so rows left from the mode before
    // would be counted again.
    work.execScript(QStringLiteral("DELETE FROM [W_集計表]")); // as the report-run frame does
    const TallySettings settings = t.settings();
    TallyRun run(settings, work);
    // The folders are visited in the order of the settings, current month first, which is also the
    // order the expected rows follow.
    for (const QString &folder : settings.VisitMonths)
        run.visitMonth(folder, mode);
    run.finish();
    QStringList keys;
    for (const QVariantMap &row : tallyRows(work))
        keys << row.value(QStringLiteral("月度")).toString() + u'/' + row.value(QStringLiteral("患者ID")).toString();
    return keys;
}

Money money(const QVariant &v)
{
    // An empty value turns into 0, so a comparison with zero does not tell a Null from a stored 0.
    return Money::fromDouble(v.toDouble());
}

// Price of a fee table cell of the current month.
Money price(Database &month, const QString &sql)
{
    // A query that finds no row yields a price of 0. The tests therefore check the prices they
    // rest on to be above zero first.
    return money(month.scalar(sql).value_or(QVariant()));
}

} // namespace

// The same patient numbers stand in both databases with different claim months and flags, so each
// expected key shows which of the two sheets was taken.
TEST(TallySelection, eachModeTakesItsSheetsOfTheInstitution)
{
    TallyInstall t({September, August});
    ASSERT_TRUE(t.install.isValid()) << qPrintable(t.install.error());
    {
        Database cur = t.install.openMonth(October);
        addSheet(cur, sheet(QStringLiteral("0001"), October));
        addSheet(cur, sheet(QStringLiteral("0002"), September, 1, 1)); // returned, claimed earlier
        addSheet(cur, sheet(QStringLiteral("0003"), October, 1, 1));
        addSheet(cur, sheet(QStringLiteral("0004"), October, 2));      // another institution
        addSheet(cur, sheet(QStringLiteral("0005"), QDate(2024, 11, 1)));
        Sheet untreated = sheet(QStringLiteral("0006"), October);
        // A sheet without a treated day is left out in each mode, even though its claim month and
        // its institution fit.
        untreated.days.clear();
        addSheet(cur, untreated);
        Database sep = t.install.openMonth(September);
        addSheet(sep, sheet(QStringLiteral("0001"), October));         // claimed late
        addSheet(sep, sheet(QStringLiteral("0002"), September));
        addSheet(sep, sheet(QStringLiteral("0003"), October, 1, 1));   // returned in an earlier database
        addSheet(sep, sheet(QStringLiteral("0004"), October, 2));
    }

    // Mode 0 takes the sheets claimed for October that were not returned, and from the current
    // database the returned ones as well. So 202410/0002 is in despite its September claim, and
    // 202409/0003 is out.
    EXPECT_EQ(tallied(t, 0), QStringList({"202410/0001", "202410/0002", "202410/0003", "202409/0001"}));
    // Mode 1 goes by the claim month and pays no heed to the returned flag: 202409/0003 comes in,
    // 202410/0002 drops out.
    EXPECT_EQ(tallied(t, 1), QStringList({"202410/0001", "202410/0003", "202409/0001", "202409/0003"}));
    // Mode 2 does not look at the claim month at all, so 0005 with its November claim and
    // 202409/0002 are tallied too. The other institution's 0004 stays out in the three modes.
    EXPECT_EQ(tallied(t, 2), QStringList({"202410/0001", "202410/0002", "202410/0003", "202410/0005",
                                          "202409/0001", "202409/0002", "202409/0003"}));

    // The calculation's day rows that stay are those of the last visited month
    // (202408 has no sheets, so nothing); without it, those of 202409.
    auto dayRowsAfter = [&](const QStringList &folders) {
        Database work = t.install.openWork();
        const TallySettings settings = t.settings();
        TallyRun run(settings, work);
        for (const QString &folder : folders)
            run.visitMonth(folder, 2);
        run.finish();
        // The first eight characters of a date such as 2024/09/01 are 2024/09/, so the keys read
        // year, month and patient.
        Statement days = work.prepare(
            QStringLiteral("SELECT DISTINCT substr(日付, 1, 8) || 患者ID FROM [R_施術録（裏面）M] ORDER BY 1"));
        QStringList found;
        while (days.step())
            found << days.text(0);
        return found;
    };
    // A visit replaces the day rows of the one before, even when the month has no sheets. Whoever
    // reads the day rows must do so before the next month is visited.
    EXPECT_EQ(dayRowsAfter({"202410", "202409", "202408"}), QStringList());
    EXPECT_EQ(dayRowsAfter({"202410", "202409"}), QStringList({"2024/09/0001", "2024/09/0002", "2024/09/0003"}));
}

TEST(TallySelection, mode0TakesReturnedSheetsOnlyInTheCurrentMonthsDatabase)
{
    // The database compared is the visited one, by its control row's date.
    const TallySelection current = tallySelection(0, 7, October, October);
    const TallySelection earlier = tallySelection(0, 7, October, September);
    // The values are bound by position. The institution appears twice because the condition for
    // returned sheets is a second branch with an institution test of its own.
    EXPECT_EQ(current.values, QVariantList({7, "2024-10-01", 7}));
    EXPECT_TRUE(current.where.contains(QStringLiteral("[返戻FLG]=1")));
    // For an earlier database that second branch is missing, and its value must be missing with
    // it, or the binds would not match the marks.
    EXPECT_EQ(earlier.values, QVariantList({7, "2024-10-01"}));
    EXPECT_FALSE(earlier.where.contains(QStringLiteral("[返戻FLG]=1")));
    // Mode 2 has no month condition, which leaves the institution as the single value.
    EXPECT_EQ(tallySelection(2, 7, October, September).values, QVariantList({7}));
}

// Checks the columns of single rows. A test stores its sheets in October's database first and then
// calls run once; the day rows of that run stay in the work database for further checks.
class TallyRowTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(t.install.isValid()) << qPrintable(t.install.error()); }

    // Tallies the current month in mode 2 and returns the rows by patient.
    QHash<QString, QVariantMap> run()
    {
        Database work = t.install.openWork();
        const TallySettings settings = t.settings();
        TallyRun r(settings, work);
        // Only the current month is visited, so a patient has one row and can serve as the key of
        // the hash.
        r.visitMonth(QStringLiteral("202410"), 2);
        r.finish();
        QHash<QString, QVariantMap> rows;
        for (const QVariantMap &row : tallyRows(work))
            rows.insert(row.value(QStringLiteral("患者ID")).toString(), row);
        return rows;
    }

    TallyInstall t;
};

TEST_F(TallyRowTest, aSheetBecomesItsRow)
{
    // Seven sheets go into one database and one run. Each carries a few special cases, and their
    // rows are checked one after the other below.
    Database cur = t.install.openMonth(October);
    // Massage with first visit, hot compress, deformity correction, a report
    // and home visits to a special area.
    Sheet m = sheet(QStringLiteral("1001"), October);
    m.regions = 2;
    m.hotCompress = 1;
    m.limbs = 2;
    m.visits = 1;
    // The place has a distance and the special-area flag 1. Days 2 and 3 go there, which gives two
    // home visits and two special-area charges.
    m.places = {{QStringLiteral("自宅"), 2.5, 1}};
    m.days = {{1, Day{1, 0, 1}}, {2, Day{1, 0, 0, QStringLiteral("自宅")}},
              {3, Day{1, 1, 0, QStringLiteral("自宅")}}, {4, Day{}}};
    // Year 6 is 2024 in the current era. The first treatment thus lies in the tallied month, and
    // 初療日 becomes its day, 1.
    m.firstYear = 6, m.firstMonth = 10, m.firstDay = 1;
    m.report = 1, m.reportDay = 4;
    m.insurer = QStringLiteral("390047"), m.insurerName = QStringLiteral("北浦村");
    addSheet(cur, m);
    // Acupuncture and moxibustion of a retiree's wife, 1割, with electrotherapy.
    Sheet a = sheet(QStringLiteral("1002"), October);
    a.treatment = 1, a.artCode = 3, a.kind = 3, a.burden = 0;
    a.relation = QStringLiteral("妻"), a.name = QStringLiteral("岬野　花子");
    a.insurer = QStringLiteral("67390012");
    // The third figure is 1 on day 2 alone and gives the single electrotherapy count, while the
    // treatment itself counts on the three days.
    a.days = {{1, Day{1, 1, 0}}, {2, Day{1, 1, 1}}, {3, Day{1, 1, 0}}};
    a.firstYear = 6, a.firstMonth = 10, a.firstDay = 1;
    addSheet(cur, a);
    // An art code other than 1-3, one of the practice's M_鍼灸施術: no
    // first-visit columns; a first treatment in September.
    cur.exec(QStringLiteral("INSERT INTO [M_鍼灸施術] VALUES (4, '鍼・灸・電療')"));
    Sheet x = sheet(QStringLiteral("1003"), October);
    x.treatment = 1, x.artCode = 4;
    x.firstYear = 6, x.firstMonth = 10, x.firstDay = 2;
    addSheet(cur, x);
    Sheet y = sheet(QStringLiteral("1004"), October);
    y.treatment = 1, y.artCode = 1;
    // The first treatment lies in the month before, so 初療日 is 0 and no first-visit fee is due,
    // although the art code 1 has a first-visit column.
    y.firstYear = 6, y.firstMonth = 9, y.firstDay = 20;
    addSheet(cur, y);
    // Late-elderly with an unknown union; an unknown era code for the first treatment.
    Sheet l = sheet(QStringLiteral("1005"), October);
    l.kind = 1, l.burden = 4, l.insurer = QStringLiteral("39490015");
    // The date would fit October, but with an era the program does not know it is no date, and the
    // row is made as if no first treatment were given.
    l.firstEra = 9, l.firstYear = 6, l.firstMonth = 10, l.firstDay = 1;
    addSheet(cur, l);
    // Workers' compensation, no burden.
    Sheet w = sheet(QStringLiteral("1006"), October);
    // Burden code 9 stands for no burden: the total is priced as usual and the copayment comes out
    // as 0.
    w.kind = 8, w.burden = 9, w.regions = 3;
    w.insurer = QStringLiteral("31390012"); // a summary-sheet and reimbursement insurer
    w.firstYear = 6, w.firstMonth = 10, w.firstDay = 1;
    addSheet(cur, w);
    // The month's own fee table prices it (2024/10 has no massage first-visit fee of its own).
    cur.execScript(QStringLiteral("UPDATE [M_マッサージ料金] SET 初回料金=2500 WHERE 料金FLG=1"));
    // Welfare with a tenth of the total as self-pay; a name with an apostrophe.
    Sheet f = sheet(QStringLiteral("1007"), October);
    // A self-pay of a tenth of the total moves the rest of the copayment into the welfare column.
    f.welfare = 1, f.selfPayKind = 1, f.relation = QStringLiteral("子");
    f.name = QStringLiteral("O'Brien Mary");
    f.kind = 6, f.insurer = QStringLiteral("06390018");
    addSheet(cur, f);

    // The run comes after the last sheet and after the change to the fee table, since the tally
    // takes its prices from the month's database.
    const QHash<QString, QVariantMap> rows = run();
    ASSERT_EQ(rows.size(), 7);
    // A column the row does not have also reads as 0 or empty here, so a name has to be spelled
    // exactly, above all in the checks that expect 0.
    auto n = [](const QVariantMap &row, const char *column) { return row.value(QString::fromUtf8(column)).toLongLong(); };
    auto s = [](const QVariantMap &row, const char *column) { return row.value(QString::fromUtf8(column)).toString(); };
    auto cash = [](const QVariantMap &row, const char *column) { return money(row.value(QString::fromUtf8(column))); };

    // The expected amounts come from the same fee tables the tally uses, picked by 料金FLG and the
    // number of regions. The test thus checks the choice and the sums, not a fixed price.
    const Money massage2 = price(cur, QStringLiteral("SELECT 通所 FROM M_マッサージ料金 WHERE 料金FLG=0 AND 部位数=2"));
    const Money massage3Rousai = price(cur, QStringLiteral("SELECT 通所 FROM M_マッサージ料金 WHERE 料金FLG=1 AND 部位数=3"));
    const Money reportFee = price(cur, QStringLiteral("SELECT 施術報告書交付料 FROM M_管理"));
    // Were a price 0, the products below would agree no matter how many days were counted.
    ASSERT_GT(massage2, Money());
    ASSERT_GT(reportFee, Money());

    const QVariantMap &r1 = rows.value(QStringLiteral("1001"));
    EXPECT_EQ(s(r1, "月度"), QStringLiteral("202410"));
    EXPECT_EQ(s(r1, "集計月度"), QStringLiteral("2024-10-01"));
    EXPECT_EQ(n(r1, "施術日数"), 4);
    EXPECT_EQ(n(r1, "初療日"), 1);
    EXPECT_EQ(n(r1, "ﾏｯｻｰｼﾞ初回数"), 0); // ordinary massage has no first-visit fee
    EXPECT_EQ(n(r1, "ﾏｯｻｰｼﾞ回数"), 4);
    // Four treated days at the price for two regions, as the sheet has regions set to 2.
    EXPECT_EQ(cash(r1, "ﾏｯｻｰｼﾞ金額"), massage2 * 4);
    EXPECT_EQ(n(r1, "温罨回数"), 1);
    EXPECT_EQ(n(r1, "温電回数"), 0);
    EXPECT_EQ(n(r1, "変形徒手回数"), 1);
    EXPECT_EQ(n(r1, "往療回数"), 2);
    EXPECT_EQ(n(r1, "特別地域回数"), 2);
    EXPECT_EQ(cash(r1, "施術報告書交付料"), reportFee);
    // The report fee is kept out of the class amounts and added once in the total.
    const Money classes = cash(r1, "ﾏｯｻｰｼﾞ初金額") + cash(r1, "ﾏｯｻｰｼﾞ金額") + cash(r1, "温罨金額")
        + cash(r1, "変形徒手金額") + cash(r1, "往療金額") + cash(r1, "特別地域金額");
    EXPECT_EQ(cash(r1, "施術総料金"), classes + reportFee);
    // Three tenths of the whole total, report fee included, rounded to a full yen. The rounding is
    // done once on the total and not for each class.
    EXPECT_EQ(cash(r1, "一部負担額"), (classes + reportFee).mulRatio(3, 10).roundYen(1));
    // Without welfare the patient pays the copayment in full, so the two columns agree.
    EXPECT_EQ(cash(r1, "自己負担額"), cash(r1, "一部負担額"));
    EXPECT_EQ(n(r1, "ﾏｯｻｰｼﾞ部位数1"), 2);
    EXPECT_EQ(n(r1, "変形徒手肢数"), 2);
    EXPECT_EQ(n(r1, "温罨法FLG"), 1);
    EXPECT_EQ(n(r1, "往療FLG"), 1);
    EXPECT_EQ(n(r1, "負担割合"), 3);
    EXPECT_EQ(n(r1, "年齢FLG"), 0);
    EXPECT_EQ(n(r1, "印刷順"), 4);
    EXPECT_EQ(s(r1, "請求先保険者番号"), QStringLiteral("390047")); // not in the claim-target table
    EXPECT_EQ(s(r1, "請求先保険者名"), QStringLiteral("北浦村"));
    // The prefecture is made of the first two digits of the claim target's number, 39 from 390047.
    EXPECT_EQ(s(r1, "請求先県番号"), QStringLiteral("39"));
    // Counts and flags are not negative, so a sum of 0 shows that each of them is 0.
    EXPECT_EQ(n(r1, "鍼回数") + n(r1, "はりFLG") + n(r1, "電療FLG"), 0);

    const QVariantMap &r2 = rows.value(QStringLiteral("1002"));
    EXPECT_EQ(n(r2, "本人・家族"), 1);
    // The part of the name after the blank. The blank is full-width here and half-width in O'Brien
    // Mary further down; both divide the name.
    EXPECT_EQ(s(r2, "家族名"), QStringLiteral("花子"));
    // Burden code 0 gives one tenth and sets 年齢FLG, as code 4 with its two tenths does on sheet
    // 1005.
    EXPECT_EQ(n(r2, "負担割合"), 1);
    EXPECT_EQ(n(r2, "年齢FLG"), 1);
    // The first treatment is on day 1 of the tallied month, and art code 3 puts its fee into the
    // combined column for acupuncture and moxibustion.
    EXPECT_EQ(n(r2, "鍼灸初回数"), 1);
    EXPECT_EQ(n(r2, "鍼灸回数"), 3);
    EXPECT_EQ(n(r2, "電療回数"), 1);
    EXPECT_EQ(n(r2, "はりFLG"), 3);
    EXPECT_EQ(n(r2, "きゅうFLG"), 3);
    EXPECT_EQ(n(r2, "電療FLG"), 1);
    EXPECT_EQ(n(r2, "ﾏｯｻｰｼﾞ回数") + n(r2, "ﾏｯｻｰｼﾞ部位数1") + n(r2, "温罨法FLG"), 0);
    EXPECT_EQ(s(r2, "請求先保険者番号"), QStringLiteral("390012")); // the retiree number's last six digits
    EXPECT_EQ(s(r2, "請求先県番号"), QStringLiteral("39"));

    const QVariantMap &r3 = rows.value(QStringLiteral("1003"));
    // The day of the first treatment is still recorded for code 4. What is missing is a
    // first-visit column to put a fee in.
    EXPECT_EQ(n(r3, "初療日"), 2);
    EXPECT_EQ(n(r3, "鍼初回数") + n(r3, "灸初回数") + n(r3, "鍼灸初回数"), 0);
    EXPECT_EQ(n(r3, "鍼回数"), 2); // the class is the day's, priced as two arts for code 4
    const QVariantMap &r4 = rows.value(QStringLiteral("1004"));
    EXPECT_EQ(n(r4, "初療日"), 0);
    EXPECT_EQ(n(r4, "鍼初回数"), 0);
    EXPECT_EQ(n(r4, "鍼回数"), 2);

    const QVariantMap &r5 = rows.value(QStringLiteral("1005"));
    EXPECT_EQ(n(r5, "初療日"), 0);
    EXPECT_EQ(n(r5, "ﾏｯｻｰｼﾞ初回数"), 0);
    EXPECT_EQ(n(r5, "印刷順"), 5);
    // With no match for the union, the number is its first four digits, 3949 from 39490015,
    // followed by three half-width blanks and a full-width one. The blanks are part of the value
    // and must be kept.
    EXPECT_EQ(s(r5, "請求先保険者番号"), QStringLiteral("3949   \u3000"));
    EXPECT_EQ(s(r5, "請求先保険者名"), QString());
    EXPECT_EQ(n(r5, "負担割合"), 2);
    EXPECT_EQ(n(r5, "年齢FLG"), 1);

    const QVariantMap &r6 = rows.value(QStringLiteral("1006"));
    EXPECT_EQ(n(r6, "料金FLG"), 1);
    // The default two days, at the price for three regions from the rows with 料金FLG 1.
    EXPECT_EQ(cash(r6, "ﾏｯｻｰｼﾞ金額"), massage3Rousai * 2);
    EXPECT_EQ(n(r6, "ﾏｯｻｰｼﾞ初回数"), 1);
    // The amount set in the fee table above. Sheet 1001 has a first treatment on the same day and
    // gets no such fee, as it is priced with 料金FLG 0.
    EXPECT_EQ(cash(r6, "ﾏｯｻｰｼﾞ初金額"), Money::fromYen(2500));
    // Zero tenths of a total above zero, so the 0 comes from the burden and not from a sheet
    // without charges.
    EXPECT_EQ(cash(r6, "一部負担額"), Money());
    EXPECT_EQ(n(r6, "負担割合"), 0);
    EXPECT_EQ(n(r6, "印刷順"), 9);
    EXPECT_EQ(n(r6, "総括票FLG"), 1);
    EXPECT_EQ(n(r6, "償還FLG"), 1);

    const QVariantMap &r7 = rows.value(QStringLiteral("1007"));
    EXPECT_EQ(s(r7, "患者名"), QStringLiteral("O'Brien Mary"));
    EXPECT_EQ(s(r7, "家族名"), QStringLiteral("Mary"));
    EXPECT_EQ(n(r7, "印刷順"), 2);
    EXPECT_EQ(n(r7, "総括票FLG"), 1);
    EXPECT_EQ(n(r7, "償還FLG"), 0);
    const Money total = cash(r7, "施術総料金");
    // Suppose a total of 5000 and a copayment of 1500: the patient pays a tenth, 500, and the
    // welfare share is 1500 - 500 = 1000.
    EXPECT_EQ(cash(r7, "（まる福）自己負担額"), cash(r7, "一部負担額") - total.mulRatio(1, 10).roundYen(1));
    // Whatever the rounding, the patient's amount and the welfare share together give the
    // copayment again, with no yen lost between them.
    EXPECT_EQ(cash(r7, "自己負担額") + cash(r7, "（まる福）自己負担額"), cash(r7, "一部負担額"));
}

TEST_F(TallyRowTest, everyBurdenCodeSetsTheCopayment)
{
    Database cur = t.install.openMonth(October);
    const int codes[] = {0, 1, 2, 3, 4, 9};
    for (int code : codes) {
        // The code becomes the last two digits of the patient number, code 4 giving 2004, so that
        // each row can be found again below.
        Sheet s = sheet(QStringLiteral("20%1").arg(code, 2, 10, QLatin1Char('0')), October);
        s.burden = code;
        addSheet(cur, s);
    }
    const QHash<QString, QVariantMap> rows = run();
    for (int code : codes) {
        const QVariantMap row = rows.value(QStringLiteral("20%1").arg(code, 2, 10, QLatin1Char('0')));
        // The tenths are taken from burdenClass itself. The test shows that the row follows that
        // function, not that its values are right; the sheets above fix some of them by number.
        const BurdenClass b = burdenClass(code);
        EXPECT_EQ(row.value(QStringLiteral("負担割合")).toInt(), b.tenths) << code;
        const Money total = money(row.value(QStringLiteral("施術総料金")));
        EXPECT_EQ(money(row.value(QStringLiteral("一部負担額"))), total.mulRatio(b.tenths, 10).roundYen(1)) << code;
    }
}

// The sheet has two more places than are read. A day that names one of those is treated like a day
// whose place is unknown.
TEST_F(TallyRowTest, placesPastTheThirtiethAreIgnoredAndADayWithoutPlaceKeepsNone)
{
    Database cur = t.install.openMonth(October);
    Sheet s = sheet(QStringLiteral("3001"), October);
    s.visits = 1;
    for (int i = 1; i <= 32; ++i)
        s.places.append({QStringLiteral("場所%1").arg(i), 3.0, 0});
    // Day 1 goes to the last place that is read, day 2 to one behind the limit, and day 3 has the
    // sign for no place although its last field is set.
    s.days = {{1, Day{1, 0, 0, QStringLiteral("場所30")}}, {2, Day{1, 0, 0, QStringLiteral("場所32")}},
              {3, Day{1, 0, 0, QStringLiteral("－"), 1}}};
    addSheet(cur, s);
    const QVariantMap row = run().value(QStringLiteral("3001"));
    // A visit that cannot be charged does not take the treatment away: the three days still count.
    EXPECT_EQ(row.value(QStringLiteral("施術日数")).toInt(), 3);
    EXPECT_EQ(row.value(QStringLiteral("往療回数")).toInt(), 1); // only the 30th place has its distance
}

// Compares two ways to the same sums: the columns the tally writes and the views over the day rows
// it leaves behind. This works because a single month is visited, so its day rows are still there.
TEST_F(TallyRowTest, classSumsEqualTheWorkViewsOverAWholeMonth)
{
    Database cur = t.install.openMonth(October);
    for (int i = 0; i < 6; ++i) {
        Sheet s = sheet(QStringLiteral("40%1").arg(i, 2, 10, QLatin1Char('0')), October);
        // Even numbers are massage, odd ones acupuncture. Together with the art code the sheets 1,
        // 3 and 5 get the codes 2, 1 and 3, so each first-visit column is used once.
        s.treatment = i % 2;
        s.artCode = 1 + i % 3;
        // The massage sheets 0, 2 and 4 get the kinds 0, 2 and 1: no compress, and both kinds of
        // it.
        s.hotCompress = i % 3;
        s.limbs = i % 3;
        s.visits = 1;
        // The distance grows with the sheet, to reach different steps of the fee. The special area
        // applies to the odd sheets alone.
        s.places = {{QStringLiteral("自宅"), 2.0 + i, i % 2}, {QStringLiteral("施設"), 8.0, 0}};
        s.firstYear = 6, s.firstMonth = 10, s.firstDay = 1 + i;
        s.days.clear();
        // Home visits fall on the multiples of 3, visits to the facility on those of 5; on day 15
        // the home wins. The last field takes the values 2, 3, 4 and 1 on days 5, 10, 15 and 20,
        // so its four codes are all met.
        for (int d = 1; d <= 20; ++d)
            s.days[d] = Day{1 + (d % 3 == 0 && i % 2 == 0), d % 2, d % 4 == 0 ? 1 : 0,
                            d % 3 == 0 ? QStringLiteral("自宅") : (d % 5 == 0 ? QStringLiteral("施設") : QStringLiteral("－")),
                            d % 5 == 0 ? 1 + d % 4 : 0};
        addSheet(cur, s);
    }
    const QHash<QString, QVariantMap> rows = run();
    ASSERT_EQ(rows.size(), 6);

    Database work = t.install.openWork();
    // The first-visit view is counted by its days, the other views by adding up their 回数, because
    // a day can count more than once there.
    auto sum = [&](DayRowView view, const QString &id, bool firstVisit) {
        const QString sql = firstVisit
            ? QStringLiteral("SELECT COUNT(日), SUM(初検料) FROM %1 WHERE 患者ID=?")
            : QStringLiteral("SELECT SUM(回数), SUM(料金) FROM %1 WHERE 患者ID=?");
        Statement st = work.prepare(sql.arg(quoteIdentifier(viewName(view))));
        st.bind(1, id);
        // An aggregate without grouping gives exactly one row, even for a patient the view does
        // not hold, so the step needs no check.
        st.step();
        return std::pair<int, Money>(int(st.integer(0)), st.money(1));
    };
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        const QVariantMap &r = it.value();
        const QString &id = it.key();
        // Count and amount of a class have the same stem, ﾏｯｻｰｼﾞ giving ﾏｯｻｰｼﾞ回数 and ﾏｯｻｰｼﾞ金額.
        // Comparing them as a pair catches an amount that was put under the wrong class.
        auto col = [&](const QString &c) { return std::pair<int, Money>(r.value(c + QStringLiteral("回数")).toInt(), money(r.value(c + QStringLiteral("金額")))); };
        auto plus = [](std::pair<int, Money> a, std::pair<int, Money> b) { return std::pair<int, Money>(a.first + b.first, a.second + b.second); };
        const bool massage = r.value(QStringLiteral("施術種別")).toInt() == 0;
        const auto first = sum(DayRowView::FirstVisitFees, id, true);
        const auto c1 = sum(DayRowView::FeeClass1, id, false), c2 = sum(DayRowView::FeeClass2, id, false);
        const auto c3 = sum(DayRowView::FeeClass3, id, false), c4 = sum(DayRowView::FeeClass4, id, false);
        if (massage) {
            EXPECT_EQ(col(QStringLiteral("ﾏｯｻｰｼﾞ初")), first);
            // The first two fee classes share one column for massage, whereas acupuncture keeps
            // the four classes apart.
            EXPECT_EQ(col(QStringLiteral("ﾏｯｻｰｼﾞ")), plus(c1, c2));
            EXPECT_EQ(col(QStringLiteral("変形徒手")), c3);
            // The two compress columns divide class 4 between them, so only their sum can be
            // compared with the view.
            EXPECT_EQ(plus(col(QStringLiteral("温罨")), col(QStringLiteral("温電"))), c4);
        } else {
            // Sheet i has the art code 1 + i % 3.
            const QString firstCol[] = {QStringLiteral("鍼初"), QStringLiteral("灸初"), QStringLiteral("鍼灸初")};
            // The number is read back from the patient: 4005 ends in 05, 5 % 3 = 2 picks 鍼灸初,
            // which belongs to art code 3.
            EXPECT_EQ(col(firstCol[id.right(2).toInt() % 3]), first) << id.toStdString();
            EXPECT_EQ(col(QStringLiteral("鍼")), c1);
            EXPECT_EQ(col(QStringLiteral("灸")), c2);
            EXPECT_EQ(col(QStringLiteral("鍼灸")), c3);
            EXPECT_EQ(col(QStringLiteral("電療")), c4);
        }
        EXPECT_EQ(col(QStringLiteral("往療")), sum(DayRowView::DistanceFees, id, false)) << id.toStdString();
        EXPECT_EQ(col(QStringLiteral("特別地域")), sum(DayRowView::SpecialArea, id, false)) << id.toStdString();
        // Without this check a month that charged nothing would pass, since the pairs above would
        // all be 0 against 0.
        EXPECT_GT(first.first + c1.first + c2.first + c3.first, 0) << id.toStdString();
    }
}

// Has a tallyable sheet 0001 in each of the two databases, both claimed for October. The tests
// then damage the September database, so the current month passes and the second visit meets the
// fault.
class TallyFaultTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(t.install.isValid()) << qPrintable(t.install.error());
        Database cur = t.install.openMonth(October);
        addSheet(cur, sheet(QStringLiteral("0001"), October));
        Database sep = t.install.openMonth(September);
        addSheet(sep, sheet(QStringLiteral("0001"), October));
    }

    // Runs mode 0 over every visited month; the error it stopped with, if any.
    std::optional<TallyError> runAll()
    {
        Database work = t.install.openWork();
        const TallySettings settings = t.settings();
        try {
            // The run is not finished here: what is returned is a fault met while the months were
            // visited. An exception of another type is not caught and fails the test.
            TallyRun run(settings, work);
            for (const QString &folder : settings.VisitMonths)
                run.visitMonth(folder, 0);
        } catch (const TallyError &e) {
            // The error is copied into the result, because the caught object ends with the
            // handler.
            return e;
        }
        return std::nullopt;
    }

    TallyInstall t{{September}};
};

TEST_F(TallyFaultTest, aFolderWithoutItsDatabaseStopsTheRunNamingTheFolder)
{
    // The folder itself stays, without its database. The run has to stop on it and must not pass
    // over the month in silence, which would give a total that is too low.
    ASSERT_TRUE(QFile::remove(t.install.monthDbPath(September)));
    const std::optional<TallyError> e = runAll();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->monthFolder(), QStringLiteral("202409"));
    EXPECT_TRUE(e->message().contains(QStringLiteral("見つかりません"))) << qPrintable(e->message());
}

TEST_F(TallyFaultTest, aMonthWithoutControlRowStopsTheRun)
{
    // The visited month's date comes from this row, and the choice of sheets depends on it, so
    // there is nothing sensible to go on with.
    t.install.openMonth(September).execScript(QStringLiteral("DELETE FROM [M_管理]"));
    const std::optional<TallyError> e = runAll();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->monthFolder(), QStringLiteral("202409"));
    EXPECT_EQ(e->message(), QStringLiteral("管理マスタに不備があります。"));
}

// A stored code that no choice of its box stands for, of the sheet's row, of
// a day or of a home-visit place, stops the run naming the month, the
// patient, the box and the code as stored (and the day or the place), as
// every print names it: never tallied as the choice its box shows or as none.
// A place's flag is charged, and so judged, only on a sheet with home visits;
// an acupuncture content only when M_鍼灸施術 holds it. A listed code tallies.
TEST_F(TallyFaultTest, aCodeNoBoxStandsForStopsTheRunNamingItsPatientBoxAndValue)
{
    // The flag is put into the statement as SQL text, which allows a number, a fraction or a
    // quoted letter to be stored as it is.
    const auto place = [](const char *flag) {
        return QStringLiteral("INSERT INTO [E_往療]([患者ID], [行], [前患家名], [特別地域FLG]) VALUES ('0001', 1, '自宅', %1)")
            .arg(QString::fromUtf8(flag));
    };
    const QString homeVisits = QStringLiteral("UPDATE [E_受療者票] SET 往療種別=1");
    // A fault of a place is shown with the place's name and its line in the list instead of a day.
    const QString atHome = QStringLiteral("\r\n自宅 （1行目）");
    // The cases on a day alter day 3, which the sheet does not treat. A code is thus judged
    // wherever it is stored, and not just on the days charged.
    const struct
    {
        QStringList change; // run on September's sheet 0001, an UPDATE on its row alone
        const char *box;    // null: the sheet tallies
        QString where;
        const char *value;
    } cases[] = {
        {{QStringLiteral("UPDATE [E_受療者票（施術）] SET 施術3=12")}, "施術", QStringLiteral("（3日）"), "12"},
        {{QStringLiteral("UPDATE [E_受療者票（施術）] SET 施術B3=2")}, "施術B", QStringLiteral("（3日）"), "2"},
        {{QStringLiteral("UPDATE [E_受療者票（施術）] SET 温罨3='a'")}, "温罨", QStringLiteral("（3日）"), "a"},
        {{QStringLiteral("UPDATE [E_受療者票（往療順）] SET 同一算定3=7")}, "同一算定", QStringLiteral("（3日）"), "7"},
        {{QStringLiteral("UPDATE [E_受療者票（往療順）] SET 同一算定3=1.5")}, "同一算定", QStringLiteral("（3日）"), "1.5"},
        {{QStringLiteral("UPDATE [E_受療者票（往療順）] SET 同一算定3=4")}, nullptr, {}, nullptr},
        {{QStringLiteral("UPDATE [E_受療者票] SET 温罨法等=5")}, "温罨法等", {}, "5"},
        {{QStringLiteral("UPDATE [E_受療者票] SET 負担割合=1.5")}, "負担割合", {}, "1.5"},
        {{QStringLiteral("UPDATE [E_受療者票] SET 往療種別=2")}, "往療種別", {}, "2"},
        {{QStringLiteral("UPDATE [E_受療者票] SET 施術種別=2")}, "施術種別", {}, "2"},
        {{QStringLiteral("UPDATE [E_受療者票] SET 変形徒手（左下肢）='a'")}, "変形徒手（左下肢）", {}, "a"},
        {{QStringLiteral("UPDATE [E_受療者票（傷病等）] SET 施術報告書FLG=3")}, "施術報告書FLG", {}, "3"},
        {{QStringLiteral("UPDATE [E_受療者票] SET 施術種別=1, 鍼灸施術内容ｺｰﾄﾞ=7")}, "鍼灸施術内容ｺｰﾄﾞ", {}, "7"},
        // The row's code is named before the day's, as the prints look.
        {{QStringLiteral("UPDATE [E_受療者票] SET 温罨法等=5"), QStringLiteral("UPDATE [E_受療者票（施術）] SET 施術B3=2")},
         "温罨法等", {}, "5"},
        {{homeVisits, place("2")}, "特別地域FLG", atHome, "2"},
        {{homeVisits, place("1.5")}, "特別地域FLG", atHome, "1.5"},
        {{homeVisits, place("'a'")}, "特別地域FLG", atHome, "a"},
        // Without home visits the places charge nothing.
        {{place("2")}, nullptr, {}, nullptr},
        {{homeVisits, place("1")}, nullptr, {}, nullptr},
        {{QStringLiteral("UPDATE [E_受療者票] SET 温罨法等=2, 負担割合=9, 施術種別=1, 鍼灸施術内容ｺｰﾄﾞ=3")}, nullptr, {}, nullptr},
        // A massage sheet charges no acupuncture content.
        {{QStringLiteral("UPDATE [E_受療者票] SET 鍼灸施術内容ｺｰﾄﾞ=7")}, nullptr, {}, nullptr},
    };
    // Each case starts from the sheet as the fixture stored it.
    const QString path = t.install.monthDbPath(September);
    // One copy taken before the first case serves them all. Without it a bad code would stay in
    // the database and stop the cases that follow.
    const QString kept = path + QStringLiteral(".kept");
    ASSERT_TRUE(QFile::copy(path, kept));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change.join(u';').toStdString());
        // The file can be replaced because the handle of the case before was closed at the end of
        // its block.
        ASSERT_TRUE(QFile::remove(path) && QFile::copy(kept, path));
        {
            Database sep = t.install.openMonth(September);
            // The updates are written without a condition and get the patient added here. The
            // inserts already name the patient and run as they are.
            for (const QString &sql : c.change)
                sep.exec(sql.startsWith(QStringLiteral("UPDATE")) ? sql + QStringLiteral(" WHERE 患者ID='0001'") : sql);
        }
        const std::optional<TallyError> e = runAll();
        if (!c.box) {
            // The message is read only when the check fails, that is, when there is an error to
            // read it from.
            EXPECT_FALSE(e) << qPrintable(e->message());
            continue;
        }
        ASSERT_TRUE(e);
        EXPECT_EQ(e->monthFolder(), QStringLiteral("202409"));
        EXPECT_EQ(e->patientId(), QStringLiteral("0001"));
        EXPECT_TRUE(e->message().startsWith(QStringLiteral("患者：0001 "))) << qPrintable(e->message());
        // The start and the end of the text are checked apart, as the patient's name stands
        // between them. The value must appear as stored, so 1.5 may not be turned into 1.
        EXPECT_TRUE(e->message().endsWith(
            QStringLiteral("\r\n\r\n[%1]を確認してください。%2\r\n（「%3」はこの欄に入力できる範囲外の値です）")
                .arg(QString::fromUtf8(c.box), c.where, QString::fromUtf8(c.value))))
            << qPrintable(e->message());
    }
}

namespace {

// Runs the current month, then September with sheet 0009 holding a Null in `column`.
void runWithNull(const char *column, const std::function<void(TallyRun &, Database &)> &check)
{
    TallyInstall t({September});
    ASSERT_TRUE(t.install.isValid());
    {
        Database cur = t.install.openMonth(October);
        addSheet(cur, sheet(QStringLiteral("0001"), October));
        Database sep = t.install.openMonth(September);
        Sheet s = sheet(QStringLiteral("0009"), October);
        // The sheet has a home visit with a distance, so that a Null in the columns for places and
        // distance meets a calculation that really uses them.
        s.visits = 1;
        s.places = {{QStringLiteral("自宅"), 2.0, 0}};
        // Day 3 is treated and visited, which makes 温罨3 a column of a charged day, while 往療順5
        // belongs to a day without treatment.
        s.days = {{3, Day{1, 0, 0, QStringLiteral("自宅")}}, {4, Day{}}};
        s.nullColumns = {QString::fromUtf8(column)};
        addSheet(sep, s);
    }
    Database work = t.install.openWork();
    const TallySettings settings = t.settings();
    TallyRun run(settings, work);
    // The October visit is made before the check. It must pass, so whatever the check sees comes
    // from September alone.
    run.visitMonth(QStringLiteral("202410"), 0);
    // The check visits September itself, as one test expects an exception there and the other a
    // row.
    check(run, work);
}

} // namespace

TEST(TallyFault, anEmptyNumberOutsideTheSheetsReadingNamesTheSheetAndMonth)
{
    for (const char *column : {"転帰", "レセプト回数"}) {
        runWithNull(column, [column](TallyRun &run, Database &) {
            try {
                run.visitMonth(QStringLiteral("202409"), 0);
                // The visit must not return. This line records a failure naming the column, and
                // the loop goes on with the next one.
                ADD_FAILURE() << column << " did not stop the run";
            } catch (const TallyError &e) {
                EXPECT_EQ(e.monthFolder(), QStringLiteral("202409")) << column;
                // The sheet is named even though the fault lies outside the reading of the sheet,
                // so the patient must still be known at that point.
                EXPECT_EQ(e.patientId(), QStringLiteral("0009")) << column;
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(column))) << qPrintable(e.message());
            }
        });
    }
}

TEST(TallyFault, aValueTheSheetsReadingTakesNeverStopsTheMonth)
{
    // Every program reads these as the stored sheet's one reading does (a Null
    // 負担割合 as the insurance kind's burden, a Null number as 0), so the
    // tally does too: the sheet has its row.
    for (const char *column : {"負担割合", "施術種別", "温罨3", "往療順5", "距離", "（まる福）自己負担額"}) {
        runWithNull(column, [column](TallyRun &run, Database &work) {
            EXPECT_NO_THROW(run.visitMonth(QStringLiteral("202409"), 0)) << column;
            // The month is part of the condition, so the row can only be the one made by the
            // September visit.
            const std::optional<QVariant> total = work.scalar(
                QStringLiteral("SELECT 施術総料金 FROM [W_集計表] WHERE 患者ID=? AND 月度='202409'"), QStringLiteral("0009"));
            // A fatal failure leaves just this function object; the remaining columns are still
            // tried.
            ASSERT_TRUE(total.has_value()) << column;
            // A row alone would not be enough: the treated days must still be priced with the Null
            // in place.
            EXPECT_GT(money(*total), Money()) << column;
        });
    }
}

TEST(TallyMonth, aStoredDayPastTheMonthsEndIsNoDay)
{
    // September has 30 days: a day 31 stored on its calendar is priced by no program.
    TallyInstall t({September});
    ASSERT_TRUE(t.install.isValid());
    {
        Database sep = t.install.openMonth(September);
        Sheet s = sheet(QStringLiteral("0009"), October);
        // Day 30 is the last one September has. Both days hold the same treatment, so the expected
        // count of 1 shows that 31 was dropped and 30 kept.
        s.days = {{30, Day{}}, {31, Day{}}};
        addSheet(sep, s);
    }
    Database work = t.install.openWork();
    const TallySettings settings = t.settings();
    TallyRun run(settings, work);
    run.visitMonth(QStringLiteral("202409"), 0);
    const std::optional<QVariant> days =
        work.scalar(QStringLiteral("SELECT 施術日数 FROM [W_集計表] WHERE 患者ID=?"), QStringLiteral("0009"));
    ASSERT_TRUE(days.has_value());
    EXPECT_EQ(days->toInt(), 1);
}

// Each run tallies in work tables of its own: a failed one leaves nothing for
// the next, and none reads or writes the shared work database's tally rows.
TEST_F(TallyFaultTest, aFailedRunShowsOneMessageAndTheNextRunStartsClean)
{
    kb::MessageService::reset();
    kb::MessageService::setScripted(true);
    QTemporaryDir kept;
    // The work tables of a run are looked at after it has ended, and failed, so copies have to be
    // kept.
    PrintWorkTables::keepCopiesIn(kept.path());
    Database work = t.install.openWork();
    // A marker row in the shared work database. If it is still there alone at the end, neither run
    // wrote to or cleared that table.
    addTallyRow(work, {{QStringLiteral("患者ID"), QStringLiteral("9999")}});
    TallySettings settings = t.settings();
    TallyReport report;
    report.monthFolders = settings.VisitMonths;
    report.checkedTable = QStringLiteral("W_集計表");
    report.request.templateName = QStringLiteral("R_月計帳.rpt");

    // The current month is visited first and passes, so the run fails with one row already in its
    // tables.
    t.install.openMonth(September).execScript(QStringLiteral("DELETE FROM [M_管理]"));
    EXPECT_EQ(runTallyReport(settings, work, report, {}), ReportRunResult::Failed);
    ASSERT_EQ(kb::MessageService::shown().size(), 1);
    const kb::MessageRequest m = kb::MessageService::lastShown();
    EXPECT_EQ(m.title, QStringLiteral("エラー"));
    EXPECT_TRUE(m.text.contains(QStringLiteral("【月度】202409"))) << qPrintable(m.text);
    EXPECT_TRUE(m.text.contains(QStringLiteral("【エラー内容】")));
    EXPECT_EQ(tallyRows(work).size(), 1);
    {
        Database printed = printedWork();
        const QList<QVariantMap> rows = tallyRows(printed); // the current month's row, before the failure
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].value(QStringLiteral("患者ID")).toString(), QStringLiteral("0001"));
    }

    // Without the broken month the next run holds only its own rows.
    settings.VisitMonths = {QStringLiteral("202410")};
    report.monthFolders = settings.VisitMonths;
    // With a template that does not exist the run fails after the tally, which leaves its filled
    // tables to be examined.
    report.request.templateName = QStringLiteral("ない.rpt");
    kb::MessageService::clearShown();
    EXPECT_EQ(runTallyReport(settings, work, report, {}), ReportRunResult::Failed); // the template is missing
    EXPECT_TRUE(kb::MessageService::lastShown().text.contains(QStringLiteral("レポートファイルが見つかりません")));
    Database printed = printedWork();
    // Patient 0001 of October alone. A row carried over from the failed run would make it two.
    EXPECT_EQ(tallyRows(printed).size(), 1);
    const QList<QVariantMap> shared = tallyRows(work);
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared[0].value(QStringLiteral("患者ID")).toString(), QStringLiteral("9999"));
    // Both are static state that later tests would find, so they are put back as they were.
    PrintWorkTables::keepCopiesIn(QString());
    kb::MessageService::reset();
}

// The month is read while the work database is in no transaction: another
// program's write to it never waits for a month's read, only for the short
// write of the rows after it.
TEST(TallyWorkTable, theMonthIsReadOutsideAnyWorkTransaction)
{
    TallyInstall t;
    ASSERT_TRUE(t.install.isValid());
    Database cur = t.install.openMonth(October);
    for (int i = 1; i <= 5; ++i)
        addSheet(cur, sheet(QStringLiteral("000%1").arg(i), October));
    Database work = t.install.openWork();
    // Counts how often SQLite looked in while reading the month, and how many of those times the
    // work database was in a transaction.
    struct Watch
    {
        Database *work;
        int looks = 0;
        int inWrite = 0;
    } watch{&work};
    // SQLite calls the handler after every single instruction of a statement on this connection,
    // so a transaction open at any point of the read would be seen. Returning 0 lets the statement
    // go on; another value would interrupt it.
    sqlite3_progress_handler(
        cur.handle(), 1,
        [](void *p) {
            auto *w = static_cast<Watch *>(p);
            ++w->looks;
            w->inWrite += w->work->inTransaction() ? 1 : 0;
            return 0;
        },
        &watch);
    const TallySettings settings = t.settings();
    TallyRun run(settings, work);
    // The handler belongs to one connection, so the tally is handed that very database and not
    // just the name of its folder.
    run.PrepareTally(cur, 2, QStringLiteral("202410"));
    // Removed before the checks, as they are no part of the read, and because the handler points
    // to a local variable.
    sqlite3_progress_handler(cur.handle(), 0, nullptr, nullptr);
    // Without a single call the 0 expected next would prove nothing.
    EXPECT_GT(watch.looks, 0);
    EXPECT_EQ(watch.inWrite, 0);
    // The write of the rows has to close its transaction as well, and the five rows show that it
    // took place.
    EXPECT_FALSE(work.inTransaction());
    EXPECT_EQ(tallyRows(work).size(), 5);
}

TEST(TallyWorkTable, hasTheSeventyThreeColumnsInOrder)
{
    kb::test::TestInstall install;
    ASSERT_TRUE(install.isValid());
    Database work = install.openWork();
    // Names and order are compared together, so a column moved in the table or in the list is
    // noticed, and not just one that is lacking.
    EXPECT_EQ(work.columnNames(QStringLiteral("W_集計表")), tallyColumns());
    // The fixed number catches a column added to or removed from both sides alike, which the
    // comparison above would let pass.
    EXPECT_EQ(tallyColumns().size(), 73);
}
