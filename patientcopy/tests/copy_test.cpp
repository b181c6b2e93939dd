// The month list and the copy of a sheet into another month, on installations
// made by the set-up tool: ranges, labels and broken months; the copied rows,
// the resets, the age, the next free ID and a failing copy.
#include "common/apppaths.h"
#include "patientcopy/patientcopy.h"
#include "testsupport/testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::patientcopy;

namespace {

// Written out again because the list in patientcopy.cpp sits in an unnamed namespace. A table
// added there must be added here too, or dump would not compare it.
const QStringList SheetTables = {
    QStringLiteral("E_受療者票"),       QStringLiteral("E_受療者票（傷病等）"), QStringLiteral("E_受療者票（人体図）"),
    QStringLiteral("E_受療者票（保険証）"), QStringLiteral("E_往療"),          QStringLiteral("E_受療者票（施術）"),
    QStringLiteral("E_受療者票（往療順）"),
};

// Every row of the sheet tables as text, to compare a month before and after.
QString dump(Database &db)
{
    QString out;
    for (const QString &table : SheetTables) {
        Statement st = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY 患者ID").arg(quoteIdentifier(table)));
        while (st.step()) {
            out += table + u':';
            // NULL gets its own mark, so a change between NULL and an empty text shows up in the
            // comparison.
            for (int i = 0; i < st.columnCount(); ++i)
                out += (st.isNull(i) ? QStringLiteral("<null>") : st.text(i)) + u'|';
            out += u'\n';
        }
    }
    return out;
}

int count(Database &db, const QString &table, const QString &id)
{
    // COUNT gives a row even when nothing matches, so the result can be dereferenced without a
    // check.
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 患者ID=?").arg(quoteIdentifier(table)), id)
        ->toInt();
}

// A missing row gives an invalid QVariant, which converts to 0 or an empty text just as a reset
// column does; count tells the two apart.
QVariant value(Database &db, const QString &table, const QString &column, const QString &id)
{
    return db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE 患者ID=?").arg(quoteIdentifier(column), quoteIdentifier(table)),
                     id)
        .value_or(QVariant());
}

// Each test gets a fresh installation with May 2024 as the source month and June 2024 as the
// target. The constructor fills the columns the copy resets with other values, so that a reset
// left out is noticed, and sets two neighbours that must survive.
class CopyTest : public ::testing::Test
{
protected:
    CopyTest() : install(QDate(2024, 5, 1), test::TestInstall::Demo)
    {
        install.addMonth(QDate(2024, 6, 1));
        source = install.openMonth();
        target = install.openMonth(QDate(2024, 6, 1));
        // The tests work on the demo sheet with the lowest ID.
        id = source.scalar(QStringLiteral("SELECT MIN(患者ID) FROM [E_受療者票]"))->toString();
        // Born 1950/05/02 (昭和25), with an insurance card so the age view sees the sheet.
        source.exec(QStringLiteral("UPDATE [E_受療者票] SET 生年月日（年号）=3,生年月日（年）=25,生年月日（月）=5,"
                                   "生年月日（日）=2,領収書（年）='6',領収書（材料代）=500,返戻FLG=1,初検料FLG=1,"
                                   "領収書（年号）=5,[領収書（その他名）]='湿布',ﾚｾﾌﾟﾄ患家名='自宅' WHERE 患者ID=?"),
                    id);
        if (count(source, QStringLiteral("E_受療者票（保険証）"), id) == 0)
            source.exec(QStringLiteral("INSERT INTO [E_受療者票（保険証）](患者ID) VALUES(?)"), id);
        // None of these values is 0 or empty, so each reset can be seen in the target.
        source.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET 施術報告書FLG=1,[施術報告書（平均）]='5',"
                                   "[交付日（年号）]=5,[交付日（年）]=6,[交付日（月）]=4,[交付日（日）]=1 WHERE 患者ID=?"),
                    id);
    }

    void copy(const QString &newId, const QDate &month = QDate(2024, 6, 1))
    {
        copySheet(source, target, id, newId, month, today);
    }

    // Declared before the databases, so it is destroyed after them.
    test::TestInstall install;
    Database source;
    Database target;
    QString id;
    // Fixed, so that the expected ﾃﾞｰﾀ登録日 does not depend on the day the tests run.
    const QDate today = QDate(2024, 6, 20);
};

