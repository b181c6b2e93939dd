/*
 * Builds the main window for entering a treatment sheet and moves it between idle and editing. The
 * constructor lays out the fields and hooks up rules and keys; startUp then shows the window,
 * takes over the month and work databases and fills the lists. The mode chosen in 処理区分 opens a
 * blank sheet, asks for a patient ID or ends the program, while openEditing and toIdle switch the
 * Frame whose state editing() reports. Keys of the named controls pass through eventFilter, which
 * runs window commands, drops unsuitable characters and then consults m_keyRules. Closing unloads
 * the pages before the databases.
 */
#include "sheet/screen/meinfrm.h"

#include "common/captionbutton.h"
#include "common/command.h"
#include "common/step.h"
#include "common/formparts.h"
#include "common/programstart.h"
#include "common/patient_frm.h"
#include "common/textentry.h"
#include "sheet/pages/pagecontrols.h"
#include "platform/messageservice.h"
#include "platform/windowregistry.h"
#include "sheet/pages/formcolours.h"
#include "sheet/screen/calendarpage.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/printhost.h"
#include "sheet/screen/programvalues.h"
#include "sheet/screen/sheetseams.h"
#include "sheet/screen/sheettexts.h"
#include "sheet/pages/techniquefrm.h"
#include "common/windowplacement.h"
#include "storedsheet/distance.h"
#include "storedsheet/visitplacerules.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>

#include <algorithm>
#include <iterator>

namespace kb::sheet {

namespace {

// Frame's top edge in the window; the sheet fields are placed in window twips.
constexpr int FrameTop = 600;

// Creates a child widget with its object name set. The name matters beyond lookups: connectKeys
// installs the window's event filter only on widgets that have one, so a nameless box would get
// neither key rules nor focus handling.
template<typename T> T *named(QWidget *parent, const QString &name)
{
    auto *w = new T(parent);
    w->setObjectName(name);
    return w;
}

// A text box and a caption label of the sheet area, at window twips.
QLineEdit *frameEdit(QWidget *frame, const QString &name, int x, int y, int w)
{
    // Takes y in window twips and subtracts FrameTop, because the box is a child of Frame: a y of
    // 720 lands at 120 inside the frame. Code that places a control in Frame directly has to do
    // the same subtraction itself.
    auto *e = named<QLineEdit>(frame, name);
    e->setGeometry(twipsRect(x, y - FrameTop, w, 360));
    return e;
}

QLabel *frameLabel(QWidget *frame, const QString &text, int x, int y, int w)
{
    return addDialogLabel(frame, QStringLiteral("lbl_") + text, text, x, y - FrameTop, w, 360);
}

} // namespace

// The order of the calls counts. buildWindow has to come first, since connectKeys dereferences the
// controls it creates and installs the event filter on the children that exist at that moment; a
// named control added to the window later would not be covered.
MeinFrm::MeinFrm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("MEIN_Frm"));
    setWindowTitle(sheetCaption());
    // The label 当月度 does not exist yet when this lambda is made. It is read at the time of the
    // call, so the lambda must not be called before buildWindow has run, and it sees the month
    // that startUp writes later.
    m_pages = new PageOwner(this, [this] { return 当月度->text(); });
    // The pages get the addresses of the two members while they are still empty. startUp
    // move-assigns the opened databases into the same objects, so these pointers stay valid;
    // swapping in other objects would leave the pages behind.
    m_pages->setMonthDb(&m_month);
    m_pages->setWorkDb(&m_work);
    buildWindow();
    connectRules();
    connectKeys();
    wirePrintWindow(*this);
    installApostropheFilter(this);
    wireSheetPages(*this);
    watchCodedBoxes(this, CodedPage::Main, [this](const QString &box) { codeChosen(box); });
    m_pages->setCodeChosen([this](const QString &box) { codeChosen(box); });
}

MeinFrm::~MeinFrm() = default;

// ---------------------------------------------------------------- layout

void MeinFrm::buildWindow()
{
    addTitleBox(this, sheetCaption(), 120, 60, 2400, 480);
    当月度 = addDialogLabel(this, QStringLiteral("当月度"), QString(), 2700, 150, 1500, 375);
    addDialogLabel(this, QStringLiteral("lbl_施術者"), QStringLiteral("（施術者）"), 4300, 150, 1100, 375);
    施術者名 = addDialogLabel(this, QStringLiteral("施術者名"), QString(), 5400, 150, 3000, 375);

    addDialogLabel(this, QStringLiteral("lbl_処理区分"), QStringLiteral("処理区分"), 8500, 150, 900, 375);
    処理区分 = named<QComboBox>(this, QStringLiteral("処理区分"));
    // The position of an item, not the digit in its caption, is what mode() turns into a
    // SheetMode. A new or moved item needs the same change in ModeItems: "9：終了" stands at index 4
    // and is read as the fifth entry there.
    処理区分->addItems({QStringLiteral("1：新規"), QStringLiteral("2：修正"), QStringLiteral("3：削除"),
                        QStringLiteral("4：複写"), QStringLiteral("9：終了")});
    // Index -1 means that no mode is chosen; mode() then gives None and startMode asks for a
    // choice instead of starting anything.
    処理区分->setCurrentIndex(-1);
    処理区分->setGeometry(twipsRect(9400, 120, 1500, 375));
    addDialogLabel(this, QStringLiteral("lbl_患者ID"), QStringLiteral("患者ID"), 11050, 150, 700, 375);
    患者ID = named<QLineEdit>(this, QStringLiteral("患者ID"));
    setCharacterLimit(患者ID, 4);
    患者ID->setAlignment(Qt::AlignCenter);
    患者ID->setGeometry(twipsRect(11750, 120, 900, 375));
    // The ID box and its search button stay closed until startMode picks a mode that works on an
    // existing patient. For a new sheet the number is assigned by beginNewSheet instead of typed.
    患者ID->setEnabled(false);
    setImeMode(患者ID, ImeModeDisabled);
    Cmd_検索 = named<QPushButton>(this, QStringLiteral("Cmd_検索"));
    Cmd_検索->setText(QStringLiteral("検索 （F1）"));
    Cmd_検索->setGeometry(twipsRect(12800, 90, 1400, 435));
    Cmd_検索->setEnabled(false);

    Frame = named<QFrame>(this, QStringLiteral("Frame"));
    Frame->setGeometry(twipsRect(0, FrameTop, 15210, 8500));
    // Frames as the forms draw them: the caption sits on the top line of the
    // box, and the box starts at the frame's top, around its controls.
    Frame->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid #a0a0a0; margin-top: 6px; }"
                                        "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"));
    // Disabling the frame disables every control inside it at one stroke. It is also the window's
    // record that no sheet is open, so it must not be switched for any other purpose.
    Frame->setEnabled(false);
    // The builders need Frame to exist, and buildHomeVisit also needs buildTreatment to have run,
    // because it raises 一括出力FLG and puts it into the tab order.
    buildHeader();
    buildInsurance();
    buildTreatment();
    buildHomeVisit();
    buildCommands();

    StatusBar = addStatusBar(this, 15210, 10620);
    setWholeSize(this, sheetWindowWhole(), sheetWindowLeastInside());
}

