// Stored amounts a cell cannot take from a person (a database written
// elsewhere): shown whole, refused by the save with the cell and the amount
// named, and never stored as something else.
#include "feetablesenv.h"

#include "masters/feetables/feetableprogram.h"

namespace {

using namespace kb;
using namespace kb::feetables;
using kb::test::focusName;

struct StoredCase
{
    const FeeTableProgram &(*program)();
    const char *cell;
    const char *table; // where the cell's amount is kept
    const char *column;
    const char *row;
    const char *stored; // the amount as the database holds it
    const char *shown;  // the cell's text, whether it has the focus or not
    const char *named;  // the cell as the refusal names it
};

// Every row of the tables a fee program writes, as text.
QStringList everything(test::FeeTablesEnv &env, const FeeTableProgram &program)
{
    return env.rows(QStringLiteral("SELECT * FROM [%1] ORDER BY rowid").arg(program.tableName))
           + env.rows(QStringLiteral("SELECT 施術報告書交付料 FROM [M_管理]"));
}

TEST(StoredOutOfRange, IsShownWholeAndRefusedByTheSaveWithItsCellAndAmount)
{
    const StoredCase cases[] = {
        {&homeVisitProgram, "交付料", "M_管理", "施術報告書交付料", "1=1", "-480", "-480", "施術報告書 交付料"},
        {&homeVisitProgram, "交付料", "M_管理", "施術報告書交付料", "1=1", "123456", "123,456", "施術報告書 交付料"},
        {&homeVisitProgram, "料金_1", "M_往療料金", "往療料金", "料金FLG=0 AND 料金ID=2", "-5000", "-5,000",
         "通常の料金（2行目）"},
        {&homeVisitProgram, "労災_特別地域", "M_往療料金", "特別地域加算", "料金FLG=1 AND 料金ID=1", "250.5", "250.5",
         "労災の特別地域"},
        {&massageProgram, "通所_0", "M_マッサージ料金", "通所", "料金FLG=0 AND 部位数=1", "-5000", "-5,000",
         "通常の通所（1部位）"},
        {&massageProgram, "労災_訪問3_4", "M_マッサージ料金", "訪問3", "料金FLG=1 AND 部位数=5", "1234.5678",
         "1,234.5678", "労災の訪問３（5部位）"},
        {&massageProgram, "温電法", "M_マッサージ料金", "温電料金", "料金FLG=0 AND 部位数=1", "-0.5", "-0.5",
         "通常の温罨法・電気光線器具"},
        {&acupunctureProgram, "労災_訪問4_1", "M_鍼灸料金", "訪問4", "料金FLG=1 AND 術数=2", "12345678901",
         "12,345,678,901", "労災の訪問４（2術）"},
        {&acupunctureProgram, "電療料", "M_鍼灸料金", "電療料金", "料金FLG=0 AND 術数=1", "-30", "-30", "通常の電療料"},
        // A text that is no amount (full-width digits): shown as stored, never as 0 or empty.
        {&massageProgram, "通所_0", "M_マッサージ料金", "通所", "料金FLG=0 AND 部位数=1", "４５０", "４５０",
         "通常の通所（1部位）"},
        {&acupunctureProgram, "電療料", "M_鍼灸料金", "電療料金", "料金FLG=0 AND 術数=1", "４５０", "４５０", "通常の電療料"},
        {&homeVisitProgram, "料金_1", "M_往療料金", "往療料金", "料金FLG=0 AND 料金ID=2", "４５０", "４５０",
         "通常の料金（2行目）"},
        {&homeVisitProgram, "労災_特別地域", "M_往療料金", "特別地域加算", "料金FLG=1 AND 料金ID=1", "４５０", "４５０",
         "労災の特別地域"},
        {&homeVisitProgram, "交付料", "M_管理", "施術報告書交付料", "1=1", "４５０", "４５０", "施術報告書 交付料"},
    };
    for (const StoredCase &c : cases) {
        const FeeTableProgram &program = c.program();
        const QString name = QString::fromUtf8(c.cell);
        SCOPED_TRACE(program.caption.toStdString() + ": " + c.cell + " " + c.stored);
        test::FeeTablesEnv env;
        const std::optional<Money> amount = Money::parse(QString::fromUtf8(c.stored));
        env.db().exec(QStringLiteral("UPDATE [%1] SET [%2]=? WHERE %3")
                          .arg(QString::fromUtf8(c.table), QString::fromUtf8(c.column), QString::fromUtf8(c.row)),
                      amount ? QVariant::fromValue(*amount) : QVariant(QString::fromUtf8(c.stored)));
        const QStringList before = everything(env, program);

        FeeTableWindow *w = env.start(program);
        ASSERT_NE(w, nullptr);
        QLineEdit *cell = w->cell(name);
        const QString shown = QString::fromUtf8(c.shown);
        EXPECT_EQ(cell->text(), shown);
        // Its editing form and its shown form are the stored amount alike.
        cell->setFocus();
        EXPECT_EQ(cell->text(), shown);
        QTest::keyClick(cell, Qt::Key_Return);
        EXPECT_EQ(cell->text(), shown);

        MessageService::clearShown();
        MessageService::queueAnswer(MsgResult::Ok);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F12);
        ASSERT_EQ(MessageService::shown().size(), 2);
        const MessageRequest refusal = MessageService::lastShown();
        EXPECT_EQ(refusal.text, QString::fromUtf8(c.named) + QStringLiteral("を確認してください。\r\n（「") + shown
                                    + QStringLiteral("」はこの欄に入力できる範囲外の値です）"));
        EXPECT_EQ(refusal.title, QStringLiteral("入力エラー"));
        EXPECT_EQ(refusal.icon, MsgIcon::Critical);
        EXPECT_EQ(focusName(), name);
        EXPECT_EQ(cell->text(), shown);
        EXPECT_FALSE(w->hasEnded());
        EXPECT_EQ(everything(env, program), before);

        // Saved again after another cell changed: refused alike.
        const auto other = std::find_if(program.cells.cbegin(), program.cells.cend(),
                                        [&](const CellInfo &info) { return !info.distance && info.name != name; });
        ASSERT_NE(other, program.cells.cend());
        w->cell(other->name)->setText(QStringLiteral("100"));
        MessageService::clearShown();
        MessageService::queueAnswer(MsgResult::Ok);
        QTest::keyClick(cell, Qt::Key_F12);
        EXPECT_EQ(MessageService::lastShown().text, refusal.text);
        EXPECT_FALSE(w->hasEnded());
        EXPECT_EQ(everything(env, program), before);

        // Typed over, the amount saves as typed.
        QTest::keyClicks(cell, QStringLiteral("700"));
        MessageService::clearShown();
        MessageService::queueAnswer(MsgResult::Ok);
        QTest::keyClick(cell, Qt::Key_F12);
        EXPECT_EQ(MessageService::lastShown().text, program.successText);
        EXPECT_EQ(env.rows(QStringLiteral("SELECT [%1] FROM [%2] WHERE %3")
                               .arg(QString::fromUtf8(c.column), QString::fromUtf8(c.table), QString::fromUtf8(c.row))),
                  QStringList{QStringLiteral("700")});
    }
}

// The band ends are the program's own and locked: a stored negative end
// keeps its sign through a save.
TEST(StoredOutOfRange, ALockedDistanceKeepsItsSign)
{
    test::FeeTablesEnv env;
    env.db().exec(QStringLiteral("UPDATE [M_往療料金] SET [開始距離]=-1.5 WHERE 料金FLG=0 AND 料金ID=1"));
    FeeTableWindow *w = env.start(homeVisitProgram());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->cell(QStringLiteral("開始距離_0"))->text(), QStringLiteral("-1.5"));
    MessageService::clearShown();
    MessageService::queueAnswer(MsgResult::Ok);
    w->データ登録();
    EXPECT_EQ(MessageService::lastShown().text, homeVisitProgram().successText);
    EXPECT_EQ(env.rows(QStringLiteral("SELECT 開始距離 FROM [M_往療料金] WHERE 料金FLG=0 AND 料金ID=1")),
              QStringList{QStringLiteral("-1.5")});
}

} // namespace
