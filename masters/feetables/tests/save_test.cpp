/*
 * Saves the fee tables through their windows and checks the stored rows, the messages and whether
 * the window ended. A test prepares the database first, since the window shows what it loads at
 * its start, then fills cells, saves and reads the table back as text with bars between the
 * columns. The massage and acupuncture tests also load the new prices through the fee calculation,
 * so both sides must agree on the columns. The tests for refused and failed saves compare the
 * contents from before and after.
 */
#include "feetablesenv.h"

#include "fees/feecalc.h"
#include "masters/feetables/celltext.h"
#include "masters/feetables/feetableprogram.h"

#include <QFontMetrics>

namespace {

using namespace kb;
using namespace kb::feetables;
using kb::test::focusName;

// Sorting by rowid makes the order in which the save inserted its rows part of the comparison. The
// expected strings follow this column list, with the three add-on prices at the end.
const QString MassageRows = QStringLiteral(
    "SELECT 料金FLG, 部位数, 初回料金, 通所, 訪問1, 訪問2, 訪問3, 訪問4, 温罨料金, 温電料金, 変形徒手料金"
    " FROM [M_マッサージ料金] ORDER BY rowid");
const QString AcupunctureRows = QStringLiteral(
    "SELECT 料金FLG, 術数, 初回料金, 通所, 訪問1, 訪問2, 訪問3, 訪問4, 電療料金 FROM [M_鍼灸料金] ORDER BY rowid");
const QString BandRows = QStringLiteral(
    "SELECT 料金FLG, 料金ID, 開始距離, 終了距離, 往療料金, 特別地域加算 FROM [M_往療料金] ORDER BY rowid");

// Answers OK to the question and saves.
void save(FeeTableWindow *w)
{
    // Forgets earlier messages, so that what is shown afterwards belongs to this save: first the
    // question, then its outcome.
    MessageService::clearShown();
    MessageService::queueAnswer(MsgResult::Ok);
    w->データ登録();
}

// Ordinary row i: 通所 1010+i ... 訪問4 1050+i; 労災 row i: 初回 2000+i, 通所 2010+i ... 訪問4 2050+i.
QHash<QString, QString> massageFill()
{
    QHash<QString, QString> f;
    const QStringList visits = {QStringLiteral("通所"), QStringLiteral("訪問1"), QStringLiteral("訪問2"),
                                QStringLiteral("訪問3"), QStringLiteral("訪問4")};
    for (int i = 0; i < 5; ++i) {
        // i counts from 0 while 部位数 counts from 1, so the cells with index 2 end up in the row
        // with 部位数 3.
        f.insert(arrayCell(QStringLiteral("労災_初回"), i), QString::number(2000 + i));
        for (int c = 0; c < 5; ++c) {
            // Each cell gets an amount of its own, so a swapped row or column shows up: 訪問2 (c =
            // 2) in row i = 3 is 1010 + 20 + 3 = 1033.
            f.insert(arrayCell(visits[c], i), QString::number(1010 + 10 * c + i));
            f.insert(arrayCell(QStringLiteral("労災_") + visits[c], i), QString::number(2010 + 10 * c + i));
        }
    }
    // Written with a separator on purpose; the stored amount has to be 1300.
    f.insert(QStringLiteral("変形徒手"), QStringLiteral("1,300"));
    f.insert(QStringLiteral("温罨法"), QStringLiteral("110"));
    f.insert(QStringLiteral("温電法"), QStringLiteral("120"));
    f.insert(QStringLiteral("労災_変形徒手"), QStringLiteral("2300"));
    f.insert(QStringLiteral("労災_温罨法"), QStringLiteral("210"));
    f.insert(QStringLiteral("労災_温電法"), QStringLiteral("220"));
    // Replaces the 2002 that the loop put under this key, so it must stay after the loop.
    f.insert(QStringLiteral("労災_初回_2"), QString()); // an empty first-visit price is saved as 0
    return f;
}

TEST(MassageSave, ReplacesTheTableWithTenRows)
{
    test::FeeTablesEnv env;
    {
        // The block ends this connection's object before the window starts, and the window then
        // loads a table that already holds the extra rows.
        Database db = env.db();
        // Rows the screen has no place for, and a second row for one key.
        db.exec(QStringLiteral("INSERT INTO [M_マッサージ料金] (料金FLG, 部位数, 初回料金, 温罨料金, 温電料金, 通所)"
                               " VALUES (0, 7, 5, 5, 5, 5), (0, 1, 9, 9, 9, 9)"));
    }
    FeeTableWindow *w = env.start(massageProgram());
    ASSERT_NE(w, nullptr);
    test::fill(w, massageFill());
    save(w);
    // The ordinary rows have 0 as 初回料金 because the screen has no such cell for them, and the
    // add-on amounts repeat in all five rows of a set. Both extra rows inserted above must be
    // gone. In 1|3 the 0 comes from the emptied cell 労災_初回_2.
    EXPECT_EQ(env.rows(MassageRows), QStringList({
        QStringLiteral("0|1|0|1010|1020|1030|1040|1050|110|120|1300"),
        QStringLiteral("0|2|0|1011|1021|1031|1041|1051|110|120|1300"),
        QStringLiteral("0|3|0|1012|1022|1032|1042|1052|110|120|1300"),
        QStringLiteral("0|4|0|1013|1023|1033|1043|1053|110|120|1300"),
        QStringLiteral("0|5|0|1014|1024|1034|1044|1054|110|120|1300"),
        QStringLiteral("1|1|2000|2010|2020|2030|2040|2050|210|220|2300"),
        QStringLiteral("1|2|2001|2011|2021|2031|2041|2051|210|220|2300"),
        QStringLiteral("1|3|0|2012|2022|2032|2042|2052|210|220|2300"),
        QStringLiteral("1|4|2003|2013|2023|2033|2043|2053|210|220|2300"),
        QStringLiteral("1|5|2004|2014|2024|2034|2044|2054|210|220|2300"),
    }));
    const MessageRequest done = MessageService::lastShown();
    EXPECT_EQ(done.text, QStringLiteral("正常に登録されました。"));
    EXPECT_EQ(done.title, QStringLiteral("登録"));
    EXPECT_EQ(done.icon, MsgIcon::Information);
    EXPECT_TRUE(w->hasEnded());

    // The fee calculation reads these prices back.
    Database db = env.db();
    FeeCalcState s;
    s.施術種別 = 0;
    // Selects the 労災 rows, the ones whose amounts start at 2000.
    s.料金FLG = 1;
    // The first count picks row 1|4, giving 2003 for the first visit, 2013 for 通所 and 2053 for
    // 訪問4. The second picks row 1|2, whose 訪問1 is 2021.
    s.ﾏｯｻｰｼﾞ部位数 = 4;
    s.ﾏｯｻｰｼﾞ部位数2 = 2;
    // With the value 2 the price comes from 温電料金, hence 220 and not the 210 of 温罨料金.
    s.温罨法等 = 2;
    LoadUnitPrices(s, db);
    EXPECT_EQ(s.Prices.massageFirstVisit, Money::fromYen(2003));
    EXPECT_EQ(s.Prices.massageSet1.通所, Money::fromYen(2013));
    EXPECT_EQ(s.Prices.massageSet1.訪問[3], Money::fromYen(2053));
    EXPECT_EQ(s.Prices.massageSet2.訪問[0], Money::fromYen(2021));
    EXPECT_EQ(s.Prices.hotCompress, Money::fromYen(220));
    EXPECT_EQ(s.Prices.deformityPerLimb, Money::fromYen(2300));
}

TEST(AcupunctureSave, WritesFourRowsInOrderWithTheElectroAmountInBoth)
{
    test::FeeTablesEnv env;
    {
        Database db = env.db();
        // 電療料金 differing between the rows of a set: the 術数 1 row's is shown.
        db.exec(QStringLiteral("UPDATE [M_鍼灸料金] SET 電療料金=30 WHERE 料金FLG=0 AND 術数=1"));
        db.exec(QStringLiteral("UPDATE [M_鍼灸料金] SET 電療料金=77 WHERE 料金FLG=0 AND 術数=2"));
    }
    FeeTableWindow *w = env.start(acupunctureProgram());
    ASSERT_NE(w, nullptr);
    // The screen has one cell for an amount stored in two rows. It shows the 30 of the first row,
    // not the 77, and the save later puts the new amount into both.
    EXPECT_EQ(w->cell(QStringLiteral("電療料"))->text(), QStringLiteral("30"));
    // Some amounts are entered with separators and some without; both must be stored as plain
    // numbers, so 1,950 becomes 1950.
    test::fill(w, {{QStringLiteral("初回_0"), QStringLiteral("1,950")},
                   {QStringLiteral("通所_0"), QStringLiteral("1,610")},
                   {QStringLiteral("訪問1_0"), QStringLiteral("3,910")},
                   {QStringLiteral("訪問2_0"), QStringLiteral("2,760")},
                   {QStringLiteral("訪問3_0"), QStringLiteral("2,070")},
                   {QStringLiteral("訪問4_0"), QStringLiteral("1760")},
                   {QStringLiteral("電療料"), QStringLiteral("100")},
                   {QStringLiteral("初回_1"), QStringLiteral("2000")},
                   {QStringLiteral("通所_1"), QStringLiteral("1700")},
                   {QStringLiteral("訪問1_1"), QStringLiteral("4000")},
                   {QStringLiteral("訪問2_1"), QStringLiteral("2850")},
                   {QStringLiteral("訪問3_1"), QStringLiteral("2160")},
                   {QStringLiteral("訪問4_1"), QStringLiteral("1850")},
                   {QStringLiteral("労災_電療料"), QStringLiteral("120")}});
    // The 労災 grid keeps what it loaded.
    const QStringList compensationBefore = env.rows(QStringLiteral(
        "SELECT 料金FLG, 術数, 初回料金, 通所, 訪問1, 訪問2, 訪問3, 訪問4 FROM [M_鍼灸料金] WHERE 料金FLG=1 ORDER BY 術数"));
    save(w);
    const QStringList rows = env.rows(AcupunctureRows);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], QStringLiteral("0|1|1950|1610|3910|2760|2070|1760|100"));
    EXPECT_EQ(rows[1], QStringLiteral("0|2|2000|1700|4000|2850|2160|1850|100"));
    // The query for compensationBefore left 電療料金 out, because that is the one 労災 amount changed
    // here. Its new value can therefore be appended to the old row text.
    EXPECT_EQ(rows[2], compensationBefore[0] + QStringLiteral("|120"));
    EXPECT_EQ(rows[3], compensationBefore[1] + QStringLiteral("|120"));
    EXPECT_TRUE(w->hasEnded());

    Database db = env.db();
    FeeCalcState s;
    s.施術種別 = 1;
    s.料金FLG = 0;
    // With 術数 2 the first-visit price comes from the second row (2000). Set A is read from the row
    // with 術数 1, so its 訪問1 is 3910, and set B from the row with 術数 2, so its 通所 is 1700.
    s.術数 = 2;
    LoadUnitPrices(s, db);
    EXPECT_EQ(s.Prices.acuFirstVisit, Money::fromYen(2000));
    EXPECT_EQ(s.Prices.acuSetA.訪問[0], Money::fromYen(3910));
    EXPECT_EQ(s.Prices.acuSetB.通所, Money::fromYen(1700));
    EXPECT_EQ(s.Prices.electro, Money::fromYen(100));
}