TEST_F(CopyTest, CopiesTheSheetWithItsResetsAndKeptColumns)
{
    ASSERT_FALSE(id.isEmpty());
    const QString before = dump(source);
    // The ID must be free in the target, or the later checks could read a row that was there
    // before.
    ASSERT_FALSE(targetPatientName(target, id).has_value());
    copy(id);

    const QString sheet = QStringLiteral("E_受療者票");
    EXPECT_EQ(value(target, sheet, QStringLiteral("患者名"), id), value(source, sheet, QStringLiteral("患者名"), id));
    EXPECT_EQ(value(target, sheet, QStringLiteral("ﾃﾞｰﾀ登録日"), id).toString(), QStringLiteral("2024-06-20"));
    EXPECT_EQ(value(target, sheet, QStringLiteral("集計月度"), id).toString(), QStringLiteral("2024-06-01"));
    // Born 1950-05-02, the patient has had the 2024 birthday by 2024-06-01: 74.
    EXPECT_EQ(value(target, sheet, QStringLiteral("年齢"), id).toInt(), 74);
    // The source holds 自宅, so this value can only come from the copy's update.
    EXPECT_EQ(value(target, sheet, QStringLiteral("ﾚｾﾌﾟﾄ患家名"), id).toString(), QStringLiteral("施術所"));
    for (const char *column : {"領収書（年）", "領収書（月）", "領収書（日）"})
        EXPECT_EQ(value(target, sheet, QString::fromUtf8(column), id).toString(), QString()) << column;
    for (const char *column : {"領収書（材料代）", "領収書（その他）", "返戻FLG", "初検料FLG"})
        EXPECT_EQ(value(target, sheet, QString::fromUtf8(column), id).toInt(), 0) << column;
    // The era and the name of the other item are not among the reset columns and keep the
    // fixture's 5 and 湿布.
    EXPECT_EQ(value(target, sheet, QStringLiteral("領収書（年号）"), id).toInt(), 5);
    EXPECT_EQ(value(target, sheet, QStringLiteral("領収書（その他名）"), id).toString(), QStringLiteral("湿布"));
    EXPECT_EQ(value(target, sheet, QStringLiteral("機関ID"), id), value(source, sheet, QStringLiteral("機関ID"), id));

    const QString illness = QStringLiteral("E_受療者票（傷病等）");
    for (const char *column : {"施術報告書FLG", "交付日（年号）", "交付日（年）", "交付日（月）", "交付日（日）"})
        EXPECT_EQ(value(target, illness, QString::fromUtf8(column), id).toInt(), 0) << column;
    EXPECT_EQ(value(target, illness, QStringLiteral("施術報告書（平均）"), id).toString(), QString());
    EXPECT_EQ(value(target, illness, QStringLiteral("傷病名"), id), value(source, illness, QStringLiteral("傷病名"), id));

    for (const char *table : {"E_受療者票（人体図）", "E_受療者票（保険証）"})
        EXPECT_EQ(count(target, QString::fromUtf8(table), id), count(source, QString::fromUtf8(table), id)) << table;
    // The calendar starts empty and the visit order is not carried.
    EXPECT_EQ(count(target, QStringLiteral("E_受療者票（施術）"), id), 1);
    // The calendar row is inserted with the ID alone, so its other columns show the table's
    // defaults.
    EXPECT_EQ(value(target, QStringLiteral("E_受療者票（施術）"), QStringLiteral("施術1"), id).toInt(), 0);
    EXPECT_EQ(value(target, QStringLiteral("E_受療者票（施術）"), QStringLiteral("前患家名1"), id).toString(), QString());
    EXPECT_EQ(count(target, QStringLiteral("E_受療者票（往療順）"), id), 0);

    EXPECT_EQ(dump(source), before) << "the source month changed";
}

