// The save of the sheet on screen: the frame of the five check stages on the
// four windows, the save and print commands that call it, and whole sheets
// entered and saved end to end on the demo installation.
#include "printdata/patientcalcstate.h"
#include "sheet/pages/insurancefrm.h"
#include "sheet/pages/sheetwindows.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/pages/techniquefrm.h"
#include "sheet/print/printfrm.h"
#include "sheet/print/screenbuilders.h"
#include "sheet/print/sheetonscreen.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/printhost.h"
#include "sheet/screen/programvalues.h"
#include "sheet/screen/savesheet.h"
#include "sheet/screen/sheetseams.h"
#include "sheet/screen/sheettexts.h"
#include "sheet/screen/tests/screenfixture.h"
#include "storedsheet/save/sheetparse.h"
#include "storedsheet/save/sheetsave.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>

#include <functional>

namespace kb::sheet {
namespace {

const QStringList Masters = {QStringLiteral("M_保険者番号"), QStringLiteral("M_保険者番号（後期高齢者）"),
                             QStringLiteral("M_福祉番号"), QStringLiteral("M_主治者")};

// The rows of the given tables (of one patient when an ID is given), each as
// its cells joined by "|"; the skipped columns are left out.
QStringList dump(Database &db, const QStringList &tables, const QString &id = QString(),
                 const QStringList &skipped = {})
{
    QStringList rows;
    for (const QString &table : tables) {
        Statement st = db.prepare(id.isEmpty() ? QStringLiteral("SELECT * FROM [%1]").arg(table)
                                               : QStringLiteral("SELECT * FROM [%1] WHERE [患者ID]=?").arg(table));
        if (!id.isEmpty())
            st.bind(1, id);
        while (st.step()) {
            QStringList cells;
            for (int c = 0; c < st.columnCount(); ++c) {
                if (!skipped.contains(st.columnName(c)))
                    cells << st.text(c);
            }
            rows << table + u':' + cells.join(u'|');
        }
    }
    rows.sort();
    return rows;
}

QStringList dumpAll(Database &db) { return dump(db, sheetTables() + Masters); }

template<typename T> T *on(QWidget *page, const QString &name)
{
    T *w = page->findChild<T *>(name);
    EXPECT_NE(w, nullptr) << qPrintable(name);
    return w;
}

void pick(QComboBox *list, const QString &text)
{
    const int at = list->findText(text);
    ASSERT_GE(at, 0) << qPrintable(text);
    list->setCurrentIndex(at);
}

void date(QWidget *page, const QString &prefix, const QString &era, const QString &y, const QString &m,
          const QString &d = QString())
{
    pick(on<QComboBox>(page, prefix + QStringLiteral("年号")), era);
    on<QLineEdit>(page, prefix + QStringLiteral("年"))->setText(y);
    on<QLineEdit>(page, prefix + QStringLiteral("月"))->setText(m);
    if (QLineEdit *day = page->findChild<QLineEdit *>(prefix + QStringLiteral("日")))
        day->setText(d);
}

// Every question answered Yes, every refusal OK.
void answerYes()
{
    MessageService::setResponder([](const MessageRequest &r) {
        return r.buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::Yes;
    });
}

// Every stored cell of the patient's rows, to tell that nothing was stored.
QStringList cells(Database &db, const QString &patient);

class SaveSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PrintOptions = SheetPrintOptions{};
        ASSERT_TRUE(env.start());
        PractitionerNames[0] = QStringLiteral("岬野 太郎");
    }

    MeinFrm &w() { return env.window(); }
    PageOwner &pages() { return w().pages(); }

    // Stores `set` on the patient's row of `table` (a value written elsewhere),
    // opens the sheet, presses F12 and gives the box the save showed, with
    // the stored cells unchanged checked; the sheet is closed and the row
    // stored as it was again afterwards.
    MessageRequest refusalOfStored(const QString &patient, const QString &table, const QString &set,
                                   const std::function<void()> &whileOpen = {})
    {
        env.exec(QStringLiteral("DROP TABLE IF EXISTS [保存]"));
        env.exec(QStringLiteral("CREATE TABLE [保存] AS SELECT * FROM [%1] WHERE [患者ID]=?").arg(table), {patient});
        env.exec(QStringLiteral("UPDATE [%1] SET %2 WHERE [患者ID]=?").arg(table, set), {patient});
        const QStringList before = cells(env.month, patient);
        env.chooseMode(2);
        env.enterId(patient);
        EXPECT_TRUE(w().editing());
        MessageService::clearShown();
        env.key(QStringLiteral("患者名"), Qt::Key_F12);
        const MessageRequest refusal = MessageService::lastShown();
        EXPECT_EQ(refusal.icon, MsgIcon::Critical);
        EXPECT_TRUE(w().editing());
        EXPECT_EQ(cells(env.month, patient), before);
        if (whileOpen)
            whileOpen();
        // Saved again after another box changed: refused alike, nothing stored.
        QLineEdit *name = env.edit(QStringLiteral("患者名"));
        name->setText(name->text() + QStringLiteral("二"));
        MessageService::clearShown();
        env.key(QStringLiteral("患者名"), Qt::Key_F12);
        EXPECT_EQ(MessageService::lastShown().text, refusal.text);
        EXPECT_TRUE(w().editing());
        EXPECT_EQ(cells(env.month, patient), before);
        env.key(QStringLiteral("患者名"), Qt::Key_Escape);
        env.exec(QStringLiteral("DELETE FROM [%1] WHERE [患者ID]=?").arg(table), {patient});
        env.exec(QStringLiteral("INSERT INTO [%1] SELECT * FROM [保存]").arg(table));
        return refusal;
    }

    // The first day of the month the patient's stored calendar treats.
    int firstTreatedDay(const QString &patient)
    {
        for (int day = 1; day <= 31; ++day) {
            if (env.month.scalar(QStringLiteral("SELECT [施術%1] FROM [E_受療者票（施術）] WHERE [患者ID]=?").arg(day), patient)
                    .value_or(QVariant())
                    .toInt()
                != 0)
                return day;
        }
        return 0;
    }

    // A new massage sheet that passes every stage: 3 regions with their chart,
    // home visits from one place, first visit and consent on 2024/10/01 with
    // the period to 2025/03/31, treatment on the 1st, 8th and 15th.
    void newSheet()
    {
        env.chooseMode(1);
        ASSERT_TRUE(w().editing());
        id = env.edit(QStringLiteral("患者ID"))->text();
        env.edit(QStringLiteral("患者名"))->setText(QStringLiteral("汐見 花子"));
        env.edit(QStringLiteral("カナ"))->setText(QStringLiteral("ｼｵﾐ ﾊﾅｺ"));
        date(&w(), QString(), QStringLiteral("昭和"), QStringLiteral("25"), QStringLiteral("3"), QStringLiteral("2"));
        env.click(QStringLiteral("Opt_マッサージ"));
        pick(env.list(QStringLiteral("マッサージ部位数")), QStringLiteral("3"));
        env.click(QStringLiteral("Opt_往療あり"));
        env.control<QAbstractButton>(QStringLiteral("Chk_往療理由1"))->setChecked(true);
        env.edit(QStringLiteral("距離_施術所"))->setText(QStringLiteral("5"));
        env.edit(QStringLiteral("前患家名_0"))->setText(QStringLiteral("汐見ホーム"));
        env.edit(QStringLiteral("住所_0"))->setText(QStringLiteral("汐見市港町1"));
        env.edit(QStringLiteral("距離_0"))->setText(QStringLiteral("2.5"));
        w().SaveVisitRows();

        SickFrm *sick = pages().sick();
        sick->傷病名()->setEditText(QStringLiteral("腰痛症"));
        date(sick, QStringLiteral("初療"), QStringLiteral("令和"), QStringLiteral("6"), QStringLiteral("10"),
             QStringLiteral("1"));
        date(sick, QStringLiteral("同意"), QStringLiteral("令和"), QStringLiteral("6"), QStringLiteral("9"),
             QStringLiteral("30"));
        date(sick, QStringLiteral("同意加療期間_自"), QStringLiteral("令和"), QStringLiteral("6"), QStringLiteral("10"),
             QStringLiteral("1"));
        date(sick, QStringLiteral("同意加療期間_至"), QStringLiteral("令和"), QStringLiteral("7"), QStringLiteral("3"),
             QStringLiteral("31"));
        on<QLineEdit>(sick, QStringLiteral("同意医師名"))->setText(QStringLiteral("汐見 一郎"));

        PrepareInsuranceForm(w());
        InsuranceFrm *card = pages().insurance();
        for (const char *box : {"Chk_前体幹", "Chk_前右腕", "Chk_前左足"})
            on<QAbstractButton>(card, QString::fromUtf8(box))->setChecked(true);

        PrepareTechniqueForm(w());
        TechniqueFrm *t = pages().technique();
        t->setTallyMonth(QDate(2024, 10, 1));
        for (int i : {0, 7, 14}) {
            t->setTicked(t->day(i).施術A, true);
            t->day(i).前患家名->setCurrentIndex(1);
            t->day(i).施術者番号->setText(QStringLiteral("0"));
        }
        MessageService::clearShown();
    }

    // F12 on the main window with the save question answered Yes, the later
    // boxes from the queue (or their default button).
    void f12(std::initializer_list<MsgResult> later = {})
    {
        MessageService::queueAnswer(MsgResult::Yes);
        for (MsgResult r : later)
            MessageService::queueAnswer(r);
        env.key(QStringLiteral("患者名"), Qt::Key_F12);
    }

    QString status() const { return env.control<QStatusBar>(QStringLiteral("StatusBar"))->currentMessage(); }
    int stored(const QString &patient)
    {
        return env.count(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票] WHERE [患者ID]=?"), {patient});
    }
    // The first demo sheet with home visits.
    QString homeVisitPatient()
    {
        const QString patient = env.month.scalar(QStringLiteral("SELECT MIN([患者ID]) FROM [E_受療者票] WHERE [往療種別]=1"))
                                    .value_or(QVariant())
                                    .toString();
        EXPECT_FALSE(patient.isEmpty());
        return patient;
    }

    test::ScreenEnv env;
    QString id;
};