// The first name in zeroed gets the text 0 and later ones are emptied; focus is the cell where the
// refused save must leave the user.
struct ZeroCase
{
    const FeeTableProgram &(*program)();
    QStringList zeroed;
    QString focus;
};

TEST(ZeroChecks, TheFirstZeroStopsTheSaveAndMovesTheFocus)
{
    // A zero in a massage or acupuncture grid sends the focus to the first cell of its row, so
    // 訪問3_1 leads to 通所_1. An add-on or a home-visit price gets the focus itself. Where a case has
    // two missing prices, the expected cell tells which check ran first.
    const QList<ZeroCase> cases = {
        {&massageProgram, {QStringLiteral("訪問3_1")}, QStringLiteral("通所_1")},
        {&massageProgram, {QStringLiteral("労災_訪問4_4")}, QStringLiteral("労災_初回_4")},
        {&massageProgram, {QStringLiteral("温電法")}, QStringLiteral("温電法")},
        {&massageProgram, {QStringLiteral("労災_温罨法"), QStringLiteral("労災_温電法")}, QStringLiteral("労災_温罨法")},
        // The order: the ordinary grid, the 労災 grid, then the add-ons.
        {&massageProgram, {QStringLiteral("変形徒手"), QStringLiteral("労災_通所_0")}, QStringLiteral("労災_初回_0")},
        {&acupunctureProgram, {QStringLiteral("初回_1")}, QStringLiteral("初回_1")},
        {&acupunctureProgram, {QStringLiteral("労災_訪問2_0")}, QStringLiteral("労災_初回_0")},
        {&acupunctureProgram, {QStringLiteral("労災_電療料")}, QStringLiteral("労災_電療料")},
        {&homeVisitProgram, {QStringLiteral("料金_1"), QStringLiteral("労災_料金_0")}, QStringLiteral("料金_1")},
        {&homeVisitProgram, {QStringLiteral("労災_料金_1"), QStringLiteral("特別地域")}, QStringLiteral("労災_料金_1")},
    };
    for (const ZeroCase &c : cases) {
        // A new environment for each case, so no case sees the edits or messages of the one
        // before.
        test::FeeTablesEnv env;
        const FeeTableProgram &program = c.program();
        const QString all = QStringLiteral("SELECT * FROM [%1] ORDER BY rowid").arg(program.tableName);
        const QStringList before = env.rows(all);
        FeeTableWindow *w = env.start(program);
        ASSERT_NE(w, nullptr);
        // Uses both forms of a missing price. In the case with 変形徒手 set to 0 and 労災_通所_0 emptied,
        // the focus must go to the 労災 grid, which proves that an empty cell counts as zero.
        for (int k = 0; k < c.zeroed.size(); ++k)
            w->cell(c.zeroed[k])->setText(k == 0 ? QStringLiteral("0") : QString());
        save(w);
        // Two messages, the question and then the error: the prices are checked only after the
        // user has agreed to save.
        ASSERT_EQ(MessageService::shown().size(), 2) << qPrintable(c.zeroed.join(u','));
        EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("料金が設定されていません。確認してください。"));
        EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("入力エラー"));
        EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Critical);
        EXPECT_EQ(focusName(), c.focus) << qPrintable(c.zeroed.join(u','));
        // The refusal must come before anything is written.
        EXPECT_EQ(env.rows(all), before);
        EXPECT_FALSE(w->hasEnded());
    }
}

