/*
 * Drives the register window by keys and box contents and compares what the boxes show, which
 * message boxes came and what the month database holds. The RegisterWindow fixture supplies
 * institutions 1 and 2 and a started window; its tests go from there through chooseMode(),
 * enterId(), setText() and save(). Answers have to be queued before the key that opens the
 * question. The shown messages pile up in MessageService, so a step that counts them clears them
 * first. Keys go to the focused control, which makes the order of steps matter: a mode can be
 * chosen again after Esc has led back to 処理区分.
 */
#include "common/agentdefaults.h"
#include "common/pickedkey.h"
#include "masters/institution/tests/institutionenv.h"
#include "testsupport/layoutcheck.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace kb::test {
namespace {

using institution::MEIN_Frm;

// The order here is the order of the names in the text of state(), so moving an entry breaks the
// expected strings below.
const QStringList StateControls = {QStringLiteral("処理区分"), QStringLiteral("機関ID"), QStringLiteral("Cmd_検索"),
                                   QStringLiteral("Cmd_登録"), QStringLiteral("Cmd_削除"), QStringLiteral("Frame"),
                                   QStringLiteral("Frame往療")};

// The enabled controls among StateControls, joined by ",", then "@" and the focus.
QString state(MEIN_Frm *w)
{
    QStringList on;
    for (const QString &name : StateControls) {
        if (w->control(name)->isEnabled())
            on.append(name);
    }
    // Right after the start this gives "処理区分@処理区分": one open control, which also has the focus.
    return on.join(QLatin1Char(',')) + QLatin1Char('@') + focusName();
}

// Starts one window on an installation with two institutions. The ASSERT in SetUp keeps a test
// body from running with a null w when the start-up fails.
class RegisterWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.addInstitutions({1, 2});
        w = env.start();
        ASSERT_NE(w, nullptr);
    }

    // Fills what a save needs and saves with the OK of the question.
    void save()
    {
        // The question is answered during the key press, so the answer must already be waiting
        // when F12 is sent.
        MessageService::queueAnswer(MsgResult::Ok);
        press(Qt::Key_F12);
    }

    InstitutionEnv env;
    // Not owned here: the window belongs to env.windows and goes when env does.
    MEIN_Frm *w = nullptr;
};

// Goes through new record (item 0), change (1) and deletion (2), checking after each step what is
// open and where the focus stands. Each part has to end at the mode choice, because the next one
// begins there.
TEST_F(RegisterWindow, ModeStates)
{
    const QString modeChoice = QStringLiteral("処理区分@処理区分");
    const QString idEntry = QStringLiteral("機関ID,Cmd_検索@機関ID");
    const QString editing = QStringLiteral("Cmd_登録,Frame,Frame往療@機関コード");
    const QString shownForDeletion = QStringLiteral("機関ID,Cmd_検索,Cmd_削除@機関ID");
    EXPECT_EQ(state(w), modeChoice);

    chooseMode(w, 0);
    EXPECT_EQ(state(w), editing);
    // IDs 1 and 2 come from the fixture, so the new record gets 3.
    EXPECT_EQ(text(w, QStringLiteral("機関ID")), QStringLiteral("3"));
    press(Qt::Key_Escape); // Esc in 機関コード leaves the new record
    EXPECT_EQ(state(w), modeChoice);
    EXPECT_EQ(text(w, QStringLiteral("機関ID")), QString());

    chooseMode(w, 1);
    EXPECT_EQ(state(w), idEntry);
    enterId(w, QStringLiteral("2"));
    EXPECT_EQ(state(w), editing);
    EXPECT_EQ(text(w, QStringLiteral("施術者名")), QStringLiteral("施術者2"));
    setText(w, QStringLiteral("施術所名"), QStringLiteral("x"));
    w->control(QStringLiteral("施術所名"))->setFocus();
    press(Qt::Key_Escape); // the first Esc goes to 機関コード, the second leaves
    EXPECT_EQ(focusName(), QStringLiteral("機関コード"));
    press(Qt::Key_Escape);
    EXPECT_EQ(state(w), idEntry);
    // Leaving a loaded record goes back one level: the ID stays for another try, while the fields,
    // with the unsaved "x", are emptied.
    EXPECT_EQ(text(w, QStringLiteral("機関ID")), QStringLiteral("2"));
    EXPECT_EQ(text(w, QStringLiteral("施術所名")), QString());
    press(Qt::Key_Escape); // Esc in the ID box
    EXPECT_EQ(state(w), modeChoice);

    chooseMode(w, 2);
    enterId(w, QStringLiteral("1"));
    EXPECT_EQ(state(w), shownForDeletion);
    EXPECT_EQ(text(w, QStringLiteral("施術者名")), QStringLiteral("施術者1"));
    // Editing the ID clears the record and takes the delete back at once.
    QTest::keyClick(w->control(QStringLiteral("機関ID")), Qt::Key_2);
    EXPECT_EQ(state(w), idEntry);
    EXPECT_EQ(text(w, QStringLiteral("施術者名")), QString());
}