void MeinFrm::buildHeader()
{
    QWidget *f = Frame;
    auto edit = [f](const QString &name, int x, int y, int w) { return frameEdit(f, name, x, y, w); };
    auto label = [f](const QString &text, int x, int y, int w) { return frameLabel(f, text, x, y, w); };
    label(QStringLiteral("患者名"), 120, 720, 800);
    患者名 = edit(QStringLiteral("患者名"), 960, 720, 2800);
    label(QStringLiteral("カナ"), 3900, 720, 500);
    カナ = edit(QStringLiteral("カナ"), 4440, 720, 2800);
    // The button group makes the two options exclude each other whatever else shares their parent.
    // With one of them checked from the start, a click can only move the choice, not leave it
    // empty.
    auto *sex = new QButtonGroup(this);
    Opt_男性 = named<QRadioButton>(f, QStringLiteral("Opt_男性"));
    Opt_男性->setText(QStringLiteral("男性"));
    Opt_男性->setGeometry(twipsRect(7400, 720 - FrameTop, 900, 360));
    Opt_女性 = named<QRadioButton>(f, QStringLiteral("Opt_女性"));
    Opt_女性->setText(QStringLiteral("女性"));
    Opt_女性->setGeometry(twipsRect(8300, 720 - FrameTop, 900, 360));
    sex->addButton(Opt_男性);
    sex->addButton(Opt_女性);
    Opt_男性->setChecked(true);

    label(QStringLiteral("生年月日"), 120, 1200, 800);
    年号 = named<QComboBox>(f, QStringLiteral("年号"));
    年号->setGeometry(twipsRect(960, 1200 - FrameTop, 1000, 360));
    年 = edit(QStringLiteral("年"), 2000, 1200, 450);
    月 = edit(QStringLiteral("月"), 2500, 1200, 450);
    日 = edit(QStringLiteral("日"), 3000, 1200, 450);
    for (QLineEdit *e : {年, 月, 日}) {
        setCharacterLimit(e, 2);
        setImeMode(e, ImeModeDisabled);
    }
    年齢 = addDialogLabel(f, QStringLiteral("年齢"), QString(), 3500, 1200 - FrameTop, 700, 360);
    label(QStringLiteral("続柄"), 4400, 1200, 500);
    続柄 = named<QComboBox>(f, QStringLiteral("続柄"));
    // The list has to be editable for startUp as well: it sets a byte limit on 続柄->lineEdit(),
    // which is null for a list that is not editable.
    続柄->setEditable(true);
    続柄->setGeometry(twipsRect(4940, 1200 - FrameTop, 1500, 360));
}

void MeinFrm::buildInsurance()
{
    QWidget *f = Frame;
    auto edit = [f](const QString &name, int x, int y, int w) { return frameEdit(f, name, x, y, w); };
    auto label = [f](const QString &text, int x, int y, int w) { return frameLabel(f, text, x, y, w); };
    label(QStringLiteral("保険種別"), 120, 1680, 800);
    保険種別 = named<QComboBox>(f, QStringLiteral("保険種別"));
    保険種別->setGeometry(twipsRect(960, 1680 - FrameTop, 2400, 360));
    label(QStringLiteral("都道府県名"), 3500, 1680, 1000);
    都道府県名 = edit(QStringLiteral("都道府県名"), 4500, 1680, 1400);
    label(QStringLiteral("保険者番号"), 6000, 1680, 1000);
    保険者番号 = edit(QStringLiteral("保険者番号"), 7000, 1680, 1200);
    setCharacterLimit(保険者番号, 8);
    setImeMode(保険者番号, ImeModeDisabled);
    Cmd_保険者番号検索 = named<QPushButton>(f, QStringLiteral("Cmd_保険者番号検索"));
    Cmd_保険者番号検索->setText(QStringLiteral("…"));
    Cmd_保険者番号検索->setGeometry(twipsRect(8250, 1665 - FrameTop, 450, 390));
    label(QStringLiteral("市町名"), 8800, 1680, 700);
    市町村名 = edit(QStringLiteral("市町村名"), 9500, 1680, 2400);

    auto *burden = new QGroupBox(QStringLiteral("負担割合"), f);
    burden->setObjectName(QStringLiteral("Frame負担割合"));
    burden->setGeometry(twipsRect(120, 2100 - FrameTop, 14900, 480));
    auto *burdenGroup = new QButtonGroup(this);
    // Pairs the address of each member with its caption, so that the loop below can create the
    // button and store it in the right member. burdenNames and widths run parallel to this list;
    // an entry added or moved here must be added or moved in both.
    const QList<std::pair<QRadioButton **, QString>> burdens = {
        {&Opt_負担1割, QStringLiteral("前期・後期　高齢負担１割")}, {&Opt_負担老2割, QStringLiteral("前期・後期　高齢負担２割")},
        {&Opt_負担老3割, QStringLiteral("前期・後期　高齢負担３割")}, {&Opt_負担2割, QStringLiteral("負担２割")},
        {&Opt_負担3割, QStringLiteral("負担３割")}, {&Opt_負担なし, QStringLiteral("負担なし")}};
    static const char *const burdenNames[] = {"Opt_負担1割", "Opt_負担老2割", "Opt_負担老3割",
                                              "Opt_負担2割", "Opt_負担3割", "Opt_負担なし"};
    const int widths[] = {3000, 3000, 3000, 1700, 1700, 1700};
    // x runs along the row, each button starting where the one before it ends: 120, 3120, 6120,
    // 9120, 10820 and 12520. The last one ends at 14220, inside the box's width of 14900.
    int x = 120;
    for (int i = 0; i < burdens.size(); ++i) {
        auto *o = named<QRadioButton>(burden, QString::fromUtf8(burdenNames[i]));
        o->setText(burdens[i].second);
        o->setGeometry(twipsRect(x, 150, widths[i], 300));
        x += widths[i];
        burdenGroup->addButton(o);
        *burdens[i].first = o;
    }
    Opt_負担1割->setChecked(true);
    Opt_負担なし->setEnabled(false);

    label(QStringLiteral("まる福"), 120, 2700, 800);
    まる福 = named<QComboBox>(f, QStringLiteral("まる福"));
    まる福->addItems({QStringLiteral("なし"), QStringLiteral("後期高齢者"), QStringLiteral("子供"),
                      QStringLiteral("障害者"), QStringLiteral("ひとり親家庭等"), QStringLiteral("被爆者")});
    まる福->setCurrentIndex(-1);
    まる福->setGeometry(twipsRect(960, 2700 - FrameTop, 1900, 360));
    label(QStringLiteral("福祉番号"), 3000, 2700, 900);
    福祉番号 = edit(QStringLiteral("福祉番号"), 3900, 2700, 1200);
    setCharacterLimit(福祉番号, 8);
    setImeMode(福祉番号, ImeModeDisabled);
    Cmd_福祉番号検索 = named<QPushButton>(f, QStringLiteral("Cmd_福祉番号検索"));
    Cmd_福祉番号検索->setText(QStringLiteral("…"));
    Cmd_福祉番号検索->setGeometry(twipsRect(5150, 2685 - FrameTop, 450, 390));
    label(QStringLiteral("市町村"), 5700, 2700, 700);
    福祉番号_市町村名 = edit(QStringLiteral("福祉番号_市町村名"), 6400, 2700, 2400);
    label(QStringLiteral("受給者番号"), 8900, 2700, 1000);
    まる福_受給者番号 = edit(QStringLiteral("まる福_受給者番号"), 9900, 2700, 1500);

    auto *selfPay = new QGroupBox(QStringLiteral("自己負担"), f);
    selfPay->setObjectName(QStringLiteral("Frame自己負担"));
    selfPay->setGeometry(twipsRect(960, 3120 - FrameTop, 6200, 480));
    auto *selfPayGroup = new QButtonGroup(this);
    Opt_自己負担1割 = named<QRadioButton>(selfPay, QStringLiteral("Opt_自己負担1割"));
    Opt_自己負担1割->setText(QStringLiteral("負担１割"));
    Opt_自己負担1割->setGeometry(twipsRect(120, 150, 1300, 300));
    Opt_自己負担額 = named<QRadioButton>(selfPay, QStringLiteral("Opt_自己負担額"));
    Opt_自己負担額->setText(QStringLiteral("負担額"));
    Opt_自己負担額->setGeometry(twipsRect(1450, 150, 1100, 300));
    Opt_自己負担なし = named<QRadioButton>(selfPay, QStringLiteral("Opt_自己負担なし"));
    Opt_自己負担なし->setText(QStringLiteral("負担なし"));
    Opt_自己負担なし->setGeometry(twipsRect(4300, 150, 1300, 300));
    for (QRadioButton *o : {Opt_自己負担1割, Opt_自己負担額, Opt_自己負担なし})
        selfPayGroup->addButton(o);
    Opt_自己負担なし->setChecked(true);
    自己負担額 = named<QLineEdit>(selfPay, QStringLiteral("自己負担額"));
    自己負担額->setGeometry(twipsRect(2600, 120, 900, 330));
    setCharacterLimit(自己負担額, SheetMain::自己負担額Places);
    自己負担額->setAlignment(Qt::AlignRight);
    setImeMode(自己負担額, ImeModeDisabled);
    addDialogLabel(selfPay, QStringLiteral("lbl_円"), QStringLiteral("円"), 3550, 120, 300, 330);
}