TEST(FailedSave, AFailingThirdInsertLeavesEverythingAsItWas)
{
    // Runs for all three programs, as each has to undo its own half-finished save.
    for (const FeeTableProgram *program : {&massageProgram(), &acupunctureProgram(), &homeVisitProgram()}) {
        test::FeeTablesEnv env;
        {
            Database db = env.db();
            // The trigger looks at the row count before each insert. Once the save has deleted the
            // old rows the counts are 0, 1 and 2, so two inserts pass and the third is refused.
            // ABORT undoes only the failing statement in SQLite, so the delete and the first two
            // inserts come back only if the save rolls back its transaction.
            db.execScript(QStringLiteral("CREATE TRIGGER [third_insert] BEFORE INSERT ON [%1]"
                                         " WHEN (SELECT COUNT(*) FROM [%1]) >= 2"
                                         " BEGIN SELECT RAISE(ABORT, 'third insert refused'); END;")
                              .arg(program->tableName));
        }
        const QString all = QStringLiteral("SELECT * FROM [%1] ORDER BY rowid").arg(program->tableName);
        // The report fee lives in M_管理 and the margins in an ini file, both outside the program's
        // own table. They are recorded as well, since a failed save must leave them alone too.
        const QString fee = QStringLiteral("SELECT 施術報告書交付料 FROM [M_管理]");
        const QStringList before = env.rows(all);
        const QStringList feeBefore = env.rows(fee);
        QFile margin(env.install->marginIniPath());
        ASSERT_TRUE(margin.open(QIODevice::ReadOnly));
        const QByteArray iniBefore = margin.readAll();
        // Closed here because the same QFile is opened again after the save, and opening an open
        // file fails.
        margin.close();

        FeeTableWindow *w = env.start(*program);
        ASSERT_NE(w, nullptr);
        // Takes a cell that the zero check covers and gives it a real price, so the save passes
        // the check and reaches the inserts with a changed amount.
        const QString edited = program->zeroChecks.first().cells.first();
        w->cell(edited)->setText(QStringLiteral("4321"));
        // Only the home-visit screen has this cell; for the others the pointer is null and the
        // step is skipped.
        if (QLineEdit *reportFee = w->cell(QStringLiteral("交付料")))
            reportFee->setText(QStringLiteral("999"));
        save(w);

        const MessageRequest error = MessageService::lastShown();
        // The engine's own text follows the fixed wording, so the message raised by the trigger
        // must appear in it unchanged.
        EXPECT_EQ(error.text, QStringLiteral("エラーが発生しました。更新処理を中断します。\r【エラー内容】third insert refused"));
        EXPECT_EQ(error.title, QStringLiteral("エラー"));
        EXPECT_EQ(error.icon, MsgIcon::Exclamation);
        EXPECT_EQ(env.rows(all), before) << qPrintable(program->caption);
        EXPECT_EQ(env.rows(fee), feeBefore);
        ASSERT_TRUE(margin.open(QIODevice::ReadOnly));
        EXPECT_EQ(margin.readAll(), iniBefore);
        margin.close();
        EXPECT_FALSE(w->hasEnded());
        // The window stays open with the edit still in its cell, so the user can try again without
        // typing it anew.
        EXPECT_EQ(w->cell(edited)->text(), QStringLiteral("4321"));
    }
}

