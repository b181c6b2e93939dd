/*
 * Runs the entry window for institution rows: a mode list and an ID box pick a record, and the
 * boxes below show or take its columns. The tables at the top tie it together: fieldInfos()
 * describes the boxes that buildScreen() puts into m_controls, textColumns() and kindColumns() map
 * them to columns for load, save and clear, and enterRing() orders Enter and Tab. Keys arrive
 * through eventFilter(), which hands them to formKey(), idKey() or fieldKey(). start() must
 * succeed before the event loop, since it opens the two databases the window reads.
 */
#include "masters/institution/mein_frm.h"

#include "common/agentdefaults.h"
#include "common/apppaths.h"
#include "common/command.h"
#include "common/formparts.h"
#include "common/monthdb.h"
#include "common/programstart.h"
#include "common/scriptedinput.h"
#include "common/step.h"
#include "common/storedentry.h"
#include "common/textentry.h"
#include "masters/institution/sman_frm.h"
#include "platform/messageservice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>

#include <algorithm>

namespace kb::institution {

// main() passes this pair to startWindowProgram() and start() passes it to
// announceSingleInstance(), so the two agree through these constants. Caption is also the window
// title, the title box and the heading of start-up failures.
const QString MEIN_Frm::Caption = QStringLiteral("施設届出");
const QString MEIN_Frm::RunningText = QStringLiteral("【施設届出】は既に開かれています。");

namespace {


// Input-method modes of the boxes.
constexpr int ImeOff = 2;
constexpr int ImeHiragana = 4;
constexpr int ImeKatakana = 5;

// Chooses the widget buildScreen() makes: Line a QLineEdit, Multi a QPlainTextEdit, List a
// QComboBox. A List gets no input-method mode and no select-on-focus.
enum class Kind { Line, Multi, List };

// One field of the record: its box, label, input-method mode and limit
// (characters of the box, or CP932 bytes set at start-up), and its place in
// twips inside its parent frame.
struct FieldInfo
{
    // Object name and key in m_controls. textColumns(), kindColumns() and enterRing() refer to the
    // box by it, so a rename has to be made in those tables too.
    QString name;
    QString label;
    Kind kind;
    int ime;
    // 0 sets no limit. buildScreen() sets a count above 0 on Line boxes; a Multi box has its limit
    // in bytes alone.
    int chars;
    // Set by start() when above 0, on Line and Multi boxes. No row of fieldInfos() fills in both
    // chars and bytes.
    int bytes;
    // Name of a frame that must be in m_controls before the boxes are built, since buildScreen()
    // looks the parent up there.
    QString parent;
    int x, y, w, h;
};

const QString FrameName = QStringLiteral("Frame");
const QString AgentFrame = QStringLiteral("Frame_代理人");
const QString DelegatorFrame = QStringLiteral("Frame_委任人");
const QString VisitFrame = QStringLiteral("Frame往療");

// The column of the option pair, as a refusal names it.
const QString RegistrationKind = QStringLiteral("保健所登録区分");

// i is 0 or 1 and equals the code stored in 保健所登録区分: screenRow() writes 1 when the second button
// is checked, else 0.
QString optionName(int i)
{
    return QStringLiteral("Opt_保健所登録区分_%1").arg(i);
}

// i runs from 0 to 7; fieldInfos(), textColumns() and enterRing() loop over the same eight names
// and have to stay in step.
QString visitName(int i)
{
    return QStringLiteral("往療施術者名_%1").arg(i);
}

// The order is part of the stored data: screenRow() saves the position plus 1, so 普通 is 1 and 別段
// is 4. Moving or inserting an item would change what the codes already stored stand for.
const QStringList DepositKinds = {QStringLiteral("普通"), QStringLiteral("当座"), QStringLiteral("通知"),
                                  QStringLiteral("別段")};
// Saved by position like DepositKinds, from 銀行 as 1 to 信用組合 as 4, for the institution's own list
// and the agent's.
const QStringList BankKinds = {QStringLiteral("銀行"), QStringLiteral("金庫"), QStringLiteral("農協"),
                               QStringLiteral("信用組合")};

// The agent's 出張所 carries a trailing half-width blank. What is saved is the position, 3 for either
// text. The fifth item is a full-width blank.
QStringList branchKinds(bool agent)
{
    return {QStringLiteral("本店"), QStringLiteral("支店"), agent ? QStringLiteral("出張所 ") : QStringLiteral("出張所"),
            QStringLiteral("営業部"), QStringLiteral("　")};
}

// The columns of `Frame`: the left one ends short of the agent's and
// delegator's frames, whose boxes end short of their own right border.
constexpr int LeftWidth = 5300;
// The left column's boxes start at 1620 and end at 1620 + 5300 = 6920, which leaves 80 twips
// before this edge.
constexpr int AgentLeft = 7000;
constexpr int AgentWidth = 6150;
// 6150 - 1620 - 150 = 4380: the boxes start at 1620 inside the frame, end at 6000 and leave 150 to
// its border.
constexpr int RightWidth = AgentWidth - 1620 - 150;
// The home-visit names stand beside `Frame`, two columns of four, so that the
// window fits a 768-pixel screen.
constexpr int VisitColumn = 2900;
// The first column's boxes end at 480 + 2300 = 2780 and the second's start at 480 + 2900 = 3380;
// the 600 between them has to hold the number label, 300 wide.
constexpr int VisitBox = 2300;
// `Frame` ends at 120 + 13260 = 13380, so this leaves a gap of 120. A wider `Frame` in
// buildScreen() needs a larger value here.
constexpr int VisitLeft = 13500;
// 480 + 2900 + 2300 + 180 = 5860, which makes WindowWidth 13500 + 5860 + 120 = 19480.
constexpr int VisitWidth = 480 + VisitColumn + VisitBox + 180;
constexpr int WindowWidth = VisitLeft + VisitWidth + 120;
// 840 and 8900 are the top and height buildScreen() gives `Frame`, so the two places must change
// together. The sum 9740 makes WindowHeight 9740 + 120 + 330 = 10190.
constexpr int FrameBottom = 840 + 8900;
constexpr int WindowHeight = FrameBottom + 120 + 330;

// The record's fields in start-up order of the byte limits (the lists and the
// hidden box among them).
QList<FieldInfo> fieldInfos()
{
    const int L = 1500; // label width
    QList<FieldInfo> f;
    auto add = [&](const QString &name, const QString &label, Kind kind, int ime, int chars, int bytes,
                   const QString &parent, int x, int y, int w, int h = 360) {
        f.append({name, label, kind, ime, chars, bytes, parent, x, y, w, h});
    };
    // Left edge of the boxes, 120 + 1500 = 1620. The captions beside them start at 120 and are
    // 1450 wide, so they end at 1570.
    const int x = 120 + L;
    add(QStringLiteral("機関コード"), QStringLiteral("会員機関番号"), Kind::Line, ImeModeDisabled, 10, 0, FrameName, x, 150, 1800);
    add(QStringLiteral("施術所名"), QStringLiteral("施術所名"), Kind::Line, ImeHiragana, 0, 44, FrameName, x, 570, LeftWidth);
    add(QStringLiteral("施術所カナ"), QStringLiteral("フリガナ"), Kind::Line, ImeKatakana, 0, 40, FrameName, x, 990, LeftWidth);
    add(QStringLiteral("登録記号番号"), QStringLiteral("登録記号番号"), Kind::Line, ImeModeDisabled, 15, 0, FrameName, x, 1410, 2600);
    // A box that shares its row takes its offset off LeftWidth, so 1620 + 4000 + 1300 ends at 6920
    // like a full-width box. buildScreen() hides this one together with its label.
    add(QStringLiteral("施術者番号"), QStringLiteral("施術者登録番号(廃止19.05)"), Kind::Line, ImeModeDisabled, 15, 0, FrameName, x + 4000, 1410, LeftWidth - 4000);
    add(QStringLiteral("免許番号_鍼"), QStringLiteral("免許番号"), Kind::Line, ImeOff, 15, 0, FrameName, x + 300, 1830, 1500);
    add(QStringLiteral("免許番号_灸"), QStringLiteral("灸"), Kind::Line, ImeOff, 15, 0, FrameName, x + 2100, 1830, 1500);
    add(QStringLiteral("免許番号_マ"), QStringLiteral("マ"), Kind::Line, ImeOff, 15, 0, FrameName, x + 3900, 1830, LeftWidth - 3900);
    add(QStringLiteral("施術者名"), QStringLiteral("施術管理者"), Kind::Line, ImeHiragana, 0, 20, FrameName, x, 2250, 2700);
    add(QStringLiteral("施術者カナ"), QStringLiteral("フリガナ"), Kind::Line, ImeKatakana, 0, 20, FrameName, x, 2670, 2700);
    // The step from 2670 to 3930 leaves room for Frame1, the option pair that buildScreen() puts
    // from 3050 to 3870.
    add(QStringLiteral("郵便番号"), QStringLiteral("郵便番号"), Kind::Line, ImeModeDisabled, 8, 0, FrameName, x, 3930, 1300);
    add(QStringLiteral("所在地"), QStringLiteral("所在地"), Kind::Multi, ImeHiragana, 0, 80, FrameName, x, 4350, LeftWidth, 660);
    add(QStringLiteral("電話番号"), QStringLiteral("電話／FAX"), Kind::Line, ImeModeDisabled, 18, 0, FrameName, x, 5070, 2600);
    add(QStringLiteral("FAX番号"), QString(), Kind::Line, ImeModeDisabled, 18, 0, FrameName, x + 2800, 5070, LeftWidth - 2800);
    // The row caption reads 支部／地区, so this box starts 450 further in, behind a 支部 label that
    // buildScreen() adds apart from the table.
    add(QStringLiteral("支部"), QStringLiteral("支部／地区"), Kind::Line, ImeHiragana, 0, 20, FrameName, x + 450, 5490, 2200);
    add(QStringLiteral("地区"), QStringLiteral("地区"), Kind::Line, ImeHiragana, 0, 20, FrameName, x + 3200, 5490, LeftWidth - 3200);
    add(QStringLiteral("金融機関名"), QStringLiteral("金融機関名"), Kind::Line, ImeHiragana, 0, 20, FrameName, x, 5910, 2700);
    add(QStringLiteral("金融機関種別"), QString(), Kind::List, 0, 0, 0, FrameName, x + 2800, 5910, 1500);
    add(QStringLiteral("支店名"), QStringLiteral("支店名"), Kind::Line, ImeHiragana, 0, 20, FrameName, x, 6330, 2700);
    add(QStringLiteral("支店種別"), QString(), Kind::List, 0, 0, 0, FrameName, x + 2800, 6330, 1500);
    add(QStringLiteral("預金種別"), QStringLiteral("預金種別"), Kind::List, 0, 0, 0, FrameName, x, 6750, 1500);
    add(QStringLiteral("口座番号"), QStringLiteral("口座番号"), Kind::Line, ImeModeDisabled, 7, 0, FrameName, x, 7170, 1500);
    add(QStringLiteral("口座名義人"), QStringLiteral("口座名義人"), Kind::Multi, ImeHiragana, 0, 50, FrameName, x, 7590, LeftWidth, 540);
    add(QStringLiteral("口座名義人カナ"), QStringLiteral("フリガナ"), Kind::Multi, ImeKatakana, 0, 70, FrameName, x, 8190, LeftWidth, 540);
    // The agent, inside its frame.
    const int ax = 120 + L;
    add(QStringLiteral("代理人名"), QStringLiteral("代理人名"), Kind::Multi, ImeHiragana, 0, 60, AgentFrame, ax, 300, RightWidth, 540);
    add(QStringLiteral("代理人_カナ"), QStringLiteral("フリガナ"), Kind::Multi, ImeKatakana, 0, 92, AgentFrame, ax, 900, RightWidth, 540);
    // The 8 here counts bytes, so start() sets it, whereas 郵便番号 gets its 8 characters in
    // buildScreen().
    add(QStringLiteral("代理人_郵便番号"), QStringLiteral("郵便番号"), Kind::Line, ImeModeDisabled, 0, 8, AgentFrame, ax, 1500, 1300);
    add(QStringLiteral("代理人_住所"), QStringLiteral("住所"), Kind::Multi, ImeHiragana, 0, 80, AgentFrame, ax, 1920, RightWidth, 540);
    add(QStringLiteral("代理人_金融機関名"), QStringLiteral("金融機関名"), Kind::Line, ImeHiragana, 0, 20, AgentFrame, ax, 2520, 2700);
    add(QStringLiteral("代理人_金融機関種別"), QString(), Kind::List, 0, 0, 0, AgentFrame, ax + 2800, 2520, 1500);
    add(QStringLiteral("代理人_支店名"), QStringLiteral("支店名"), Kind::Line, ImeHiragana, 0, 20, AgentFrame, ax, 2940, 2700);
    add(QStringLiteral("代理人_支店種別"), QString(), Kind::List, 0, 0, 0, AgentFrame, ax + 2800, 2940, 1500);
    add(QStringLiteral("代理人_預金種別"), QStringLiteral("預金種別"), Kind::List, 0, 0, 0, AgentFrame, ax, 3360, 1500);
    add(QStringLiteral("代理人_口座番号"), QStringLiteral("口座番号"), Kind::Line, ImeModeDisabled, 7, 0, AgentFrame, ax, 3780, 1500);
    add(QStringLiteral("代理人_口座名義人"), QStringLiteral("口座名義人"), Kind::Multi, ImeHiragana, 0, 50, AgentFrame, ax, 4200, RightWidth, 540);
    add(QStringLiteral("代理人_口座名義人カナ"), QStringLiteral("フリガナ"), Kind::Multi, ImeKatakana, 0, 70, AgentFrame, ax, 4800, RightWidth, 540);
    // The delegator.
    add(QStringLiteral("委任人名"), QStringLiteral("委任人名"), Kind::Multi, ImeHiragana, 0, 70, DelegatorFrame, ax, 600, RightWidth, 540);
    add(QStringLiteral("委任人_郵便番号"), QStringLiteral("郵便番号"), Kind::Line, ImeModeDisabled, 0, 8, DelegatorFrame, ax, 1200, 1300);
    add(QStringLiteral("委任人_住所"), QStringLiteral("住所"), Kind::Multi, ImeHiragana, 0, 80, DelegatorFrame, ax, 1620, RightWidth, 540);
    // The further practitioners: two columns of four.
    for (int i = 0; i < 8; ++i)
        add(visitName(i), QString(QChar(char16_t(u'１' + i % 4 + (i >= 4 ? 4 : 0)))), Kind::Line, ImeHiragana, 0, 20,
            VisitFrame, 480 + (i >= 4 ? VisitColumn : 0), 300 + 420 * (i % 4), VisitBox);
    // The name boxes just added run down first, then across: i = 5 stands at x 480 + 2900 = 3380
    // and y 300 + 420 = 720, with the label ６.
    return f;
}

// Text columns and their boxes, in the order of the load; `trimmed` as the save writes them.
struct TextColumn
{
    // Key in InstitutionRow. Its spelling differs from the box name in places (half-width kana, no
    // underscore), so the two are not interchangeable.
    QString column;
    QString box;
    // False for 登録記号番号, FAX番号 and the 往療 names, which screenRow() saves with their outer blanks.
    bool trimmed;
};

// One table serves 画面クリア(), showRow() and screenRow(), so a column added here is cleared, loaded
// and saved alike. Its box must also be in fieldInfos().
QList<TextColumn> textColumns()
{
    QList<TextColumn> c = {
        {QStringLiteral("機関ｺｰﾄﾞ"), QStringLiteral("機関コード"), true},
        {QStringLiteral("登録記号番号"), QStringLiteral("登録記号番号"), false},
        {QStringLiteral("免許番号（鍼）"), QStringLiteral("免許番号_鍼"), true},
        {QStringLiteral("免許番号（灸）"), QStringLiteral("免許番号_灸"), true},
        {QStringLiteral("免許番号（ﾏｯｻｰｼﾞ）"), QStringLiteral("免許番号_マ"), true},
        {QStringLiteral("施術所名"), QStringLiteral("施術所名"), true},
        {QStringLiteral("施術所ﾌﾘｶﾞﾅ"), QStringLiteral("施術所カナ"), true},
        {QStringLiteral("施術者名"), QStringLiteral("施術者名"), true},
        {QStringLiteral("施術者ﾌﾘｶﾞﾅ"), QStringLiteral("施術者カナ"), true},
        {QStringLiteral("郵便番号"), QStringLiteral("郵便番号"), true},
        {QStringLiteral("所在地"), QStringLiteral("所在地"), true},
        {QStringLiteral("電話番号"), QStringLiteral("電話番号"), true},
        {QStringLiteral("FAX番号"), QStringLiteral("FAX番号"), false},
        {QStringLiteral("支部"), QStringLiteral("支部"), true},
        {QStringLiteral("地区"), QStringLiteral("地区"), true},
        {QStringLiteral("金融機関名"), QStringLiteral("金融機関名"), true},
        {QStringLiteral("支店名"), QStringLiteral("支店名"), true},
        {QStringLiteral("口座番号"), QStringLiteral("口座番号"), true},
        {QStringLiteral("口座名義人"), QStringLiteral("口座名義人"), true},
        {QStringLiteral("口座名義人ﾌﾘｶﾞﾅ"), QStringLiteral("口座名義人カナ"), true},
    };
    // Columns count from 1 and boxes from 0: i = 7 pairs 往療施術者名8 with 往療施術者名_7.
    for (int i = 0; i < 8; ++i)
        c.append({QStringLiteral("往療施術者名%1").arg(i + 1), visitName(i), false});
    c += QList<TextColumn>{
        {QStringLiteral("代理人名"), QStringLiteral("代理人名"), true},
        {QStringLiteral("代理人ﾌﾘｶﾞﾅ"), QStringLiteral("代理人_カナ"), true},
        {QStringLiteral("代理人郵便番号"), QStringLiteral("代理人_郵便番号"), true},
        {QStringLiteral("代理人住所"), QStringLiteral("代理人_住所"), true},
        {QStringLiteral("代理人金融機関名"), QStringLiteral("代理人_金融機関名"), true},
        {QStringLiteral("代理人支店名"), QStringLiteral("代理人_支店名"), true},
        {QStringLiteral("代理人口座番号"), QStringLiteral("代理人_口座番号"), true},
        {QStringLiteral("代理人口座名義人"), QStringLiteral("代理人_口座名義人"), true},
        {QStringLiteral("代理人口座名義人ﾌﾘｶﾞﾅ"), QStringLiteral("代理人_口座名義人カナ"), true},
        {QStringLiteral("委任人名"), QStringLiteral("委任人名"), true},
        {QStringLiteral("委任人郵便番号"), QStringLiteral("委任人_郵便番号"), true},
        {QStringLiteral("委任人住所"), QStringLiteral("委任人_住所"), true},
        {QStringLiteral("施術者登録番号"), QStringLiteral("施術者番号"), true},
    };
    return c;
}

// The kind lists and their columns: the stored code is the list position plus 1.
const QList<std::pair<QString, QString>> &kindColumns()
{
    static const QList<std::pair<QString, QString>> c = {
        {QStringLiteral("預金種別"), QStringLiteral("預金種別")},
        {QStringLiteral("金融機関種別"), QStringLiteral("金融機関種別")},
        {QStringLiteral("支店種別"), QStringLiteral("支店種別")},
        {QStringLiteral("代理人預金種別"), QStringLiteral("代理人_預金種別")},
        {QStringLiteral("代理人金融機関種別"), QStringLiteral("代理人_金融機関種別")},
        {QStringLiteral("代理人支店種別"), QStringLiteral("代理人_支店種別")},
    };
    return c;
}

// Gives empty text for another kind of widget and for null, because both casts then yield null.
QString boxText(const QWidget *w)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return line->text();
    if (const auto *multi = qobject_cast<const QPlainTextEdit *>(w))
        return storedPlainText(multi);
    return QString();
}

void setBoxText(QWidget *w, const QString &text)
{
    // A stored text shows whole, past the places a person types into the box.
    if (auto *line = qobject_cast<QLineEdit *>(w))
        setTextPastLimit(line, text);
    else if (auto *multi = qobject_cast<QPlainTextEdit *>(w))
        setStoredPlainText(multi, text);
}

// Return and the keypad's Enter have separate key codes; both have to step on.
bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// The stops of Enter and Tab in order: the institution's own boxes, the 往療 names, the agent, then
// the delegator. fieldKey() steps through it by ringNext(), and buildScreen() chains the tab order
// from it. A new box needs an entry here, or Enter will not move on from it.
const QStringList &enterRing()
{
    static const QStringList ring = [] {
        // The option pair is a single stop, optionName(0), and the hidden 施術者番号 box has none.
        QStringList r = {
            QStringLiteral("機関コード"), QStringLiteral("施術所名"), QStringLiteral("施術所カナ"),
            QStringLiteral("登録記号番号"), QStringLiteral("免許番号_鍼"), QStringLiteral("免許番号_灸"),
            QStringLiteral("免許番号_マ"), QStringLiteral("施術者名"), QStringLiteral("施術者カナ"), optionName(0),
            QStringLiteral("郵便番号"), QStringLiteral("所在地"), QStringLiteral("電話番号"), QStringLiteral("FAX番号"),
            QStringLiteral("支部"), QStringLiteral("地区"), QStringLiteral("金融機関名"), QStringLiteral("金融機関種別"),
            QStringLiteral("支店名"), QStringLiteral("支店種別"), QStringLiteral("預金種別"), QStringLiteral("口座番号"),
            QStringLiteral("口座名義人"), QStringLiteral("口座名義人カナ"),
        };
        for (int i = 0; i < 8; ++i)
            r.append(visitName(i));
        r += QStringList{
            QStringLiteral("代理人名"), QStringLiteral("代理人_カナ"), QStringLiteral("代理人_郵便番号"),
            QStringLiteral("代理人_住所"), QStringLiteral("代理人_金融機関名"), QStringLiteral("代理人_金融機関種別"),
            QStringLiteral("代理人_支店名"), QStringLiteral("代理人_支店種別"), QStringLiteral("代理人_預金種別"),
            QStringLiteral("代理人_口座番号"), QStringLiteral("代理人_口座名義人"), QStringLiteral("代理人_口座名義人カナ"),
            QStringLiteral("委任人名"), QStringLiteral("委任人_郵便番号"), QStringLiteral("委任人_住所"),
        };
        return r;
    }();
    return ring;
}

// Takes the name after the given one, modulo the ring's size: 委任人_住所, the last, leads back to
// 機関コード. A name outside the ring gives empty text, which fieldKey() treats as a key it does not
// handle.
QString ringNext(const QString &field)
{
    const QStringList &ring = enterRing();
    // The second button counts as the first, so Enter goes to 郵便番号 from either.
    QString name = field == optionName(1) ? optionName(0) : field;
    if (name == QStringLiteral("施術者番号")) // the hidden box of the retired number
        return QStringLiteral("免許番号_鍼");
    const qsizetype i = ring.indexOf(name);
    if (i < 0)
        return QString();
    return ring.at((i + 1) % ring.size());
}

// Builds the widgets alone; the databases and the byte limits wait for start(), which can refuse.
MEIN_Frm::MEIN_Frm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MEIN_Frm"));
    setWindowTitle(Caption);
    buildScreen();
}