void MeinFrm::buildTreatment()
{
    QWidget *f = Frame;
    // The lambda takes y in window twips, like frameEdit, while the x that option and check take
    // counts from the left edge of the group box they are placed in.
    auto group = [f](const QString &name, const QString &caption, int x, int y, int w, int h) {
        auto *g = new QGroupBox(caption, f);
        g->setObjectName(name);
        g->setGeometry(twipsRect(x, y - FrameTop, w, h));
        return g;
    };
    auto option = [](QWidget *parent, QButtonGroup *g, const QString &name, const QString &text, int x, int w) {
        auto *o = named<QRadioButton>(parent, name);
        o->setText(text);
        o->setGeometry(twipsRect(x, 180, w, 300));
        g->addButton(o);
        return o;
    };
    auto check = [](QWidget *parent, const QString &name, const QString &text, int x, int w) {
        auto *c = named<QCheckBox>(parent, name);
        c->setText(text);
        c->setGeometry(twipsRect(x, 180, w, 300));
        return c;
    };

    QGroupBox *kind = group(QStringLiteral("Frame施術別"), QStringLiteral("施術別"), 120, 3660, 2600, 540);
    auto *kindGroup = new QButtonGroup(this);
    Opt_マッサージ = option(kind, kindGroup, QStringLiteral("Opt_マッサージ"), QStringLiteral("マッサージ"), 120, 1300);
    Opt_鍼灸 = option(kind, kindGroup, QStringLiteral("Opt_鍼灸"), QStringLiteral("鍼灸"), 1500, 900);
    Opt_鍼灸->setChecked(true);

    addDialogLabel(f, QStringLiteral("lbl_マッサージ部位数"), QStringLiteral("ﾏｯｻ-ｼﾞ部位数"), 2900, 3780 - FrameTop, 1200, 360);
    マッサージ部位数 = named<QComboBox>(f, QStringLiteral("マッサージ部位数"));
    マッサージ部位数->setGeometry(twipsRect(4100, 3780 - FrameTop, 800, 360));
    マッサージ部位数2 = named<QComboBox>(f, QStringLiteral("マッサージ部位数2"));
    マッサージ部位数2->setGeometry(twipsRect(4950, 3780 - FrameTop, 800, 360));
    addDialogLabel(f, QStringLiteral("lbl_部位"), QStringLiteral("部位"), 5800, 3780 - FrameTop, 500, 360);
    addDialogLabel(f, QStringLiteral("lbl_鍼灸施術内容"), QStringLiteral("鍼灸施術内容"), 6400, 3780 - FrameTop, 1300, 360);
    鍼灸施術内容 = named<QComboBox>(f, QStringLiteral("鍼灸施術内容"));
    鍼灸施術内容->setGeometry(twipsRect(7700, 3780 - FrameTop, 3000, 360));

    // The treatment frames stand in the left column, clear of the home-visit
    // list whose cells begin at x 6240.
    QGroupBox *hot = group(QStringLiteral("Frame温罨法等"), QStringLiteral("温罨法等"), 120, 4260, 4400, 540);
    auto *hotGroup = new QButtonGroup(this);
    Opt_温罨法 = option(hot, hotGroup, QStringLiteral("Opt_温罨法"), QStringLiteral("温罨法"), 120, 1200);
    Opt_温罨電光器 = option(hot, hotGroup, QStringLiteral("Opt_温罨電光器"), QStringLiteral("温罨電光器"), 1400, 1600);
    Opt_温罨なし = option(hot, hotGroup, QStringLiteral("Opt_温罨なし"), QStringLiteral("温罨なし"), 3050, 1300);
    Opt_温罨なし->setChecked(true);

    QGroupBox *limbs = group(QStringLiteral("Frame矯正術"), QStringLiteral("矯正術"), 120, 4860, 5100, 540);
    addDialogLabel(limbs, QStringLiteral("lbl_変形徒手"), QStringLiteral("変形徒手"), 120, 180, 900, 300);
    const QStringList limbNames = {QStringLiteral("右上肢"), QStringLiteral("左上肢"), QStringLiteral("右下肢"),
                                   QStringLiteral("左下肢")};
    // The index fixes which limb a box stands for, from 右上肢 at 0 to 左下肢 at 3. The boxes start 980
    // twips apart and are 950 wide, so the last runs from 3990 to 4940 inside the 5100 of its
    // group.
    for (int i = 0; i < 4; ++i)
        Chk_変[size_t(i)] = check(limbs, QStringLiteral("Chk_変") + limbNames[i], limbNames[i], 1050 + i * 980, 950);

    QGroupBox *electro = group(QStringLiteral("Frame電療"), QStringLiteral("電療"), 120, 5460, 4400, 540);
    const QStringList electroNames = {QStringLiteral("電気針"), QStringLiteral("電気温灸器"),
                                      QStringLiteral("電気光線器具")};
    const int electroX[] = {120, 1200, 2600};
    for (int i = 0; i < 3; ++i)
        Chk_電[size_t(i)] = check(electro, QStringLiteral("Chk_") + electroNames[i], electroNames[i], electroX[i], 1600);

    一括出力FLG = named<QPushButton>(f, QStringLiteral("一括出力FLG"));
    一括出力FLG->setText(QStringLiteral("連続印刷"));
    // A checkable button keeps its pressed state, so it serves as an on/off flag and not as a
    // command. beginNewSheet switches it on for a new sheet.
    一括出力FLG->setCheckable(true);
    一括出力FLG->setGeometry(twipsRect(11000, 3720 - FrameTop, 1500, 450));
}