TEST_F(CopyTest, AgeIsTheFullYearsOnTheTargetMonthsFirstDay)
{
    // A birthday on May 2 is not yet reached on May 1, giving 73, while one on May 1 counts that
    // same day, giving 74. Month 0, February 30 and year 0 make no date and give 0.
    const struct { QDate month; qint64 y, m, d; int age; } cases[] = {
        {QDate(2024, 5, 1), 1950, 5, 2, 73},
        {QDate(2024, 6, 1), 1950, 5, 2, 74},
        {QDate(2024, 5, 1), 1950, 5, 1, 74},
        {QDate(2024, 5, 1), 1950, 0, 2, 0},
        {QDate(2024, 5, 1), 1950, 2, 30, 0},
        {QDate(2024, 5, 1), 0, 5, 2, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ageOn(c.month, c.y, c.m, c.d), c.age) << c.y << "/" << c.m << "/" << c.d;

    // A zero birth part leaves the sheet out of the age view: age 0.
    source.exec(QStringLiteral("UPDATE [E_受療者票] SET 生年月日（日）=0,年齢=55 WHERE 患者ID=?"), id);
    copy(id);
    // The stale 55 travels with the row and is then overwritten, since the age is written even
    // when the view has no row.
    EXPECT_EQ(value(target, QStringLiteral("E_受療者票"), QStringLiteral("年齢"), id).toInt(), 0);
}

TEST_F(CopyTest, StrayRowsGoAndEveryHomeVisitRowArrives)
{
    // An ID other than the source's shows that the rows are renumbered. Only side tables get rows
    // for it, with no sheet in E_受療者票.
    const QString newId = QStringLiteral("0777");
    target.exec(QStringLiteral("INSERT INTO [E_受療者票（施術）](患者ID,施術3) VALUES(?,1)"), newId);
    target.exec(QStringLiteral("INSERT INTO [E_受療者票（往療順）](患者ID) VALUES(?)"), newId);
    // Row 9 would show up as an extra entry in the list below if the clearing missed it.
    target.exec(QStringLiteral("INSERT INTO [E_往療](患者ID,行,前患家名) VALUES(?,9,'古い')"), newId);
    // The demo's own visits go first, so that exactly the three known rows are expected.
    source.exec(QStringLiteral("DELETE FROM [E_往療] WHERE 患者ID=?"), id);
    // ﾚｾﾌﾟﾄ患家名 is left empty here, so the names found after the copy must have been taken from
    // 前患家名.
    for (int row = 1; row <= 3; ++row)
        source.exec(QStringLiteral("INSERT INTO [E_往療](患者ID,行,前患家名,住所,距離,ﾚｾﾌﾟﾄ患家名) VALUES(?,?,?,'',1.5,'')"),
                    id, row, QStringLiteral("患家%1").arg(row));
    copy(newId);

    EXPECT_EQ(test::column(target, QStringLiteral("SELECT 前患家名||'='||ﾚｾﾌﾟﾄ患家名 FROM [E_往療] WHERE 患者ID='0777' "
                                                  "ORDER BY 行")),
              (QStringList{QStringLiteral("患家1=患家1"), QStringLiteral("患家2=患家2"), QStringLiteral("患家3=患家3")}));
    // The stray row had 施術3=1; the new calendar row does not carry it.
    EXPECT_EQ(value(target, QStringLiteral("E_受療者票（施術）"), QStringLiteral("施術3"), newId).toInt(), 0);
    EXPECT_EQ(count(target, QStringLiteral("E_受療者票（往療順）"), newId), 0);
    EXPECT_EQ(count(target, QStringLiteral("E_受療者票"), newId), 1);
    // Nothing may be written under the source's ID when another one is chosen.
    EXPECT_EQ(count(target, QStringLiteral("E_受療者票"), id), 0);
}

TEST_F(CopyTest, ApostrophesAndEmptyValuesTravelAsStored)
{
    // The doubled apostrophe is SQL quoting; the stored name has a single one, which would break
    // an insert built from text instead of bound values.
    source.exec(QStringLiteral("UPDATE [E_受療者票] SET 患者名='O''Brien',施術所距離=NULL WHERE 患者ID=?"), id);
    copy(id);
    EXPECT_EQ(value(target, QStringLiteral("E_受療者票"), QStringLiteral("患者名"), id).toString(), QStringLiteral("O'Brien"));
    // An invalid QVariant stands for NULL: the missing distance must not arrive as 0 or an empty
    // text.
    EXPECT_FALSE(value(target, QStringLiteral("E_受療者票"), QStringLiteral("施術所距離"), id).isValid());
}

TEST_F(CopyTest, AFailingCopyLeavesTheTargetAsItWas)
{
    // This row gives the clearing something to delete, so the comparison at the end also proves
    // that deletions are undone.
    target.exec(QStringLiteral("INSERT INTO [E_受療者票（施術）](患者ID,施術3) VALUES(?,1)"), id);
    // E_往療 is the last of the five copied tables, so the copy fails with the clearing and four
    // tables already done. ABORT undoes just the failing statement; the earlier work is undone
    // only by rolling back the transaction.
    target.execScript(QStringLiteral("CREATE TRIGGER refuse_visits BEFORE INSERT ON [E_往療] "
                                     "BEGIN SELECT RAISE(ABORT, 'visits refused'); END;"));
    // The trigger fires per inserted row, so the source needs at least one visit.
    if (count(source, QStringLiteral("E_往療"), id) == 0)
        source.exec(QStringLiteral("INSERT INTO [E_往療](患者ID,行,前患家名) VALUES(?,1,'自宅')"), id);
    const QString before = dump(target);
    // Caught by hand rather than with EXPECT_THROW, so that the message can be checked: the error
    // has to be the trigger's.
    try {
        copy(id);
        FAIL() << "the copy did not fail";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("visits refused"))) << e.message().toStdString();
    }
    EXPECT_EQ(dump(target), before);
    // A transaction left open would keep the target locked and take in later writes.
    EXPECT_FALSE(target.inTransaction());
}