MEIN_Frm::~MEIN_Frm() = default;

// Null for an unknown name. moveTo() tests for that; the calls that cast the result to QComboBox
// rely on the name being there, so the lists in kindColumns() must match fieldInfos().
QWidget *MEIN_Frm::control(const QString &name) const
{
    return m_controls.value(name);
}

// Builds in an order the later steps rely on: frames before the boxes inside them, boxes before
// the event filters and the tab order. The record area starts disabled until chooseMode() or
// LoadInstitution() opens it.
void MEIN_Frm::buildScreen()
{
    setFixedSize(twips(WindowWidth), twips(WindowHeight));
    addTitleBox(this, Caption, 240, 150, 2400, 555);

    // Uses one name both as object name and as key, which lets fieldKey() go from the widget that
    // got the key to the next box by name.
    auto remember = [this](QWidget *w, const QString &name) {
        w->setObjectName(name);
        m_controls.insert(name, w);
        return w;
    };
    addDialogLabel(this, QStringLiteral("lbl_処理区分"), QStringLiteral("処理区分"), 2900, 240, 1000, 360);
    m_mode = new QComboBox(this);
    remember(m_mode, QStringLiteral("処理区分"));
    // mode() reads the first character of the item, so the code branches on the leading 1, 2, 3
    // and 9; the wording after them does not matter to it.
    m_mode->addItems({QStringLiteral("1：新規"), QStringLiteral("2：修正"), QStringLiteral("3：削除"),
                      QStringLiteral("9：終了")});
    // Filling an empty QComboBox selects its first item; -1 takes that back, so that a mode has to
    // be chosen.
    m_mode->setCurrentIndex(-1);
    m_mode->setGeometry(twipsRect(3900, 210, 1500, 400));
    addDialogLabel(this, QStringLiteral("lbl_機関ID"), QStringLiteral("機関ID※"), 5600, 240, 1000, 360);
    m_id = new QLineEdit(this);
    remember(m_id, QStringLiteral("機関ID"));
    m_id->setGeometry(twipsRect(6600, 210, 900, 400));
    m_id->setAlignment(Qt::AlignCenter);
    // Up to five digits: IDs are 16-bit, so every institution can be typed.
    setCharacterLimit(m_id, 5);
    setImeMode(m_id, ImeModeDisabled);
    // chooseMode() opens it for 修正 and 削除, where an ID has to be given; a new record has its ID
    // filled in.
    m_id->setEnabled(false);

    auto button = [&](const QString &name, const QString &text, int x) {
        auto *b = new QPushButton(text, this);
        remember(b, name);
        b->setAutoDefault(false);
        b->setGeometry(twipsRect(x, 150, 1400, 555));
        return b;
    };
    m_search = button(QStringLiteral("Cmd_検索"), QStringLiteral("検索 （F1）"), 7700);
    m_save = button(QStringLiteral("Cmd_登録"), QStringLiteral("保存 （F12）"), 9150);
    m_delete = button(QStringLiteral("Cmd_削除"), QStringLiteral("削除 （F11）"), 10600);
    m_esc = button(QStringLiteral("Cmd_Esc"), QStringLiteral("終了"), 12050);
    m_search->setEnabled(false);
    m_save->setEnabled(false);
    m_delete->setEnabled(false);
    // The button runs the F1 branch of idKey(), so click and key go through the same checks.
    onClick(m_search, this, [this] { idKey(Qt::Key_F1); });
    onClick(m_save, this, [this] { データ登録(); });
    onClick(m_delete, this, [this] { データ削除(); });
    onCloseClick(m_esc, this);

    m_frame = new QFrame(this);
    remember(m_frame, FrameName);
    m_frame->setFrameShape(QFrame::Box);
    m_frame->setGeometry(twipsRect(120, 840, 13260, 8900));
    m_frame->setEnabled(false);
    auto *agent = new QGroupBox(QStringLiteral("代理人"), m_frame);
    remember(agent, AgentFrame);
    agent->setGeometry(twipsRect(AgentLeft, 100, AgentWidth, 5450));
    auto *delegator = new QGroupBox(QStringLiteral("委任人"), m_frame);
    remember(delegator, DelegatorFrame);
    delegator->setGeometry(twipsRect(AgentLeft, 5650, AgentWidth, 2300));
    auto *note = new QLabel(QStringLiteral("※施術者名と異なる情報を委任人とするときに設定"), delegator);
    note->setObjectName(QStringLiteral("lbl_委任人注記"));
    note->setGeometry(twipsRect(120, 280, 5800, 300));
    auto *frame1 = new QGroupBox(QStringLiteral("保健所登録区分"), m_frame);
    remember(frame1, QStringLiteral("Frame1"));
    frame1->setGeometry(twipsRect(1620, 3050, LeftWidth, 820));
    m_option[0] = new QRadioButton(QStringLiteral("施術所所在地"), frame1);
    m_option[1] = new QRadioButton(QStringLiteral("出張専門　　　　施術者住所地"), frame1);
    for (int i = 0; i < 2; ++i) {
        remember(m_option[i], optionName(i));
        m_option[i]->setGeometry(twipsRect(120 + 2000 * i, 330, i ? 3000 : 1900, 360));
        onChange(m_option[i], this, [this](bool) { dropChosen(m_unlisted, RegistrationKind); });
    }
    // Also what shows for a stored code that is neither 0 nor 1, because showRow() then leaves the
    // option as 画面クリア() set it.
    m_option[0]->setChecked(true);
    m_visitFrame = new QGroupBox(QStringLiteral("従事施術者名 "), this);
    remember(m_visitFrame, VisitFrame);
    // The last row of names ends at 300 + 420 * 3 + 360 = 1920, inside the height of 2000.
    m_visitFrame->setGeometry(twipsRect(VisitLeft, 840, VisitWidth, 2000));
    m_visitFrame->setEnabled(false);
    auto *visitNote = new QLabel(QStringLiteral("（施術管理者以外）"), m_visitFrame);
    visitNote->setObjectName(QStringLiteral("lbl_往療注記"));
    visitNote->setGeometry(twipsRect(2000, 0, 2400, 300));

    // Collects the ID box and the text boxes, but not the lists, for installSelectOnFocus() below.
    QList<QWidget *> selectOnFocus{m_id};
    for (const FieldInfo &s : fieldInfos()) {
        QWidget *parent = m_controls.value(s.parent);
        QWidget *w = nullptr;
        if (s.kind == Kind::Line) {
            auto *line = new QLineEdit(parent);
            if (s.chars > 0)
                setCharacterLimit(line, s.chars);
            w = line;
        } else if (s.kind == Kind::Multi) {
            auto *multi = new QPlainTextEdit(parent);
            multi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            // Tab leaves the box instead of typing a tab character, so the tab order set below
            // works from multi-line boxes too.
            multi->setTabChangesFocus(true);
            w = multi;
        } else {
            auto *list = new QComboBox(parent);
            // The ending of the name picks the items, so 預金種別 and 代理人_預金種別 get the same ones; a
            // list that matches neither ending is a branch list.
            if (s.name.endsWith(QStringLiteral("預金種別")))
                list->addItems(DepositKinds);
            else if (s.name.endsWith(QStringLiteral("金融機関種別")))
                list->addItems(BankKinds);
            else
                list->addItems(branchKinds(s.name.startsWith(QStringLiteral("代理人"))));
            // Needed after addItems(), which leaves the first item selected. No item is index -1,
            // which screenRow() saves as 0.
            list->setCurrentIndex(-1);
            // activated comes from a choice by the operator and not from setCurrentIndex(), so
            // showing a row does not drop the codes it has just kept.
            connect(list, &QComboBox::activated, this, [this, name = s.name] { dropChosen(m_unlisted, name); });
            w = list;
        }
        remember(w, s.name);
        w->setGeometry(twipsRect(s.x, s.y, s.w, s.h));
        if (s.kind != Kind::List) {
            setImeMode(w, s.ime);
            selectOnFocus.append(w);
        }
        if (!s.label.isEmpty()) {
            const bool beside = (s.name.startsWith(QStringLiteral("免許番号_")) && s.name != QStringLiteral("免許番号_鍼"))
                || s.parent == VisitFrame || s.name == QStringLiteral("地区");
            // 225 per character but at least 300: 地区 takes 450 and runs from 4370 to its box at
            // 4820, while 灸 takes the minimum and fills the gap from 3420 to 3720.
            const int besideWidth = std::max(300, int(s.label.size()) * 225);
            auto *label = new QLabel(s.label, parent);
            label->setObjectName(QStringLiteral("lbl_") + s.name);
            label->setGeometry(beside ? twipsRect(s.x - besideWidth, s.y, besideWidth, s.h) : twipsRect(120, s.y, 1450, 360));
            // 灸 and マ stand between two boxes: centred, clear of the box before them.
            if (s.name == QStringLiteral("免許番号_灸") || s.name == QStringLiteral("免許番号_マ"))
                label->setAlignment(Qt::AlignCenter);
            if (s.name == QStringLiteral("施術者番号"))
                label->hide();
        }
    }
    // Hidden but kept in m_controls, because textColumns() still maps it and it is cleared and
    // saved with the other boxes.
    m_controls.value(QStringLiteral("施術者番号"))->hide();
    addDialogLabel(m_frame, QStringLiteral("lbl_鍼"), QStringLiteral("鍼"), 1620, 1830, 300, 360);
    addDialogLabel(m_frame, QStringLiteral("lbl_支部_横"), QStringLiteral("支部"), 1620, 5490, 450, 360);

    installSelectOnFocus(selectOnFocus);
    // Has to run after the boxes are made: findChildren() returns the widgets that exist at this
    // moment, and one added later would not pass its keys through eventFilter().
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    installApostropheFilter(this);

    // Tab order: the mode, the ID, then the ring.
    QWidget *previous = m_id;
    setTabOrder(m_mode, m_id);
    // Links each stop to the one before it, starting from m_id. A name missing from m_controls
    // would give null and break the chain.
    for (const QString &name : enterRing()) {
        setTabOrder(previous, m_controls.value(name));
        previous = m_controls.value(name);
    }
    m_status = addStatusBar(this, WindowWidth, WindowHeight);
    // In 削除 the record shown has to belong to the ID in the box. Once the text changes, the form
    // is emptied and m_delete stays off until the next load.
    connect(m_id, &QLineEdit::textChanged, this, [this] {
        if (mode() == u'3') {
            m_delete->setEnabled(false);
            画面クリア();
        }
    });
}