void MeinFrm::buildHomeVisit()
{
    QWidget *f = Frame;
    auto *switchBox = new QGroupBox(QStringLiteral("往療"), f);
    switchBox->setObjectName(QStringLiteral("Frame1"));
    switchBox->setGeometry(twipsRect(120, 6060 - FrameTop, 2400, 540));
    auto *visitGroup = new QButtonGroup(this);
    Opt_往療あり = named<QRadioButton>(switchBox, QStringLiteral("Opt_往療あり"));
    Opt_往療あり->setText(QStringLiteral("往療あり"));
    Opt_往療あり->setGeometry(twipsRect(120, 180, 1100, 300));
    Opt_往療なし = named<QRadioButton>(switchBox, QStringLiteral("Opt_往療なし"));
    Opt_往療なし->setText(QStringLiteral("往療なし"));
    Opt_往療なし->setGeometry(twipsRect(1250, 180, 1100, 300));
    visitGroup->addButton(Opt_往療あり);
    visitGroup->addButton(Opt_往療なし);
    Opt_往療なし->setChecked(true);

    auto *reasons = new QGroupBox(QStringLiteral("往療理由"), f);
    reasons->setObjectName(QStringLiteral("Frame往療理由"));
    reasons->setGeometry(twipsRect(120, 6660 - FrameTop, 4800, 540));
    const QStringList reasonTexts = {QStringLiteral("1：独歩に"), QStringLiteral("2：認知症"), QStringLiteral("3：その他")};
    for (int i = 0; i < 3; ++i) {
        // The object names count from 1 while the array counts from 0: Chk_往療理由[0] is named
        // Chk_往療理由1.
        auto *c = named<QCheckBox>(reasons, QStringLiteral("Chk_往療理由%1").arg(i + 1));
        c->setText(reasonTexts[i]);
        c->setGeometry(twipsRect(120 + i * 1550, 180, 1500, 300));
        Chk_往療理由[size_t(i)] = c;
    }
    addDialogLabel(f, QStringLiteral("lbl_往療の理由"), QStringLiteral("往療の理由"), 120, 7260 - FrameTop, 1200, 330);
    往療理由 = named<QComboBox>(f, QStringLiteral("往療理由"));
    往療理由->setEditable(true);
    往療理由->setGeometry(twipsRect(120, 7590 - FrameTop, 5900, 360));
    addDialogLabel(f, QStringLiteral("lbl_要介護度"), QStringLiteral("要介護度"), 120, 8040 - FrameTop, 900, 330);
    要介護度 = named<QLineEdit>(f, QStringLiteral("要介護度"));
    setCharacterLimit(要介護度, 1);
    要介護度->setGeometry(twipsRect(1050, 8040 - FrameTop, 400, 360));
    setImeMode(要介護度, ImeModeDisabled);

    // The list: headers, the clinic row, five rows onto the thirty of W_往療.
    const int colX[] = {6240, 6645, 7440, 9645, 13215, 14010};
    // Widths and left edges belong together. The columns meet to within 5 twips, for instance 6645
    // + 795 = 7440 and 9645 + 3570 = 13215, and the last ends at 14700, just before the scroll bar
    // at 14715. Changing a width means moving the columns to its right.
    const int colW[] = {405, 795, 2200, 3570, 800, 690};
    const QStringList heads = {QStringLiteral("行"), QStringLiteral("ID"), QStringLiteral("前患家名"),
                               QStringLiteral("住所"), QStringLiteral("距離"), QStringLiteral("特加")};
    for (int c = 0; c < 6; ++c) {
        QLabel *h = addDialogLabel(f, QStringLiteral("lbl_見出") + heads[c], heads[c], colX[c], 4560 - FrameTop,
                                   colW[c], 400);
        h->setAlignment(Qt::AlignCenter);
        h->setFrameShape(QFrame::Box);
    }
    // Gives a label its place in the list and its border. The labels passed in are created with a
    // dummy rectangle of 0, 0, 1, 1, because this geometry replaces it at once.
    auto cell = [f](QLabel *l, int x, int y, int w) {
        l->setGeometry(twipsRect(x, y - FrameTop, w, 450));
        l->setFrameShape(QFrame::Box);
        return l;
    };
    施術所行 = cell(addDialogLabel(f, QStringLiteral("施術所行"), QStringLiteral("－"), 0, 0, 1, 1), colX[0], 4965, colW[0]);
    施術所行->setAlignment(Qt::AlignCenter);
    往療ID_施術所 = cell(addDialogLabel(f, QStringLiteral("往療ID_施術所"), QStringLiteral("－"), 0, 0, 1, 1), colX[1], 4965,
                         colW[1]);
    往療ID_施術所->setAlignment(Qt::AlignCenter);
    前患家名_施術所 = cell(addDialogLabel(f, QStringLiteral("前患家名_施術所"), ClinicPlaceName.toString(), 0, 0, 1, 1),
                           colX[2], 4965, colW[2]);
    住所_施術所 = cell(addDialogLabel(f, QStringLiteral("住所_施術所"), QString(), 0, 0, 1, 1), colX[3], 4965, colW[3]);
    距離_施術所 = named<QLineEdit>(f, QStringLiteral("距離_施術所"));
    距離_施術所->setGeometry(twipsRect(colX[4], 4965 - FrameTop, colW[4], 450));
    // The clinic's row is passed as -1, which keeps it apart from the visible rows, whose indexes
    // start at 0.
    makeDistanceBox(距離_施術所, [this](const QString &brought) { distanceBrought(-1, brought); });
    特地lbl_施術所 = cell(addDialogLabel(f, QStringLiteral("特地lbl_施術所"), QString(), 0, 0, 1, 1), colX[5], 4965, colW[5]);
    Chk_特地_施術所 = named<QCheckBox>(f, QStringLiteral("Chk_特地_施術所"));
    Chk_特地_施術所->setGeometry(twipsRect(14265, 4965 - FrameTop + 90, 270, 270));

    for (int i = 0; i < VisibleVisitRows; ++i) {
        // Rows follow the clinic's row at 4965 in steps of its height, 450. With five rows the
        // last starts at 7215 and ends at 7665, which is also where the scroll bar ends (5385 +
        // 2280).
        const int y = 5415 + 450 * i;
        const QString n = QString::number(i);
        行[size_t(i)] = cell(addDialogLabel(f, QStringLiteral("行_") + n, QString::number(i + 1), 0, 0, 1, 1), colX[0], y,
                             colW[0]);
        行[size_t(i)]->setAlignment(Qt::AlignCenter);
        auto rowEdit = [&](const QString &name, int c) {
            auto *e = named<QLineEdit>(f, name + QLatin1Char('_') + n);
            e->setGeometry(twipsRect(colX[c], y - FrameTop, colW[c], 450));
            return e;
        };
        往療ID[size_t(i)] = rowEdit(QStringLiteral("往療ID"), 1);
        setCharacterLimit(往療ID[size_t(i)], 4);
        往療ID[size_t(i)]->setAlignment(Qt::AlignCenter);
        setImeMode(往療ID[size_t(i)], ImeModeDisabled);
        前患家名[size_t(i)] = rowEdit(QStringLiteral("前患家名"), 2);
        住所[size_t(i)] = rowEdit(QStringLiteral("住所"), 3);
        距離[size_t(i)] = rowEdit(QStringLiteral("距離"), 4);
        // i is captured by value, so the handler keeps reporting the row it was made for after the
        // loop has moved on. It is the visible row, not the row of the stored table.
        makeDistanceBox(距離[size_t(i)], [this, i](const QString &brought) { distanceBrought(i, brought); });
        特地lbl[size_t(i)] = cell(addDialogLabel(f, QStringLiteral("特地lbl_") + n, QStringLiteral("　"), 0, 0, 1, 1),
                                  colX[5], y, colW[5]);
        Chk_特地[size_t(i)] = named<QCheckBox>(f, QStringLiteral("Chk_特地_") + n);
        Chk_特地[size_t(i)]->setGeometry(twipsRect(14265, y - FrameTop + 90, 270, 270));
        // A click replaces the row's stored flag the box did not stand for.
        onChange(Chk_特地[size_t(i)], this, [this, i](bool) { m_placeFlagUnlisted[size_t(i)].clear(); });
    }
    VScroll = named<QScrollBar>(f, QStringLiteral("VScroll"));
    VScroll->setOrientation(Qt::Vertical);
    // The scroll value is the 1-based table row shown in the top line. With thirty rows and five
    // visible the maximum is 30 - 5 + 1 = 26, where rows 26 to 30 are in view; a larger maximum
    // would scroll past the end of the table.
    VScroll->setRange(1, VisitRowCount - VisibleVisitRows + 1);
    VScroll->setSingleStep(1);
    VScroll->setPageStep(5);
    VScroll->setValue(1);
    VScroll->setGeometry(twipsRect(14715, 5385 - FrameTop, 285, 2280));
    VScroll->setEnabled(false);

    // The caption is the object name without its first four characters, so "Cmd_行挿入" shows 行挿入. A
    // name passed here must therefore start with "Cmd_" or another prefix of that length.
    auto rowButton = [f](const QString &name, int x) {
        auto *b = named<QPushButton>(f, name);
        b->setText(name.mid(4));
        b->setGeometry(twipsRect(x, 7740 - FrameTop, 1100, 420));
        b->setEnabled(false);
        return b;
    };
    Cmd_ID検索 = rowButton(QStringLiteral("Cmd_ID検索"), 6645);
    Cmd_行挿入 = rowButton(QStringLiteral("Cmd_行挿入"), 7800);
    Cmd_行削除 = rowButton(QStringLiteral("Cmd_行削除"), 8950);
    // The button was created in buildTreatment, before the controls of this block; siblings
    // created later would otherwise be stacked above it.
    一括出力FLG->raise();

    // Tab order of the home-visit rows: after the clinic's box, row by row.
    QWidget *previous = Chk_特地_施術所;
    for (int i = 0; i < VisibleVisitRows; ++i) {
        for (QWidget *w : std::initializer_list<QWidget *>{往療ID[size_t(i)], 前患家名[size_t(i)], 住所[size_t(i)],
                                                          距離[size_t(i)], Chk_特地[size_t(i)]}) {
            // setTabOrder places its second widget directly after its first, so previous has to
            // advance with each call for the pairs to form one chain.
            setTabOrder(previous, w);
            previous = w;
        }
    }
    // Tab goes on from the last row to the row buttons and 一括出力FLG. The Enter chain in connectKeys
    // leaves these four out, so the two orders differ here on purpose of use: Enter stays within
    // the fields.
    for (QWidget *w : std::initializer_list<QWidget *>{Cmd_ID検索, Cmd_行挿入, Cmd_行削除, 一括出力FLG}) {
        setTabOrder(previous, w);
        previous = w;
    }
}