TEST_F(CopyTest, TheTargetMonthAndItsJournalStayTheOwnersOnly)
{
    const test::SessionUmask umask;
    target.exec(QStringLiteral("INSERT INTO [E_受療者票](患者ID) VALUES(?)"), id); // the copy clears it first
    const QString path = install.monthDbPath(QDate(2024, 6, 1));
    QString journal;
    // The journal exists only while the transaction is open, so its mode is read from inside the
    // progress call. The text with 複写中 comes after the clearing, when the deleted row has already
    // made SQLite write the journal.
    copySheet(source, target, id, id, QDate(2024, 6, 1), today, [&](const QString &text) {
        if (text.contains(QStringLiteral("複写中")))
            journal = test::modeOf(path + QStringLiteral("-journal"));
    });
    // If the callback never saw that text, journal would still be empty and this would fail.
    EXPECT_EQ(journal, QStringLiteral("600"));
    EXPECT_EQ(test::modeOf(path), QStringLiteral("600"));
    EXPECT_EQ(test::modeOf(install.monthFolder(QDate(2024, 6, 1))), QStringLiteral("700"));
}

TEST_F(CopyTest, NextIdIsTheHighestPlusOneWithinFourDigits)
{
    target.exec(QStringLiteral("DELETE FROM [E_受療者票]"));
    EXPECT_EQ(nextPatientId(target), QStringLiteral("0001"));
    // The higher ID is inserted first, so the result does not rest on the order of rows. The gap
    // after 0012 is not filled: the next ID is 0041.
    target.exec(QStringLiteral("INSERT INTO [E_受療者票](患者ID,患者名) VALUES('0040','汐見'),('0012','岬野')"));
    EXPECT_EQ(nextPatientId(target), QStringLiteral("0041"));
    EXPECT_EQ(*targetPatientName(target, QStringLiteral("0012")), QStringLiteral("岬野"));
    target.exec(QStringLiteral("INSERT INTO [E_受療者票](患者ID,患者名) VALUES('9999','満杯')"));
    // 9999 + 1 needs five digits, so an error is thrown rather than an ID given.
    EXPECT_THROW(nextPatientId(target), DbError);
}