TEST_F(RegisterWindow, LimitsAndInputModes)
{
    // A row limits its box either by characters or by bytes. The byte limit is compared in both
    // kinds, so a box limited by characters must report 0 bytes.
    struct Case
    {
        const char *name;
        int chars; // 0: a byte limit instead
        int bytes;
        int ime;
    } cases[] = {
        {"機関ID", 5, 0, 3},          {"機関コード", 10, 0, 3},   {"施術所名", 0, 44, 4},
        {"施術所カナ", 0, 40, 5},     {"免許番号_灸", 15, 0, 2}, {"所在地", 0, 80, 4},
        {"口座名義人カナ", 0, 70, 5}, {"代理人_カナ", 0, 92, 5}, {"代理人_郵便番号", 0, 8, 3},
        {"委任人名", 0, 70, 4},       {"口座番号", 7, 0, 3},     {"往療施術者名_7", 0, 20, 4},
    };
    for (const Case &c : cases) {
        QWidget *box = w->control(QString::fromUtf8(c.name));
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_EQ(ansiByteLimit(box), c.bytes) << c.name;
        if (c.chars > 0) {
            // A row with a character limit must name a QLineEdit, as the cast is used without a
            // check.
            EXPECT_EQ(qobject_cast<QLineEdit *>(box)->maxLength(), c.chars) << c.name;
        }
        EXPECT_EQ(box->property(ImeModeProperty).toInt(), c.ime) << c.name;
    }
    EXPECT_EQ(w->windowTitle(), QStringLiteral("施設届出"));
    EXPECT_EQ(w->objectName(), QStringLiteral("MEIN_Frm"));
}

TEST_F(RegisterWindow, WrongModeAndFormKeysOutsideTheRecord)
{
    // Index -1 means that no item is chosen, so Enter has no mode to go to.
    list(w, QStringLiteral("処理区分"))->setCurrentIndex(-1);
    press(Qt::Key_Return);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("処理区分を確認してください。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("処理区分　不正"));
    MessageService::clearShown();
    // F12 and Esc do nothing while the fields are closed.
    press(Qt::Key_F12);
    EXPECT_TRUE(MessageService::shown().isEmpty());
    // The change mode alone does not open the fields; until an ID is loaded F12 stays without
    // effect and the focus does not move.
    chooseMode(w, 1);
    press(Qt::Key_F12);
    EXPECT_TRUE(MessageService::shown().isEmpty());
    EXPECT_EQ(focusName(), QStringLiteral("機関ID"));
}

TEST_F(RegisterWindow, NewRecordPresetsTheAgentAndTheKinds)
{
    chooseMode(w, 0);
    const DefaultAgent agent = defaultAgent();
    // The agent's name is two lines parted by "\r\n", and the account holder preset equals the
    // first of them. Literals are compared here beside defaultAgent(), so a changed default shows
    // up as a failure.
    EXPECT_EQ(text(w, QStringLiteral("代理人名")), QStringLiteral("一般社団法人 岬野療術連盟\r\n会長　汐見　正一"));
    EXPECT_EQ(text(w, QStringLiteral("代理人_カナ")), QStringLiteral("イッパンシャダンホウジン ミサキノリョウジュツレンメイ"));
    EXPECT_EQ(text(w, QStringLiteral("代理人_口座名義人")), QStringLiteral("一般社団法人 岬野療術連盟"));
    EXPECT_EQ(text(w, QStringLiteral("代理人_郵便番号")), agent.postalCode);
    EXPECT_EQ(text(w, QStringLiteral("代理人_支店種別")), QStringLiteral("支店"));
    EXPECT_EQ(text(w, QStringLiteral("預金種別")), QStringLiteral("普通"));
    EXPECT_EQ(text(w, QStringLiteral("金融機関種別")), QStringLiteral("銀行"));
    // The agent's branch kind is preset, the practitioner's own is not.
    EXPECT_EQ(list(w, QStringLiteral("支店種別"))->currentIndex(), -1);
}

TEST_F(RegisterWindow, NoNewRecordPast32767)
{
    // With the highest ID taken, nextInstitutionId() has no number to give. The window must then
    // stay at the mode choice with an empty ID box, as if no mode had been entered.
    env.addInstitutions({32767});
    chooseMode(w, 0);
    EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Critical);
    EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("32767")));
    EXPECT_EQ(text(w, QStringLiteral("機関ID")), QString());
    EXPECT_EQ(state(w), QStringLiteral("処理区分@処理区分"));
}

