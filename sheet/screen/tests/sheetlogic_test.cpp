// The sheet logic without a window: texts, the sheet check, the next ID, the
// home-visit work table and the delete.
#include "sheet/screen/sheetrecords.h"
#include "sheet/screen/sheettexts.h"
#include "sheet/screen/tests/screenfixture.h"
#include "sheet/screen/visittable.h"
#include "storedsheet/save/transactionmark.h"

namespace kb::sheet {
namespace {

TEST(SheetTexts, NumbersAddressesAndIds)
{
    // Reading stops at the first character that cannot continue the number: the second point ends
    // "1.2.3" at 1.2, and text that starts with no digit gives 0.
    EXPECT_DOUBLE_EQ(leadingNumber(QStringLiteral("1.2.3")), 1.2);
    EXPECT_DOUBLE_EQ(leadingNumber(QStringLiteral("12a")), 12.0);
    EXPECT_DOUBLE_EQ(leadingNumber(QStringLiteral("")), 0.0);
    EXPECT_DOUBLE_EQ(leadingNumber(QStringLiteral("a12")), 0.0);
    EXPECT_DOUBLE_EQ(leadingNumber(QStringLiteral("0.")), 0.0);

    // The part up to 県 is dropped, and the second argument caps the length of what is left.
    EXPECT_EQ(addressAfterPrefecture(QStringLiteral("岬野県岬野市本町"), 50), QStringLiteral("岬野市本町"));
    // 東京都 is kept, unlike the 県 above; the limit of 3 then cuts off 港区.
    EXPECT_EQ(addressAfterPrefecture(QStringLiteral("東京都港区"), 3), QStringLiteral("東京都"));
    EXPECT_EQ(addressAfterPrefecture(QString(60, QChar(u'あ')), 50).size(), 50);

    EXPECT_EQ(fullWidthDigits(QStringLiteral("16")), QStringLiteral("１６"));

    // Blanks are trimmed and a number is padded to four digits, so " 7 " becomes "0007"; text that
    // is not all digits stays unpadded.
    EXPECT_EQ(patientIdText(QStringLiteral(" 7 ")), QStringLiteral("0007"));
    EXPECT_EQ(patientIdText(QStringLiteral("0007")), QStringLiteral("0007"));
    EXPECT_EQ(patientIdText(QStringLiteral("12a")), QStringLiteral("12a"));
}

TEST(SheetTexts, AgeIsWholeYearsOnTheMonthsFirstDay)
{
    // The month is a yyyymmdd number, here the first day of the month. 昭和25 is 1950, so a birthday
    // on 10/01 gives 2024 - 1950 = 74, while one on 10/02 has not been reached and gives 73.
    struct Case { const char *era; const char *y, *m, *d; int month; const char *age; };
    const Case cases[] = {
        {"昭和", "25", "10", "01", 20241001, "(74)"}, // birthday on the 1st counts
        {"昭和", "25", "10", "02", 20241001, "(73)"}, // on the 2nd not yet
        {"令和", "6", "10", "15", 20241001, "(-1)"},  // later in the same month
        {"", "45", "03", "07", 20241001, "(-21)"},    // no era: 2045 read as a western year
        {"", "5", "03", "07", 20241001, ""},          // one-digit year without an era
        {"平成", "31", "05", "01", 20241001, ""},     // outside its era
        {"昭和", "", "10", "01", 20241001, ""},       // incomplete
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ageText(QString::fromUtf8(c.era), QString::fromUtf8(c.y), QString::fromUtf8(c.m),
                          QString::fromUtf8(c.d), c.month),
                  QString::fromUtf8(c.age))
            << c.era << c.y << "/" << c.m << "/" << c.d;
    }
}

TEST(SheetCheck, AcupunctureContentAndMassageRegionsAtTheCutOver)
{
    // The cases sit on both sides of the December 2020 change. For 20201101 regions and limbs
    // count together: 4 + 1 passes and 4 + 2 is refused. For 20201201 they are set against each
    // other: 3 regions cover 3 limbs, but 2 regions do not.
    struct Case { bool acu; int content; const char *regions, *regions2; int limbs; int month; const char *title; };
    const Case cases[] = {
        {true, 0, "", "", 0, 20201101, "鍼灸施術内容 不正"},
        {true, -1, "", "", 0, 20201101, "鍼灸施術内容 不正"},
        {true, 1, "", "", 4, 20201201, nullptr}, // massage fields not looked at
        {false, 0, "", "", 0, 20201201, "マッサージ部位数 不正"},
        {false, 0, "4", "", 2, 20201101, "マッサージ部位数・変形徒手肢数 不正"},
        {false, 0, "4", "", 1, 20201101, nullptr},
        {false, 0, "2", "", 3, 20201201, "マッサージ部位数 不正"},
        {false, 0, "3", "", 3, 20201201, nullptr},
        {false, 0, "5", "", 4, 20201201, nullptr},
        {false, 0, "3", "3", 0, 20201201, "マッサージ部位数 不正"},
        {false, 0, "3", "2", 0, 20201101, nullptr},
    };
    for (const Case &c : cases) {
        SheetCheckInput in{c.acu, c.content, QString::fromUtf8(c.regions), QString::fromUtf8(c.regions2), c.limbs,
                           c.month};
        const std::optional<SheetCheckFailure> f = checkSheet(in);
        // A null title marks input that has to pass. Otherwise the ASSERT comes before the title
        // is read, since an empty optional must not be dereferenced.
        if (!c.title) {
            EXPECT_FALSE(f) << c.regions << " limbs " << c.limbs << " " << c.month;
        } else {
            ASSERT_TRUE(f) << c.regions << " limbs " << c.limbs << " " << c.month;
            EXPECT_EQ(f->title, QString::fromUtf8(c.title));
        }
    }
    // Equal region counts share their title with other failures, so only the message text shows
    // that this rule was the one that fired.
    const auto same = checkSheet({false, 0, QStringLiteral("3"), QStringLiteral("3"), 0, 20201201});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->text, QStringLiteral("[マッサージ部位数]が不正です。確認してください。\r\n（同じ部位数が指定されています）"));
}