void MeinFrm::buildCommands()
{
    // These buttons are children of the window, not of Frame, so the frame's state does not reach
    // them. They start disabled, and openEditing and toIdle switch the ones that belong to an open
    // sheet one by one.
    auto button = [this](const QString &name, const QString &text, int x, int w) {
        QPushButton *b = named<CaptionButton>(this, name);
        b->setText(text);
        b->setGeometry(twipsRect(x, 9180, w, 615));
        b->setEnabled(false);
        return b;
    };
    Cmd_受療者票 = button(QStringLiteral("Cmd_受療者票"), QStringLiteral("受療者票"), 120, 1350);
    Cmd_施術 = button(QStringLiteral("Cmd_施術"), QStringLiteral("施術"), 1500, 1350);
    Cmd_傷病等 = button(QStringLiteral("Cmd_傷病等"), QStringLiteral("   同意書   傷病等"), 2880, 1350);
    Cmd_保険証 = button(QStringLiteral("Cmd_保険証"), QStringLiteral("   保険証   人体図"), 4260, 1350);
    Cmd_印刷 = button(QStringLiteral("Cmd_印刷"), QStringLiteral("印刷"), 5640, 1350);
    // Each label stands under its button by using the same step of 1380: i = 2 gives x = 120 + 2 *
    // 1380 = 2880, the x of Cmd_傷病等, with the caption (Shift+F7).
    for (int i = 0; i < 5; ++i) {
        QLabel *l = addDialogLabel(this, QStringLiteral("Lab_F%1").arg(i + 5), QStringLiteral("(Shift+F%1)").arg(i + 5),
                                   120 + i * 1380, 9810, 1350, 300);
        l->setAlignment(Qt::AlignCenter);
        setTextColour(l, bgrColor(GreyText));
        Lab_F[size_t(i)] = l;
    }
    Cmd_削除 = button(QStringLiteral("Cmd_削除"), QStringLiteral("削除 （F11）"), 10300, 1500);
    Cmd_登録 = button(QStringLiteral("Cmd_登録"), QStringLiteral("保存 （F12）"), 11880, 1500);
    Cmd_Esc = button(QStringLiteral("Cmd_Esc"), QStringLiteral("終了"), 13460, 1500);
    // Exit has to work without an open sheet, so this button alone is enabled here; exitCommand
    // itself asks first when a sheet is being edited.
    Cmd_Esc->setEnabled(true);
}

void MeinFrm::fillLists(const MasterLists &lists)
{
    // A list that is not editable selects its first item as soon as one is added, and that emits a
    // change signal. The blockers hold back the signals of these three lists until the function
    // ends, including the reset to -1 below, so no rule reacts to a half-filled list.
    const QSignalBlocker b1(年号), b2(保険種別), b3(鍼灸施術内容);
    // Each item carries its code as its data.
    for (const CodedItem &e : lists.eras)
        年号->addItem(e.first, e.second);
    続柄->addItems(lists.relations);
    続柄->addItem(QString());
    for (const CodedItem &k : lists.insuranceKinds)
        保険種別->addItem(k.first, k.second);
    往療理由->addItems(lists.visitReasons);
    往療理由->addItem(QString());
    // The blank entry carries the code "0", so a chosen blank still yields a code; the state with
    // no entry chosen, index -1, has no data at all.
    鍼灸施術内容->addItem(QString(), QStringLiteral("0"));
    for (const CodedItem &c : lists.contents)
        鍼灸施術内容->addItem(c.first, c.second);
    for (QComboBox *list : {マッサージ部位数, マッサージ部位数2}) {
        list->addItem(QString());
        list->addItems(lists.regionCounts);
    }
    // Undoes the automatic choice of the first item, so that the window starts with nothing
    // chosen. beginNewSheet sets the starting values of a new sheet itself.
    for (QComboBox *list : {年号, 続柄, 保険種別, 往療理由, 鍼灸施術内容,
                            マッサージ部位数, マッサージ部位数2})
        list->setCurrentIndex(-1);
    続柄->setEditText(QString());
    往療理由->setEditText(QString());
}

// ---------------------------------------------------------------- start-up and end