void MEIN_Frm::showProgress(const QString &text)
{
    setProgress(m_status, text);
}

void MEIN_Frm::failStartup(const QString &text)
{
    failProgramStart(text, Caption, this);
}

// Takes the window from built to usable: the single-instance check, the month database, the work
// database, the byte limits, then the focus. False makes main() end without an event loop.
bool MEIN_Frm::start()
{
    // Before anything of the window is shown: a start that may not go on says so alone.
    if (!announceSingleInstance(m_registry, {Caption, RunningText}))
        return false;
    takeProgramWindow(this, &m_registry, TitleBarClose::Closes);
    if (!openStartupMonth(m_db, this, Caption, [this](const QString &t) { showProgress(t); }))
        return false;
    showProgress(QStringLiteral("※※　ワークデータベース接続中　※※"));
    // postalLookup() reads this database. A failure to open it ends the start here, before the
    // operator can type anything.
    try {
        openWorkDatabase(m_workDb);
    } catch (const DbError &e) {
        failStartup(QStringLiteral("ワークデータベースを開けません。\r\n") + e.message());
        return false;
    }
    showProgress(QStringLiteral("※※ レコードセット オープン中 ※※"));

    // CP932 takes two bytes for a full-width character and one for a half-width one, so the 44
    // bytes of 施術所名 hold 22 full-width or 44 half-width characters.
    for (const FieldInfo &s : fieldInfos()) {
        if (s.bytes <= 0)
            continue;
        if (auto *line = qobject_cast<QLineEdit *>(m_controls.value(s.name)))
            setAnsiByteLimit(line, s.bytes);
        else if (auto *multi = qobject_cast<QPlainTextEdit *>(m_controls.value(s.name)))
            setAnsiByteLimit(multi, s.bytes);
    }
    showProgress(QString());
    activateWindow();
    m_mode->setFocus(Qt::OtherFocusReason);
    // Comes last, when the limits are set and the focus has been given to the mode list.
    startScriptedInput();
    return true;
}