TEST(NextPatientId, FourDigitIdsOverEveryInstitution)
{
    test::ScreenEnv env;
    Database &db = env.month;
    // The demo sheets end at 0032. No window is needed here, so start() is not called.
    EXPECT_EQ(nextPatientId(db), QStringLiteral("0033"));
    env.insertSheet(QStringLiteral("0041"), {{QStringLiteral("機関ID"), 2}});
    env.insertSheet(QStringLiteral("10000"));
    env.insertSheet(QStringLiteral("A999"));
    // 0041 counts although it belongs to institution 2, while 10000 and A999 are passed over
    // because they are not four digits.
    EXPECT_EQ(nextPatientId(db), QStringLiteral("0042"));
    env.insertSheet(QStringLiteral("9999"));
    // After 9999 no four-digit number follows, so the result is empty and does not wrap round or
    // reuse a gap.
    EXPECT_EQ(nextPatientId(db), std::nullopt);
    env.exec(QStringLiteral("DELETE FROM [E_受療者票]"));
    EXPECT_EQ(nextPatientId(db), QStringLiteral("0001"));
}

// Flattens the work table to "row:name" texts so that a whole state can be compared at once.
// COALESCE makes a NULL name read like an empty one, so "30:" stands for either.
QStringList names(Database &work)
{
    QStringList out;
    Statement st = work.prepare(QStringLiteral("SELECT [行],COALESCE([前患家名],'') FROM [W_往療] ORDER BY [行]"));
    while (st.step())
        out.append(QStringLiteral("%1:%2").arg(st.integer(0)).arg(st.text(1)));
    return out;
}

TEST(VisitTable, InsertDeleteAndFullList)
{
    test::TestInstall install;
    Database work = install.openWork(false);
    QList<VisitRow> places;
    // 29 places leave row 30 empty, which gives exactly one insert room to shift the rest down.
    for (int n = 1; n <= 29; ++n)
        places.append({n, QString(), QStringLiteral("P%1").arg(n), QString(), Distance::ofWholeKm(1), 0});
    places.append({0, QString(), QStringLiteral("clinic"), QString(), Distance(), 0});   // never a row
    places.append({45, QString(), QStringLiteral("far"), QString(), Distance(), 0});     // beyond the table
    loadVisitTable(work, places);
    QStringList rows = names(work);
    ASSERT_EQ(rows.size(), 30);
    EXPECT_EQ(rows.first(), QStringLiteral("1:P1"));
    EXPECT_EQ(rows.last(), QStringLiteral("30:"));

    // P3 to P29 each move down one row, so row 3 becomes blank and P29 lands on row 30, filling
    // the table.
    ASSERT_TRUE(insertVisitRow(work, 3));
    rows = names(work);
    EXPECT_EQ(rows.size(), 30);
    EXPECT_EQ(rows.mid(1, 3), QStringList({"2:P2", "3:", "4:P3"}));
    EXPECT_EQ(rows.last(), QStringLiteral("30:P29"));
    EXPECT_TRUE(visitListFull(work));
    EXPECT_FALSE(insertVisitRow(work, 1)); // the place at 30 would be lost
    // A refused insert must leave every row as it was, not shift some of them first.
    EXPECT_EQ(names(work), rows);

    // The rows below move up one and an empty row 30 is added back, so the table keeps its 30
    // rows.
    deleteVisitRow(work, 1);
    rows = names(work);
    EXPECT_EQ(rows.size(), 30);
    EXPECT_EQ(rows.first(), QStringLiteral("1:P2"));
    EXPECT_EQ(rows.last(), QStringLiteral("30:"));

    const QList<VisitRow> window = readVisitWindow(work, 26);
    // Rows 26 to 30 are 5 rows; the window ends with the table's last row.
    ASSERT_EQ(window.size(), 5);
    EXPECT_EQ(window.first().行, 26);
}