bool MeinFrm::startUp(WindowRegistry &registry)
{
    // Before anything of the window is shown: a start that may not go on says so alone.
    if (!announceSingleInstance(registry, {sheetCaption(), sheetRunningText()}))
        return false;
    // No close command: the window refuses the title bar's × itself.
    takeProgramWindow(this, &registry, TitleBarClose::Refused);
    年齢->clear();
    move(0, 0);
    show();
    // The window has just been shown but not yet drawn. Letting it paint here puts it on the
    // screen before the longer start-up work, whose progress texts would otherwise have nowhere to
    // appear.
    processPending();

    std::optional<SheetStartup> started = runSheetStartup([this](const QString &t) {
        setStatus(t);
        processPending();
    });
    // An empty result ends the start before the databases and lists are touched; the caller learns
    // of it from the return value, with the window already shown.
    if (!started)
        return false;
    m_month = std::move(started->month);
    m_work = std::move(started->work);

    施術者名->setText(CurrentInstitution.施術者名);
    // A month such as "2024/05/01" gives "[ 5月分 ]", without a leading zero. If CurrentMonth does
    // not parse, the number is left out and the label reads "[ 月分 ]".
    const QDate month = QDate::fromString(CurrentMonth, QStringLiteral("yyyy/MM/dd"));
    当月度->setText(QStringLiteral("[ ") + (month.isValid() ? QString::number(month.month()) : QString())
                    + QStringLiteral("月分 ]"));
    住所_施術所->setText(addressAfterPrefecture(CurrentInstitution.所在地, 50));
    fillLists(started->lists);

    // Byte limits (CP932) of the texts typed in Japanese.
    const QList<std::pair<QLineEdit *, int>> limits = {
        {患者名, 20}, {カナ, 20}, {市町村名, 20}, {都道府県名, 10}, {福祉番号_市町村名, 20},
        {まる福_受給者番号, SheetMain::まる福_受給者番号Bytes},
        {続柄->lineEdit(), 6}, {往療理由->lineEdit(), 60}};
    // The limits count bytes, not characters: kanji and full-width kana take two bytes in CP932
    // and half-width katakana one. A limit of 20 therefore holds ten full-width characters or
    // twenty half-width ones.
    for (const auto &[edit, bytes] : limits)
        setAnsiByteLimit(edit, bytes);
    for (int i = 0; i < VisibleVisitRows; ++i) {
        setAnsiByteLimit(前患家名[size_t(i)], 20);
        setAnsiByteLimit(住所[size_t(i)], 40);
    }

    // The rules of the initial state: nothing chosen, home visits off.
    treatmentKindRule(false);
    homeVisitSwitch(false);
    insuranceKindRule();
    welfareRule();
    batchFlagRule();
    setStatus(QString());
    処理区分->setFocus();
    m_pages->buildAheadAfterPaint();
    return true;
}

void MeinFrm::shutdown()
{
    // close() leads to closeEvent, which does the actual release. As that may be held back until
    // the running step is over, code after a call of shutdown must not count on the databases
    // being closed already; the callers here simply return.
    close();
}

void MeinFrm::closeEvent(QCloseEvent *event)
{
    // No close command: the window system's close is refused; the program's
    // own ends (exit, mode 9, a quit request from the launcher) go through
    // here, once the step under way (the command that ends it) is over
    // (takeProgramWindow holds them until then).
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    // The release comes before ended() is emitted, so whoever reacts to the signal finds the pages
    // unloaded and both databases closed.
    releaseAll();
    event->accept();
    emit ended();
}

void MeinFrm::releaseAll()
{
    // Pages go first: they hold pointers to the two databases, and unloading them after the close
    // would leave them standing on closed ones.
    m_pages->unloadAll();
    Patient_Frm::unload();
    m_month.close();
    m_work.close();
}

void MeinFrm::setStatus(const QString &text)
{
    setProgress(StatusBar, text);
}

void MeinFrm::processPending()
{
    // A step lets the window draw its progress here, and only that: a key or
    // click that reaches the window now would start another step inside this
    // one (during the start-up, before the connections are open).
    takeStepEvents();
}

namespace {

// The modes in the order of the items of 処理区分.
constexpr SheetMode ModeItems[] = {SheetMode::New, SheetMode::Change, SheetMode::Delete, SheetMode::Copy,
                                   SheetMode::End};

} // namespace

SheetMode MeinFrm::mode() const
{
    // currentIndex() is -1 when nothing is chosen, and the range check turns that into None before
    // the table is read.
    const int at = 処理区分->currentIndex();
    return at >= 0 && at < int(std::size(ModeItems)) ? ModeItems[at] : SheetMode::None;
}

void MeinFrm::setMode(SheetMode mode)
{
    // The reverse of mode(). SheetMode::None is not in the table, so the search runs to the end
    // and the list is set to -1, nothing chosen; Delete is found third and selects index 2.
    const auto *at = std::find(std::begin(ModeItems), std::end(ModeItems), mode);
    処理区分->setCurrentIndex(at == std::end(ModeItems) ? -1 : int(at - std::begin(ModeItems)));
}

bool MeinFrm::editing() const
{
    // No separate flag is kept: the sheet counts as open exactly while Frame is enabled. The
    // window's function keys and the question in exitCommand depend on this answer.
    return Frame->isEnabled();
}

// ---------------------------------------------------------------- modes