// Gives the leading character of the chosen item, '2' for 2：修正. With no item it is a null QChar,
// which equals none of the digits, so chooseMode() ends in its message.
QChar MEIN_Frm::mode() const
{
    const QString text = m_mode->currentText();
    return text.isEmpty() ? QChar() : text.at(0);
}

// Leaves m_mode, m_id and m_search to the callers, since they are set differently for a new and
// for a loaded record.
void MEIN_Frm::setEditing(bool on)
{
    m_frame->setEnabled(on);
    m_visitFrame->setEnabled(on);
    m_save->setEnabled(on);
}

// Runs on Enter in the mode list. 1 fills in the next ID and opens the form at once, 2 and 3 open
// the ID box and wait for a load, 9 ends the program; no choice gives a message.
void MEIN_Frm::chooseMode()
{
    const QChar m = mode();
    if (m == u'1') {
        // Worked out before anything is enabled, so a failed read or a used-up ID range leaves the
        // window at the mode choice.
        std::optional<qint64> next;
        try {
            next = nextInstitutionId(m_db);
        } catch (const DbError &e) {
            showDatabaseError(e.message());
            return;
        }
        if (!next) {
            MessageService::show(QStringLiteral("機関IDが上限（%1）に達しているため、新規登録できません。").arg(MaxInstitutionId),
                                 QStringLiteral("処理区分　不正"), MsgIcon::Critical, MsgButtons::Ok, 1, this);
            selectActiveText(m_mode);
            return;
        }
        setTextPastLimit(m_id, QString::number(*next));
        m_mode->setEnabled(false);
        // Has to come before moveTo(), because setFocus() does nothing on a box inside a disabled
        // frame.
        setEditing(true);
        moveTo(QStringLiteral("機関コード"));
        // A new record starts with these agent details as ordinary box text, which the operator
        // can change before saving.
        const DefaultAgent agent = defaultAgent();
        setBoxText(control(QStringLiteral("代理人名")), agent.agentText());
        setBoxText(control(QStringLiteral("代理人_カナ")), agent.kana);
        setBoxText(control(QStringLiteral("代理人_郵便番号")), agent.postalCode);
        setBoxText(control(QStringLiteral("代理人_住所")), agent.address);
        // Position 1 is 支店, saved as 2.
        static_cast<QComboBox *>(control(QStringLiteral("代理人_支店種別")))->setCurrentIndex(1);
        setBoxText(control(QStringLiteral("代理人_金融機関名")), agent.bankName);
        setBoxText(control(QStringLiteral("代理人_支店名")), agent.branchName);
        setBoxText(control(QStringLiteral("代理人_口座番号")), agent.accountNumber);
        setBoxText(control(QStringLiteral("代理人_口座名義人")), agent.holder);
        setBoxText(control(QStringLiteral("代理人_口座名義人カナ")), agent.holderKana);
        // Position 0 gives 普通 and 銀行, saved as 1. 支店種別 is not in this list and is saved as 0 while
        // it shows no item.
        for (const char16_t *name : {u"預金種別", u"金融機関種別", u"代理人_預金種別", u"代理人_金融機関種別"})
            static_cast<QComboBox *>(control(QString::fromUtf16(name)))->setCurrentIndex(0);
    } else if (m == u'2' || m == u'3') {
        m_search->setEnabled(true);
        m_mode->setEnabled(false);
        m_id->setEnabled(true);
        m_id->setFocus(Qt::OtherFocusReason);
    } else if (m == u'9') {
        endProgram();
    } else {
        MessageService::show(QStringLiteral("処理区分を確認してください。"), QStringLiteral("処理区分　不正"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        selectActiveText(m_mode);
    }
}

// close() leads on to closeEvent(), so m_db.close() is called twice on this path.
void MEIN_Frm::endProgram()
{
    m_ended = true;
    m_db.close();
    close();
}

// Accepts the close and gives up what start() took: both databases and the entry in m_registry.
void MEIN_Frm::closeEvent(QCloseEvent *event)
{
    m_ended = true;
    m_db.close();
    m_workDb.close();
    m_registry.withdraw();
    event->accept();
}

// Empties the record and puts the lists and the option back to their defaults. m_id and the
// enabled states stay as they are, for the caller to set.
void MEIN_Frm::画面クリア()
{
    for (const TextColumn &c : textColumns())
        setBoxText(control(c.box), QString());
    m_option[0]->setChecked(true);
    for (const auto &[column, list] : kindColumns())
        static_cast<QComboBox *>(control(list))->setCurrentIndex(-1);
    // Without this a code kept from the previous record would stop the save of the next one.
    m_unlisted.clear();
}

void MEIN_Frm::moveTo(const QString &name)
{
    if (QWidget *w = control(name))
        w->setFocus(Qt::OtherFocusReason);
}

// Reads the boxes back into column values. The ID and the columns without a box are absent;
// saveInstitution() takes the ID separately and fills the rest with empty text or 0. The 施術者番号 box
// stays empty, as showRow() skips it, so its column is saved as empty text.
InstitutionRow MEIN_Frm::screenRow() const
{
    InstitutionRow row;
    for (const TextColumn &c : textColumns()) {
        const QString text = boxText(control(c.box));
        row.insert(c.column, c.trimmed ? trimBlanks(text) : text);
    }
    // No item is index -1 and becomes 0, the first item becomes 1. The blank fifth branch item
    // becomes 5 when it is picked.
    for (const auto &[column, list] : kindColumns())
        row.insert(column, static_cast<QComboBox *>(control(list))->currentIndex() + 1);
    row.insert(QStringLiteral("保健所登録区分"), m_option[1]->isChecked() ? 1 : 0);
    return row;
}

// Needs a form that 画面クリア() has emptied: the second option is set for code 1 and a list for codes
// 1 to 4, while other codes leave the control as it is.
void MEIN_Frm::showRow(const InstitutionRow &row)
{
    for (const TextColumn &c : textColumns()) {
        if (c.box == QStringLiteral("施術者番号"))
            continue; // the retired number is never shown
        setBoxText(control(c.box), row.value(c.column).toString());
    }
    // A stored code no item of its list or option stands for shows no item
    // (the first option) and is kept, for the save to name, until an item is
    // taken. The branch lists' blank fifth item names no kind: its 5 shows no
    // item and is stored as 0.
    m_unlisted.clear();
    // A Null column converts to 0 and so leaves the first option set.
    const QVariant registration = row.value(RegistrationKind);
    if (registration.toLongLong() == 1)
        m_option[1]->setChecked(true);
    if (const std::optional<QString> code = unlistedCode(registration, [](qint64 n) { return n == 0 || n == 1; }))
        m_unlisted.append({RegistrationKind, *code});
    for (const auto &[column, list] : kindColumns()) {
        auto *box = static_cast<QComboBox *>(control(list));
        const QVariant stored = row.value(column);
        // 0 stands for no item and count() is the code of the last one, so a bank kind may be 0 to
        // 4 and a branch kind 0 to 5. A bank kind of 7 would go into m_unlisted, and its list
        // would show nothing.
        if (const std::optional<QString> code =
                unlistedCode(stored, [box](qint64 n) { return n >= 0 && n <= box->count(); }))
            m_unlisted.append({list, *code});
        else if (const qint64 n = stored.toLongLong(); n >= 1 && n <= 4)
            box->setCurrentIndex(int(n - 1));
    }
}

void MEIN_Frm::showDatabaseError(const QString &text)
{
    showUpdateErrorBox(text, this);
}

// Writes the converted text back into the box even when there is no fault: screenRow() reads the
// boxes afterwards, so the save gets the full-width form. On a fault it shows firstLine with the
// reason, focuses the box and returns false, which ends the save.
bool MEIN_Frm::checkKana(const QString &box, const QString &firstLine, const QString &title)
{
    QWidget *w = control(box);
    const KanaCheck check = checkHolderKana(boxText(w));
    setBoxText(w, check.text);
    if (check.fault == KanaFault::None)
        return true;
    const QString reason = check.fault == KanaFault::NotKatakana
                               ? QStringLiteral("（カタカナ以外の文字が入力されています）")
                               : QStringLiteral("（文字数オーバーしています。３５文字以内）");
    MessageService::show(firstLine + QStringLiteral("\r\n") + reason, title, MsgIcon::Critical, MsgButtons::Ok, 1, this);
    w->setFocus(Qt::OtherFocusReason);
    showProgress(QString());
    return false;
}

// Asks first, then checks the boxes, saves, and leaves the record. Each check that fails focuses
// the box concerned and returns with the record still open, so the operator can correct it and
// save again.
void MEIN_Frm::データ登録()
{
    if (MessageService::show(QStringLiteral("データ保存しますがよろしいですか？"), QStringLiteral("データ保存"),
                             MsgIcon::Question, MsgButtons::OkCancel, 1, this)
        == MsgResult::Cancel)
        return;
    showProgress(QStringLiteral("※※　入力エラーチェック中  ※※"));
    // A stored value past what its box takes is named, never saved as it stands.
    if (const std::optional<BoxPastLimit> past = firstBoxPastLimit(this)) {
        MessageService::show(pastLimitText(*past), pastLimitTitle(*past), MsgIcon::Critical, MsgButtons::Ok, 1, this);
        past->box->setFocus(Qt::OtherFocusReason);
        showProgress(QString());
        return;
    }
    // A kept code would be stored as none: named until an item is taken.
    if (!m_unlisted.isEmpty()) {
        // One code is named per attempt; once an item is taken for it, the next save names the
        // next one.
        const UnlistedCode &code = m_unlisted.first();
        // The option pair is named by its column and focused at its set option.
        QWidget *at = code.box == RegistrationKind ? m_option[m_option[1]->isChecked() ? 1 : 0] : control(code.box);
        const BoxPastLimit box{at, code.box == RegistrationKind ? code.box : boxCaption(at), code.value};
        MessageService::show(pastLimitText(box), pastLimitTitle(box), MsgIcon::Critical, MsgButtons::Ok, 1, this);
        at->setFocus(Qt::OtherFocusReason);
        showProgress(QString());
        return;
    }
    // データ削除() tests the same box to tell whether a record is shown, so a row saved with a blank
    // name could not be told from an empty form there.
    if (trimBlanks(boxText(control(QStringLiteral("施術者名")))).isEmpty()) {
        MessageService::show(QStringLiteral("施術者名を確認してください。"), QStringLiteral("施術者名　不正"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        moveTo(QStringLiteral("施術者名"));
        showProgress(QString());
        return;
    }
    if (!checkKana(QStringLiteral("口座名義人カナ"), QStringLiteral("口座名義人カナを確認してください。"),
                   QStringLiteral("口座名義人カナ　不正")))
        return;
    if (!checkKana(QStringLiteral("代理人_口座名義人カナ"), QStringLiteral("代理人・口座名義人カナを確認してください。"),
                   QStringLiteral("代理人・口座名義人カナ　不正")))
        return;
    // screenRow() must be called here, after checkKana() has rewritten the two kana boxes. The ID
    // is not part of the row and is read from its own box.
    const std::optional<QString> error = saveInstitution(m_db, idValue(trimBlanks(m_id->text())), screenRow(),
                                                         [this](const QString &t) { showProgress(t); });
    // The failed transaction has been rolled back, so the record stays open with its boxes as they
    // are.
    if (error) {
        showDatabaseError(*error);
        return;
    }
    showProgress(QString());
    leaveRecord();
}

// Reached from the button and from F11 in the ID box. F11 does not look at whether m_delete is
// enabled, so this method tests for itself that the mode is 削除 and that a record is shown.
void MEIN_Frm::データ削除()
{
    if (!m_id->isEnabled() || mode() != u'3')
        return;
    if (MessageService::show(QStringLiteral("削除しますが、よろしいですか？"), QStringLiteral("機関　削除"),
                             MsgIcon::Question, MsgButtons::OkCancel, 2, this)
        == MsgResult::Cancel)
        return;
    // The form is empty until a load fills it and after the ID text changes, so a blank name is
    // taken as no record shown, and the message asks for the ID.
    if (trimBlanks(boxText(control(QStringLiteral("施術者名")))).isEmpty()) {
        MessageService::show(QStringLiteral("機関IDを確認してください。"), QStringLiteral("機関ID　不正"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        return;
    }
    const std::optional<QString> error = deleteInstitution(m_db, idValue(trimBlanks(m_id->text())),
                                                           [this](const QString &t) { showProgress(t); });
    if (error) {
        showDatabaseError(*error);
        return;
    }
    showProgress(QString());
    画面クリア();
    m_frame->setEnabled(false);
    m_visitFrame->setEnabled(false);
    // The change of text fires textChanged, which in 削除 also disables m_delete.
    m_id->clear();
    m_mode->setEnabled(true);
    m_mode->setFocus(Qt::OtherFocusReason);
}

// Empties the form, reads the row of the ID and shows it. In 修正 it then opens the record for
// editing; in 削除 it shows the record for a look and enables m_delete. When the read fails or finds
// no row, the form stays empty and the ID box open for another try.
void MEIN_Frm::LoadInstitution()
{
    // The close that comes while the window draws waits for the load.
    const Step loading;
    // Comes before the read: showRow() does not reset the lists and the option, and a failed load
    // must not leave the former record on the screen.
    画面クリア();
    showProgress(QStringLiteral("※※　機関マスタ 読込中　※※"));
    takeStepEvents();
    std::optional<InstitutionRow> row;
    try {
        // The leading number counts, so 12a is looked up as 12, and text without one as 0.
        row = loadInstitution(m_db, idValue(m_id->text()));
    } catch (const DbError &e) {
        showProgress(QString());
        MessageService::show(QStringLiteral("機関マスタを読み込めません。\r\n【エラー内容】") + e.message(),
                             QStringLiteral("エラー"), MsgIcon::Exclamation, MsgButtons::Ok, 1, this);
        return;
    }
    if (!row) {
        showProgress(QString());
        MessageService::show(QStringLiteral("該当する機関IDは登録されていません。"), QStringLiteral("機関ID 不正"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        SelectActiveText();
        return;
    }
    showRow(*row);
    showProgress(QString());
    // Returns before the frames are enabled, so a record to be deleted is shown but not opened for
    // editing. The ID box stays open for a different ID.
    if (mode() == u'3') {
        m_delete->setEnabled(true);
        SelectActiveText();
        return;
    }
    m_search->setEnabled(false);
    m_save->setEnabled(true);
    // データ登録() reads the ID from this box again, so it is locked while the record is edited; a
    // changed text would send the row to another ID.
    m_id->setEnabled(false);
    m_frame->setEnabled(true);
    m_visitFrame->setEnabled(true);
    moveTo(QStringLiteral("機関コード"));
}

// Handles the keys of the ID box; true means the key is used up. Enter loads, F1 picks from the
// search window, F11 deletes in 削除 and Esc goes back to the mode list. Other keys go on to the box
// as typing.
bool MEIN_Frm::idKey(int key)
{
    if (isEnter(key)) {
        runCommand([this] {
            if (trimBlanks(m_id->text()).isEmpty()) {
                MessageService::show(QStringLiteral("機関IDを入力してください。"), QStringLiteral("機関ID 不正"),
                                     MsgIcon::Critical, MsgButtons::Ok, 1, this);
                SelectActiveText();
            } else {
                LoadInstitution();
            }
        });
        return true;
    }
    switch (key) {
    case Qt::Key_F1:
        // A new record already has its ID, so F1 is used up without a search.
        if (mode() == u'1')
            return true;
        runCommand([this] {
            QString picked;
            try {
                picked = sMan_Frm::pick(m_db, this);
            } catch (const DbError &e) {
                showDatabaseError(e.message());
                return;
            }
            // Empty text from pick() counts as nothing chosen: the ID and the form stay as they
            // were.
            if (!picked.isEmpty()) {
                setTextPastLimit(m_id, picked);
                LoadInstitution();
            }
        });
        return true;
    case Qt::Key_F11:
        if (mode() == u'3')
            runCommand([this] { データ削除(); });
        return true;
    case Qt::Key_Escape:
        画面クリア();
        m_search->setEnabled(false);
        // In 削除 this also disables m_delete through textChanged, so no separate call is needed
        // here.
        m_id->clear();
        m_id->setEnabled(false);
        m_mode->setEnabled(true);
        m_mode->setFocus(Qt::OtherFocusReason);
        return true;
    default:
        return false;
    }
}

// Back from the record without it: to the mode choice after a new record,
// else to the ID box, whose text stays (after a save, and Esc in 機関コード).
void MEIN_Frm::leaveRecord()
{
    画面クリア();
    setEditing(false);
    if (mode() == u'1') {
        // The ID belonged to the record just left; the next 新規 works out its own.
        m_id->clear();
        m_mode->setEnabled(true);
        m_mode->setFocus(Qt::OtherFocusReason);
    } else {
        m_search->setEnabled(true);
        m_id->setEnabled(true);
        m_id->setFocus(Qt::OtherFocusReason);
    }
}

// Fills a blank address from the code, then moves to the address whether or not anything was
// found. 123-4567 has the 8 characters that ask for a lookup, 1234567 has 7 and does not; an
// address already there is kept.
void MEIN_Frm::postalLookup(QLineEdit *code, QPlainTextEdit *address)
{
    if (wantsPostalLookup(code->text(), storedPlainText(address))) {
        try {
            if (const std::optional<QString> found = lookupPostalAddress(m_workDb, code->text()))
                setStoredPlainText(address, *found);
        } catch (const DbError &e) {
            MessageService::show(QStringLiteral("郵便番号を検索できません。\r\n【エラー内容】") + e.message(),
                                 QStringLiteral("郵便番号"), MsgIcon::Exclamation, MsgButtons::Ok, 1, this);
        }
    }
    address->setFocus(Qt::OtherFocusReason);
}

// Handles Enter and Esc inside the record. Enter follows the ring except from 施術者カナ, which goes to
// the option that is set, and from two postal boxes, which look up the address first. True keeps
// the key from the widget, so Enter types no line break in a multi-line box.
bool MEIN_Frm::fieldKey(QWidget *field, int key)
{
    const QString name = field->objectName();
    // eventFilter() passes Esc on for this box alone and uses it up in the others.
    if (name == QStringLiteral("機関コード") && key == Qt::Key_Escape) {
        leaveRecord();
        return true;
    }
    if (!isEnter(key))
        return false;
    // The ring names the first button of the pair; this goes to the checked one instead, so the
    // focus does not land on the option that is not set.
    if (name == QStringLiteral("施術者カナ")) {
        (m_option[0]->isChecked() ? m_option[0] : m_option[1])->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // The box name decides which address is filled, 所在地 or 委任人_住所. 代理人_郵便番号 is not listed and
    // takes the plain ring step.
    if (name == QStringLiteral("郵便番号") || name == QStringLiteral("委任人_郵便番号")) {
        const bool own = name == QStringLiteral("郵便番号");
        runCommand([this, field, own] {
            postalLookup(static_cast<QLineEdit *>(field),
                         static_cast<QPlainTextEdit *>(control(own ? QStringLiteral("所在地") : QStringLiteral("委任人_住所"))));
        });
        return true;
    }
    // Empty for a widget outside the ring; the key is then left to that widget.
    const QString next = ringNext(name);
    if (next.isEmpty())
        return false;
    moveTo(next);
    return true;
}

// Handles the keys that work from any filtered widget while a record is open. F12 is used up here.
// Esc moves to 機関コード but returns false, so eventFilter() still decides what it does for the box it
// came from.
bool MEIN_Frm::formKey(QKeyEvent *event)
{
    // `Frame` is enabled once a record is open for editing, so F12 does nothing before that.
    if (!m_frame->isEnabled())
        return false;
    if (event->key() == Qt::Key_F12) {
        runCommand([this] { データ登録(); });
        return true;
    }
    if (event->key() == Qt::Key_Escape)
        moveTo(QStringLiteral("機関コード"));
    return false;
}

// Installed on the child widgets, so it sees a key press before the widget does: true uses the key
// up, false lets the widget have it. After formKey() the place decides: the mode list, the ID box,
// or a box inside one of the two frames.
bool MEIN_Frm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    auto *key = static_cast<QKeyEvent *>(event);
    // The form sees the key first; the control it was meant for still gets it.
    const QString before = widget->objectName();
    if (formKey(key))
        return true;
    // Enter confirms the mode; other keys, the arrows among them, go to the list and change the
    // choice.
    if (widget == m_mode) {
        if (isEnter(key->key())) {
            runCommand([this] { chooseMode(); });
            return true;
        }
        return false;
    }
    if (widget == m_id)
        return idKey(key->key());
    // The buttons and other widgets outside the two frames keep their own key handling.
    if (!m_frame->isAncestorOf(widget) && !m_visitFrame->isAncestorOf(widget))
        return false;
    // formKey() has already moved the focus by now, so the box where Esc was pressed decides: in
    // 機関コード it leaves the record, elsewhere it is used up. From another box the first Esc
    // therefore moves to 機関コード and the second leaves.
    if (key->key() == Qt::Key_Escape)
        return before == QStringLiteral("機関コード") ? fieldKey(widget, key->key()) : true;
    return fieldKey(widget, key->key());
}

} // namespace kb::institution