TEST_F(RegisterWindow, TenthInstitutionIsSavedLoadedChangedAndDeleted)
{
    // Together with the fixture's 1 and 2 this makes nine institutions, so the new one is 10. The
    // pick list ends at nine rows, which is why the record is loaded by typing its ID.
    env.addInstitutions({3, 4, 5, 6, 7, 8, 9});
    chooseMode(w, 0);
    EXPECT_EQ(text(w, QStringLiteral("機関ID")), QStringLiteral("10"));
    // Three treatments in one save: the name loses its outer blanks but keeps the inner one, the
    // half-width kana becomes ジュウバン, and the fax number keeps even its outer blanks.
    setText(w, QStringLiteral("施術者名"), QStringLiteral("  十番 目  "));
    setText(w, QStringLiteral("口座名義人カナ"), QStringLiteral("ｼﾞｭｳﾊﾞﾝ"));
    setText(w, QStringLiteral("FAX番号"), QStringLiteral(" 088 "));
    save();
    EXPECT_EQ(MessageService::shown().first().text, QStringLiteral("データ保存しますがよろしいですか？"));
    EXPECT_EQ(state(w), QStringLiteral("処理区分@処理区分"));
    EXPECT_EQ(text(w, QStringLiteral("機関ID")), QString());
    EXPECT_EQ(env.value(10, QStringLiteral("施術者名")), QStringLiteral("十番 目"));
    EXPECT_EQ(env.value(10, QStringLiteral("口座名義人ﾌﾘｶﾞﾅ")), QStringLiteral("ジュウバン"));
    EXPECT_EQ(env.value(10, QStringLiteral("FAX番号")), QStringLiteral(" 088 "));
    EXPECT_EQ(env.value(10, QStringLiteral("代理人名")), defaultAgent().agentText());

    chooseMode(w, 1);
    enterId(w, QStringLiteral("10"));
    EXPECT_EQ(text(w, QStringLiteral("施術者名")), QStringLiteral("十番 目"));
    EXPECT_EQ(text(w, QStringLiteral("代理人名")), defaultAgent().agentText());
    setText(w, QStringLiteral("施術者名"), QStringLiteral("十番 改"));
    save();
    // A changed record returns to the ID box with its ID kept, whereas the new record above
    // returned to the mode choice with the ID emptied.
    EXPECT_EQ(state(w), QStringLiteral("機関ID,Cmd_検索@機関ID"));
    EXPECT_EQ(text(w, QStringLiteral("機関ID")), QStringLiteral("10"));
    EXPECT_EQ(env.value(10, QStringLiteral("施術者名")), QStringLiteral("十番 改"));
    // Back from the ID box to 処理区分, which is closed while an ID is being entered.
    press(Qt::Key_Escape);

    chooseMode(w, 2);
    enterId(w, QStringLiteral("10"));
    // The earlier questions must go, or first() would still be the one of the first save.
    MessageService::clearShown();
    MessageService::queueAnswer(MsgResult::Ok);
    press(Qt::Key_F11);
    EXPECT_EQ(MessageService::shown().first().title, QStringLiteral("機関　削除"));
    EXPECT_EQ(MessageService::shown().first().defaultButton, 2);
    EXPECT_EQ(env.value(10, QStringLiteral("施術者名")), QStringLiteral("-"));
    // After a delete the ID box and the picker button stay enabled although the focus is back in
    // 処理区分, unlike the state after a new record is saved.
    EXPECT_EQ(state(w), QStringLiteral("処理区分,機関ID,Cmd_検索@処理区分"));
    EXPECT_EQ(text(w, QStringLiteral("機関ID")), QString());
}