TEST_F(SaveSheetTest, NewSheetSavedWithF12GivesItsRowsAndGoesBackToIdle)
{
    newSheet();
    f12();
    ASSERT_EQ(MessageService::shown().size(), 1) << qPrintable(env.messageTexts().join(u'\n'));
    EXPECT_FALSE(w().editing());
    EXPECT_FALSE(pages().isLoaded(SheetWindow::Technique));
    EXPECT_TRUE(status().isEmpty());

    Statement main = env.month.prepare(QStringLiteral(
        "SELECT [患者名],[施術種別],[ﾏｯｻｰｼﾞ部位数],[年齢],[往療種別],[施術所距離],[集計月度],[レセプト回数],"
        "[領収書（年号）],[領収書（年）],[領収書（月）],[領収書（日）] FROM [E_受療者票] WHERE [患者ID]=?"));
    main.bind(1, id);
    ASSERT_TRUE(main.step());
    EXPECT_EQ(main.text(0), QStringLiteral("汐見 花子"));
    EXPECT_EQ(main.integer(1), 0);
    EXPECT_EQ(main.integer(2), 3);
    EXPECT_EQ(main.integer(3), 74); // born 1950/03/02, on 2024/10/01
    EXPECT_EQ(main.integer(4), 1);
    EXPECT_DOUBLE_EQ(main.real(5), 5.0);
    EXPECT_EQ(main.text(6), QStringLiteral("2024-10-01"));
    EXPECT_EQ(main.integer(7), 1);
    // The receipt date defaults to the last treated day.
    EXPECT_EQ(main.text(8), QString::number(CurrentInstitution.年号ｺｰﾄﾞ));
    EXPECT_EQ(main.text(9), QStringLiteral("6"));
    EXPECT_EQ(main.text(10), QStringLiteral("10"));
    EXPECT_EQ(main.text(11), QStringLiteral("15"));

    EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [E_往療] WHERE [患者ID]=? AND [前患家名]='汐見ホーム'"), {id}), 1);
    EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票（傷病等）] WHERE [患者ID]=? AND [傷病名]='腰痛症' "
                                       "AND [初療年月日（年）]=6 AND [初療年月日（月）]=10"),
                        {id}),
              1);
    EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票（施術）] WHERE [患者ID]=? AND [施術1]=1 AND [施術8]=1 "
                                       "AND [施術15]=1 AND [施術2]=0 AND [前患家名1]='汐見ホーム'"),
                        {id}),
              1);
    EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票（人体図）] WHERE [患者ID]=? AND [前体幹]=1 AND [前右腕]=1 "
                                       "AND [前左足]=1 AND [後首]=0"),
                        {id}),
              1);
    for (const QString &table : {QStringLiteral("E_受療者票（保険証）"), QStringLiteral("E_受療者票（往療順）")})
        EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [%1] WHERE [患者ID]=?").arg(table), {id}), 1) << qPrintable(table);
    EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [M_主治者] WHERE [医師名]='汐見 一郎'")), 1);
}

// The save stores the calendar as the page's preparation leaves it: a mark
// no longer offered unticked, a visit group dropped for a place now at
// distance 0.
TEST_F(SaveSheetTest, TheRowsTakeTheCalendarAsThePreparationLeavesIt)
{
    newSheet();
    env.click(QStringLiteral("Opt_温罨法"));
    PrepareTechniqueForm(w());
    TechniqueFrm *t = pages().technique();
    t->setTicked(t->day(0).施術C, true);
    ASSERT_TRUE(t->day(0).施術C->isChecked());
    ASSERT_EQ(t->day(0).訪問Group, days::VisitGroup::Group1);
    env.click(QStringLiteral("Opt_温罨なし"));
    env.edit(QStringLiteral("距離_0"))->setText(QStringLiteral("0"));
    f12();
    ASSERT_FALSE(w().editing()) << qPrintable(env.messageTexts().join(u'\n'));
    EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票（施術）] WHERE [患者ID]=? AND [施術1]=1 AND [温罨1]=0 "
                                       "AND [前患家名1]='汐見ホーム'"),
                        {id}),
              1);
    EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票（往療順）] WHERE [患者ID]=? AND [同一算定1]=0"), {id}), 1);
}

// A text holding a character outside the basic plane, pasted into a box
// limited by characters, is cut between whole characters: the box never shows
// half of one, and the save stores what the box shows, never a "?" for it.
TEST_F(SaveSheetTest, APasteIntoACharacterLimitedBoxIsStoredAsTheBoxShowsIt)
{
    newSheet();
    const auto paste = [this](const char *box, const QString &text) {
        QLineEdit *e = env.edit(QString::fromUtf8(box));
        QApplication::clipboard()->setText(text);
        e->setFocus();
        e->selectAll();
        // Ctrl+V as the desktop brings it, its text the control character SYN.
        QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
        QApplication::sendEvent(e, &paste);
        return e->text();
    };
    env.list(QStringLiteral("まる福"))->setCurrentIndex(1);
    env.click(QStringLiteral("Opt_自己負担額"));
    EXPECT_EQ(paste("要介護度", QStringLiteral("🙂")), QString());
    EXPECT_EQ(paste("往療ID_0", QStringLiteral("髙橋①🙂太郎")), QStringLiteral("髙橋①"));
    EXPECT_EQ(paste("自己負担額", QStringLiteral("123🙂")), QStringLiteral("123"));
    w().SaveVisitRows();
    f12();
    ASSERT_FALSE(w().editing()) << qPrintable(env.messageTexts().join(u'\n'));
    {
        Statement main = env.month.prepare(
            QStringLiteral("SELECT IFNULL([要介護度],''),[（まる福）自己負担額] FROM [E_受療者票] WHERE [患者ID]=?"));
        main.bind(1, id);
        ASSERT_TRUE(main.step());
        EXPECT_EQ(main.text(0), QString());
        EXPECT_EQ(main.integer(1), 123);
    }
    EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [E_往療] WHERE [患者ID]=? AND [往療ID]=?"),
                        {id, QStringLiteral("髙橋①")}),
              1);

    // A character that fits whole is kept whole, and stored so.
    env.chooseMode(2);
    env.enterId(id);
    ASSERT_TRUE(w().editing());
    EXPECT_EQ(paste("往療ID_0", QStringLiteral("1🙂")), QStringLiteral("1🙂"));
    w().SaveVisitRows();
    f12();
    ASSERT_FALSE(w().editing()) << qPrintable(env.messageTexts().join(u'\n'));
    EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [E_往療] WHERE [患者ID]=? AND [往療ID]=?"),
                        {id, QStringLiteral("1🙂")}),
              1);
}

TEST_F(SaveSheetTest, IllnessRefusalShowsItsPageWithTheFieldAndChangesNothing)
{
    newSheet();
    const QStringList before = dumpAll(env.month);
    SickFrm *sick = pages().sick();
    on<QLineEdit>(sick, QStringLiteral("初療年"))->clear();
    on<QLineEdit>(sick, QStringLiteral("初療月"))->clear();
    on<QLineEdit>(sick, QStringLiteral("初療日"))->clear();
    f12();
    const MessageRequest box = MessageService::lastShown();
    EXPECT_EQ(box.title, QStringLiteral("初療年月日　不正"));
    EXPECT_EQ(box.text, QStringLiteral("【同意書・傷病等】\r\n\r\n[初療年月日]を確認してください。"));
    EXPECT_EQ(box.icon, MsgIcon::Critical);
    EXPECT_TRUE(sick->isVisible());
    EXPECT_EQ(sick->focusWidget(), sick->findChild<QWidget *>(QStringLiteral("初療年")));
    EXPECT_FALSE(w().isVisible());
    EXPECT_FALSE(pages().technique()->isVisible());
    EXPECT_FALSE(pages().insurance()->isVisible());
    EXPECT_TRUE(status().isEmpty());
    EXPECT_TRUE(w().editing());
    EXPECT_EQ(dumpAll(env.month), before);
}

// The stored cells of a patient's sheet (below).
QStringList cells(Database &db, const QString &patient);