TEST(VisitTable, RebuildLeavesThirtyEmptyRowsWritingOnlyWhenTheyDiffer)
{
    test::TestInstall install;
    Database work = install.openWork(false);
    // QUOTE keeps the storage type visible: NULL, '' and 0 come out differently, and so do 0 and
    // 0.0. Plain text reads could make a NULL name look the same as an empty one.
    const auto dump = [&work] {
        QStringList out;
        Statement st = work.prepare(QStringLiteral(
            "SELECT QUOTE([行]),QUOTE([往療ID]),QUOTE([前患家名]),QUOTE([住所]),QUOTE([距離]),QUOTE([特別地域FLG]) "
            "FROM [W_往療] ORDER BY [行]"));
        while (st.step())
            for (int c = 0; c < 6; ++c)
                out << st.text(c);
        return out;
    };
    // Counts the rows a rebuild deletes.
    work.exec(QStringLiteral("CREATE TEMP TABLE [deleted](n)"));
    // A temporary trigger exists only on this connection, so the rebuild has to run on the same
    // `work` object to be counted. It fires once for each deleted row.
    work.exec(QStringLiteral("CREATE TEMP TRIGGER [count_deletes] AFTER DELETE ON main.[W_往療] "
                             "BEGIN INSERT INTO [deleted] VALUES(1); END"));
    const auto deletes = [&work] { return work.firstColumnTexts(QStringLiteral("SELECT COUNT(*) FROM [deleted]")); };
    // A leftover row makes sure the first rebuild has something to clear.
    work.exec(QStringLiteral("INSERT INTO [W_往療]([行],[前患家名]) VALUES(3,'残り')"));
    rebuildVisitTable(work);
    const QStringList empty = dump();
    // 30 rows of 6 columns, 180 texts in one flat list; the first six belong to row 1.
    ASSERT_EQ(empty.size(), 30 * 6);
    EXPECT_EQ(empty.mid(0, 6), QStringList({"1", "''", "''", "''", "0.0", "0"}));

    // Already empty: nothing is written.
    const QStringList before = deletes();
    rebuildVisitTable(work);
    // The trigger sees deletes only, so the content is compared separately as well.
    EXPECT_EQ(deletes(), before);
    EXPECT_EQ(dump(), empty);

    // Any difference from the empty rows is rebuilt.
    for (const char *change : {"UPDATE [W_往療] SET [前患家名]=NULL WHERE [行]=30", // as a deleted row leaves it
                               "UPDATE [W_往療] SET [往療ID]='0012' WHERE [行]=5",
                               "UPDATE [W_往療] SET [住所]='港町' WHERE [行]=1",
                               "UPDATE [W_往療] SET [距離]=1.5 WHERE [行]=2",
                               "UPDATE [W_往療] SET [特別地域FLG]=1 WHERE [行]=9",
                               "UPDATE [W_往療] SET [行]=2 WHERE [行]=1",
                               "UPDATE [W_往療] SET [行]=5.5 WHERE [行]=5",
                               "DELETE FROM [W_往療] WHERE [行]=30",
                               "INSERT INTO [W_往療]([行],[前患家名]) VALUES(31,'')"}) {
        // Each change starts from the empty table that the previous rebuild left. Setting 行 to 2
        // on row 1, or to 5.5 on row 5, still leaves 30 rows, so a check of the row count alone
        // would miss them.
        work.exec(QString::fromUtf8(change));
        // Confirms that the statement really altered the table; without that, the checks below
        // would prove nothing.
        ASSERT_NE(dump(), empty) << change;
        const QStringList deletedBefore = deletes();
        rebuildVisitTable(work);
        EXPECT_EQ(dump(), empty) << change;
        EXPECT_NE(deletes(), deletedBefore) << change;
    }
}