TEST_F(RegisterWindow, SaveChecks)
{
    // The cases fix the order of the checks. An empty practitioner stops the save before any
    // conversion, so ｱｲ stays half-width; a bad agent kana is found after the holder's was
    // converted, so ｱｲ already shows as アイ though nothing is stored.
    struct Case
    {
        const char *name;
        QString practitioner;
        QString holderKana;
        QString agentKana;
        QString title;        // "" when the save goes through
        QString holderShown;  // the holder kana box afterwards
        QString focus;
    } cases[] = {
        {"empty practitioner before any conversion", QStringLiteral("  "), QStringLiteral("ｱｲ"), QString(),
         QStringLiteral("施術者名　不正"), QStringLiteral("ｱｲ"), QStringLiteral("施術者名")},
        {"converted holder kana stays when the agent's fails", QStringLiteral("名"), QStringLiteral("ｱｲ"),
         QStringLiteral("あい"), QStringLiteral("代理人・口座名義人カナ　不正"), QStringLiteral("アイ"),
         QStringLiteral("代理人_口座名義人カナ")},
        {"kanji in the holder kana", QStringLiteral("名"), QStringLiteral("山田"), QString(),
         QStringLiteral("口座名義人カナ　不正"), QStringLiteral("山田"), QStringLiteral("口座名義人カナ")},
        {"36 characters", QStringLiteral("名"), QString(36, QChar(u'ア')), QString(),
         QStringLiteral("口座名義人カナ　不正"), QString(36, QChar(u'ア')), QStringLiteral("口座名義人カナ")},
        {"empty kana passes", QStringLiteral("名"), QString(), QString(), QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        chooseMode(w, 1);
        enterId(w, QStringLiteral("1"));
        setText(w, QStringLiteral("施術者名"), c.practitioner);
        setText(w, QStringLiteral("口座名義人カナ"), c.holderKana);
        setText(w, QStringLiteral("代理人_口座名義人カナ"), c.agentKana);
        MessageService::clearShown();
        save();
        if (c.title.isEmpty()) {
            // The save question is the one box of a save that goes through.
            EXPECT_EQ(MessageService::shown().size(), 1) << c.name;
            EXPECT_EQ(env.value(1, QStringLiteral("施術者名")), c.practitioner) << c.name;
        } else {
            EXPECT_EQ(MessageService::lastShown().title, c.title) << c.name;
            EXPECT_EQ(text(w, QStringLiteral("口座名義人カナ")), c.holderShown) << c.name;
            EXPECT_EQ(focusName(), c.focus) << c.name;
            // This holds because the case that really saves comes last; before it institution 1
            // still has the fixture's name.
            EXPECT_EQ(env.value(1, QStringLiteral("施術者名")), QStringLiteral("施術者1")) << c.name;
            // After a refusal the record is still open, and Esc leaves it from 機関コード. The Esc
            // below then goes from the ID box to the mode choice, which is where a successful save
            // needs it too.
            w->control(QStringLiteral("機関コード"))->setFocus();
            press(Qt::Key_Escape);
        }
        press(Qt::Key_Escape);
    }
}

TEST_F(RegisterWindow, ListCodesRetiredNumberAndNullRows)
{
    {
        Database db = env.db();
        // Written straight into the table, since the window itself would not store such values:
        // codes without a list item, Nulls and a number whose box is hidden.
        db.exec(QStringLiteral("UPDATE [M_機関] SET 支店種別=5, 代理人支店種別=3, 預金種別=NULL, 保健所登録区分=1, "
                               "施術者登録番号='旧123', 機関ｺｰﾄﾞ=NULL WHERE 機関ID=1"));
    }
    chooseMode(w, 1);
    enterId(w, QStringLiteral("1"));
    EXPECT_EQ(list(w, QStringLiteral("支店種別"))->currentIndex(), -1);
    // The blank after 出張所 belongs to the item's text.
    EXPECT_EQ(text(w, QStringLiteral("代理人_支店種別")), QStringLiteral("出張所 "));
    EXPECT_EQ(list(w, QStringLiteral("預金種別"))->currentIndex(), -1);
    EXPECT_TRUE(qobject_cast<QRadioButton *>(w->control(QStringLiteral("Opt_保健所登録区分_1")))->isChecked());
    EXPECT_EQ(text(w, QStringLiteral("機関コード")), QString());
    EXPECT_EQ(text(w, QStringLiteral("施術者番号")), QString());
    EXPECT_FALSE(w->control(QStringLiteral("施術者番号"))->isVisible());
    // The item at index 3 is stored as code 4, so the stored code here is the index plus one.
    list(w, QStringLiteral("金融機関種別"))->setCurrentIndex(3);
    save();
    // No item chosen is stored as 0, for the loaded 5 as well as for the Null in 預金種別, while the
    // agent's 3 has an item and stays 3.
    EXPECT_EQ(env.value(1, QStringLiteral("支店種別")), QStringLiteral("0"));
    EXPECT_EQ(env.value(1, QStringLiteral("代理人支店種別")), QStringLiteral("3"));
    EXPECT_EQ(env.value(1, QStringLiteral("金融機関種別")), QStringLiteral("4"));
    EXPECT_EQ(env.value(1, QStringLiteral("預金種別")), QStringLiteral("0"));
    EXPECT_EQ(env.value(1, QStringLiteral("保健所登録区分")), QStringLiteral("1"));
    // The old number is not carried over: its hidden box was empty after the load, and the save
    // stores that empty text.
    EXPECT_EQ(env.value(1, QStringLiteral("施術者登録番号")), QString());
    // env.value() would say "NULL" for a Null, so the save has turned the Null into an empty text.
    EXPECT_EQ(env.value(1, QStringLiteral("機関ｺｰﾄﾞ")), QString());
}

TEST_F(RegisterWindow, PastedApostropheIsStoredAndTypedOneDropped)
{
    chooseMode(w, 1);
    enterId(w, QStringLiteral("2"));
    w->control(QStringLiteral("施術所名"))->setFocus();
    // Typed characters arrive as key events, where the apostrophe is dropped. setText() below sets
    // the content without any key, as a paste would, and the apostrophe stays.
    QTest::keyClicks(w->control(QStringLiteral("施術所名")), QStringLiteral("O'K"));
    EXPECT_EQ(text(w, QStringLiteral("施術所名")), QStringLiteral("OK"));
    setText(w, QStringLiteral("所在地"), QStringLiteral("岬野'); DELETE FROM [M_機関]; --"));
    save();
    EXPECT_EQ(env.value(2, QStringLiteral("所在地")), QStringLiteral("岬野'); DELETE FROM [M_機関]; --"));
    // Institution 1 is still there, so the DELETE inside the address was stored as text and not
    // run.
    EXPECT_EQ(env.value(1, QStringLiteral("施術者名")), QStringLiteral("施術者1"));
    enterId(w, QStringLiteral("2"));
    EXPECT_EQ(text(w, QStringLiteral("所在地")), QStringLiteral("岬野'); DELETE FROM [M_機関]; --"));
}

// Stored values past what their boxes take (written by another
// installation), box by box: each is shown whole, and the save refuses it,
// naming the box and the value, with nothing stored, until it is changed. A
// kind code no item of its list stands for shows no item and is refused
// alike, until an item is taken.
TEST_F(RegisterWindow, StoredValuesPastTheirBoxesAreShownWholeAndRefusedByTheSave)
{
    // Too long are, for example, 123456789 for the 7 characters of 口座番号 and the 27 full-width
    // characters of the 施術所名 case, 54 bytes against 44. The full-width １２３４５６７ does fit in 7
    // characters and is refused for its width alone. The caption is listed apart from the box name
    // because the messages use it: 代理人・口座番号 for the box 代理人_口座番号.
    const struct
    {
        const char *column, *box, *caption, *value;
    } cases[] = {
        {"預金種別", "預金種別", "預金種別", "9"},
        {"代理人金融機関種別", "代理人_金融機関種別", "代理人・金融機関種別", "1.5"},
        {"支店種別", "支店種別", "支店種別", "-1"},
        // The option pair shows its first option for a code of neither.
        {"保健所登録区分", "Opt_保健所登録区分_0", "保健所登録区分", "2"},
        {"電話番号", "電話番号", "電話番号", "0887-12-3456-789012"},
        {"FAX番号", "FAX番号", "FAX番号", "0887-12-3456-7890123"},
        {"郵便番号", "郵便番号", "郵便番号", "780-00123"},
        {"口座番号", "口座番号", "口座番号", "123456789"},
        {"代理人口座番号", "代理人_口座番号", "代理人・口座番号", "12345678"},
        {"免許番号（鍼）", "免許番号_鍼", "免許番号・鍼", "第1234567890123456号"},
        {"施術所名", "施術所名", "施術所名", "ひまわり鍼灸マッサージ治療院本院ひまわり鍼灸マッサージ"},
        {"所在地", "所在地", "所在地",
         "高知県高知市はりまや町一丁目二番三号ひまわりビル四階四〇一号室高知県高知市はりまや町一丁目二番三号"},
        // Full-width digits in a number or code box: no person types them
        // there (a paste gives half-width ones), so the save names them too.
        {"口座番号", "口座番号", "口座番号", "１２３４５６７"},
        {"機関ｺｰﾄﾞ", "機関コード", "機関コード", "１２３４５"},
        {"電話番号", "電話番号", "電話番号", "０８８７－１２－３４５６"},
        {"郵便番号", "郵便番号", "郵便番号", "７８０－００１２"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box);
        const QString value = QString::fromUtf8(c.value);
        const QString caption = QString::fromUtf8(c.caption);
        // Goes past the window, whose boxes would not take the value.
        env.db().exec(QStringLiteral("UPDATE [M_機関] SET [%1]=? WHERE 機関ID=1").arg(QString::fromUtf8(c.column)), value);
        chooseMode(w, 1);
        enterId(w, QStringLiteral("1"));
        // At most one of the two casts succeeds: a list gives kind, the option pair gives option,
        // and a text box leaves both null. The branches below depend on this.
        auto *kind = qobject_cast<QComboBox *>(w->control(QString::fromUtf8(c.box)));
        auto *option = qobject_cast<QAbstractButton *>(w->control(QString::fromUtf8(c.box)));
        // For a box that is no list this compares -1 with itself; the check is meant for the
        // lists, where no item may appear chosen.
        EXPECT_EQ(kind ? kind->currentIndex() : -1, -1);
        if (option)
            EXPECT_TRUE(option->isChecked());
        else if (!kind)
            EXPECT_EQ(text(w, QString::fromUtf8(c.box)), value);
        MessageService::clearShown();
        save();
        EXPECT_EQ(MessageService::lastShown().title, caption + QStringLiteral("　不正"));
        EXPECT_EQ(MessageService::lastShown().text, QLatin1Char('[') + caption + QStringLiteral("]を確認してください。\r\n（「")
                                                        + value + QStringLiteral("」はこの欄に入力できる範囲外の値です）"));
        // The focus must land on the refused box so that the user can change it at once.
        EXPECT_EQ(focusName(), QString::fromUtf8(c.box));
        EXPECT_EQ(env.value(1, QString::fromUtf8(c.column)), value);
        // Saved again after another box changed: refused alike.
        const QString other = QString::fromUtf8(c.box) == QStringLiteral("施術所名") ? QStringLiteral("支店名")
                                                                                  : QStringLiteral("施術所名");
        const QString otherStored = env.value(1, other); // the box's column bears its name
        // The new text has to differ from the stored one to count as a change. The first case
        // saves 甲 at its end, so the second case writes 乙. For the case of 施術所名 the other box is
        // 支店名, since a new text in 施術所名 would remove the very value under test.
        setText(w, other, otherStored == QStringLiteral("甲") ? QStringLiteral("乙") : QStringLiteral("甲"));
        MessageService::clearShown();
        save();
        EXPECT_EQ(MessageService::lastShown().title, caption + QStringLiteral("　不正"));
        EXPECT_EQ(env.value(1, QString::fromUtf8(c.column)), value);
        // The refusal covers the whole record: the valid change in the other box is not stored
        // either.
        EXPECT_EQ(env.value(1, other), otherStored);
        // Changed to what the box takes (the first item of a list, as a
        // person takes it), the record saves.
        if (kind) {
            kind->setCurrentIndex(0);
            // In Qt, setCurrentIndex() does not emit activated(), the signal of a user's choice,
            // so it is sent by hand.
            emit kind->activated(0);
        } else if (option) {
            // click() also emits clicked(), as a user's click does; setChecked() would not.
            qobject_cast<QAbstractButton *>(w->control(QStringLiteral("Opt_保健所登録区分_1")))->click();
        } else {
            setText(w, QString::fromUtf8(c.box), QStringLiteral("1"));
        }
        MessageService::clearShown();
        save();
        EXPECT_EQ(MessageService::shown().size(), 1);
        // The three ways meet in the same result: the first list item, the second option and the
        // typed "1" are all stored as 1. The row is then acceptable again for the next case.
        EXPECT_EQ(env.value(1, QString::fromUtf8(c.column)), QStringLiteral("1"));
        press(Qt::Key_Escape); // from the ID box back to the mode
    }
}

TEST_F(RegisterWindow, DatabaseFailureKeepsTheScreen)
{
    chooseMode(w, 1);
    enterId(w, QStringLiteral("2"));
    setText(w, QStringLiteral("施術所名"), QStringLiteral("変更"));
    // In SQLite a TEMP trigger exists on the connection that made it, so it has to be created
    // through the window's own database handle to hit the window's save.
    w->monthDb().execScript(
        QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON [M_機関] BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    save();
    EXPECT_EQ(MessageService::lastShown().text,
              QStringLiteral("エラーが発生しました。更新処理を中断します。\r【エラー内容】refused"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("エラー"));
    // The typed text and the open fields must survive the failure, so that the user can save again
    // without entering the record anew.
    EXPECT_EQ(text(w, QStringLiteral("施術所名")), QStringLiteral("変更"));
    // The text is compared up to the "@", which leaves the focus after the error open.
    EXPECT_TRUE(state(w).startsWith(QStringLiteral("Cmd_登録,Frame,Frame往療@")));
    EXPECT_EQ(env.value(2, QStringLiteral("施術者名")), QStringLiteral("施術者2"));
}

TEST_F(RegisterWindow, LoadMessagesAndDeleteWithoutRecord)
{
    chooseMode(w, 1);
    // A blank counts as no entry and gets its own message, distinct from that for an ID that is
    // not registered.
    enterId(w, QStringLiteral(" "));
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("機関IDを入力してください。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("機関ID 不正"));
    // By idValue(), "0" and "a" both stand for ID 0, and 7 is not among the fixture's
    // institutions, so all three end in the same message.
    for (const char *id : {"0", "7", "a"}) {
        MessageService::clearShown();
        enterId(w, QString::fromLatin1(id));
        EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("該当する機関IDは登録されていません。")) << id;
    }
    // With Shift held the keys act the same.
    auto *box = qobject_cast<QLineEdit *>(w->control(QStringLiteral("機関ID")));
    box->setText(QStringLiteral("1"));
    press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(text(w, QStringLiteral("施術者名")), QStringLiteral("施術者1"));
    w->control(QStringLiteral("機関コード"))->setFocus();
    // The first Esc leaves the record and the second the ID box; then the mode can be chosen
    // again.
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);

    chooseMode(w, 2);
    MessageService::clearShown();
    MessageService::queueAnswer(MsgResult::Ok);
    // No record was loaded for deletion, so F11 ends in a message about the ID.
    press(Qt::Key_F11);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("機関IDを確認してください。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("機関ID　不正"));
}

TEST_F(RegisterWindow, EnterRingRunsRoundWithoutLineBreaks)
{
    chooseMode(w, 1);
    enterId(w, QStringLiteral("1"));
    // The ring lists option 0 for the pair. With option 1 set, Enter has to go there, and passing
    // through must not switch the choice back.
    qobject_cast<QRadioButton *>(w->control(QStringLiteral("Opt_保健所登録区分_1")))->setChecked(true);
    QStringList visited{focusName()};
    // One Enter for each entry of the ring leads back to the start. With the first focus counted
    // in, 機関コード stands at both ends of the list, so 47 steps give the 48 names checked below.
    for (int i = 0; i < institution::enterRing().size(); ++i) {
        press(Qt::Key_Return);
        visited.append(focusName());
    }
    QStringList expected = institution::enterRing();
    expected.replace(expected.indexOf(QStringLiteral("Opt_保健所登録区分_0")), QStringLiteral("Opt_保健所登録区分_1"));
    expected.append(QStringLiteral("機関コード"));
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(visited.size(), 48);
    // Steps of the ring that are easy to get wrong, independent of its table.
    const QList<std::pair<QString, QString>> steps = {
        {QStringLiteral("施術者カナ"), QStringLiteral("Opt_保健所登録区分_1")},
        {QStringLiteral("Opt_保健所登録区分_1"), QStringLiteral("郵便番号")},
        {QStringLiteral("口座名義人カナ"), QStringLiteral("往療施術者名_0")},
        {QStringLiteral("往療施術者名_3"), QStringLiteral("往療施術者名_4")},
        {QStringLiteral("往療施術者名_7"), QStringLiteral("代理人名")},
        {QStringLiteral("委任人_住所"), QStringLiteral("機関コード")},
    };
    // indexOf() finds the first visit, which is enough because the start, the one name visited
    // twice, is not among the left-hand names.
    for (const auto &[from, to] : steps)
        EXPECT_EQ(visited.value(visited.indexOf(from) + 1), to) << qPrintable(from);
    EXPECT_TRUE(qobject_cast<QRadioButton *>(w->control(QStringLiteral("Opt_保健所登録区分_1")))->isChecked());
    // Enter in a multi-line box must move the focus on without leaving a line break in the text.
    for (QPlainTextEdit *multi : w->findChildren<QPlainTextEdit *>())
        EXPECT_FALSE(multi->toPlainText().contains(QLatin1Char('\n')))
            << qPrintable(multi->objectName());
    // The ring also passes through 郵便番号; with no code in it, the address has to stay empty.
    EXPECT_EQ(text(w, QStringLiteral("所在地")), QString());
}

TEST_F(RegisterWindow, PostalLookups)
{
    chooseMode(w, 1);
    enterId(w, QStringLiteral("1"));
    // An address is filled in for the first case alone: typed text is kept, a code without its
    // hyphen is not looked up, and an unknown code changes nothing.
    struct Case
    {
        const char *name;
        QString code;
        QString before;
        QString after;
    } cases[] = {
        {"found", QStringLiteral("780-0003"), QString(), QStringLiteral("岬野県岬野市県庁通")},
        {"address kept", QStringLiteral("780-0003"), QStringLiteral("手入力"), QStringLiteral("手入力")},
        {"seven characters", QStringLiteral("7800003"), QString(), QString()},
        {"not found", QStringLiteral("000-0000"), QString(), QString()},
    };
    const QList<std::pair<QString, QString>> pairs = {{QStringLiteral("郵便番号"), QStringLiteral("所在地")},
                                                      {QStringLiteral("委任人_郵便番号"), QStringLiteral("委任人_住所")}};
    for (const auto &[code, address] : pairs) {
        for (const Case &c : cases) {
            setText(w, code, c.code);
            // The address has to be set before Enter, since its content decides whether a lookup
            // takes place.
            setText(w, address, c.before);
            w->control(code)->setFocus();
            press(Qt::Key_Return);
            EXPECT_EQ(text(w, address), c.after) << c.name << " " << qPrintable(code);
            // The focus goes on to the address whether or not one was found.
            EXPECT_EQ(focusName(), address) << c.name;
        }
    }
    // The agent's postal code has no lookup: the same code that was found above leaves the address
    // empty, and Enter just moves on.
    setText(w, QStringLiteral("代理人_郵便番号"), QStringLiteral("780-0003"));
    setText(w, QStringLiteral("代理人_住所"), QString());
    w->control(QStringLiteral("代理人_郵便番号"))->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(text(w, QStringLiteral("代理人_住所")), QString());
    EXPECT_EQ(focusName(), QStringLiteral("代理人_住所"));

    // An unreadable postal table: a message, and the focus still moves on.
    {
        Database postal;
        // The table is dropped through a handle of its own while the window stays open, so the
        // next lookup meets the error.
        postal.open(env.install->postalDbPath());
        postal.execScript(QStringLiteral("DROP TABLE [M_郵便番号];"));
    }
    MessageService::clearShown();
    setText(w, QStringLiteral("郵便番号"), QStringLiteral("780-0003"));
    setText(w, QStringLiteral("所在地"), QString());
    w->control(QStringLiteral("郵便番号"))->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(MessageService::shown().size(), 1);
    EXPECT_EQ(focusName(), QStringLiteral("所在地"));
}

TEST_F(RegisterWindow, PickerLoadsThePickedInstitution)
{
    chooseMode(w, 1);
    // F1 does not return before the picker closes, so its keys must be arranged beforehand. The
    // zero timer fires once the dialog's event loop runs, when the dialog is the active modal
    // widget.
    QTimer::singleShot(0, [] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        // Down goes from row 0 to row 1, which holds ID 2.
        QTest::keyClick(dialog->findChild<QWidget *>(QStringLiteral("Lab_ID_0")), Qt::Key_Down);
        QTest::keyClick(dialog->findChild<QWidget *>(QStringLiteral("Lab_ID_1")), Qt::Key_Return);
    });
    press(Qt::Key_F1);
    EXPECT_EQ(text(w, QStringLiteral("機関ID")), QStringLiteral("2"));
    EXPECT_EQ(text(w, QStringLiteral("施術者名")), QStringLiteral("施術者2"));
    // Asks the window for its own focus child, which it keeps even when it is not the active
    // window after the dialog has closed.
    ASSERT_NE(w->focusWidget(), nullptr);
    EXPECT_EQ(w->focusWidget()->objectName(), QStringLiteral("機関コード"));
}

TEST_F(RegisterWindow, NineEndsAtOnceAndSecondInstanceIsRefused)
{
    // The fixture's window is still running, so this second start-up has to be refused and yields
    // no window.
    EXPECT_EQ(env.start(), nullptr);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("【施設届出】は既に開かれています。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("ロードエラー"));
    // press() works on the application's focus widget, so the first window must be active again
    // after the refused start.
    QApplication::setActiveWindow(w);
    MessageService::clearShown();
    chooseMode(w, 3);
    EXPECT_TRUE(w->hasEnded());
    // The fourth item ends the program without a question.
    EXPECT_TRUE(MessageService::shown().isEmpty());
}

// The whole register, status bar and the eight home-visit names included,
// fits a 1366×768 screen with its title bar; every box stays inside its frame
// and no caption is cut or drawn over another.
TEST_F(RegisterWindow, FitsTheScreenWithEveryBoxInsideItsFrame)
{
    EXPECT_TRUE(fitsScreen(w)) << w->width() << "×" << w->height();
    EXPECT_EQ(layoutReport(w), "");
    const QWidget *frame = w->control(QStringLiteral("Frame"));
    const QWidget *visits = w->control(QStringLiteral("Frame往療"));
    const QRect status = w->findChild<QWidget *>(QStringLiteral("StatusBar"))->geometry();
    EXPECT_LE(visits->geometry().bottom(), status.top());
    EXPECT_LE(frame->geometry().bottom(), status.top());
    // QRect::bottom() is the last row inside the rectangle, so a bar flush with the lower edge
    // ends at height() - 1.
    EXPECT_EQ(status.bottom(), w->height() - 1);
    // The row caption at the left, "支部" and "地区" each beside its own box.
    const auto place = [&](const char *name) { return frame->findChild<QWidget *>(QString::fromUtf8(name))->geometry(); };
    EXPECT_EQ(frame->findChild<QLabel *>(QStringLiteral("lbl_支部"))->text(), QStringLiteral("支部／地区"));
    // right() is the last column inside, so right() + 1 equal to left() means that caption and box
    // touch without a gap.
    EXPECT_EQ(place("lbl_支部_横").right() + 1, place("支部").left());
    EXPECT_EQ(place("lbl_地区").right() + 1, place("地区").left());
    EXPECT_LT(place("lbl_支部").right(), place("lbl_支部_横").left());
    // 灸 and マ between the licence boxes: a few pixels clear of the box before and after them.
    const std::tuple<const char *, const char *, const char *> licences[] = {
        {"免許番号_鍼", "lbl_免許番号_灸", "免許番号_灸"}, {"免許番号_灸", "lbl_免許番号_マ", "免許番号_マ"}};
    for (const auto &[before, caption, after] : licences) {
        const auto *label = frame->findChild<QLabel *>(QString::fromUtf8(caption));
        // captionRect() is measured inside the label; adding the label's position makes it
        // comparable with the boxes around it.
        const QRect text = captionRect(label)->translated(label->pos());
        // A difference of 3 between an inner right edge and the next left edge leaves two free
        // pixels.
        EXPECT_GE(text.left() - place(before).right(), 3) << caption;
        EXPECT_GE(place(after).left() - text.right(), 3) << caption;
    }
    // The left column ends short of the agent's frame.
    for (const char *name : {"施術所名", "所在地", "FAX番号", "地区", "免許番号_マ", "口座名義人カナ", "Frame1"})
        EXPECT_LT(place(name).right(), place("Frame_代理人").left()) << name;
}

TEST(RegisterStartup, MissingMonthDatabaseEndsWithAMessage)
{
    InstitutionEnv env;
    // The file has to be gone before the start, because start() opens the month database. The
    // program's end is counted in fatalExits instead of being carried out, which lets the test go
    // on and look at the message.
    QFile::remove(env.install->monthDbPath());
    EXPECT_EQ(env.start(), nullptr);
    EXPECT_EQ(env.fatalExits, 1);
    EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Critical);
}

} // namespace
} // namespace kb::test