// A stored era date whose year the two-character boxes were not made for
// (昭和101/12/1) is shown whole and refused by the save as the check refuses
// a date that is none, on its page at its field; nothing is stored, and
// the year is never cut to a date of two digits (昭和10) and saved so.
// Typed over, the box takes two characters again and the typed date is saved.
TEST_F(SaveSheetTest, AStoredEraYearTheBoxesWereNotMadeForIsRefusedNotCut)
{
    answerYes();
    const QString patient =
        env.month.scalar(QStringLiteral("SELECT MIN([患者ID]) FROM [E_受療者票]")).value_or(QVariant()).toString();
    ASSERT_FALSE(patient.isEmpty());
    const struct
    {
        const char *table, *column; // the stored date
        int page;                   // 0 the main window, 1 the illness page, 2 the card page
        const char *year, *focus, *title, *text;
    } cases[] = {
        {"E_受療者票", "生年月日", 0, "年", "年号", "生年月日　不正", "【受療者票】\r\n\r\n[生年月日]を確認してください。"},
        {"E_受療者票（傷病等）", "初療年月日", 1, "初療年", "初療年", "初療年月日　不正",
         "【同意書・傷病等】\r\n\r\n[初療年月日]を確認してください。"},
        {"E_受療者票（傷病等）", "同意年月日", 1, "同意年", "同意年", "同意年月日　不正",
         "【同意書・傷病等】\r\n\r\n[同意年月日]を確認してください。"},
        {"E_受療者票（保険証）", "有効期限", 2, "有効期限年", "有効期限年", "有効期限　不正",
         "【保険証・人体図】\r\n\r\n[有効期限]を確認してください。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        const QString column = QString::fromUtf8(c.column);
        env.exec(QStringLiteral("UPDATE [%1] SET [%2（年号）]=3,[%2（年）]=101,[%2（月）]=12,[%2（日）]=1 WHERE [患者ID]=?")
                     .arg(QString::fromUtf8(c.table), column),
                 {patient});
        const QStringList before = cells(env.month, patient);
        env.chooseMode(2);
        env.enterId(patient);
        ASSERT_TRUE(w().editing());
        QWidget *page = c.page == 0 ? static_cast<QWidget *>(&w())
                        : c.page == 1 ? static_cast<QWidget *>(pages().sick())
                                      : static_cast<QWidget *>(pages().insurance());
        QLineEdit *year = on<QLineEdit>(page, QString::fromUtf8(c.year));
        EXPECT_EQ(year->text(), QStringLiteral("101"));
        MessageService::clearShown();
        env.key(QStringLiteral("患者名"), Qt::Key_F12);
        const MessageRequest box = MessageService::lastShown();
        EXPECT_EQ(box.title, QString::fromUtf8(c.title));
        // The date is named as its boxes compose it (a year of three digits is none).
        EXPECT_TRUE(box.text.startsWith(QString::fromUtf8(c.text) + QStringLiteral("\r\n（「")));
        EXPECT_TRUE(box.text.endsWith(QStringLiteral("101/12/01」はこの欄に入力できる範囲外の値です）"))) << box.text.toStdString();
        EXPECT_EQ(box.icon, MsgIcon::Critical);
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(page->focusWidget(), page->findChild<QWidget *>(QString::fromUtf8(c.focus)));
        EXPECT_TRUE(w().editing());
        EXPECT_EQ(cells(env.month, patient), before);

        year->selectAll();
        QTest::keyClicks(year, QStringLiteral("601"));
        EXPECT_EQ(year->text(), QStringLiteral("60"));
        env.key(QStringLiteral("患者名"), Qt::Key_F12);
        ASSERT_FALSE(w().editing()) << qPrintable(MessageService::lastShown().text);
        EXPECT_EQ(env.month.scalar(QStringLiteral("SELECT [%1（年）] FROM [%2] WHERE [患者ID]=?")
                                       .arg(column, QString::fromUtf8(c.table)),
                                   patient)
                      .value_or(QVariant())
                      .toInt(),
                  60);
    }
}

// Stored values past the places a person types into their boxes (written by
// another installation): each box shows its value whole, and the save, whose
// check has no room for it, refuses it with the box and the value named, on
// its page at its box; nothing is stored, and the value is never cut to what
// the box takes (1234 to 123) and saved so. Typed over, the typed value saves.
TEST_F(SaveSheetTest, AStoredValuePastItsBoxIsShownWholeAndRefusedWithItsValue)
{
    answerYes();
    HasVisitPractitioners = 1;
    const QString patient =
        env.month.scalar(QStringLiteral("SELECT MIN([患者ID]) FROM [E_受療者票]")).value_or(QVariant()).toString();
    ASSERT_FALSE(patient.isEmpty());
    const int treated = firstTreatedDay(patient); // a treated day of the patient, for its practitioner number
    ASSERT_NE(treated, 0);
    const QString dayBox = QStringLiteral("施術者番号_%1").arg(treated - 1);
    const QString note = QStringLiteral("\r\n（「%1」はこの欄に入力できる範囲外の値です）");
    const struct
    {
        QString table, set; // the stored value
        bool technique;     // on the calendar page, or on the main window
        QString box, shown, title, text, typed, saved; // saved: the column read back after the typed save
    } cases[] = {
        {QStringLiteral("E_受療者票"), QStringLiteral("[レセプト回数]=1234"), true, QStringLiteral("提出回数"),
         QStringLiteral("1234"), QStringLiteral("提出回数　不正"),
         QStringLiteral("【来院暦】\r\n\r\n[提出回数]を確認してください。") + note.arg(QStringLiteral("1234")),
         QStringLiteral("12"), QStringLiteral("[レセプト回数]")},
        {QStringLiteral("E_受療者票"), QStringLiteral("[集計月度]='2118-01-01'"), true, QStringLiteral("年"),
         QStringLiteral("100"), QStringLiteral("集計月度　不正"),
         QStringLiteral("【来院暦】\r\n\r\n[集計月度]を確認してください。") + note.arg(QStringLiteral("100")),
         QStringLiteral("7"), QStringLiteral("substr([集計月度],1,4)")},
        {QStringLiteral("E_受療者票（往療順）"), QStringLiteral("[往療順%1]=12").arg(treated), true, dayBox,
         QStringLiteral("12"), QStringLiteral("施術　不正"),
         QStringLiteral("【来院暦】\r\n\r\n[施術者番号]を確認してください。（%1日）").arg(treated) + note.arg(QStringLiteral("12")),
         QStringLiteral("9"), QStringLiteral("[往療順%1]").arg(treated)},
        {QStringLiteral("E_受療者票"), QStringLiteral("[まる福種別]=1,[（まる福）自己負担]=2,[（まる福）自己負担額]=12345"),
         false, QStringLiteral("自己負担額"), QStringLiteral("12345"), QStringLiteral("（まる福）自己負担額 不正"),
         QStringLiteral("【受療者票】\r\n\r\n（まる福・まる障）[自己負担額]を確認してください。") + note.arg(QStringLiteral("12345")),
         QStringLiteral("500"), QStringLiteral("[（まる福）自己負担額]")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set.toStdString());
        env.exec(QStringLiteral("UPDATE [%1] SET %2 WHERE [患者ID]=?").arg(c.table, c.set), {patient});
        const QStringList before = cells(env.month, patient);
        env.chooseMode(2);
        env.enterId(patient);
        ASSERT_TRUE(w().editing());
        QWidget *page = c.technique ? static_cast<QWidget *>(pages().technique()) : static_cast<QWidget *>(&w());
        QLineEdit *box = on<QLineEdit>(page, c.box);
        EXPECT_EQ(box->text(), c.shown);
        MessageService::clearShown();
        env.key(QStringLiteral("患者名"), Qt::Key_F12);
        const MessageRequest refusal = MessageService::lastShown();
        EXPECT_EQ(refusal.title, c.title);
        EXPECT_EQ(refusal.text, c.text);
        EXPECT_EQ(refusal.icon, MsgIcon::Critical);
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(page->focusWidget(), box);
        EXPECT_EQ(box->text(), c.shown);
        EXPECT_TRUE(w().editing());
        EXPECT_EQ(cells(env.month, patient), before);

        box->selectAll();
        QTest::keyClicks(box, c.typed);
        EXPECT_EQ(box->text(), c.typed);
        env.key(QStringLiteral("患者名"), Qt::Key_F12);
        ASSERT_FALSE(w().editing()) << qPrintable(MessageService::lastShown().text);
        EXPECT_EQ(env.month.scalar(QStringLiteral("SELECT %1 FROM [%2] WHERE [患者ID]=?").arg(c.saved, c.table), patient)
                      .value_or(QVariant())
                      .toString(),
                  c.saved.startsWith(QStringLiteral("substr")) ? QStringLiteral("2025") : c.typed);
    }
}

// Stored texts past the places a person types into a box (a telephone number,
// a postal code, a welfare number, a care level) are shown whole and an
// untouched save keeps them as stored, as the boxes with a byte limit keep a
// longer stored text: nothing is cut to the box's places.
// Stored values that no document can take as they stand: receipt boxes of the
// print window (a negative amount, one with a fraction, a 13th month, a 45th
// day), a まる福 amount below zero and an insurer number longer than its box.
// The save refuses each with its box and value named and stores nothing.
TEST_F(SaveSheetTest, AStoredValueNoDocumentTakesIsRefusedWithItsValue)
{
    answerYes();
    const QString patient =
        env.month.scalar(QStringLiteral("SELECT MIN([患者ID]) FROM [E_受療者票]")).value_or(QVariant()).toString();
    ASSERT_FALSE(patient.isEmpty());
    const QString note = QStringLiteral("\r\n（「%1」はこの欄に入力できる範囲外の値です）");
    const QString receipt = QStringLiteral("【領収書】\r\n\r\n[%1]を確認してください。");
    const struct
    {
        QString table, set, title, text;
    } cases[] = {
        {QStringLiteral("E_受療者票"), QStringLiteral("[領収書（材料代）]=-500"), QStringLiteral("領収書　不正"),
         receipt.arg(QStringLiteral("材料代")) + note.arg(QStringLiteral("-500"))},
        {QStringLiteral("E_受療者票"), QStringLiteral("[領収書（その他）]=12.5"), QStringLiteral("領収書　不正"),
         receipt.arg(QStringLiteral("その他")) + note.arg(QStringLiteral("12.5"))},
        {QStringLiteral("E_受療者票"), QStringLiteral("[領収書（年号）]='5',[領収書（年）]='8',[領収書（月）]='13',[領収書（日）]='45'"),
         QStringLiteral("領収書　不正"), receipt.arg(QStringLiteral("月")) + note.arg(QStringLiteral("13"))},
        {QStringLiteral("E_受療者票"), QStringLiteral("[領収書（年号）]='5',[領収書（年）]='8',[領収書（月）]='4',[領収書（日）]='45'"),
         QStringLiteral("領収書　不正"), receipt.arg(QStringLiteral("日")) + note.arg(QStringLiteral("45"))},
        {QStringLiteral("E_受療者票"), QStringLiteral("[まる福種別]=1,[（まる福）自己負担]=2,[（まる福）自己負担額]=-500"),
         QStringLiteral("（まる福）自己負担額 不正"),
         QStringLiteral("【受療者票】\r\n\r\n（まる福・まる障）[自己負担額]を確認してください。") + note.arg(QStringLiteral("-500"))},
        // The main window's box (eight places) shows the card's number it follows.
        {QStringLiteral("E_受療者票（保険証）"), QStringLiteral("[保険者番号]='3939001512345'"), QStringLiteral("保険者番号　不正"),
         QStringLiteral("【受療者票】\r\n\r\n[保険者番号]を確認してください。") + note.arg(QStringLiteral("3939001512345"))},
        // An amount that is no number reads 0: named as stored, not as a missing amount.
        {QStringLiteral("E_受療者票"), QStringLiteral("[まる福種別]=1,[（まる福）自己負担]=2,[（まる福）自己負担額]='５００'"),
         QStringLiteral("（まる福）自己負担額 不正"),
         QStringLiteral("【受療者票】\r\n\r\n（まる福・まる障）[自己負担額]を確認してください。") + note.arg(QStringLiteral("５００"))},
        // The receipt's texts past what the print window's boxes take (20 and 50 bytes).
        {QStringLiteral("E_受療者票"), QStringLiteral("[領収書（その他名）]='その他その他その他その他その他'"),
         QStringLiteral("領収書　不正"), receipt.arg(QStringLiteral("その他名")) + note.arg(QStringLiteral("その他その他その他その他その他"))},
        {QStringLiteral("E_受療者票"), QStringLiteral("[領収書（備考）]='%1'").arg(QString(52, QChar(u'備'))),
         QStringLiteral("領収書　不正"), receipt.arg(QStringLiteral("備考")) + note.arg(QString(52, QChar(u'備')))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set.toStdString());
        const MessageRequest refusal = refusalOfStored(patient, c.table, c.set);
        EXPECT_EQ(refusal.title, c.title);
        EXPECT_EQ(refusal.text, c.text);
    }
}

// A stored code no choice of its box stands for (まる福種別 9 or one past an
// int, 性別 3, 負担割合 1.5, a flag of 3, a text in a coded column) is kept
// while its box shows what the load makes of it: an untouched save names the
// box and the code and stores nothing, and so does a save after another box
// changed, never storing the choice shown in its place. A choice made in the
// box, the one shown too, is what saves. Null and -1 in まる福種別 (the list
// left without a choice) save as they did. A day's code no choice of its box
// stands for (施術 12, 1.5, 「１」, -1, 'a'; 施術B 2; 温罨 5) is named with
// its day until a choice is made in that box (or, where the sheet does not
// show it, in the day's first mark), never saved as the choice shown or 0.
TEST_F(SaveSheetTest, AStoredCodeNoChoiceStandsForIsRefusedUntilItsBoxIsChosen)
{
    answerYes();
    const QString patient =
        env.month.scalar(QStringLiteral("SELECT MIN([患者ID]) FROM [E_受療者票]")).value_or(QVariant()).toString();
    ASSERT_FALSE(patient.isEmpty());
    const int treated = firstTreatedDay(patient);
    ASSERT_NE(treated, 0);
    const QString day = QStringLiteral("[施術%1]=").arg(treated);
    const QString mark = QStringLiteral("施術A_%1").arg(treated - 1);
    const QString second = QStringLiteral("[施術B%1]=").arg(treated);
    const QString secondMark = QStringLiteral("施術B_%1").arg(treated - 1);
    const QString third = QStringLiteral("[温罨%1]=").arg(treated);
    const QString dayTable = QStringLiteral("E_受療者票（施術）");
    const QString chart = QStringLiteral("E_受療者票（人体図）");
    const QString where = QStringLiteral("（%1日）").arg(treated);
    const QString note = QStringLiteral("\r\n（「%1」はこの欄に入力できる範囲外の値です）");
    enum Page { Main, Calendar, Sick, Card, Print };
    const QString heading[] = {QStringLiteral("【受療者票】"), QStringLiteral("【来院暦】"), QStringLiteral("【同意書・傷病等】"),
                               QStringLiteral("【保険証・人体図】"), QStringLiteral("【領収書】")};
    const struct
    {
        QString set;     // the stored row, the code last
        QString box;     // the column the refusal names; "" for a code that saves
        QString value;   // as named
        Page page;       // the window of the box
        QString control; // the control chosen in after the refusal
        int item;        // with a list, the item chosen (-1: the saved code's); with a button, the clicks (0 is one)
        qint64 saved;    // the column read back after that save
        QString table = QStringLiteral("E_受療者票");
        QString where = QString(); // the day of a day cell, after the check
    } cases[] = {
        {QStringLiteral("[まる福種別]=-1"), QString(), QString(), Main, QString(), 0, -1},
        {QStringLiteral("[まる福種別]=9"), QStringLiteral("まる福種別"), QStringLiteral("9"), Main, QStringLiteral("まる福"), 0, 0},
        {QStringLiteral("[まる福種別]=9"), QStringLiteral("まる福種別"), QStringLiteral("9"), Main, QStringLiteral("まる福"), 3, 3},
        {QStringLiteral("[まる福種別]=4294967297"), QStringLiteral("まる福種別"), QStringLiteral("4294967297"), Main,
         QStringLiteral("まる福"), 1, 1},
        {QStringLiteral("[性別]=3"), QStringLiteral("性別"), QStringLiteral("3"), Main, QStringLiteral("Opt_男性"), 0, 0},
        {QStringLiteral("[性別]=1.5"), QStringLiteral("性別"), QStringLiteral("1.5"), Main, QStringLiteral("Opt_女性"), 0, 1},
        {QStringLiteral("[性別]='１'"), QStringLiteral("性別"), QStringLiteral("１"), Main, QStringLiteral("Opt_女性"), 0, 1},
        {QStringLiteral("[保険種別ｺｰﾄﾞ]=1,[負担割合]=7"), QStringLiteral("負担割合"), QStringLiteral("7"), Main,
         QStringLiteral("Opt_負担1割"), 0, 0},
        {QStringLiteral("[保険種別ｺｰﾄﾞ]=1,[負担割合]=1.5"), QStringLiteral("負担割合"), QStringLiteral("1.5"), Main,
         QStringLiteral("Opt_負担1割"), 0, 0},
        // The list shows no kind: a sheet without one would be stored.
        {QStringLiteral("[保険種別ｺｰﾄﾞ]=99"), QStringLiteral("保険種別ｺｰﾄﾞ"), QStringLiteral("99"), Main, QStringLiteral("保険種別"), -1,
         1},
        {QStringLiteral("[温罨法等]=5"), QStringLiteral("温罨法等"), QStringLiteral("5"), Main, QStringLiteral("Opt_温罨なし"), 0, 0},
        {QStringLiteral("[まる福種別]=1,[（まる福）自己負担]=7"), QStringLiteral("（まる福）自己負担"), QStringLiteral("7"), Main,
         QStringLiteral("Opt_自己負担なし"), 0, 0},
        {QStringLiteral("[往療理由1]=3"), QStringLiteral("往療理由1"), QStringLiteral("3"), Main, QStringLiteral("Chk_往療理由1"), 2, 0},
        {QStringLiteral("[往療種別]=2"), QStringLiteral("往療種別"), QStringLiteral("2"), Main, QStringLiteral("Opt_往療なし"), 0, 0},
        {QStringLiteral("[変形徒手（右上肢）]=3"), QStringLiteral("変形徒手（右上肢）"), QStringLiteral("3"), Main,
         QStringLiteral("Chk_変右上肢"), 0, 1},
        {QStringLiteral("[一括出力FLG]='a'"), QStringLiteral("一括出力FLG"), QStringLiteral("a"), Main, QStringLiteral("一括出力FLG"),
         0, 1},
        {QStringLiteral("[転帰]=7"), QStringLiteral("転帰"), QStringLiteral("7"), Calendar, QStringLiteral("転帰"), 1, 2},
        // Ticked and unticked: a choice too (a returned claim of the month itself is refused).
        {QStringLiteral("[返戻FLG]=-1"), QStringLiteral("返戻FLG"), QStringLiteral("-1"), Calendar, QStringLiteral("Chk_返戻"), 2, 0},
        // An era code that names no era: its list shows none, and the date would be stored without one.
        {QStringLiteral("[同意年月日（年号）]=9"), QStringLiteral("同意年月日（年号）"), QStringLiteral("9"), Sick,
         QStringLiteral("同意年号"), -1, 5, QStringLiteral("E_受療者票（傷病等）")},
        {QStringLiteral("[生年月日（年号）]=8"), QStringLiteral("被保険者生年月日（年号）"), QStringLiteral("8"), Card,
         QStringLiteral("年号"), -1, 3, QStringLiteral("E_受療者票（保険証）")},
        // A content M_鍼灸施術 lacks is named, not asked to be chosen.
        {QStringLiteral("[施術種別]=1,[鍼灸施術内容ｺｰﾄﾞ]=7"), QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), QStringLiteral("7"), Main,
         QStringLiteral("鍼灸施術内容"), -1, 3},
        {QStringLiteral("[発病原因]=7"), QStringLiteral("発病原因"), QStringLiteral("7"), Sick, QStringLiteral("発病原因"), 1, 2,
         QStringLiteral("E_受療者票（傷病等）")},
        {QStringLiteral("[施術報告書FLG]=3"), QStringLiteral("施術報告書FLG"), QStringLiteral("3"), Sick, QStringLiteral("Chk_交付"), 2,
         0, QStringLiteral("E_受療者票（傷病等）")},
        {QStringLiteral("[性別]=3"), QStringLiteral("被保険者性別"), QStringLiteral("3"), Card, QStringLiteral("Opt_女性"), 0, 1,
         QStringLiteral("E_受療者票（保険証）")},
        // The print window's flags, which the batch prints by any code but 0.
        {QStringLiteral("[委任欄氏名FLG]=3"), QStringLiteral("委任欄氏名FLG"), QStringLiteral("3"), Print,
         QStringLiteral("Chk_委任欄氏名"), 0, 1},
        {QStringLiteral("[福祉施術所名FLG]='a'"), QStringLiteral("福祉施術所名FLG"), QStringLiteral("a"), Print,
         QStringLiteral("Chk_施術欄施術所名"), 2, 0},
        // A body chart box: 1 ticks it, any other code leaves it unticked.
        {QStringLiteral("[前右腕]=3"), QStringLiteral("前右腕"), QStringLiteral("3"), Card, QStringLiteral("Chk_前右腕"), 2, 0,
         chart},
        {QStringLiteral("[後首]='a'"), QStringLiteral("後首"), QStringLiteral("a"), Card, QStringLiteral("Chk_後首"), 2, 0, chart},
        // Without a second region count the second chart holds nothing: the
        // save clears it, a stored tick and a stored code alike.
        {QStringLiteral("[前右腕2]=1.5"), QString(), QString(), Card, QString(), 0, 0, chart},
        {QStringLiteral("[後腰2]=1,[前右腕2]=3"), QString(), QString(), Card, QString(), 0, 0, chart},
        // A code above 0 shows the mark ticked, and a click unticks it; any other leaves it unticked.
        {day + QStringLiteral("12"), QStringLiteral("施術"), QStringLiteral("12"), Calendar, mark, 0, 0, dayTable, where},
        {day + QStringLiteral("1.5"), QStringLiteral("施術"), QStringLiteral("1.5"), Calendar, mark, 0, 0, dayTable, where},
        {day + QStringLiteral("'１'"), QStringLiteral("施術"), QStringLiteral("１"), Calendar, mark, 0, 1, dayTable, where},
        {day + QStringLiteral("-1"), QStringLiteral("施術"), QStringLiteral("-1"), Calendar, mark, 0, 1, dayTable, where},
        {day + QStringLiteral("'a'"), QStringLiteral("施術"), QStringLiteral("a"), Calendar, mark, 0, 1, dayTable, where},
        // 施術B stands ticked for 1 only: a click ticks it. The sheet shows no
        // 施術C (no hot compress): a code of its goes with a choice in the
        // day's first mark, whose click unticks the day.
        {second + QStringLiteral("2"), QStringLiteral("施術B"), QStringLiteral("2"), Calendar, secondMark, 0, 1, dayTable, where},
        {second + QStringLiteral("-1"), QStringLiteral("施術B"), QStringLiteral("-1"), Calendar, secondMark, 0, 1, dayTable, where},
        {third + QStringLiteral("5"), QStringLiteral("温罨"), QStringLiteral("5"), Calendar, mark, 0, 0, dayTable, where},
        {third + QStringLiteral("'a'"), QStringLiteral("温罨"), QStringLiteral("a"), Calendar, mark, 0, 0, dayTable, where},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set.toStdString());
        const QString column = c.set.mid(c.set.lastIndexOf(u'[') + 1).section(u']', 0, 0);
        env.exec(QStringLiteral("UPDATE [%1] SET %2 WHERE [患者ID]=?").arg(c.table, c.set), {patient});
        if (!c.box.isEmpty()) {
            const MessageRequest refusal = refusalOfStored(patient, c.table, c.set);
            EXPECT_EQ(refusal.title, c.box + QStringLiteral("　不正"));
            EXPECT_EQ(refusal.text, heading[c.page] + QStringLiteral("\r\n\r\n[") + c.box + QStringLiteral("]を確認してください。")
                                        + c.where + note.arg(c.value));
            env.exec(QStringLiteral("UPDATE [%1] SET %2 WHERE [患者ID]=?").arg(c.table, c.set), {patient});
        }
        env.chooseMode(2);
        env.enterId(patient);
        ASSERT_TRUE(w().editing());
        if (!c.box.isEmpty()) {
            if (c.page == Calendar)
                PrepareTechniqueForm(w());
            if (c.page == Print) {
                // To print unsaved.
                MessageService::setResponder([](const MessageRequest &) { return MsgResult::No; });
                env.click(QStringLiteral("Cmd_印刷"));
                answerYes();
                ASSERT_TRUE(pages().print()->isVisible());
            }
            QWidget *page = c.page == Main       ? static_cast<QWidget *>(&w())
                            : c.page == Calendar ? static_cast<QWidget *>(pages().technique())
                            : c.page == Sick     ? static_cast<QWidget *>(pages().sick())
                            : c.page == Print    ? static_cast<QWidget *>(pages().print())
                                                 : static_cast<QWidget *>(pages().insurance());
            if (auto *list = page->findChild<QComboBox *>(c.control)) {
                // As a person takes an item.
                list->setCurrentIndex(c.item >= 0 ? c.item : list->findData(QString::number(c.saved)));
                emit list->activated(list->currentIndex());
            }
            else {
                // A box a person can click: one the sheet does not show is never clicked.
                EXPECT_FALSE(on<QAbstractButton>(page, c.control)->isHidden());
                for (int click = 0; click < std::max(c.item, 1); ++click)
                    on<QAbstractButton>(page, c.control)->click();
            }
            if (c.page == Print)
                pages().print()->Cmd_受療者票()->click();
        }
        MessageService::clearShown();
        env.key(QStringLiteral("患者名"), Qt::Key_F12);
        ASSERT_FALSE(w().editing()) << qPrintable(MessageService::lastShown().text);
        EXPECT_EQ(env.month.scalar(QStringLiteral("SELECT [%1] FROM [%2] WHERE [患者ID]=?").arg(column, c.table), patient)
                      .value_or(QVariant())
                      .toLongLong(),
                  c.saved);
    }
}

