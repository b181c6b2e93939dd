/*
 * Builds the window that switches form styles and prints blank forms, and carries its choices to
 * and from the stores. The constructor only lays out the controls with their default choices;
 * start() then opens the databases, loads the month and clinic values, sets the boxes from the
 * stored row and flags, and last creates the runner that previews and prints. From then on the
 * boxes themselves are the state: updating and printing read them afresh through screenRow(),
 * screenFlags() and blankFormChoice(). A finished update closes the window, and closing it closes
 * both databases.
 */
#include "formstyle/mein_frm.h"

#include "common/apppaths.h"
#include "common/command.h"
#include "common/formparts.h"
#include "common/monthdb.h"
#include "common/programstart.h"
#include "common/scriptedinput.h"
#include "common/step.h"
#include "common/textentry.h"
#include "formstyle/togglebuttons.h"
#include "platform/messageservice.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

namespace kb::formstyle {

const QString MEIN_Frm::Caption = QStringLiteral("書式切替");
const QString MEIN_Frm::RunningText = QStringLiteral("『書式切替』は既に開かれています。");

namespace {

constexpr int WindowWidth = 12900;
// Both frames are tall enough for the update button and its five-line note
// below the last pair of choices.
constexpr int FrameHeight = 8550;
// 1050 above the frames, their 8550 and 450 below them give 10050.
constexpr int WindowHeight = 1050 + FrameHeight + 120 + 330;
// The lowest byte of these colours is red and the highest blue, so 0xC0 is a red and 0xC00000 a
// blue. Read as the usual RRGGBB they would be swapped.
constexpr unsigned Purple = 0x800080;
constexpr unsigned Teal = 0x808000;
constexpr unsigned Red = 0xC0;
constexpr unsigned ChosenBlue = 0xC00000;
const QString UpdateTitle = QStringLiteral("様式更新");

// The insurance grid: its column of M_様式設定, row caption and box, left
// column top to bottom, then the right column.
struct GridRow
{
    const char *column;
    const char *caption;
    const char *box;
};
// Position decides the place on the screen: entries 0 to 3 form the left column and 4 to 7 the
// right. The order differs from systemColumns(), where まる福 comes first, so the two lists are
// matched by column name and never by index.
constexpr GridRow Grid[] = {
    {"老人保健", "後期高齢者", "Chk_老健_標準"},     {"国民健保", "国民健保", "Chk_国保_標準"},
    {"退職者", "退職者", "Chk_退職者_標準"},         {"市町村共済", "市町村共済", "Chk_共済_標準"},
    {"健康保険協", "健康保険（協）", "Chk_健保協_標準"}, {"健康保険組", "健康保険（組）", "Chk_健保組_標準"},
    {"共済組合", "共済組合", "Chk_組合_標準"},       {"まる福", "まる障・まる福", "Chk_まる福_標準"},
};

// Finds the row member for a grid column by comparing the names byte by byte. The callers use the
// result without a check, so every column in Grid must also be in systemColumns(); a null member
// pointer must not reach them.
int FormStyleRow::*memberOf(const char *column)
{
    for (const SystemColumn &c : systemColumns()) {
        if (qstrcmp(c.column, column) == 0)
            return c.value;
    }
    return nullptr;
}

QLabel *colouredLabel(QWidget *parent, const QString &name, const QString &text, int left, int top, int width,
                      int height, unsigned colour, bool bold = false)
{
    QLabel *label = addDialogLabel(parent, name, text, left, top, width, height);
    // Works on a copy of the label's own palette, so that its other colours stay as they were.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, bgrColor(colour));
    label->setPalette(p);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

} // namespace

// Touches no database. The window can be built before it is known whether the program may run;
// start() decides that.
MEIN_Frm::MEIN_Frm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MEIN_Frm"));
    setWindowTitle(Caption);
    buildWindow();
    installApostropheFilter(this);
}

MEIN_Frm::~MEIN_Frm() = default;


void MEIN_Frm::buildWindow()
{
    setFixedSize(twips(WindowWidth), twips(WindowHeight));

    // The title on its pale yellow box over a grey shadow.
    auto *shadow = new QFrame(this);
    // Created before the title so that it lies beneath it: later siblings are stacked on top. The
    // offset of 90 twips to the right and down leaves the shadow's edge visible.
    shadow->setObjectName(QStringLiteral("Shape_3"));
    shadow->setGeometry(twipsRect(330, 270, 3000, 600));
    shadow->setStyleSheet(QStringLiteral("QFrame { background: %1; }").arg(bgrColor(0x808080).name()));
    QLabel *title = addTitleBox(this, Caption, 240, 180, 3000, 600);
    // Without this the label would not paint the window colour set below.
    title->setAutoFillBackground(true);
    QPalette tp = title->palette();
    tp.setColor(QPalette::Window, bgrColor(0xC0FFFF));
    title->setPalette(tp);

    m_当月度 = addDialogLabel(this, QStringLiteral("当月度"), QString(), 3700, 240, 2400, 480);
    QFont mf = m_当月度->font();
    mf.setPointSize(16);
    m_当月度->setFont(mf);

    auto *esc = new QPushButton(QStringLiteral("終了"), this);
    esc->setObjectName(QStringLiteral("Cmd_Esc"));
    esc->setGeometry(twipsRect(WindowWidth - 1650, 150, 1450, 700));
    esc->setAutoDefault(false);
    onCloseClick(esc, this);

    auto *styles = new QGroupBox(Caption, this);
    styles->setObjectName(QStringLiteral("Frame_様式設定"));
    styles->setGeometry(twipsRect(120, 1050, 6000, FrameHeight));
    buildStyleFrame(styles);

    m_printFrame = new QGroupBox(QStringLiteral("様式印刷　（罫線だけの用紙を印刷します）"), this);
    m_printFrame->setObjectName(QStringLiteral("Frame_様式印刷"));
    m_printFrame->setGeometry(twipsRect(6240, 1050, 6540, FrameHeight));
    buildPrintFrame(m_printFrame);

    m_status = addStatusBar(this, WindowWidth, WindowHeight);
}

// Builds a framed pair of toggle buttons with a note under it and enters both buttons in m_boxes,
// where the rest of the class finds them by name. The default chosen here matters beyond the
// display: when the style table is empty, start() stores what the boxes show, and otherwise the
// stored values only move a pair away from its default. The left button is returned.
QPushButton *MEIN_Frm::addPair(QGroupBox *parent, const QString &frameName, const QString &title, int left, int top,
                               const QString &leftName, const QString &leftCaption, const QString &rightName,
                               const QString &rightCaption, bool rightChosen, const QStringList &notes, bool redNotes)
{
    auto *frame = new QGroupBox(title, parent);
    frame->setObjectName(frameName);
    frame->setGeometry(twipsRect(left, top, 2760, 1380));
    QPushButton *a = makeToggleButton(frame, leftName, leftCaption, 120, 300, 1200, 420);
    QPushButton *b = makeToggleButton(frame, rightName, rightCaption, 1400, 300, 1200, 420);
    makeExclusivePair(a, b, ChosenBlue);
    (rightChosen ? b : a)->setChecked(true);
    m_boxes.insert(leftName, a);
    m_boxes.insert(rightName, b);
    QLabel *note = colouredLabel(frame, frameName + QStringLiteral("_注記"), notes.join(u'\n'), 120, 780, 2560, 540,
                                 redNotes ? Red : 0x000000);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note->setWordWrap(true);
    return a;
}

void MEIN_Frm::buildStyleFrame(QGroupBox *frame)
{
    colouredLabel(frame, QStringLiteral("lbl_支給申請書"), QStringLiteral("支給申請書 様式設定"), 180, 300, 5600, 330,
                  0x800000, true);
    for (int i = 0; i < int(std::size(Grid)); ++i) {
        // Four rows to a column: i = 5 gives left 3000 and top 690 + 1 * 480 = 1170.
        const GridRow &row = Grid[i];
        const int left = i < 4 ? 180 : 3000;
        const int top = 690 + (i % 4) * 480;
        // mid(4) below cuts the "Chk_" off, so Chk_国保_標準 gets the label lbl_国保_標準.
        const QString box = QString::fromUtf8(row.box);
        colouredLabel(frame, QStringLiteral("lbl_") + box.mid(4), QString::fromUtf8(row.caption), left, top, 1500, 420,
                      qstrcmp(row.column, "まる福") == 0 ? Teal : Purple, true);
        QPushButton *b = makeToggleButton(frame, box, QStringLiteral("標準"), left + 1540, top, 1150, 420);
        applyToggleRule(b);
        m_boxes.insert(box, b);
    }

    int top = 2700;
    addPair(frame, QStringLiteral("Frame_レセプト"), QStringLiteral("（レセプト）"), 120, top, QStringLiteral("Chk_旧様式"),
            QStringLiteral("旧様式"), QStringLiteral("Chk_新様式"), QStringLiteral("新様式"), true,
            {QStringLiteral("※令和6年10月施行様式"), QStringLiteral("（訪問施術料）")}, true);
    // The claim-form style is shown and stored back, never chosen here.
    box(QStringLiteral("Chk_旧様式"))->setEnabled(false);
    box(QStringLiteral("Chk_新様式"))->setEnabled(false);
    addPair(frame, QStringLiteral("Frame_領収書"), QStringLiteral("領収書 用紙設定"), 3000, top, QStringLiteral("Chk_A5"),
            QStringLiteral("A5用紙"), QStringLiteral("Chk_A4"), QStringLiteral("A4用紙"), false,
            {QStringLiteral("※一部負担金明細書も反映されます")}, false);
    // A pair is 1380 high, so this step leaves a gap of 100 between the rows.
    top += 1480;
    addPair(frame, QStringLiteral("Frame_同意書"), QStringLiteral("同意書 様式設定"), 120, top, QStringLiteral("Chk_同意書旧"),
            QStringLiteral("旧様式"), QStringLiteral("Chk_同意書新"), QStringLiteral("新様式"), true,
            {QStringLiteral("※令和 対応様式")}, true);
    addPair(frame, QStringLiteral("Frame_期末繰越"), QStringLiteral("期末繰越 自動印刷"), 3000, top,
            QStringLiteral("Chk_月次印刷する"), QStringLiteral("印刷する"), QStringLiteral("Chk_月次印刷しない"),
            QStringLiteral("印刷しない"), true, {QStringLiteral("（期限切れリスト）")}, false);
    top += 1480;
    addPair(frame, QStringLiteral("Frame_申請者名"), QStringLiteral("レセプト申請者名"), 120, top,
            QStringLiteral("Chk_申請者名印字"), QStringLiteral("印字する"), QStringLiteral("Chk_申請者名印字しない"),
            QStringLiteral("印字しない"), true, {QStringLiteral("（委任欄の申請者名）")}, false);
    addPair(frame, QStringLiteral("Frame_施術所名"), QStringLiteral("まる福施術所名"), 3000, top,
            QStringLiteral("Chk_施術所名印字"), QStringLiteral("印字する"), QStringLiteral("Chk_施術所名印字しない"),
            QStringLiteral("印字しない"), true, {QStringLiteral("（施術証明欄の施術所名）")}, false);

    // top is now 2700 + 1480 + 1480 + 1560 = 7220. The note of height 1200 ends at 8420, just
    // inside the frame height of 8550, so another row of pairs needs a taller frame.
    top += 1560;
    auto *update = new QPushButton(QStringLiteral("様式更新"), frame);
    update->setObjectName(QStringLiteral("Cmd_様式更新"));
    update->setGeometry(twipsRect(600, top + 150, 2000, 700));
    update->setAutoDefault(false);
    onClick(update, this, [this] { updateStyles(); });
    QLabel *note = colouredLabel(frame, QStringLiteral("lbl_注意"),
                                 QStringLiteral("【注意】\n書式切替後は\n[様式更新]を\n押す必要が\nあります。"), 3000, top,
                                 2000, 1200, Red);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// Adds one check box per entry of blankForms() and then the controls of a run. m_formBoxes is
// filled in table order, and blankFormChoice() relies on that: box i stands for form i.
void MEIN_Frm::buildPrintFrame(QGroupBox *frame)
{
    for (int i = 0; i < BlankFormCount; ++i) {
        const BlankForm &form = blankForms()[std::size_t(i)];
        auto *box = new QCheckBox(QString::fromUtf8(form.caption), frame);
        box->setObjectName(QString::fromUtf8(form.box));
        // Ten boxes to a column: i = 13 gives left 3300 and top 360 + 3 * 420 = 1620.
        box->setGeometry(twipsRect(i < 10 ? 180 : 3300, 360 + (i % 10) * 420, 3100, 390));
        if (form.captionColour != NoColour) {
            QPalette p = box->palette();
            p.setColor(QPalette::WindowText, bgrColor(form.captionColour));
            box->setPalette(p);
        }
        m_formBoxes.append(box);
    }
    const QString hiddenCaptions[] = {QStringLiteral("×【旧様式】まる障"), QStringLiteral("×【旧様式】まる福（後高）")};
    // These boxes are never shown, so the user cannot click them: allOn() ticks them, allOff()
    // clears them, and blankFormChoice() passes them on as one flag.
    for (int i = 0; i < 2; ++i) {
        auto *box = new QCheckBox(hiddenCaptions[i], frame);
        box->setObjectName(QString::fromUtf8(HiddenBoxes[i]));
        box->setGeometry(twipsRect(3300, 4560 + i * 420, 3100, 390));
        box->hide();
        m_hiddenBoxes.append(box);
    }

    auto *kinds = new QGroupBox(QStringLiteral("施術種別"), frame);
    kinds->setObjectName(QStringLiteral("Frame_施術種別"));
    kinds->setGeometry(twipsRect(180, 4620, 3000, 900));
    QPushButton *massage = makeToggleButton(kinds, QStringLiteral("Chk_マッサージ"), QStringLiteral("マッサージ"), 120, 330, 1300, 450);
    QPushButton *acupuncture = makeToggleButton(kinds, QStringLiteral("Chk_鍼灸"), QStringLiteral("鍼灸"), 1520, 330, 1300, 450);
    makeExclusivePair(massage, acupuncture, Red);
    // With massage chosen at first, a run gets kind 0 until 鍼灸 is pressed.
    massage->setChecked(true);
    m_boxes.insert(massage->objectName(), massage);
    m_boxes.insert(acupuncture->objectName(), acupuncture);

    auto *on = new QPushButton(QStringLiteral("全ＯＮ"), frame);
    on->setObjectName(QStringLiteral("Chk_ON"));
    on->setGeometry(twipsRect(3420, 4750, 1400, 600));
    on->setAutoDefault(false);
    onClick(on, this, [this] { allOn(); });
    auto *off = new QPushButton(QStringLiteral("全OFF"), frame);
    off->setObjectName(QStringLiteral("Chk_OFF"));
    off->setGeometry(twipsRect(4920, 4750, 1400, 600));
    off->setAutoDefault(false);
    onClick(off, this, [this] { allOff(); });

    QLabel *countLabel = addDialogLabel(frame, QStringLiteral("lbl_印刷枚数"), QStringLiteral("印刷枚数"), 180, 5800, 1100, 420);
    countLabel->setAlignment(Qt::AlignCenter);
    countLabel->setAutoFillBackground(true);
    QPalette lp = countLabel->palette();
    lp.setColor(QPalette::Window, bgrColor(0x804000));
    lp.setColor(QPalette::WindowText, Qt::white);
    countLabel->setPalette(lp);
    m_count = new QLineEdit(QStringLiteral("1"), frame);
    m_count->setObjectName(QStringLiteral("印刷枚数"));
    m_count->setGeometry(twipsRect(1320, 5800, 600, 420));
    m_count->setAlignment(Qt::AlignCenter);
    // Two characters keep the count at 99 or less. What they are is not checked here; the text
    // goes to the runner as typed.
    setCharacterLimit(m_count, 2);
    setImeMode(m_count, ImeModeDisabled);
    installSelectOnFocus({m_count});
    addDialogLabel(frame, QStringLiteral("lbl_枚"), QStringLiteral("枚"), 1980, 5800, 400, 420);
    addDialogLabel(frame, QStringLiteral("lbl_プレビュー注記"), QStringLiteral("※プレビューは１枚だけ表示されます"), 180, 6400,
                   3100, 360);

    auto *preview = new QPushButton(QStringLiteral("プレビュー"), frame);
    preview->setObjectName(QStringLiteral("Cmd_プレビュー"));
    preview->setGeometry(twipsRect(3420, 5700, 1400, 700));
    preview->setAutoDefault(false);
    onClick(preview, this, [this] { previewForms(); });
    auto *print = new QPushButton(QStringLiteral("印　刷"), frame);
    print->setObjectName(QStringLiteral("Cmd_印刷"));
    print->setGeometry(twipsRect(4920, 5700, 1400, 700));
    print->setAutoDefault(false);
    onClick(print, this, [this] { printForms(); });
    // Enter in the count moves to 印　刷 (it does not print).
    installEnterFocusChain({m_count, print});
}

void MEIN_Frm::showProgress(const QString &text)
{
    setProgress(m_status, text);
}

// Shared by the opening of the databases and the reading of the start-up values. start() still
// returns false after it, so the code there does not count on fatalExit() never coming back.
void MEIN_Frm::failStartup(const QString &engineText)
{
    showUpdateErrorBox(engineText, this);
    fatalExit();
}

// Brings the window from its defaults to its stored state. The order is fixed by what each step
// needs: the databases before the values, the values before the month's rules, the stored styles
// before the flags, and everything before the runner. On false the caller must not enter the event
// loop.
bool MEIN_Frm::start()
{
    // Before anything of the window is shown: a start that may not go on says so alone.
    if (!announceSingleInstance(m_registry, {Caption, RunningText}))
        return false;
    takeProgramWindow(this, &m_registry, TitleBarClose::Closes);
    const std::optional<SheetProgramStart> opened = openSheetProgramDatabases(
        this, m_month, m_work, [this](const QString &text) { showProgress(text); },
        [this](const QString &engineText) { failStartup(engineText); });
    if (!opened)
        return false;
    showProgress(QStringLiteral("※※ レコードセット オープン中 ※※"));

    try {
        showProgress(QStringLiteral("※※ 管理マスタ・機関ID 設定中 ※※"));
        // Needs the institution found while the databases were opened, and changes which one is
        // current in the month database.
        const std::optional<StartupValues> values = loadStartupValues(m_month, opened->institutionId);
        showProgress(QStringLiteral("※※ 管理マスタ・施術情報 取得中 ※※"));
        // An empty result is not a database error: no usable row or month was found, so it has its
        // own message instead of the engine's text.
        if (!values) {
            showControlRowFault(BracketStyle::Corner);
            fatalExit();
            return false;
        }
        // This replaces the whole struct, so the rounding mode has to be set after it; set
        // earlier, it would fall back to the default of 1.
        m_values = *values;
        m_当月度->setText(monthLabelText(m_values.month));
        m_values.roundingMode = readMonthRoundingMode();
        // For 2024/09 the box stays usable, from 2024/10 on it is disabled. findChild returns null
        // for an unknown name, so the form table has to keep a box called Chk_往療内訳表.
        if (!homeVisitBreakdownOffered(m_values.month))
            findChild<QCheckBox *>(QStringLiteral("Chk_往療内訳表"))->setEnabled(false);

        showProgress(QStringLiteral("※※ 印刷様式 取得中 ※※"));
        // An empty table gets the row the boxes show before any is set from it.
        if (const std::optional<FormStyleRow> row = readOrCreateFormStyle(m_work, screenRow()))
            showStoredStyles(*row);
    } catch (const DbError &e) {
        failStartup(e.message());
        return false;
    }
    // The three pairs start on their "do not print" side, so only a flag that is set needs an
    // action.
    const PrintFlags flags = readPrintFlags();
    if (flags.申請者名)
        box(QStringLiteral("Chk_申請者名印字"))->setChecked(true);
    if (flags.まる福施術所名)
        box(QStringLiteral("Chk_施術所名印字"))->setChecked(true);
    if (flags.期末繰越)
        box(QStringLiteral("Chk_月次印刷する"))->setChecked(true);
    // The runner holds references to both databases and to m_values, not copies, so these must
    // outlive it. The preview and print handlers use m_runner without a null check, so they may
    // run only once this line has been passed.
    m_runner = std::make_unique<BlankFormRunner>(
        m_month, m_work, m_values, [this](const QString &text) { showProgress(text); }, this);
    showProgress(QString());
    // Comes last, when the boxes hold the stored choices and the runner exists.
    startScriptedInput();
    return true;
}

// Ticks only what differs from the defaults of a newly built window. A row with 領収書 0 does
// nothing, as A5 is already chosen. For the same reason it cannot bring a window back to the
// stored row once its boxes have been changed.
void MEIN_Frm::showStoredStyles(const FormStyleRow &row)
{
    // Each value set runs the box's display rule.
    for (const GridRow &g : Grid) {
        if (row.*memberOf(g.column) == 1)
            box(QString::fromUtf8(g.box))->setChecked(true);
    }
    if (row.同意書 == 0)
        box(QStringLiteral("Chk_同意書旧"))->setChecked(true);
    if (row.ﾚｾﾌﾟﾄ様式 == 0)
        box(QStringLiteral("Chk_旧様式"))->setChecked(true);
    if (row.領収書 == 1)
        box(QStringLiteral("Chk_A4"))->setChecked(true);
}

// Reads one button of each pair, the one that stands for 1; the other follows from the pair being
// exclusive. With 後期高齢者 ticked and A4 chosen, 老人保健 and 領収書 become 1. It serves both the first row
// of an empty table and every update.
FormStyleRow MEIN_Frm::screenRow() const
{
    FormStyleRow row;
    for (const GridRow &g : Grid)
        row.*memberOf(g.column) = box(QString::fromUtf8(g.box))->isChecked() ? 1 : 0;
    row.同意書 = box(QStringLiteral("Chk_同意書新"))->isChecked() ? 1 : 0;
    row.ﾚｾﾌﾟﾄ様式 = box(QStringLiteral("Chk_新様式"))->isChecked() ? 1 : 0;
    row.領収書 = box(QStringLiteral("Chk_A4"))->isChecked() ? 1 : 0;
    return row;
}

PrintFlags MEIN_Frm::screenFlags() const
{
    PrintFlags flags;
    flags.申請者名 = box(QStringLiteral("Chk_申請者名印字"))->isChecked();
    flags.まる福施術所名 = box(QStringLiteral("Chk_施術所名印字"))->isChecked();
    flags.期末繰越 = box(QStringLiteral("Chk_月次印刷する"))->isChecked();
    return flags;
}

// Asks first, then writes the database row, then the flags, and closes the window after the
// closing message. Any answer but OK leaves both stores untouched.
void MEIN_Frm::updateStyles()
{
    if (MessageService::show(QStringLiteral("様式を更新しますが、よろしいですか？"), UpdateTitle, MsgIcon::Question,
                             MsgButtons::OkCancel, 1, this)
        != MsgResult::Ok)
        return;
    {
        // The close that comes while the window draws waits for the update;
        // the window's own close below comes after it.
        const Step updating;
        takeStepEvents();
        try {
            // The row goes before the flags, so a database error leaves the flags unwritten. The
            // window then stays open with its choices, and the update can be tried again.
            updateFormStyle(m_work, screenRow());
        } catch (const DbError &e) {
            showProgress(QString());
            showUpdateErrorBox(e.message(), this);
            return;
        }
        writePrintFlags(screenFlags());
    }
    showProgress(QString());
    MessageService::show(QStringLiteral("様式の更新が完了しました。"), UpdateTitle, MsgIcon::Information, MsgButtons::Ok, 1,
                         this);
    // Has to stay outside the block above, where updating has already been destroyed. It leads to
    // closeEvent(), which closes the databases.
    close();
}

void MEIN_Frm::allOn()
{
    for (QCheckBox *box : m_hiddenBoxes)
        box->setChecked(true);
    for (QCheckBox *box : m_formBoxes) {
        // setChecked() also works on a disabled box, so the month has to be tested again here;
        // otherwise a form that is not offered would be ticked and chosen.
        if (box->objectName() == QStringLiteral("Chk_往療内訳表"))
            box->setChecked(homeVisitBreakdownOffered(m_values.month));
        else
            box->setChecked(true);
    }
    m_formBoxes.front()->setFocus(Qt::OtherFocusReason);
}

void MEIN_Frm::allOff()
{
    // The joined list is a temporary of pointers, so the boxes themselves are changed. The hidden
    // ones must be cleared too, or they would still count as a choice.
    for (QCheckBox *box : m_formBoxes + m_hiddenBoxes)
        box->setChecked(false);
    m_formBoxes.front()->setFocus(Qt::OtherFocusReason);
}

// Takes a snapshot of the print frame, so the runner never has to look at a control.
BlankFormChoice MEIN_Frm::blankFormChoice() const
{
    BlankFormChoice choice;
    for (int i = 0; i < BlankFormCount; ++i)
        choice.ticked[std::size_t(i)] = m_formBoxes[i]->isChecked();
    choice.hiddenTicked = m_hiddenBoxes[0]->isChecked() || m_hiddenBoxes[1]->isChecked();
    choice.kind = box(QStringLiteral("Chk_マッサージ"))->isChecked() ? 0 : 1;
    // Taken from the screen and not from the stored row: a consent style just switched applies to
    // a run even before 様式更新 has saved it.
    choice.oldConsentForm = box(QStringLiteral("Chk_同意書旧"))->isChecked();
    choice.count = m_count->text();
    return choice;
}

void MEIN_Frm::previewForms()
{
    m_runner->preview(blankFormChoice());
}

void MEIN_Frm::printForms()
{
    // Of the results, only a bad count needs something from the window: the focus goes back to the
    // field with its text selected, so that the next typing replaces it.
    if (m_runner->print(blankFormChoice()) == BlankRunResult::BadCount) {
        m_count->setFocus(Qt::OtherFocusReason);
        selectActiveText(m_count);
    }
}

// Also reached from the close() that ends an update. The base class accepts the event, so the
// close is not refused after the databases are gone; anything still to be written has to be
// written before this point.
void MEIN_Frm::closeEvent(QCloseEvent *event)
{
    m_month.close();
    m_work.close();
    QWidget::closeEvent(event);
}

} // namespace kb::formstyle