// An amount of eight, nine or ten digits (the most a cell takes typed) is
// shown whole in its cell, its separators beside its digits, and saved
// whole: loaded and saved with F12 untouched, and typed in. The home-visit
// report fee takes five digits.
TEST(WideAmounts, AreShownAndSavedWhole)
{
    struct Cell
    {
        const FeeTableProgram &(*program)();
        const char *cell;
        const char *stored; // the amount's column, and the row it is kept in
        const char *column;
        const char *row;
    };
    const Cell cells[] = {
        {&massageProgram, "通所_0", "M_マッサージ料金", "通所", "料金FLG=0 AND 部位数=1"},
        {&massageProgram, "労災_変形徒手", "M_マッサージ料金", "変形徒手料金", "料金FLG=1 AND 部位数=1"},
        {&acupunctureProgram, "労災_訪問4_1", "M_鍼灸料金", "訪問4", "料金FLG=1 AND 術数=2"},
        {&homeVisitProgram, "料金_0", "M_往療料金", "往療料金", "料金FLG=0 AND 料金ID=1"},
        {&homeVisitProgram, "交付料", "M_管理", "施術報告書交付料", "1=1"},
    };
    for (const Cell &c : cells) {
        const FeeTableProgram &program = c.program();
        const QString name = QString::fromUtf8(c.cell);
        const int most = findCell(program, name)->maxLength;
        // Takes the three longest lengths the cell accepts: 8, 9 and 10 digits for a limit of 10,
        // but 3, 4 and 5 for the report fee with its limit of 5.
        for (const int digits : {most - 2, most - 1, most}) {
            SCOPED_TRACE(std::string(c.cell) + ", " + std::to_string(digits) + " digits");
            test::FeeTablesEnv env;
            const QString select = QStringLiteral("SELECT [%1] FROM [%2] WHERE %3")
                                       .arg(QString::fromUtf8(c.column), QString::fromUtf8(c.stored), QString::fromUtf8(c.row));
            // The loaded and the typed amount differ in their digits, so the second save cannot
            // pass on what the first one left. For 8 digits they are 12345678 and 98765432.
            const QString loaded = QStringLiteral("1234567890").left(digits);
            const QString typed = QStringLiteral("9876543210").left(digits);
            // Bound as Money and not as text, so the column holds an amount in the form the
            // program itself uses.
            env.db().exec(QStringLiteral("UPDATE [%1] SET [%2]=? WHERE %3")
                              .arg(QString::fromUtf8(c.stored), QString::fromUtf8(c.column), QString::fromUtf8(c.row)),
                          Money::fromYen(loaded.toLongLong()));
            // The form of a cell without the focus: 12345678 becomes 12,345,678.
            const auto shown = [](const QString &amount) { return formatCellText(amount, QStringLiteral("#,###")); };

            // Loaded, and saved untouched.
            FeeTableWindow *w = env.start(program);
            ASSERT_NE(w, nullptr);
            QLineEdit *cell = w->cell(name);
            // The first cell has the focus, in its editing form.
            EXPECT_EQ(cell->text(), cell->hasFocus() ? loaded : shown(loaded));
            cell->setFocus();
            EXPECT_EQ(cell->text(), loaded);
            QTest::keyClick(cell, Qt::Key_Return); // on to the next field, this cell shown again
            EXPECT_EQ(cell->text(), shown(loaded));
            MessageService::clearShown();
            MessageService::queueAnswer(MsgResult::Ok);
            // Return has moved the focus on, so F12 goes to whichever field has it now.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F12);
            EXPECT_EQ(MessageService::lastShown().text, program.successText);
            EXPECT_EQ(env.rows(select), QStringList{loaded});
            ASSERT_TRUE(QTest::qWaitFor([&] { return w->hasEnded(); }, 5000)); // once the save is over

            // Typed (a digit past the most refused), and saved.
            w = env.start(program);
            ASSERT_NE(w, nullptr);
            cell = w->cell(name);
            cell->setFocus();
            // Taking the focus selects the whole amount, so the digits typed next replace it
            // instead of being added to it.
            EXPECT_EQ(cell->selectedText(), loaded);
            QTest::keyClicks(cell, typed);
            // Only at the full length must one more digit be refused; in a shorter amount the cell
            // would accept it.
            if (digits == most)
                QTest::keyClicks(cell, QStringLiteral("5"));
            EXPECT_EQ(cell->text(), typed);
            QTest::keyClick(cell, Qt::Key_Return);
            EXPECT_EQ(cell->text(), shown(typed));
            // All of it in view, its font made smaller where it must.
            EXPECT_LE(QFontMetrics(cell->font()).horizontalAdvance(cell->text()), cell->width() - 8);
            MessageService::queueAnswer(MsgResult::Ok);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F12);
            EXPECT_EQ(MessageService::lastShown().text, program.successText);
            EXPECT_EQ(env.rows(select), QStringList{typed});
        }
    }
}

} // namespace