TEST(VisitTable, SaveVisitRowsWritesUnderTheCaptions)
{
    test::TestInstall install;
    Database work = install.openWork(false);
    rebuildVisitTable(work);
    std::array<VisibleVisitRow, VisibleVisitRows> rows;
    // The caption, not the array index, picks the target: entry 0 is written to row 7. The blanks
    // around the texts are there to show that they are trimmed.
    rows[0] = {QStringLiteral("7"), QStringLiteral(" 0012 "), QStringLiteral(" 家 "), QStringLiteral(" 住所 "),
               QStringLiteral("12.5"), true};
    // The apostrophe has to reach the table unchanged, and "1.2.3" is stored as its leading
    // number, 1.2.
    rows[1] = {QStringLiteral("8"), QString(), QStringLiteral("it's"), QString(), QStringLiteral("1.2.3"), false};
    rows[2] = {QString(), QString(), QStringLiteral("nowhere"), QString(), QString(), false}; // blank caption
    rows[3] = {QStringLiteral("9"), QString(), QStringLiteral("typed"), QString(), QStringLiteral("4.05"), false};
    SaveVisitRows(work, rows);
    // Only rows with a name are read, so three steps must succeed and a fourth would mean that the
    // entry without a caption had been written somewhere.
    Statement st = work.prepare(QStringLiteral(
        "SELECT [行],[往療ID],[前患家名],[住所],[距離],[特別地域FLG] FROM [W_往療] WHERE [前患家名]<>'' ORDER BY [行]"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), 7);
    EXPECT_EQ(st.text(1), QStringLiteral("0012"));
    EXPECT_EQ(st.text(2), QStringLiteral("家"));
    EXPECT_EQ(st.text(3), QStringLiteral("住所"));
    EXPECT_DOUBLE_EQ(st.real(4), 12.5);
    EXPECT_EQ(st.integer(5), 1);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(2), QStringLiteral("it's"));
    EXPECT_DOUBLE_EQ(st.real(4), 1.2);
    ASSERT_TRUE(st.step());
    EXPECT_DOUBLE_EQ(st.real(4), 4.05); // a figure the box does not take, kept for the save to name
    EXPECT_FALSE(st.step());
    // The save fills rows that already exist, so the count stays at 30.
    EXPECT_EQ(names(work).size(), 30);
}

TEST(DeleteSheet, SevenTablesInOneTransaction)
{
    test::ScreenEnv env;
    const QString id = QStringLiteral("0001");
    const QStringList tables = {"E_受療者票", "E_往療", "E_受療者票（傷病等）", "E_受療者票（施術）",
                                "E_受療者票（保険証）", "E_受療者票（人体図）", "E_受療者票（往療順）"};
    // Counts the patient's rows per table in the order of `tables`, so that two states can be
    // compared as lists.
    auto rowsOf = [&] {
        QList<int> counts;
        for (const QString &t : tables)
            counts.append(env.count(QStringLiteral("SELECT COUNT(*) FROM [%1] WHERE [患者ID]=?").arg(t), {id}));
        return counts;
    };
    const QList<int> before = rowsOf();
    // With no rows to begin with, the later comparisons would hold even if nothing had been
    // deleted or rolled back.
    ASSERT_GT(before[0], 0);
    ASSERT_GT(before[1], 0); // the first demo patient has places

    // A failure on the card table rolls every table back and keeps its status text.
    env.exec(QStringLiteral("CREATE TRIGGER stop BEFORE DELETE ON [E_受療者票（保険証）] "
                            "BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    QStringList shown;
    bool open = false;
    // The ID is passed with blanks around it and must still match 0001.
    std::optional<QString> failure =
        deleteSheet(env.month, QStringLiteral(" 0001 "), [&](const QString &t) { shown.append(t); }, open);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->contains(QStringLiteral("locked")));
    // The last text shown names the step that failed, because nothing overwrites it after the
    // rollback.
    EXPECT_EQ(shown.last(), QStringLiteral("※※　保険証 削除中  ※※"));
    EXPECT_FALSE(open);
    // A transaction left open here would also swallow the DROP TRIGGER and the second delete
    // below.
    EXPECT_FALSE(env.month.inTransaction());
    // Equal counts in all seven tables show that deletes made before the failing step were undone
    // too.
    EXPECT_EQ(rowsOf(), before);

    env.exec(QStringLiteral("DROP TRIGGER stop"));
    shown.clear();
    failure = deleteSheet(env.month, QStringLiteral(" 0001 "), [&](const QString &t) { shown.append(t); }, open);
    EXPECT_FALSE(failure);
    EXPECT_EQ(rowsOf(), QList<int>(7, 0));
    EXPECT_EQ(shown.size(), 8); // seven steps, then the emptied text
    // 32 demo sheets less this one; the other patients keep theirs.
    EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票]")), 31);
}

} // namespace
} // namespace kb::sheet