// The second body chart holds something on a massage sheet with a second
// region count: a code no choice of its box stands for is refused there,
// naming the box and the code, and nothing is stored.
TEST_F(SaveSheetTest, ASecondChartCodeIsRefusedOnASheetWithASecondCount)
{
    answerYes();
    const QString patient =
        env.month.scalar(QStringLiteral("SELECT MIN([患者ID]) FROM [E_受療者票]")).value_or(QVariant()).toString();
    env.exec(QStringLiteral("UPDATE [E_受療者票] SET 施術種別=0, ﾏｯｻｰｼﾞ部位数=3, ﾏｯｻｰｼﾞ部位数2=2 WHERE [患者ID]=?"), {patient});
    const MessageRequest refusal = refusalOfStored(patient, QStringLiteral("E_受療者票（人体図）"), QStringLiteral("[前右腕2]=3"));
    EXPECT_EQ(refusal.title, QStringLiteral("前右腕2　不正"));
    EXPECT_EQ(refusal.text, QStringLiteral("【保険証・人体図】\r\n\r\n[前右腕2]を確認してください。\r\n（「3」はこの欄に入力できる範囲外の値です）"));
}

// 領収書（形式） has no box and no document prints it: a stored form no
// receipt stands for (1.5, 'a', 9) is saved as it was stored, after another
// box changed and after the print window was shown and left, never as 0 or 1.
TEST_F(SaveSheetTest, AStoredReceiptFormIsSavedAsStored)
{
    answerYes();
    const QString patient =
        env.month.scalar(QStringLiteral("SELECT MIN([患者ID]) FROM [E_受療者票]")).value_or(QVariant()).toString();
    const QString form = QStringLiteral("SELECT QUOTE([領収書（形式）]) FROM [E_受療者票] WHERE [患者ID]=?");
    for (const QString &stored : {QStringLiteral("1.5"), QStringLiteral("'a'"), QStringLiteral("9")}) {
        SCOPED_TRACE(stored.toStdString());
        env.exec(QStringLiteral("UPDATE [E_受療者票] SET [領収書（形式）]=%1 WHERE [患者ID]=?").arg(stored), {patient});
        env.chooseMode(2);
        env.enterId(patient);
        ASSERT_TRUE(w().editing());
        QLineEdit *name = env.edit(QStringLiteral("患者名"));
        name->setText(name->text() + QStringLiteral("二"));
        MessageService::setResponder([](const MessageRequest &) { return MsgResult::No; });
        env.click(QStringLiteral("Cmd_印刷"));
        answerYes();
        ASSERT_TRUE(pages().print()->isVisible());
        pages().print()->Cmd_受療者票()->click();
        MessageService::clearShown();
        env.key(QStringLiteral("患者名"), Qt::Key_F12);
        ASSERT_FALSE(w().editing()) << qPrintable(MessageService::lastShown().text);
        EXPECT_EQ(env.month.scalar(form, patient).value_or(QVariant()).toString(), stored);
    }
}