void MeinFrm::startMode()
{
    switch (mode()) {
    case SheetMode::New:
        beginNewSheet();
        return;
    case SheetMode::Change:
    case SheetMode::Delete:
    case SheetMode::Copy:
        Cmd_検索->setEnabled(true);
        // The mode is locked while a patient is being chosen, because later steps such as toIdle
        // read it again from this list.
        処理区分->setEnabled(false);
        // Enabling comes before setFocus, since a disabled widget cannot take the focus; the text
        // is then selected so that typing replaces an ID already there.
        患者ID->setEnabled(true);
        患者ID->setFocus();
        selectActiveText(患者ID);
        return;
    case SheetMode::End:
        shutdown();
        return;
    case SheetMode::None:
        MessageService::show(QStringLiteral("[処理区分]を確認してください。"), QStringLiteral("処理区分　不正"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        処理区分->setFocus();
        return;
    }
}

void MeinFrm::beginNewSheet()
{
    const Step starting; // it shows its steps, as the load does (loadSheet)
    // Pages left from an earlier sheet are dropped before the new one begins. This has to precede
    // the use of technique() further down, or the starting values written there would be lost with
    // the page.
    m_pages->unloadAll();
    std::optional<QString> id;
    try {
        // Both the missing ID and a database error return before any field is filled or the mode
        // is locked, so the window stays idle and the person can start again. Work that can fail
        // belongs inside this block, ahead of the first change to the sheet.
        id = nextPatientId(m_month);
        if (!id) {
            MessageService::show(patientIdExhaustedText(), QStringLiteral("患者ＩＤ 不正"), MsgIcon::Critical,
                                 MsgButtons::Ok, 1, this);
            return;
        }
        rebuildVisitTable(m_work);
    } catch (const DbError &e) {
        showDbError(e.message());
        return;
    }
    // The ID is set by code, past the four-character limit that the box places on typing.
    setTextPastLimit(患者ID, *id);
    // A new sheet has no stored state to compare with or keep, so whatever an earlier load left
    // here is replaced by an empty value.
    m_loaded = SheetValue{};
    // An empty master list leaves the choice at -1 instead of asking for an item that does not
    // exist. まる福 needs no such test, as its items are fixed in buildInsurance.
    保険種別->setCurrentIndex(保険種別->count() > 0 ? 0 : -1);
    まる福->setCurrentIndex(0);
    続柄->setCurrentIndex(続柄->count() > 0 ? 0 : -1);
    マッサージ部位数->setCurrentIndex(-1);
    マッサージ部位数2->setCurrentIndex(-1);
    一括出力FLG->setChecked(true);
    TechniqueFrm *technique = m_pages->technique();
    technique->転帰()->setCurrentIndex(0);
    technique->提出回数()->setText(QStringLiteral("1"));
    m_neverStored = true;
    処理区分->setEnabled(false);
    openEditing();
}

void MeinFrm::openEditing()
{
    // The frame must be enabled before 患者名 can take the focus at the end. From this line on
    // editing() is true, so Shift+F6 to F9 and F12 begin to act.
    Frame->setEnabled(true);
    Cmd_検索->setEnabled(false);
    for (QPushButton *b : {Cmd_登録, Cmd_施術, Cmd_傷病等, Cmd_保険証, Cmd_印刷})
        b->setEnabled(true);
    for (QLabel *l : Lab_F)
        setTextColour(l, windowTextColour());
    processPending();
    setImeMode(患者名, 4);
    患者名->setFocus();
}

void MeinFrm::toIdle()
{
    Frame->setEnabled(false);
    for (QPushButton *b : {Cmd_登録, Cmd_施術, Cmd_傷病等, Cmd_保険証, Cmd_印刷})
        b->setEnabled(false);
    for (QLabel *l : Lab_F)
        setTextColour(l, bgrColor(GreyText));
    // After a new sheet the assigned ID is cleared and the mode can be chosen again. In the other
    // modes the mode stays locked and the ID box reopens, so the next patient can be handled in
    // the same mode.
    if (mode() == SheetMode::New) {
        患者ID->clear();
        処理区分->setEnabled(true);
        処理区分->setFocus();
    } else {
        Cmd_検索->setEnabled(true);
        患者ID->setEnabled(true);
        患者ID->setFocus();
    }
}

void MeinFrm::leaveSheet()
{
    // Drops the sheet without asking and without saving. toIdle comes last because it reads the
    // mode still standing in 処理区分 to decide where the focus goes.
    m_pages->unloadAll();
    画面クリア();
    toIdle();
}

void MeinFrm::exitCommand()
{
    if (editing()) {
        const MsgResult answer = MessageService::show(
            QStringLiteral("入力中に終了ボタンが押されました。\r\nこのまま[受療者票入力]を終了してもよろしいですか？"),
            QStringLiteral("終了"), MsgIcon::Exclamation, MsgButtons::YesNo, 2, this);
        // Any answer other than Yes keeps the sheet open with its entries untouched.
        if (answer != MsgResult::Yes)
            return;
    }
    shutdown();
}

void MeinFrm::showDbError(const QString &engineText)
{
    MessageService::show(QStringLiteral("エラーが発生しました。更新処理を中断します。\r【エラー内容】") + engineText,
                         QStringLiteral("エラー"), MsgIcon::Exclamation, MsgButtons::Ok, 1, this);
}

// ---------------------------------------------------------------- keys

void MeinFrm::connectKeys()
{
    // Enter moves through the sheet in this order, to the next field that can
    // take the focus: of a group of options only the chosen one, as Tab does;
    // after a closed home-visit block, back to 患者名.
    QList<QWidget *> chain{患者名, カナ, Opt_男性, Opt_女性, 年号, 年, 月, 日, 続柄, 保険種別, 都道府県名, 保険者番号,
                           市町村名, Opt_負担1割, Opt_負担老2割, Opt_負担老3割, Opt_負担2割, Opt_負担3割, Opt_負担なし,
                           まる福, 福祉番号, 福祉番号_市町村名, まる福_受給者番号, Opt_自己負担1割, Opt_自己負担額,
                           Opt_自己負担なし, 自己負担額, Opt_マッサージ, Opt_鍼灸, マッサージ部位数, マッサージ部位数2,
                           Opt_温罨法, Opt_温罨電光器, Opt_温罨なし};
    chain << Chk_変[0] << Chk_変[1] << Chk_変[2] << Chk_変[3] << 鍼灸施術内容 << Chk_電[0] << Chk_電[1] << Chk_電[2]
          << Opt_往療あり << Opt_往療なし << Chk_往療理由[0] << Chk_往療理由[1] << Chk_往療理由[2] << 往療理由 << 要介護度
          << 距離_施術所 << Chk_特地_施術所;
    // The chain ends at the flag box of the last visible row. Enter there does not follow the
    // chain, because that cell's rule below consumes the key to scroll on.
    for (int i = 0; i < VisibleVisitRows; ++i)
        chain << 往療ID[size_t(i)] << 前患家名[size_t(i)] << 住所[size_t(i)] << 距離[size_t(i)] << Chk_特地[size_t(i)];
    installEnterFocusChain(chain, true, EnterFocusChain::ChosenOptionOnly);

    // The window sees every key of its controls first (KeyPreview), ahead of
    // the chain; the control's own handling follows unless a rule consumed it.
    const QList<QWidget *> all = findChildren<QWidget *>();
    for (QWidget *w : all) {
        // Containers stay out: a key their child leaves unused would come round again.
        if (w->objectName().isEmpty() || w == Frame || qobject_cast<QGroupBox *>(w))
            continue;
        w->installEventFilter(this);
    }

    auto isEnter = [](const QKeyEvent *e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; };
    // Delete empties a list.
    auto deleteEmpties = [](QComboBox *list) {
        // Returns a rule that consumes Delete after setting the list to -1, the same state
        // fillLists leaves. Other keys return false and reach the list as usual.
        return [list](QKeyEvent *e) {
            if (e->key() != Qt::Key_Delete)
                return false;
            list->setCurrentIndex(-1);
            return true;
        };
    };

    // The keys of a box that start a command (a load, a lookup, a list).
    const auto command = [isEnter](QKeyEvent *e, const std::function<void()> &handler) {
        // Enter, F1 and F11 may start a command and so run as a step; any other key calls the
        // handler directly. The handlers capture the event by pointer, and it is gone once the key
        // press has been dealt with, so they must finish within this call and not keep it.
        if (isEnter(e) || e->key() == Qt::Key_F1 || e->key() == Qt::Key_F11)
            runCommand(handler);
        else
            handler();
    };

    m_keyRules.insert(処理区分, [this, isEnter](QKeyEvent *e) {
        if (!isEnter(e))
            return false;
        runCommand([this] { startMode(); });
        return true;
    });
    m_keyRules.insert(患者ID, [this, isEnter, command](QKeyEvent *e) {
        command(e, [this, e] { patientIdKey(e); });
        // Enter and Escape stop here whatever patientIdKey did with them, so Enter does not also
        // travel on. Other keys still reach the box, which is how digits get typed.
        return isEnter(e) || e->key() == Qt::Key_Escape;
    });
    m_keyRules.insert(患者名, [this](QKeyEvent *e) {
        if (e->key() != Qt::Key_Escape)
            return false;
        // Escape elsewhere in the sheet only moves the focus to 患者名 (see eventFilter), so from
        // another field it takes a second press to drop the sheet.
        leaveSheet();
        return true;
    });
    for (QComboBox *list : {年号, マッサージ部位数, マッサージ部位数2})
        m_keyRules.insert(list, deleteEmpties(list));
    m_keyRules.insert(保険者番号, [this, isEnter, command](QKeyEvent *e) {
        command(e, [this, e] { insurerKey(e); });
        // Consuming Enter keeps the chain from moving the focus as well; where it goes next is up
        // to insurerKey. The same holds for 福祉番号 and welfareKey below.
        return isEnter(e);
    });
    m_keyRules.insert(市町村名, [this, isEnter](QKeyEvent *e) {
        if (isEnter(e))
            municipalityEnter(); // then on along the chain
        return false;
    });
    m_keyRules.insert(福祉番号, [this, isEnter, command](QKeyEvent *e) {
        command(e, [this, e] { welfareKey(e); });
        return isEnter(e);
    });
    m_keyRules.insert(一括出力FLG, [this, isEnter](QKeyEvent *e) {
        // The button is not part of the Enter chain, so its way back to the first field has to be
        // given here. Consuming the key also keeps the button from acting on it.
        if (!isEnter(e) && e->key() != Qt::Key_Escape)
            return false;
        患者名->setFocus();
        return true;
    });

    // The home-visit block: Up and Down within a column (consumed).
    m_keyRules.insert(距離_施術所, [this](QKeyEvent *e) {
        switch (e->key()) {
        case Qt::Key_Up: Chk_往療理由[2]->setFocus(); return true;
        case Qt::Key_Down: 距離[0]->setFocus(); return true;
        default: return false;
        }
    });
    m_keyRules.insert(Chk_特地_施術所, [this](QKeyEvent *e) {
        switch (e->key()) {
        case Qt::Key_Up: 要介護度->setFocus(); return true;
        case Qt::Key_Down: Chk_特地[0]->setFocus(); return true;
        default: return false;
        }
    });
    for (int i = 0; i < VisibleVisitRows; ++i) {
        m_keyRules.insert(往療ID[size_t(i)], [this, i, isEnter, command](QKeyEvent *e) {
            command(e, [this, i, e] { visitIdKey(i, e); });
            // Up and Down are consumed along with Enter because visitIdKey receives them too;
            // letting them through would hand the same key to the box a second time.
            return isEnter(e) || e->key() == Qt::Key_Up || e->key() == Qt::Key_Down;
        });
        const std::array<QWidget *, 4> cells = {前患家名[size_t(i)], 住所[size_t(i)], 距離[size_t(i)],
                                                 Chk_特地[size_t(i)]};
        for (int c = 0; c < 4; ++c) {
            const bool lastCell = c == 3 && i == VisibleVisitRows - 1;
            m_keyRules.insert(cells[size_t(c)], [this, i, c, lastCell, isEnter](QKeyEvent *e) {
                if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
                    // The cells array leaves out the ID, which has its own rule, so c = 0 is
                    // column 1 of the row. The last argument is true just for c = 2, the distance.
                    moveInColumn(column(c + 1), i, e->key() == Qt::Key_Up ? -1 : 1, c == 2);
                    return true;
                }
                if (!lastCell || !isEnter(e))
                    return false;
                // Enter in the last cell brings the next place into view.
                if (VScroll->value() < VScroll->maximum())
                    VScroll->setValue(VScroll->value() + 1);
                // The focus returns to the ID in the same bottom line, which by then shows the
                // next place: with the bar at 1 the bottom line is table row 5, and after the step
                // to 2 it is row 6. At the maximum the view stays, and Enter goes back to the
                // start of the same row.
                往療ID[size_t(i)]->setFocus();
                return true;
            });
        }
    }
}

void MeinFrm::queueSelectOnEntry(QWidget *box)
{
    // After the box's own focus handling and whatever the entry set in motion.
    if (qobject_cast<QLineEdit *>(box) || qobject_cast<QComboBox *>(box))
        QMetaObject::invokeMethod(
            this,
            [box = QPointer<QWidget>(box)] {
                // The call is queued, so the box may have been destroyed by the time it runs; the
                // QPointer is then null and nothing is selected.
                if (box)
                    selectActiveText(box);
            },
            Qt::QueuedConnection);
}

// Sees events before the watched control does; returning true swallows them. Key presses go
// through window commands, character filter and the control's own rule, in that order. Focus
// events return false in every branch, since the control needs them for its caret and its own
// state.
bool MeinFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The window's keys, only while a sheet is open; the key goes on to the control.
        if (editing()) {
            // The keypad flag is removed because the comparison below is exact. Shift must be the
            // only modifier left, so Ctrl+Shift+F6 does not open a page.
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            const int k = key->key();
            if (mods == Qt::ShiftModifier && k >= Qt::Key_F6 && k <= Qt::Key_F9) {
                // The index counts from F6: Shift+F6, shown under 施術, gives 0 and Shift+F9, under
                // 印刷, gives 3.
                runCommand([this, k] { pageCommand(k - Qt::Key_F6); });
            } else if (k == Qt::Key_F12) {
                runCommand([this] { saveCommand(); });
            } else if (k == Qt::Key_Escape && 患者名->isEnabled()) {
                患者名->setFocus();
            }
        }
        // Character filters of the digit fields.
        const QString text = key->text();
        // Backspace, Tab, Enter and Ctrl combinations such as Ctrl+V carry no text or a control
        // character below 32, so they skip the filter. A paste therefore still reaches the box,
        // where makeDistanceBox deals with it.
        if (!text.isEmpty() && text.at(0).unicode() >= 32) {
            const QChar c = text.at(0);
            const bool distance = watched == 距離_施術所 || std::find(距離.begin(), 距離.end(), watched) != 距離.end();
            // isDigit() also accepts full-width and other digits, so the test below 128 narrows it
            // to 0 to 9. The point is let through however often it is typed; "1.2." is sorted out
            // when the box is left.
            if (distance && !(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.'))
                return true;
            if (watched == 要介護度 && !(c.isDigit() && c.unicode() < 128))
                return true;
        }
        // What the rule returns decides whether the key goes further: true ends it here, while
        // false passes it to the chain and the control. Widgets without a rule fall through to
        // false.
        const auto rule = m_keyRules.constFind(watched);
        if (rule != m_keyRules.constEnd() && rule.value()(key))
            return true;
        return false;
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // The box's menu or a message box taking the focus for a while is no
        // leaving of the box: its row stays lit, its text as it stands and
        // the selection where the person left it.
        if (!m_focusMoves.isMove(watched, event))
            return false;
        const bool in = event->type() == QEvent::FocusIn;
        // A press of the mouse places the caret itself, and a drag from it
        // selects; only Tab, Enter and the program enter a box selecting.
        const bool selects = in && !isFocusInByCaretPress(event);
        for (int i = 0; i < VisibleVisitRows; ++i) {
            for (QWidget *cellWidget : std::initializer_list<QWidget *>{往療ID[size_t(i)], 前患家名[size_t(i)],
                                                                       住所[size_t(i)], 距離[size_t(i)],
                                                                       Chk_特地[size_t(i)]}) {
                if (watched != cellWidget)
                    continue;
                if (in) {
                    if (cellWidget->isEnabled()) {
                        カーソル有(i);
                        if (selects)
                            queueSelectOnEntry(cellWidget);
                    }
                } else {
                    // The distance gets its final form before the row is left, so a typed "5"
                    // already stands as "5.0" when カーソル無 runs.
                    if (cellWidget == 距離[size_t(i)])
                        showLeftDistance(距離[size_t(i)]);
                    カーソル無(i);
                }
                return false;
            }
        }
        if (watched == 距離_施術所 || watched == Chk_特地_施術所) {
            if (!in && watched == 距離_施術所)
                showLeftDistance(距離_施術所);
            paintClinicRow(in);
            if (selects)
                queueSelectOnEntry(static_cast<QWidget *>(watched));
            return false;
        }
        if (in && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            // Buttons such as 行挿入 and 行削除 take the focus when clicked, and the row they are meant
            // for must still be known then. The focus may move to the widgets listed here without
            // forgetting it; entering any other field outside the list of places sets m_visitRow
            // to -1, no row.
            const bool keepsRow = qobject_cast<QPushButton *>(w) || w == 処理区分 || w == 患者ID
                                  || w == Opt_自己負担額 || w == VScroll
                                  || std::find(Chk_往療理由.begin(), Chk_往療理由.end(), w) != Chk_往療理由.end();
            if (!keepsRow)
                m_visitRow = -1;
            if (selects)
                queueSelectOnEntry(w);
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // These three cells of the clinic's row are labels and take no focus themselves, so a
        // click on one is led to the row's distance box, provided home visits have it enabled.
        if ((watched == 往療ID_施術所 || watched == 住所_施術所 || watched == 前患家名_施術所) && 距離_施術所->isEnabled())
            距離_施術所->setFocus();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kb::sheet