TEST(MonthListTest, LabelsOfTheList)
{
    EXPECT_EQ(monthListLabel(QDate(2024, 5, 1)), QStringLiteral("06年 5月分"));
    EXPECT_EQ(monthListLabel(QDate(2024, 10, 1)), QStringLiteral("06年10月分"));
    // April 2019 is the last month of 平成, hence year 31; the labels above count in 令和.
    EXPECT_EQ(monthListLabel(QDate(2019, 4, 1)), QStringLiteral("31年 4月分"));
}

TEST(MonthListTest, ElevenMonthsEachWaySkippingBrokenMonths)
{
    test::TestInstall install(QDate(2024, 5, 1));
    ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
    // 2023-06 and 2025-04 lie exactly eleven months from 2024-05 and are listed; 2023-05 and
    // 2025-05 lie one month further and are not.
    for (const QDate &m : {QDate(2023, 5, 1), QDate(2023, 6, 1), QDate(2024, 10, 1), QDate(2025, 4, 1),
                           QDate(2025, 5, 1), QDate(2024, 7, 1)})
        install.addMonth(m);
    // No control row, a database that is no database, a name that is no number.
    install.openMonth(QDate(2024, 7, 1)).exec(QStringLiteral("DELETE FROM [M_管理]"));
    // 202402 is within the range, so only the failure to read its database can keep it out.
    ASSERT_TRUE(QDir(install.dataFolder()).mkpath(QStringLiteral("202402")));
    QFile broken(install.dataFolder() + QStringLiteral("/202402/ケルボラ.dat"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a database");
    broken.close();
    ASSERT_TRUE(QDir(install.dataFolder()).mkpath(QStringLiteral("2024ab")));

    GetApplicationPath();
    // The launcher's month rows stay as they are: the list is the window's own.
    Database work = install.openWork();
    work.exec(QStringLiteral("INSERT INTO [W_月度切替] VALUES('2000-01-01','200001','古い')"));
    const QList<TargetMonth> months = buildMonthList(appPaths().DataFolder, QDate(2024, 5, 1));
    QStringList labels;
    // The month stands before the label, so one comparison checks order, month and label together.
    for (const TargetMonth &m : months)
        labels << m.month.toString(QStringLiteral("yyyyMM")) + u' ' + m.label;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("202504 07年 4月分"), QStringLiteral("202410 06年10月分"),
                                   QStringLiteral("202405 06年 5月分"), QStringLiteral("202306 05年 6月分")}));
    // The row put in above is still the only one, so building the list neither added nor removed
    // any.
    EXPECT_EQ(test::column(work, QStringLiteral("SELECT ﾌｫﾙﾀﾞ名 FROM [W_月度切替]")), QStringList{QStringLiteral("200001")});
    // Found again by label.
    EXPECT_EQ(targetMonthOf(months, QStringLiteral("06年10月分")), QDate(2024, 10, 1));
    // This label exists only in W_月度切替, so finding no month for it shows that the lookup uses the
    // list alone.
    EXPECT_FALSE(targetMonthOf(months, QStringLiteral("古い")).isValid());
}

} // namespace