// Stored values no box of the sheet takes from a person, box by box on
// every window of the sheet: a text past its box's places or bytes (a
// telephone number, a postal code, a care level, a report average, a
// name), a date part out of its range, a clinic distance below zero, past
// its box or with hundredths. Each is shown
// whole, and the save refuses it on its window at its box, naming box and
// value, with nothing stored: never saved, cut or rounded without a word.
TEST_F(SaveSheetTest, EveryStoredValueItsBoxDoesNotTakeIsShownWholeAndRefusedWithItsValue)
{
    answerYes();
    const QString patient =
        env.month.scalar(QStringLiteral("SELECT MIN([患者ID]) FROM [E_受療者票]")).value_or(QVariant()).toString();
    ASSERT_FALSE(patient.isEmpty());
    const QString note = QStringLiteral("\r\n（「%1」はこの欄に入力できる範囲外の値です）");
    const QString main = QStringLiteral("【受療者票】\r\n\r\n");
    const QString sick = QStringLiteral("【同意書・傷病等】\r\n\r\n");
    const QString card = QStringLiteral("【保険証・人体図】\r\n\r\n");
    const auto check = [&](const QString &heading, const QString &box, const QString &value) {
        return heading + u'[' + box + QStringLiteral("]を確認してください。") + note.arg(value);
    };
    enum Page { Main, Sick, Card, Technique };
    const struct
    {
        QString table, set; // the stored value
        Page page;
        QString box, shown, title, text;
    } cases[] = {
        {QStringLiteral("E_受療者票"), QStringLiteral("[要介護度]='12'"), Main, QStringLiteral("要介護度"),
         QStringLiteral("12"), QStringLiteral("要介護度　不正"), check(main, QStringLiteral("要介護度"), QStringLiteral("12"))},
        {QStringLiteral("E_受療者票"), QStringLiteral("[往療種別]=1,[施術所距離]=5.25"), Main, QStringLiteral("距離_施術所"),
         QStringLiteral("5.25"), QStringLiteral("距離 不正"),
         QStringLiteral("【受療者票・往療内容】\r\n\r\n[施術所距離]を確認してください。") + note.arg(QStringLiteral("5.25"))},
        {QStringLiteral("E_受療者票"), QStringLiteral("[往療種別]=1,[施術所距離]=-3"), Main, QStringLiteral("距離_施術所"),
         QStringLiteral("-3"), QStringLiteral("距離 不正"),
         QStringLiteral("【受療者票・往療内容】\r\n\r\n[施術所距離]を確認してください。") + note.arg(QStringLiteral("-3"))},
        {QStringLiteral("E_受療者票"), QStringLiteral("[往療種別]=1,[施術所距離]=123.45"), Main, QStringLiteral("距離_施術所"),
         QStringLiteral("123.45"), QStringLiteral("距離 不正"),
         QStringLiteral("【受療者票・往療内容】\r\n\r\n[施術所距離]を確認してください。") + note.arg(QStringLiteral("123.45"))},
        // A text that is no number reads as 0 km: shown and named as stored, never saved as 0.0.
        {QStringLiteral("E_受療者票"), QStringLiteral("[往療種別]=1,[施術所距離]='五'"), Main, QStringLiteral("距離_施術所"),
         QStringLiteral("五"), QStringLiteral("距離 不正"),
         QStringLiteral("【受療者票・往療内容】\r\n\r\n[施術所距離]を確認してください。") + note.arg(QStringLiteral("五"))},
        {QStringLiteral("E_受療者票（傷病等）"), QStringLiteral("[同意医師電話番号]='0887-12-3456-7890-123'"), Sick,
         QStringLiteral("同意医師電話番号"), QStringLiteral("0887-12-3456-7890-123"), QStringLiteral("同意医師電話番号　不正"),
         check(sick, QStringLiteral("同意医師電話番号"), QStringLiteral("0887-12-3456-7890-123"))},
        {QStringLiteral("E_受療者票（傷病等）"), QStringLiteral("[施術報告書（平均）]='123'"), Sick, QStringLiteral("施術報告書平均"),
         QStringLiteral("123"), QStringLiteral("施術報告書平均　不正"), check(sick, QStringLiteral("施術報告書平均"), QStringLiteral("123"))},
        {QStringLiteral("E_受療者票（保険証）"), QStringLiteral("[電話番号]='0887-12-3456-789012'"), Card, QStringLiteral("電話番号"),
         QStringLiteral("0887-12-3456-789012"), QStringLiteral("電話番号　不正"),
         check(card, QStringLiteral("電話番号"), QStringLiteral("0887-12-3456-789012"))},
        {QStringLiteral("E_受療者票（保険証）"), QStringLiteral("[患者電話番号]='0887-12-3456-789012'"), Card,
         QStringLiteral("患者電話番号"), QStringLiteral("0887-12-3456-789012"), QStringLiteral("患者電話番号　不正"),
         check(card, QStringLiteral("患者電話番号"), QStringLiteral("0887-12-3456-789012"))},
        {QStringLiteral("E_受療者票（保険証）"), QStringLiteral("[郵便番号]='780-00123'"), Card, QStringLiteral("郵便番号"),
         QStringLiteral("780-00123"), QStringLiteral("郵便番号　不正"), check(card, QStringLiteral("郵便番号"), QStringLiteral("780-00123"))},
        {QStringLiteral("E_受療者票（保険証）"), QStringLiteral("[被保険者名]='浜田浜田浜田浜田浜田浜'"), Card, QStringLiteral("被保険者名"),
         QStringLiteral("浜田浜田浜田浜田浜田浜"), QStringLiteral("被保険者名　不正"),
         check(card, QStringLiteral("被保険者名"), QStringLiteral("浜田浜田浜田浜田浜田浜"))},
        {QStringLiteral("E_受療者票（保険証）"), QStringLiteral("[生年月日（年号）]=3,[生年月日（年）]=123"), Card, QStringLiteral("年"),
         QStringLiteral("123"), QStringLiteral("生年月日　不正"), QString()},
        {QStringLiteral("E_受療者票（保険証）"), QStringLiteral("[資格取得（年号）]=4,[資格取得（年）]=123"), Card,
         QStringLiteral("資格取得年"), QStringLiteral("123"), QStringLiteral("資格取得日　不正"), QString()},
        {QStringLiteral("E_受療者票（保険証）"), QStringLiteral("[有効期限（年号）]=5,[有効期限（年）]=7,[有効期限（月）]=13"), Card,
         QStringLiteral("有効期限月"), QStringLiteral("13"), QStringLiteral("有効期限　不正"), QString()},
        // A fraction in a whole-number column: shown and named as stored, never rounded.
        {QStringLiteral("E_受療者票"), QStringLiteral("[生年月日（年号）]=3,[生年月日（年）]=12.5"), Main, QStringLiteral("年"),
         QStringLiteral("12.5"), QStringLiteral("生年月日　不正"), QString()},
        {QStringLiteral("E_受療者票（保険証）"), QStringLiteral("[資格取得（年号）]=4,[資格取得（年）]=10,[資格取得（月）]=4.5"), Card,
         QStringLiteral("資格取得月"), QStringLiteral("4.5"), QStringLiteral("資格取得日　不正"), QString()},
        {QStringLiteral("E_受療者票（傷病等）"), QStringLiteral("[同意年月日（日）]=10.5"), Sick, QStringLiteral("同意日"),
         QStringLiteral("10.5"), QStringLiteral("同意年月日　不正"), QString()},
        // A full-width number in a number or code box: shown and named as
        // stored, in every such box alike (a person retypes it).
        {QStringLiteral("E_受療者票（保険証）"), QStringLiteral("[生年月日（年号）]=3,[生年月日（年）]='１２'"), Card, QStringLiteral("年"),
         QStringLiteral("１２"), QStringLiteral("生年月日　不正"), QString()},
        {QStringLiteral("E_受療者票"),
         QStringLiteral("[まる福種別]=1,[（まる福）自己負担]=1,[（まる福）福祉番号]='１２３',[（まる福）市町村名]='岬野市'"), Main,
         QStringLiteral("福祉番号"), QStringLiteral("１２３"), QStringLiteral("福祉番号　不正"),
         check(main, QStringLiteral("福祉番号"), QStringLiteral("１２３"))},
        {QStringLiteral("E_受療者票"), QStringLiteral("[要介護度]='１'"), Main, QStringLiteral("要介護度"),
         QStringLiteral("１"), QStringLiteral("要介護度　不正"), check(main, QStringLiteral("要介護度"), QStringLiteral("１"))},
        {QStringLiteral("E_受療者票（保険証）"), QStringLiteral("[郵便番号]='７８０－００１２'"), Card, QStringLiteral("郵便番号"),
         QStringLiteral("７８０－００１２"), QStringLiteral("郵便番号　不正"),
         check(card, QStringLiteral("郵便番号"), QStringLiteral("７８０－００１２"))},
        {QStringLiteral("E_受療者票（保険証）"), QStringLiteral("[電話番号]='０８８７－１２－３４５６'"), Card, QStringLiteral("電話番号"),
         QStringLiteral("０８８７－１２－３４５６"), QStringLiteral("電話番号　不正"),
         check(card, QStringLiteral("電話番号"), QStringLiteral("０８８７－１２－３４５６"))},
        // The main window's box shows the card's number it follows, and is checked first.
        {QStringLiteral("E_受療者票（保険証）"), QStringLiteral("[保険者番号]='１２３４５６'"), Main, QStringLiteral("保険者番号"),
         QStringLiteral("１２３４５６"), QStringLiteral("保険者番号　不正"),
         check(main, QStringLiteral("保険者番号"), QStringLiteral("１２３４５６"))},
        {QStringLiteral("E_受療者票（傷病等）"), QStringLiteral("[同意医師電話番号]='０８８７'"), Sick,
         QStringLiteral("同意医師電話番号"), QStringLiteral("０８８７"), QStringLiteral("同意医師電話番号　不正"),
         check(sick, QStringLiteral("同意医師電話番号"), QStringLiteral("０８８７"))},
        {QStringLiteral("E_受療者票"), QStringLiteral("[レセプト回数]='１'"), Technique, QStringLiteral("提出回数"),
         QStringLiteral("１"), QStringLiteral("提出回数　不正"),
         QStringLiteral("【来院暦】\r\n\r\n[提出回数]を確認してください。") + note.arg(QStringLiteral("１"))},
        {QStringLiteral("E_受療者票"), QStringLiteral("[レセプト回数]=1.5"), Technique, QStringLiteral("提出回数"),
         QStringLiteral("1.5"), QStringLiteral("提出回数　不正"),
         QStringLiteral("【来院暦】\r\n\r\n[提出回数]を確認してください。") + note.arg(QStringLiteral("1.5"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set.toStdString());
        const MessageRequest refusal = refusalOfStored(patient, c.table, c.set, [&] {
            QWidget *page = c.page == Main   ? static_cast<QWidget *>(&w())
                   : c.page == Sick ? static_cast<QWidget *>(pages().sick())
                   : c.page == Card ? static_cast<QWidget *>(pages().insurance())
                                    : static_cast<QWidget *>(pages().technique());
            EXPECT_TRUE(page->isVisible());
            EXPECT_EQ(on<QLineEdit>(page, c.box)->text(), c.shown);
        });
        EXPECT_EQ(refusal.title, c.title);
        // A date is named as its boxes compose it.
        if (c.text.isEmpty())
            EXPECT_TRUE(refusal.text.contains(QStringLiteral("（「")) && refusal.text.contains(c.shown)
                        && refusal.text.endsWith(QStringLiteral("」はこの欄に入力できる範囲外の値です）")))
                << refusal.text.toStdString();
        else
            EXPECT_EQ(refusal.text, c.text);
    }
}

TEST_F(SaveSheetTest, NoToAQuestionStopsWithoutAFurtherBox)
{
    newSheet();
    SickFrm *sick = pages().sick();
    on<QLineEdit>(sick, QStringLiteral("同意加療期間_至日"))->setText(QStringLiteral("30"));
    const QStringList before = dumpAll(env.month);
    f12({MsgResult::No});
    ASSERT_EQ(MessageService::shown().size(), 2);
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("同意加療期間　確認"));
    EXPECT_EQ(MessageService::lastShown().buttons, MsgButtons::YesNo);
    EXPECT_EQ(MessageService::lastShown().defaultButton, 2);
    EXPECT_TRUE(sick->isVisible());
    EXPECT_EQ(sick->focusWidget(), sick->findChild<QWidget *>(QStringLiteral("同意加療期間_至年")));
    EXPECT_TRUE(status().isEmpty());
    EXPECT_EQ(dumpAll(env.month), before);

    // Yes saves.
    MessageService::clearShown();
    w().show();
    f12({MsgResult::Yes});
    EXPECT_EQ(MessageService::shown().size(), 2);
    EXPECT_EQ(stored(id), 1);
}

TEST_F(SaveSheetTest, ClearingAndFirstFeeUntickOutliveALaterRefusal)
{
    newSheet();
    // Acupuncture fields left over on a massage sheet.
    QComboBox *content = env.list(QStringLiteral("鍼灸施術内容"));
    content->setCurrentIndex(1);
    env.control<QAbstractButton>(QStringLiteral("Chk_電気針"))->setChecked(true);
    // A consent date and a first visit in September: no first-examination fee.
    SickFrm *sick = pages().sick();
    date(sick, QStringLiteral("初療"), QStringLiteral("令和"), QStringLiteral("6"), QStringLiteral("9"), QStringLiteral("1"));
    TechniqueFrm *t = pages().technique();
    t->Chk_初検料()->setChecked(true);
    t->提出回数()->setText(QStringLiteral("0")); // refused in the calendar stage
    const QStringList before = dumpAll(env.month);
    f12({MsgResult::Yes}); // the consent-period question
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("提出回数　不正"));
    EXPECT_TRUE(t->isVisible());
    EXPECT_EQ(t->focusWidget(), t->提出回数());
    EXPECT_EQ(content->currentIndex(), -1);
    EXPECT_FALSE(env.control<QAbstractButton>(QStringLiteral("Chk_電気針"))->isChecked());
    EXPECT_FALSE(t->Chk_初検料()->isChecked());
    EXPECT_EQ(dumpAll(env.month), before);
}

TEST_F(SaveSheetTest, AnAcupunctureSheetDropsItsMassageChoicesBeforeALaterRefusal)
{
    newSheet();
    env.control<QAbstractButton>(QStringLiteral("Opt_鍼灸"))->setChecked(true);
    env.list(QStringLiteral("鍼灸施術内容"))->setCurrentIndex(1);
    // Massage fields left over on an acupuncture sheet.
    QComboBox *regions = env.list(QStringLiteral("マッサージ部位数"));
    regions->setCurrentIndex(2);
    env.control<QAbstractButton>(QStringLiteral("Opt_温罨法"))->setChecked(true);
    env.control<QAbstractButton>(QStringLiteral("Chk_変右上肢"))->setChecked(true);
    pages().technique()->提出回数()->setText(QStringLiteral("0")); // refused in the calendar stage
    f12({MsgResult::Yes, MsgResult::Yes});
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("提出回数　不正"));
    EXPECT_EQ(regions->currentIndex(), -1);
    EXPECT_TRUE(env.control<QAbstractButton>(QStringLiteral("Opt_温罨なし"))->isChecked());
    EXPECT_FALSE(env.control<QAbstractButton>(QStringLiteral("Chk_変右上肢"))->isChecked());
    EXPECT_EQ(env.list(QStringLiteral("鍼灸施術内容"))->currentIndex(), 1);
}

TEST_F(SaveSheetTest, PractitionerRefusalFocusesTheDaysNumber)
{
    newSheet();
    HasVisitPractitioners = 1;
    TechniqueFrm *t = pages().technique();
    t->day(7).施術者番号->setText(QStringLiteral("3"));
    f12();
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("【来院暦】\r\n\r\n[施術者番号]を確認してください。（8日）"));
    EXPECT_TRUE(t->isVisible());
    EXPECT_EQ(t->focusWidget(), t->day(7).施術者番号);
    EXPECT_EQ(stored(id), 0);
    HasVisitPractitioners = 0;
}

TEST_F(SaveSheetTest, PrintQuestionYesSavesAndOpensPrint)
{
    newSheet();
    MessageService::queueAnswer(MsgResult::Yes);
    env.click(QStringLiteral("Cmd_印刷"));
    EXPECT_EQ(stored(id), 1);
    ASSERT_TRUE(pages().isLoaded(SheetWindow::Print));
    EXPECT_TRUE(pages().print()->isVisible());
    EXPECT_TRUE(w().editing());
}

TEST_F(SaveSheetTest, PagePrintButtonSaves)
{
    newSheet();
    env.click(QStringLiteral("Cmd_傷病等"));
    SickFrm *sick = pages().sick();
    ASSERT_TRUE(sick->isVisible());
    MessageService::queueAnswer(MsgResult::Yes);
    sick->pageButton(PagePrint)->click();
    EXPECT_EQ(stored(id), 1);
    EXPECT_TRUE(pages().print()->isVisible());
}

TEST_F(SaveSheetTest, CalendarPrintRefusedThenSaved)
{
    newSheet();
    env.click(QStringLiteral("Cmd_施術"));
    TechniqueFrm *t = pages().technique();
    ASSERT_TRUE(t->isVisible());
    t->提出回数()->setText(QStringLiteral("0"));
    MessageService::queueAnswer(MsgResult::Yes);
    t->pageButton(PagePrint)->click();
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("提出回数　不正"));
    EXPECT_TRUE(t->isVisible());
    EXPECT_EQ(t->focusWidget(), t->提出回数());
    ASSERT_NE(t->StatusBar(), nullptr);
    EXPECT_TRUE(t->StatusBar()->currentMessage().isEmpty());
    EXPECT_FALSE(pages().isLoaded(SheetWindow::Print));
    EXPECT_EQ(stored(id), 0);

    t->提出回数()->setText(QStringLiteral("1"));
    MessageService::queueAnswer(MsgResult::Yes);
    t->pageButton(PagePrint)->click();
    EXPECT_EQ(stored(id), 1);
    EXPECT_TRUE(pages().print()->isVisible());
}

// Another program stored a sheet under the new sheet's ID meanwhile: its
// sheet stays, and the new one is stored under the next free ID once the user
// agrees; until then nothing typed is lost and the ID stays as proposed.
TEST_F(SaveSheetTest, TakenIdIsReplacedByTheNextFreeOneAfterAQuestion)
{
    newSheet();
    env.insertSheet(id, {{QStringLiteral("患者名"), QStringLiteral("先客")}});
    const QStringList other = dump(env.month, sheetTables(), id);
    const QString next = QStringLiteral("%1").arg(id.toInt() + 1, 4, 10, QLatin1Char('0'));

    f12({MsgResult::Ok, MsgResult::No});
    const QList<MessageRequest> boxes = MessageService::shown();
    ASSERT_EQ(boxes.size(), 3) << qPrintable(env.messageTexts().join(u'\n'));
    EXPECT_EQ(boxes[1].text, patientIdTakenText(id));
    EXPECT_EQ(boxes[1].title, QStringLiteral("患者ＩＤ 不正"));
    EXPECT_EQ(boxes[2].text, nextFreeIdQuestionText(next));
    EXPECT_TRUE(boxes[2].text.contains(QStringLiteral("「%1」").arg(next)));
    EXPECT_EQ(boxes[2].buttons, MsgButtons::YesNo);
    EXPECT_EQ(boxes[2].defaultButton, 2);
    EXPECT_EQ(env.edit(QStringLiteral("患者ID"))->text(), id);
    EXPECT_TRUE(w().editing());
    EXPECT_EQ(env.edit(QStringLiteral("患者名"))->text(), QStringLiteral("汐見 花子"));
    EXPECT_EQ(stored(next), 0);

    MessageService::clearShown();
    f12({MsgResult::Ok, MsgResult::Yes});
    EXPECT_EQ(MessageService::shown().size(), 3);
    EXPECT_EQ(stored(next), 1);
    EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票] WHERE [患者ID]=? AND [患者名]='汐見 花子'"), {next}),
              1);
    EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [E_往療] WHERE [患者ID]=? AND [前患家名]='汐見ホーム'"), {next}),
              1);
    EXPECT_EQ(dump(env.month, sheetTables(), id), other);
    // Saved as a new sheet is: back to idle.
    EXPECT_FALSE(w().editing());
    EXPECT_TRUE(env.edit(QStringLiteral("患者ID"))->text().isEmpty());
}

// Saved before printing, the sheet stays open: it shows the ID it was stored under.
TEST_F(SaveSheetTest, TakenIdSavedBeforePrintingShowsTheNewId)
{
    newSheet();
    env.insertSheet(id, {{QStringLiteral("患者名"), QStringLiteral("先客")}});
    const QString next = QStringLiteral("%1").arg(id.toInt() + 1, 4, 10, QLatin1Char('0'));
    MessageService::clearShown();
    for (MsgResult r : {MsgResult::Yes, MsgResult::Ok, MsgResult::Yes})
        MessageService::queueAnswer(r);
    env.key(QStringLiteral("患者名"), Qt::Key_F9, Qt::ShiftModifier);
    EXPECT_EQ(stored(next), 1);
    EXPECT_EQ(env.edit(QStringLiteral("患者ID"))->text(), next);
    EXPECT_TRUE(pages().print()->isVisible());
}

// The cells of a patient's rows as "table.column=value", without the save
// date; the era of a date left empty reads "*", as a selector shows an era
// whatever the year.
QStringList cells(Database &db, const QString &patient)
{
    QStringList out;
    for (const QString &table : sheetTables()) {
        Statement st = db.prepare(QStringLiteral("SELECT * FROM [%1] WHERE [患者ID]=? ORDER BY 2").arg(table));
        st.bind(1, patient);
        int row = 0;
        while (st.step()) {
            QHash<QString, QString> values;
            for (int c = 0; c < st.columnCount(); ++c)
                values.insert(st.columnName(c), st.text(c));
            for (int c = 0; c < st.columnCount(); ++c) {
                const QString column = st.columnName(c);
                if (column == QStringLiteral("ﾃﾞｰﾀ登録日"))
                    continue;
                QString value = values.value(column);
                if (column.endsWith(QStringLiteral("（年号）"))) {
                    const QString year = column.chopped(4) + QStringLiteral("（年）");
                    if (values.contains(year) && values.value(year).toInt() == 0)
                        value = QStringLiteral("*");
                }
                out << QStringLiteral("%1[%2].%3=%4").arg(table).arg(row).arg(column, value);
            }
            ++row;
        }
    }
    return out;
}

// Every demo sheet loaded and saved again with F12 keeps its rows: the demo
// practice passes the sheet checks. Should a check refuse one, the sheet goes
// through the store alone, so that its rows are compared too.
TEST_F(SaveSheetTest, DemoSheetsSaveAgainAsTheyWere)
{
    answerYes();
    Statement ids = env.month.prepare(QStringLiteral("SELECT [患者ID] FROM [E_受療者票] ORDER BY [患者ID]"));
    QStringList all;
    while (ids.step())
        all << ids.text(0);
    ASSERT_EQ(all.size(), 32);
    QStringList refusals;
    int savedWithF12 = 0;
    for (const QString &patient : all) {
        const QStringList before = cells(env.month, patient);
        env.chooseMode(2);
        env.enterId(patient);
        ASSERT_TRUE(w().editing()) << qPrintable(patient);
        MessageService::clearShown();
        env.key(QStringLiteral("患者名"), Qt::Key_F12);
        if (w().editing()) {
            refusals << MessageService::lastShown().title;
            SheetSnapshot sheet = readSheetSnapshot(w());
            sheet.technique.集計月度 = w().loadedSheet().technique.集計月度;
            ASSERT_EQ(saveSheetRows(env.month, parseSheet(sheet)).result, 0) << qPrintable(patient);
            env.key(QStringLiteral("患者名"), Qt::Key_Escape);
        } else {
            ++savedWithF12;
        }
        QStringList changed;
        const QStringList after = cells(env.month, patient);
        for (int k = 0; k < std::max(before.size(), after.size()); ++k) {
            // The save leaves the receipt place name of E_往療 to its default.
            if (before.value(k) != after.value(k) && !before.value(k).contains(QStringLiteral(".ﾚｾﾌﾟﾄ患家名=")))
                changed << before.value(k) + QStringLiteral(" -> ") + after.value(k);
        }
        EXPECT_TRUE(changed.isEmpty()) << qPrintable(patient) << "\n" << qPrintable(changed.join(u'\n'));
    }
    EXPECT_EQ(refusals, QStringList());
    EXPECT_EQ(savedWithF12, 32);
}

// A first visit under an era the lists do not offer comes back as stored
// when nothing was typed over it.
TEST_F(SaveSheetTest, UntouchedEraSavesAgainAsStored)
{
    answerYes();
    const QString patient = homeVisitPatient();
    env.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET [初療年月日（年号）]=3,[初療年月日（年）]=60 WHERE [患者ID]=?"),
             {patient});
    const QStringList before = cells(env.month, patient);

    env.chooseMode(2);
    env.enterId(patient);
    ASSERT_TRUE(w().editing());
    EXPECT_EQ(on<QComboBox>(pages().sick(), QStringLiteral("初療年号"))->currentText(), QStringLiteral("昭和"));
    MessageService::clearShown();
    env.key(QStringLiteral("患者名"), Qt::Key_F12);
    ASSERT_FALSE(w().editing()) << qPrintable(MessageService::lastShown().text);
    const QStringList after = cells(env.month, patient);
    QStringList changed;
    for (qsizetype k = 0; k < std::max(before.size(), after.size()); ++k) {
        if (before.value(k) != after.value(k) && !before.value(k).contains(QStringLiteral(".ﾚｾﾌﾟﾄ患家名=")))
            changed << before.value(k) + QStringLiteral(" -> ") + after.value(k);
    }
    EXPECT_TRUE(changed.isEmpty()) << qPrintable(changed.join(u'\n'));
}

// Types each text in turn over what a box shows ("" clears it), then leaves it.
void typeOver(QLineEdit *box, const QStringList &texts, QWidget *next)
{
    box->setFocus();
    for (const QString &text : texts) {
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
    }
    next->setFocus();
}

// A distance box saves the tenth it shows once typed into, and the screen's
// limits and the save's checks compare those same tenths (最大距離 16). A
// stored figure with hundredths shows as stored and the save names it
// (HomeVisit tests): the first place here is typed over or stored as a tenth,
// the others hold the tenth of its stored figure.
TEST_F(SaveSheetTest, DistanceBoxesSaveTheTenthTheyShow)
{
    answerYes();
    const QString patient = homeVisitPatient();
    struct Case
    {
        const char *name;
        double place;         // the first stored place of the sheet
        double clinic;        // 施術所距離 as stored
        QStringList typed;    // typed into 距離_0 in turn
        QStringList clinicTyped;
        const char *shown;    // 距離_0 once left
        const char *clinicShown;
        double savedPlace;    // the first place
        double savedClinic;
    };
    const Case cases[] = {
        {"untouched", 4.1, 4.3, {}, {}, "4.1", "4.3", 4.1, 4.3},
        {"4.1 typed over 4.05", 4.05, 6, {QStringLiteral("4.1")}, {}, "4.1", "6.0", 4.1, 6},
        {"4.12 typed", 4.05, 6, {QStringLiteral("4.12")}, {}, "4.1", "6.0", 4.1, 6},
        {"cleared, then 4.1 typed", 4.05, 6, {QString(), QStringLiteral("4.1")}, {}, "4.1", "6.0", 4.1, 6},
        {"4.2, then 4.1 typed", 4.05, 6, {QStringLiteral("4.2"), QStringLiteral("4.1")}, {}, "4.1", "6.0", 4.1, 6},
        {"4.05 typed", 3, 6, {QStringLiteral("4.05")}, {}, "4.1", "6.0", 4.1, 6},
        {"6.1 typed beside a clinic stored 6.1", 5, 6.1, {QStringLiteral("6.1")}, {}, "6.1", "6.1", 6.1, 6.1},
        {"6.1 typed at the clinic stored 6.05", 6.1, 6.05, {}, {QStringLiteral("6.1")}, "6.1", "6.1", 6.1, 6.1},
        {"a place 4.08 typed beside a clinic 4.1", 3, 4.1, {QStringLiteral("4.08")}, {}, "4.1", "4.1", 4.1, 4.1},
        {"a place 3.99 typed beside a clinic 4", 3, 4, {QStringLiteral("3.99")}, {}, "4.0", "4.0", 4.0, 4.0},
        {"16 typed at 最大距離 16", 3, 16, {QStringLiteral("16")}, {}, "16.0", "16.0", 16.0, 16.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        env.exec(QStringLiteral("UPDATE [E_受療者票] SET [施術所距離]=? WHERE [患者ID]=?"), {c.clinic, patient});
        env.exec(QStringLiteral("UPDATE [E_往療] SET [距離]=CASE WHEN [行]=(SELECT MIN([行]) FROM [E_往療] WHERE "
                                "[患者ID]=?1 AND [前患家名]<>'') THEN ?2 ELSE ?3 END WHERE [患者ID]=?1 AND [前患家名]<>''"),
                 {patient, c.place, Distance::ofKm(c.place).km()});
        env.chooseMode(2);
        env.enterId(patient);
        ASSERT_TRUE(w().editing());
        MessageService::clearShown();
        QLineEdit *place = env.edit(QStringLiteral("距離_0"));
        QLineEdit *clinic = env.edit(QStringLiteral("距離_施術所"));
        if (!c.clinicTyped.isEmpty())
            typeOver(clinic, c.clinicTyped, env.edit(QStringLiteral("往療ID_0")));
        if (!c.typed.isEmpty())
            typeOver(place, c.typed, env.edit(QStringLiteral("往療ID_1")));
        EXPECT_EQ(place->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(clinic->text(), QString::fromLatin1(c.clinicShown));
        EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
        env.key(QStringLiteral("患者名"), Qt::Key_F12);
        ASSERT_FALSE(w().editing()) << qPrintable(MessageService::lastShown().text);
        EXPECT_DOUBLE_EQ(env.month
                             .scalar(QStringLiteral("SELECT [距離] FROM [E_往療] WHERE [患者ID]=? ORDER BY [行]"), patient)
                             .value_or(QVariant())
                             .toDouble(),
                         c.savedPlace);
        EXPECT_DOUBLE_EQ(env.month.scalar(QStringLiteral("SELECT [施術所距離] FROM [E_受療者票] WHERE [患者ID]=?"), patient)
                             .value_or(QVariant())
                             .toDouble(),
                         c.savedClinic);
    }
}

// A stored place or clinic beyond its limits (the clinic, 最大距離 16) is shown
// as stored and kept: the load names every such place in one box (the clinic
// first, lines without a place never), an untouched save refuses it naming it
// and stores nothing, and once the clinic is typed as 16 the save stores the
// places as they were. Changing and copying alike.
TEST_F(SaveSheetTest, AStoredPlaceBeyondItsLimitsIsKeptUntilChanged)
{
    answerYes();
    const QString patient = homeVisitPatient();
    const QString H1 = QStringLiteral("【受療者票・往療内容】\r\n\r\n");
    const QString beyondClinic = QStringLiteral("[距離]が「施術所距離」を越えています。確認してください。");
    const QString beyondMax = QStringLiteral("[距離]が最大距離を越えています。確認してください。\r\n   （最大距離　１６Ｋｍ）");
    struct Case
    {
        const char *name;
        double clinic;       // 施術所距離 as stored
        double first;        // the first place; every other one 1.0
        const char *shown;   // 距離_0 as loaded
        const char *clinicShown;
        bool allNamed;       // every place is beyond (else the first alone)
        bool farPlace;       // a place 16.1 at line 12 besides
        bool clinicBeyondMax = false; // the clinic alone is named
    };
    const Case cases[] = {
        {"6.2 beside a clinic 6.1", 6.1, 6.2, "6.2", "6.1", false, false},
        {"7.0 beside a clinic 6.0", 6.0, 7.0, "7.0", "6.0", false, false},
        {"a clinic stored as 0", 0, 2.0, "2.0", "0.0", true, false},
        {"a clinic stored above 最大距離", 20, 2.0, "2.0", "20.0", false, false, true},
        {"a clinic stored a tenth above 最大距離", 16.1, 2.0, "2.0", "16.1", false, false, true},
        {"a place beyond 最大距離 at line 12", 16, 2.0, "2.0", "16.0", false, true},
    };
    const auto places = [&](const QString &id) {
        return dump(env.month, {QStringLiteral("E_往療")}, id, {QStringLiteral("患者ID"), QStringLiteral("ﾚｾﾌﾟﾄ患家名")});
    };
    for (const bool copy : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (copy ? ", copied" : ""));
            env.exec(QStringLiteral("DELETE FROM [E_往療] WHERE [患者ID]=? AND [行]=12"), {patient});
            env.exec(QStringLiteral("UPDATE [E_受療者票] SET [施術所距離]=? WHERE [患者ID]=?"), {c.clinic, patient});
            env.exec(QStringLiteral("UPDATE [E_往療] SET [距離]=1.0 WHERE [患者ID]=?"), {patient});
            env.exec(QStringLiteral("UPDATE [E_往療] SET [距離]=? WHERE [患者ID]=? AND [行]=(SELECT MIN([行]) FROM "
                                    "[E_往療] WHERE [患者ID]=?)"),
                     {c.first, patient, patient});
            if (c.farPlace)
                env.insertPlace(patient, 12, QStringLiteral("遠い家"), 16.1);
            const QStringList stored = places(patient);
            QStringList lines;
            Statement st = env.month.prepare(
                QStringLiteral("SELECT [前患家名],[行] FROM [E_往療] WHERE [患者ID]=? AND [前患家名]<>'' ORDER BY [行]"));
            st.bind(1, patient);
            while (st.step())
                lines << st.text(0) + QStringLiteral(" （") + st.text(1) + QStringLiteral("行目）");
            ASSERT_GE(lines.size(), 2);
            const QString named = c.clinicBeyondMax ? beyondMax + QStringLiteral("\r\n施術所")
                                  : c.farPlace      ? beyondMax + QStringLiteral("\r\n") + lines.last()
                                                    : beyondClinic + QStringLiteral("\r\n")
                                                     + (c.allNamed ? lines.join(QStringLiteral("\r\n")) : lines.first());

            MessageService::clearShown();
            env.chooseMode(copy ? 4 : 2);
            env.enterId(patient);
            ASSERT_TRUE(w().editing());
            const QString id = env.edit(QStringLiteral("患者ID"))->text();
            EXPECT_EQ(env.edit(QStringLiteral("距離_0"))->text(), QString::fromUtf8(c.shown));
            EXPECT_EQ(env.edit(QStringLiteral("距離_施術所"))->text(), QString::fromUtf8(c.clinicShown));
            EXPECT_EQ(env.messageTexts(), QStringList{named});

            MessageService::clearShown();
            env.key(QStringLiteral("患者名"), Qt::Key_F12);
            ASSERT_TRUE(w().editing());
            EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("距離 不正"));
            const QString refused = c.clinicBeyondMax ? named
                                    : c.farPlace      ? beyondMax + QStringLiteral("\r\n") + lines.last()
                                                      : beyondClinic + QStringLiteral("\r\n") + lines.first();
            EXPECT_EQ(MessageService::lastShown().text, H1 + refused);
            if (c.clinicBeyondMax) {
                EXPECT_EQ(QApplication::focusWidget(), env.edit(QStringLiteral("距離_施術所")));
            }
            EXPECT_EQ(places(patient), stored);
            EXPECT_DOUBLE_EQ(env.month.scalar(QStringLiteral("SELECT [施術所距離] FROM [E_受療者票] WHERE [患者ID]=?"), patient)
                                 .value_or(QVariant())
                                 .toDouble(),
                             c.clinic);
            EXPECT_EQ(places(id), copy ? QStringList() : stored);

            if (c.farPlace) {
                env.key(QStringLiteral("患者名"), Qt::Key_Escape);
                continue;
            }
            typeOver(env.edit(QStringLiteral("距離_施術所")), {QStringLiteral("16")}, env.edit(QStringLiteral("往療ID_1")));
            MessageService::clearShown();
            env.key(QStringLiteral("患者名"), Qt::Key_F12);
            ASSERT_FALSE(w().editing()) << qPrintable(MessageService::lastShown().text);
            EXPECT_EQ(places(id), stored);
        }
    }
}

// The list display shows what W_往療 holds: a place beyond the clinic
// scrolled into view keeps its box, and a delete-mode load names nothing.
TEST_F(SaveSheetTest, TheListShowsAPlaceBeyondTheClinicAsStored)
{
    const QString patient = homeVisitPatient();
    env.exec(QStringLiteral("UPDATE [E_受療者票] SET [施術所距離]=3 WHERE [患者ID]=?"), {patient});
    env.insertPlace(patient, 12, QStringLiteral("遠い家"), 7.5);
    env.chooseMode(3);
    MessageService::clearShown();
    env.enterId(patient);
    EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
    env.key(QStringLiteral("患者ID"), Qt::Key_Escape);

    env.chooseMode(2);
    env.enterId(patient);
    ASSERT_TRUE(w().editing());
    MessageService::clearShown();
    env.control<QScrollBar>(QStringLiteral("VScroll"))->setValue(10);
    EXPECT_EQ(env.edit(QStringLiteral("前患家名_2"))->text(), QStringLiteral("遠い家"));
    EXPECT_EQ(env.edit(QStringLiteral("距離_2"))->text(), QStringLiteral("7.5"));
    env.control<QScrollBar>(QStringLiteral("VScroll"))->setValue(1);
    env.control<QScrollBar>(QStringLiteral("VScroll"))->setValue(12);
    EXPECT_EQ(env.edit(QStringLiteral("距離_0"))->text(), QStringLiteral("7.5"));
    EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
}

// A typed tenth is charged its band: 4.1 typed over a stored 4.05 is in the
// band from 4.1, on the sheet's print and from the rows it saved.
TEST_F(SaveSheetTest, ATypedTenthIsChargedItsBand)
{
    answerYes();
    const QString patient = homeVisitPatient();
    const QString name = env.month
                             .scalar(QStringLiteral("SELECT [前患家名] FROM [E_往療] WHERE [患者ID]=? ORDER BY [行]"), patient)
                             .value_or(QVariant())
                             .toString();
    env.exec(QStringLiteral("UPDATE [E_受療者票] SET [施術所距離]=6 WHERE [患者ID]=?"), {patient});
    // The first place, typed over below; the others hold a tenth the box takes.
    env.exec(QStringLiteral("UPDATE [E_往療] SET [距離]=CASE WHEN [行]=(SELECT MIN([行]) FROM [E_往療] WHERE [患者ID]=?1) "
                            "THEN 4.05 ELSE 4.1 END WHERE [患者ID]=?1"),
             {patient});
    env.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET [施術3]=1,[前患家名3]=? WHERE [患者ID]=?"), {name, patient});
    env.exec(QStringLiteral("UPDATE [E_受療者票（往療順）] SET [同一算定3]=0 WHERE [患者ID]=?"), {patient});
    // The distance and the distance fee of day 3, as priced into the work table.
    const auto bandFee = [&](Database &work) {
        Statement st = work.prepare(QStringLiteral(
            "SELECT [往療距離],[往療料金] FROM [R_施術録（裏面）M] WHERE [患者ID]=? AND [日]='3'"));
        st.bind(1, patient);
        return st.step() ? std::pair{st.real(0), st.money(1)} : std::pair{-1.0, Money()};
    };
    const Money expected = [&] {
        Statement band = env.month.prepare(QStringLiteral(
            "SELECT [往療料金] FROM [M_往療料金] WHERE [開始距離]=4.1 AND [料金FLG]=(SELECT [料金FLG] FROM [M_保険種別] "
            "WHERE [保険種別ｺｰﾄﾞ]=(SELECT [保険種別ｺｰﾄﾞ] FROM [E_受療者票] WHERE [患者ID]=?))"));
        band.bind(1, patient);
        return band.step() ? band.money(0) : Money();
    }();
    ASSERT_GT(expected, Money());

    env.chooseMode(2);
    env.enterId(patient);
    ASSERT_TRUE(w().editing());
    typeOver(env.edit(QStringLiteral("距離_0")), {QStringLiteral("4.1")}, env.edit(QStringLiteral("往療ID_1")));
    w().SaveVisitRows();
    {
        const SheetOnScreen sheet =
            readSheetOnScreen(SheetWindows{&w(), pages().technique(), pages().sick(), pages().insurance()}, w().workDb());
        PrintDataContext ctx = sheetPrintContext(w());
        runPrintBuild(ctx, [&sheet](PrintBuild &b) { BuildBackPageInputs(b, sheet); });
        const auto [km, fee] = bandFee(w().workDb());
        EXPECT_DOUBLE_EQ(km, 4.1);
        EXPECT_EQ(fee, expected);
    }
    env.key(QStringLiteral("患者名"), Qt::Key_F12);
    ASSERT_FALSE(w().editing()) << qPrintable(MessageService::lastShown().text);
    PrintDataContext ctx = sheetPrintContext(w());
    runPrintBuild(ctx, [&patient](PrintBuild &b) { PatientCalcStateLoader(b).load(patient); });
    const auto [km, fee] = bandFee(w().workDb());
    EXPECT_DOUBLE_EQ(km, 4.1);
    EXPECT_EQ(fee, expected);
}

} // namespace
} // namespace kb::sheet

