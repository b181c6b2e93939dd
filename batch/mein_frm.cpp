/*
 * Runs the program's main window, which prints documents for the flagged patients together or for
 * one shown patient. The constructor only builds the controls; start then checks for a running
 * instance, opens both databases, loads the program-wide values, counts the sheets and shows the
 * first patient, in that order. Buttons, labels and boxes are found again by object name, and part
 * of the shown patient's state lives in hidden labels that clearDisplay resets and showPatient
 * fills. The handlers for batches, single documents and receipts read the widgets at the click,
 * hold a Step while they run, and leave the printing itself to the batch functions.
 */
#include "batch/mein_frm.h"

#include "batch/batchrun.h"
#include "batch/individualprint.h"
#include "batch/issuelist.h"
#include "batch/receiptbatch.h"
#include "common/apppaths.h"
#include "common/command.h"
#include "common/step.h"
#include "common/formparts.h"
#include "common/monthdb.h"
#include "common/patient_frm.h"
#include "common/patientpager.h"
#include "common/programstart.h"
#include "common/textentry.h"
#include "platform/firstpaint.h"
#include "platform/messageservice.h"
#include "report/printworktables.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

namespace kb::batch {

const QString MEIN_Frm::Caption = QStringLiteral("出力（一括・単票）");
const QString MEIN_Frm::RunningText = QStringLiteral("『出力（一括・単票）』は既に開かれています。");

namespace {

// Colours are written in the order blue, green, red, as bgrColor takes them: 0x00800000 is a dark
// blue and 0x000000FF a full red.
constexpr unsigned TitleBlue = 0x00800000;
constexpr unsigned Red = 0x000000FF;

// The buttons that show the patient's documents; a change of the ID disables them.
const QStringList PatientButtons = {
    QStringLiteral("Cmd_全印刷"),   QStringLiteral("Cmd_施術録表面"), QStringLiteral("Cmd_施術録裏面"),
    QStringLiteral("Cmd_レセプト"), QStringLiteral("Cmd_まる福"),     QStringLiteral("Cmd_往療内訳表"),
    QStringLiteral("Cmd_状態記入書"), QStringLiteral("Cmd_領収書"),   QStringLiteral("Cmd_施術報告書"),
};

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QGroupBox *makeFrame(QWidget *parent, const QString &name, const QString &title)
{
    auto *frame = new QGroupBox(title, parent);
    frame->setObjectName(name);
    return frame;
}

QCheckBox *makeCheckBox(QWidget *parent, const QString &name, const QString &caption, bool ticked)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setChecked(ticked);
    return box;
}

void setStruckThrough(QWidget *w)
{
    QFont f = w->font();
    f.setStrikeOut(true);
    w->setFont(f);
}

// Sets two palette roles so that one call serves labels, which draw with WindowText, and buttons,
// which draw with ButtonText.
void setTextColour(QWidget *w, unsigned bgr)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, bgrColor(bgr));
    p.setColor(QPalette::ButtonText, bgrColor(bgr));
    w->setPalette(p);
}

} // namespace

// Touches no database. The window stays without values until start has run.
MEIN_Frm::MEIN_Frm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MEIN_Frm"));
    setWindowTitle(Caption);
    buildWindow();
}

// Covers a window that goes without a close event, as after a start that returned false. After a
// normal close this is the second call, so unload has to bear being repeated.
MEIN_Frm::~MEIN_Frm()
{
    Patient_Frm::unload();
}

// The object name is the key under which the handlers find the button again. They use the result
// of m_buttons.value without a null check, so a name has to be spelled alike everywhere and be
// used for one button only.
QPushButton *MEIN_Frm::addButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    m_buttons.insert(name, button);
    return button;
}

// The clicks are connected at the end because the buttons are taken from m_buttons, which the
// frame builders fill. A button looked up before its frame is built would come back as null.
void MEIN_Frm::buildWindow()
{
    auto *root = new QVBoxLayout(this);
    auto *columns = new QHBoxLayout;
    root->addLayout(columns);

    // Left column: the title on its shaded box, the month, the document groups
    // and the two bottom frames.
    auto *left = new QVBoxLayout;
    columns->addLayout(left);
    auto *titleHolder = new QWidget(this);
    // Four pixels higher than the title box, to leave room for the shadow, which is shifted by
    // four pixels to the right and down.
    titleHolder->setFixedSize(twips(4500), twips(600) + 4);
    // Created before the box so that it lies beneath it: among sibling widgets the later one is
    // drawn on top.
    auto *shadow = new QFrame(titleHolder);
    shadow->setObjectName(QStringLiteral("Shape_3"));
    shadow->setGeometry(4, 4, twips(4500) - 4, twips(600));
    shadow->setAutoFillBackground(true);
    QPalette sp = shadow->palette();
    sp.setColor(QPalette::Window, bgrColor(0x00808080));
    shadow->setPalette(sp);
    auto *box = new QFrame(titleHolder);
    box->setObjectName(QStringLiteral("Shape_2"));
    box->setGeometry(0, 0, twips(4500) - 4, twips(600));
    box->setFrameShape(QFrame::Box);
    box->setAutoFillBackground(true);
    QLabel *title = addTitleBox(titleHolder, Caption, 0, 0, 4500 - 60, 600);
    title->setObjectName(QStringLiteral("Label_29"));
    title->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(bgrColor(TitleBlue).name()));
    left->addWidget(titleHolder);
    m_labels.insert(QStringLiteral("当月度"), makeLabel(this, QStringLiteral("当月度"), QString()));
    left->addWidget(m_labels.value(QStringLiteral("当月度")));
    left->addWidget(buildGroupFrame());
    left->addWidget(buildBottomFrames());

    // Right column: the issue list and 終了 at the top, individual printing below.
    auto *right = new QVBoxLayout;
    columns->addLayout(right);
    auto *top = new QHBoxLayout;
    right->addLayout(top);
    QGroupBox *issue = makeFrame(this, QStringLiteral("Frame_発行一覧表"), QStringLiteral("発行一覧表"));
    auto *issueLayout = new QVBoxLayout(issue);
    issueLayout->addWidget(addButton(issue, QStringLiteral("Cmd_発行一覧表"), QStringLiteral("発行一覧表")));
    top->addWidget(issue);
    QPushButton *esc = addButton(this, QStringLiteral("Cmd_Esc"), QStringLiteral("終了"));
    onCloseClick(esc, this);
    top->addWidget(esc, 0, Qt::AlignTop | Qt::AlignRight);
    right->addWidget(buildIndividualFrame());
    right->addStretch();

    // Working storage of the shown patient, never visible.
    for (const char *name : {"まる福種別", "w_保険種別CD"}) {
        // fromUtf8 relies on the narrow literals being UTF-8 in the built program, so the source
        // has to be saved and compiled in that encoding.
        QLabel *hidden = makeLabel(this, QString::fromUtf8(name), QString());
        hidden->hide();
        m_labels.insert(hidden->objectName(), hidden);
    }
    // "0" stands for no welfare kind. clearDisplay returns to the same value.
    m_labels.value(QStringLiteral("まる福種別"))->setText(QStringLiteral("0"));

    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    m_status->setSizeGripEnabled(false);
    root->addWidget(m_status);

    onClick(m_buttons.value(QStringLiteral("Cmd_プレビュー")), this, [this] { runBatch(ReportOutput::Preview); });
    onClick(m_buttons.value(QStringLiteral("Cmd_印刷開始")), this, [this] { runBatch(ReportOutput::Print); });
    // Walks the enum by number, so Consent has to stay its last member; a document placed after it
    // would have a button without a handler. The lambda takes document by value, as the loop
    // variable is gone by the time of the click.
    for (int d = 0; d <= int(PatientDocument::Consent); ++d) {
        const auto document = PatientDocument(d);
        onClick(m_buttons.value(documentButton(document)), this, [this, document] { printDocument(document); });
    }
    onClick(m_buttons.value(QStringLiteral("Cmd_全印刷")), this, [this] { printAll(); });
    onClick(m_buttons.value(QStringLiteral("Cmd_領収書プレビュー")), this, [this] { printReceipts(false); });
    onClick(m_buttons.value(QStringLiteral("Cmd_領収書印刷")), this, [this] { printReceipts(true); });
    onClick(m_buttons.value(QStringLiteral("Cmd_発行一覧表")), this, [this] {
        printIssueList(m_values, this, [this](const QString &t) { showProgress(t); });
    });
    installApostropheFilter(this);
}

// Makes one row for each entry of documentGroups and files its box and label under the names given
// there. The boxes start disabled and unticked, and 連続印刷_印刷物確認 opens those that have sheets.
QWidget *MEIN_Frm::buildGroupFrame()
{
    m_groupFrame = makeFrame(this, QStringLiteral("Frame"), QStringLiteral("連続印刷"));
    auto *layout = new QVBoxLayout(m_groupFrame);
    auto *grid = new QGridLayout;
    // The seventeen rows stand close, as on the form, so that the window fits
    // a 768-pixel screen.
    grid->setVerticalSpacing(0);
    layout->addLayout(grid);
    int row = 0;
    for (const DocumentGroupInfo &g : documentGroups()) {
        QCheckBox *check = makeCheckBox(m_groupFrame, g.checkBox, g.caption, false);
        check->setEnabled(false);
        // A tick set from code counts as a click: the total follows every change.
        connect(check, &QCheckBox::toggled, this, [this] { 枚数確認(); });
        QLabel *count = makeLabel(m_groupFrame, g.countLabel, QString());
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(check, row, 0);
        grid->addWidget(count, row, 1);
        m_groupBoxes.insert(g.checkBox, check);
        m_countLabels.insert(g.countLabel, count);
        ++row;
    }

    QGroupBox *paper = makeFrame(m_groupFrame, QStringLiteral("Frame_用紙枚数"), QStringLiteral("必要 用紙枚数"));
    auto *paperLayout = new QHBoxLayout(paper);
    paperLayout->addWidget(makeLabel(paper, QStringLiteral("Label_2"), QStringLiteral("Ａ４サイズ")));
    // The boxes above already report their changes to 枚数確認, which writes into m_total. No box may
    // therefore be toggled before this label exists.
    m_total = makeLabel(paper, QStringLiteral("白色"), QString());
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    paperLayout->addWidget(m_total);
    layout->addWidget(paper);

    auto *ticks = new QHBoxLayout;
    layout->addLayout(ticks);
    // Both start disabled and wait for the count of sheets, like the boxes they act on.
    QPushButton *on = addButton(m_groupFrame, QStringLiteral("Chk_ON"), QStringLiteral("チェックＯＮ"));
    QPushButton *off = addButton(m_groupFrame, QStringLiteral("Chk_OFF"), QStringLiteral("チェックOFF"));
    on->setEnabled(false);
    off->setEnabled(false);
    onClick(on, this, [this] { checkAll(true); });
    onClick(off, this, [this] { checkAll(false); });
    ticks->addWidget(on);
    ticks->addWidget(off);

    auto *print = new QHBoxLayout;
    layout->addLayout(print);
    print->addWidget(addButton(m_groupFrame, QStringLiteral("Cmd_プレビュー"), QStringLiteral("プレビュー")));
    print->addWidget(addButton(m_groupFrame, QStringLiteral("Cmd_印刷開始"), QStringLiteral("印刷開始")));
    return m_groupFrame;
}

QWidget *MEIN_Frm::buildIndividualFrame()
{
    QGroupBox *frame = makeFrame(this, QStringLiteral("Frame_個別印刷"), QStringLiteral("個別印刷"));
    // Wide enough for the longest caption, "まる福・まる障 【旧様式】".
    frame->setMinimumWidth(twips(7200));
    auto *layout = new QVBoxLayout(frame);

    auto *idRow = new QHBoxLayout;
    layout->addLayout(idRow);
    idRow->addWidget(makeLabel(frame, QStringLiteral("Label_12"), QStringLiteral("患者ID※")));
    m_id = new QLineEdit(frame);
    m_id->setObjectName(QStringLiteral("患者ID"));
    // The limit is for typed IDs. An ID picked in the search window is set through
    // setTextPastLimit instead.
    setCharacterLimit(m_id, 4);
    m_id->setAlignment(Qt::AlignCenter);
    m_id->setFixedWidth(twips(900));
    setImeMode(m_id, ImeModeDisabled);
    installSelectOnFocus({m_id});
    // Lets eventFilter take Enter and F1 in this field.
    m_id->installEventFilter(this);
    // Any change of the text, typed or set from code, empties the display and disables the
    // patient's buttons. Code that shows a patient must therefore set the ID first and fill the
    // display afterwards. Setting the text that is already there sends no signal and clears
    // nothing.
    connect(m_id, &QLineEdit::textChanged, this, [this] { clearDisplay(); });
    idRow->addWidget(m_id);
    QPushButton *search = addButton(frame, QStringLiteral("Cmd_検索"), QStringLiteral("検索"));
    onClick(search, this, [this] { lookUp(true); });
    idRow->addWidget(search);
    QLabel *kind = makeLabel(frame, QStringLiteral("施術別"), QString());
    kind->setMinimumWidth(twips(1800));
    m_labels.insert(kind->objectName(), kind);
    idRow->addWidget(kind);
    idRow->addStretch();

    auto *fields = new QGridLayout;
    layout->addLayout(fields);
    // The values stand beside their captions and take the rest of the frame:
    // three illness names on one line need the room.
    fields->setColumnStretch(1, 1);
    // The third name is both the object name of the value's label and its key in m_labels, by
    // which clearDisplay and showPatient reach it.
    const struct { const char *caption, *captionText, *value; } rows[] = {
        {"Label_13", "患者名", "患者名"},
        {"Label_15", "保険種別", "保険種別"},
        {"Label_14", "傷病名", "傷病名"},
    };
    int r = 0;
    for (const auto &row : rows) {
        fields->addWidget(makeLabel(frame, QString::fromUtf8(row.caption), QString::fromUtf8(row.captionText)), r, 0);
        QLabel *value = makeLabel(frame, QString::fromUtf8(row.value), QString());
        value->setFrameShape(QFrame::Panel);
        value->setFrameShadow(QFrame::Sunken);
        m_labels.insert(value->objectName(), value);
        fields->addWidget(value, r, 1);
        ++r;
    }
    QLabel *refund = makeLabel(frame, QStringLiteral("lbl_償還払い"), QStringLiteral("償還払い"));
    setTextColour(refund, Red);
    refund->hide();
    m_labels.insert(refund->objectName(), refund);
    fields->addWidget(refund, r++, 1);

    layout->addWidget(makeLabel(frame, QStringLiteral("Label_18"), QStringLiteral("患者移動（フリガナ順）")));
    m_pager = new QScrollBar(Qt::Horizontal, frame);
    m_pager->setObjectName(QStringLiteral("HScroll"));
    // Positions count from 1, as pagerPosition does; startPager raises the maximum later. Both
    // steps are 1, so a click on an arrow or on the trough moves by a single patient.
    m_pager->setRange(1, 1);
    m_pager->setValue(1);
    m_pager->setSingleStep(1);
    m_pager->setPageStep(1);
    // Connected after the range and value are set, so that the setup does not call showPatientAt
    // while the databases are still closed.
    connect(m_pager, &QScrollBar::valueChanged, this, [this](int p) { showPatientAt(p); });
    layout->addWidget(m_pager);

    auto *buttons = new QGridLayout;
    layout->addLayout(buttons);
    // The flag is the state before the first patient. 状態記入書 and 領収書 belong to PatientButtons and
    // are disabled with the first change of the ID; 一部負担金明細書 and 同意書 do not, so clearDisplay
    // leaves them enabled.
    const struct { const char *name, *caption; bool enabled; } documents[] = {
        {"Cmd_全印刷", "全印刷", false},
        {"Cmd_往療内訳表", "往療内訳表", false},
        {"Cmd_施術録表面", "施術録（表面）", false},
        {"Cmd_施術録裏面", "施術録（裏面）", false},
        {"Cmd_レセプト", "レセプト", false},
        {"Cmd_まる福", "まる福・まる障", false},
        {"Cmd_施術報告書", "施術報告書", false},
        {"Cmd_状態記入書", "状態記入書", true},
        {"Cmd_領収書", "領収書", true},
        {"Cmd_一部負担金明細書", "一部負担金明細書", true},
        {"Cmd_同意書", "同意書", true},
    };
    int i = 0;
    for (const auto &d : documents) {
        QPushButton *b = addButton(frame, QString::fromUtf8(d.name), QString::fromUtf8(d.caption));
        b->setEnabled(d.enabled);
        // Fills two columns row by row: the seventh entry has i = 6 and lands in row 3, column 0.
        buttons->addWidget(b, i / 2, i % 2);
        ++i;
    }
    auto *consent = new QHBoxLayout;
    layout->addLayout(consent);
    consent->addWidget(makeCheckBox(frame, QStringLiteral("Chk_同意書患者"), QStringLiteral("患者"), true));
    consent->addWidget(makeCheckBox(frame, QStringLiteral("Chk_同意書施術所"), QStringLiteral("施術所"), true));
    return frame;
}

QWidget *MEIN_Frm::buildBottomFrames()
{
    auto *holder = new QWidget(this);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);

    QGroupBox *flags = makeFrame(holder, QStringLiteral("Frame_連続印刷"), QStringLiteral("連続印刷ボタン設定"));
    auto *flagLayout = new QVBoxLayout(flags);
    flagLayout->addWidget(
        makeLabel(flags, QStringLiteral("Label_21"), QStringLiteral("連続印刷する患者を全選択（全解除）します。")));
    auto *flagButtons = new QHBoxLayout;
    flagLayout->addLayout(flagButtons);
    for (const auto &[name, caption, on] : {std::tuple{"Chk_一括出力ON", "患者 全選択", true},
                                            std::tuple{"Chk_一括出力OFF", "患者 全解除", false}}) {
        QPushButton *b = addButton(flags, QString::fromUtf8(name), QString::fromUtf8(caption));
        // A click leaves the button pressed, which setBatchFlagsClicked reads as the order to act.
        // That method also releases it again.
        b->setCheckable(true);
        // A plain copy, because a lambda cannot capture a structured binding before C++20.
        const bool value = on;
        onClick(b, this, [this, b, value] { setBatchFlagsClicked(b, b->isChecked(), value); });
        flagButtons->addWidget(b);
    }
    flagLayout->addWidget(makeLabel(flags, QStringLiteral("Label_17"), QStringLiteral("（受療者票／連続印刷ボタンと連動）")));
    row->addWidget(flags);

    QGroupBox *receipts = makeFrame(holder, QStringLiteral("Frame_領収書"), QStringLiteral("領収書 一括発行"));
    auto *receiptLayout = new QVBoxLayout(receipts);
    auto *receiptButtons = new QHBoxLayout;
    receiptLayout->addLayout(receiptButtons);
    receiptButtons->addWidget(addButton(receipts, QStringLiteral("Cmd_領収書プレビュー"), QStringLiteral("プレビュー")));
    receiptButtons->addWidget(addButton(receipts, QStringLiteral("Cmd_領収書印刷"), QStringLiteral("印刷開始")));
    // These two boxes are kept in no map. start and printReceipts find them with findChild by
    // object name and use the result unchecked, so the names must not change on one side alone.
    receiptLayout->addWidget(
        makeCheckBox(receipts, QStringLiteral("Chk_領収日なし"), QStringLiteral("「領収日」を印字しない"), false));
    receiptLayout->addWidget(
        makeCheckBox(receipts, QStringLiteral("Chk_領収書"), QStringLiteral("合計領収額０円は印刷しない"), true));
    row->addWidget(receipts);
    return holder;
}

// The enum value is the index into documentGroups, so that table has to keep the order of
// DocumentGroup. countLabel relies on the same rule.
QCheckBox *MEIN_Frm::groupBox(DocumentGroup g) const
{
    return m_groupBoxes.value(documentGroups()[std::size_t(g)].checkBox);
}

QLabel *MEIN_Frm::countLabel(DocumentGroup g) const
{
    return m_countLabels.value(documentGroups()[std::size_t(g)].countLabel);
}

void MEIN_Frm::showProgress(const QString &text)
{
    setProgress(m_status, text);
}

void MEIN_Frm::failStartup(const QString &text)
{
    failProgramStart(text, Caption, this);
}

// To be called once, after construction and before the event loop. A false result tells main to
// leave with exit code 1 without adding a message of its own.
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
    m_values.CurrentMonthFolder = opened->monthFolder;
    showProgress(QStringLiteral("※※ レコードセット オープン中 ※※"));
    // Plain pointers to the window's own databases, which therefore have to outlive any use of
    // m_values. They must be set before loadInstitution, which reads through them.
    m_values.print.MonthConnection = &m_month;
    m_values.print.WorkConnection = &m_work;
    m_values.print.showProgress = [this](const QString &text) { showProgress(text); };
    // Asked at the time of a print and not stored, so a receipt follows the box as it stands then,
    // even if it was changed after the start.
    m_values.print.omitReceiptDate = [this] {
        return findChild<QCheckBox *>(QStringLiteral("Chk_領収日なし"))->isChecked();
    };


    try {
        showProgress(QStringLiteral("※※ 管理マスタ・機関ID 設定中 ※※"));
        showProgress(QStringLiteral("※※ 管理マスタ・施術情報 取得中 ※※"));
        // False means that the view gave no row for the institution. Without one there is no month
        // and no practitioner to print, so the program ends here.
        if (!loadInstitution(m_values, opened->institutionId)) {
            showControlRowFault(BracketStyle::Corner);
            fatalExit();
            return false;
        }
        // The month is known only once loadInstitution has filled the values; the lines after this
        // one build on it as well.
        m_labels.value(QStringLiteral("当月度"))->setText(monthLabelText(m_values.monthDate()));
        loadFormStyleSwitches(m_values);
        // Needs the month and both form-style switches, so it follows their loading.
        applyMonthRules();
        loadMarginSettings(m_values);
        // The count follows the month rules because it decides anew which boxes are enabled. The
        // pager comes last, as showing a patient sets the individual buttons.
        連続印刷_印刷物確認();
        startPager();
    } catch (const DbError &e) {
        // Catches the errors of the whole loading sequence. A window with only part of its values
        // must not be used, so each of them ends the start.
        failStartup(e.message());
        return false;
    }
    showProgress(QString());
    activateWindow();
    // The print's work tables are opened behind the drawn window, not at the first print.
    whenFirstPainted(this, [this] { PrintWorkTables::makeAhead(&m_work); });
    return true;
}

void MEIN_Frm::applyMonthRules()
{
    const bool upTo = m_values.upToSeptember2024();
    const OldStyleCaptions c = oldStyleCaptions(m_values.ﾚｾﾌﾟﾄ様式, m_values.同意書, upTo);
    m_buttons.value(QStringLiteral("Cmd_レセプト"))->setText(c.Cmd_レセプト);
    m_buttons.value(QStringLiteral("Cmd_まる福"))->setText(c.Cmd_まる福);
    m_buttons.value(QStringLiteral("Cmd_同意書"))->setText(c.Cmd_同意書);
    m_groupFrame->setTitle(c.Frame);
    if (upTo)
        return;
    // From 2024/10 the home-visit breakdown is no longer printed.
    for (QWidget *w : std::initializer_list<QWidget *>{
             groupBox(DocumentGroup::VisitBreakdown), groupBox(DocumentGroup::VisitBreakdownWelfare),
             m_buttons.value(QStringLiteral("Cmd_往療内訳表"))}) {
        // This state does not last by itself: the recount enables a box whose count is above 0,
        // and showPatient sets the button from visitBreakdownEnabled. Both are given the month and
        // have to keep to the same rule. Only the strike-through stays for the whole run.
        w->setEnabled(false);
        setStruckThrough(w);
    }
    setStruckThrough(countLabel(DocumentGroup::VisitBreakdown));
    setStruckThrough(countLabel(DocumentGroup::VisitBreakdownWelfare));
}

// Without patients the range stays at 1 to 1 and the display empty.
void MEIN_Frm::startPager()
{
    const QStringList ids = pagerPatientIds(m_month);
    if (ids.isEmpty())
        return;
    // The maximum stays as counted now, whatever the sheet program adds later.
    m_pager->setMaximum(int(ids.size()));
    // The pager already stands at 1, so raising its maximum sends no valueChanged. The first
    // patient has to be shown by a direct call.
    m_id->setText(ids.first());
    showPatientAt(m_pager->value());
}

// Empties everything before it counts, so an error thrown by recountSheets leaves no outdated
// numbers on the window. It runs at the start and again after the batch flags have been changed.
void MEIN_Frm::連続印刷_印刷物確認()
{
    for (const DocumentGroupInfo &g : documentGroups()) {
        m_countLabels.value(g.countLabel)->clear();
        m_groupBoxes.value(g.checkBox)->setEnabled(false);
    }
    m_total->clear();
    // Unticking a box runs 枚数確認, which writes the total again. The labels were cleared in the loop
    // above, so the old numbers are no longer there to be added.
    for (const DocumentGroupInfo &g : documentGroups())
        m_groupBoxes.value(g.checkBox)->setChecked(false);
    m_buttons.value(QStringLiteral("Chk_ON"))->setEnabled(false);
    m_buttons.value(QStringLiteral("Chk_OFF"))->setEnabled(false);

    m_counts = recountSheets(m_month, m_values.monthDate(), [this](const QString &t) { showProgress(t); });

    showProgress(QStringLiteral("※※ 印刷形式　設定中 ※※"));
    for (const DocumentGroupInfo &g : documentGroups()) {
        const int n = m_counts[g.group];
        // A group without sheets stays disabled, unticked and without a number.
        if (n <= 0)
            continue;
        // The number has to be in place before the tick: setChecked runs 枚数確認 at once, and that
        // reads the label. With counts of 3 and 5 the total goes to 3 and then to 8; in the
        // reverse order a row would be added while its label is still empty.
        m_countLabels.value(g.countLabel)->setText(countLabelText(n));
        QCheckBox *box = m_groupBoxes.value(g.checkBox);
        box->setEnabled(true);
        box->setChecked(true);
        // The two tick buttons open only when the backs of the records have sheets to print and
        // batchTreated is above 0.
        if (g.group == DocumentGroup::RecordBack && m_counts.batchTreated > 0) {
            m_buttons.value(QStringLiteral("Chk_ON"))->setEnabled(true);
            m_buttons.value(QStringLiteral("Chk_OFF"))->setEnabled(true);
        }
    }
}

// Takes the numbers from the label texts and not from m_counts, so countFromLabel has to
// understand whatever countLabelText writes. It runs once for each box that changes.
void MEIN_Frm::枚数確認()
{
    int sum = 0;
    for (const DocumentGroupInfo &g : documentGroups()) {
        if (m_groupBoxes.value(g.checkBox)->isChecked())
            sum += countFromLabel(m_countLabels.value(g.countLabel)->text());
    }
    m_total->setText(QString::number(sum) + QStringLiteral("枚"));
}

void MEIN_Frm::checkAll(bool on)
{
    for (const DocumentGroupInfo &g : documentGroups()) {
        QCheckBox *box = m_groupBoxes.value(g.checkBox);
        // Ticking passes over disabled boxes, which are those of groups without sheets. Unticking
        // applies to all of them. Each real change updates the total through the toggled signal.
        if (!on || box->isEnabled())
            box->setChecked(on);
    }
    groupBox(DocumentGroup::RecordFront)->setFocus(Qt::OtherFocusReason);
}

// The parameter checked is the button's state after the click, while on is the flag value to
// write. A click that released the button does nothing. The paths that go on release it at their
// end, and setChecked sends no clicked signal, so that does not start the method again.
void MEIN_Frm::setBatchFlagsClicked(QPushButton *button, bool checked, bool on)
{
    if (!checked)
        return;
    const QString question = on ? QStringLiteral("『一括出力』ボタンを全選択しますが、よろしいですか？")
                                : QStringLiteral("『一括出力』ボタンを全解除しますが、よろしいですか？");
    if (MessageService::show(question, QStringLiteral("一括出力ボタン"), MsgIcon::Question, MsgButtons::OkCancel, 1, this)
        != MsgResult::Ok) {
        button->setChecked(false);
        return;
    }
    // The flags are written even when the window is closed meanwhile.
    const Step writing;
    takeStepEvents();
    showProgress(on ? QStringLiteral("※※　一括出力　全選択中 ※※") : QStringLiteral("※※　一括出力　全解除中 ※※"));
    bool committed = false;
    try {
        setBatchFlags(m_month, m_values.CurrentInstitutionId.toLongLong(), on);
        // Set only after setBatchFlags has returned, so that the handler below can tell a failed
        // change from a failed recount.
        committed = true;
        // The recount ticks every group that has sheets, so a choice the user had made among the
        // groups is replaced.
        連続印刷_印刷物確認();
    } catch (const DbError &e) {
        // Before the commit nothing changed; after it the flags stand and only
        // the counts are out of date, which the box must not hide.
        const QString lead = committed ? QStringLiteral("『一括出力』ボタンは変更しましたが、枚数を確認できませんでした。")
                                       : QStringLiteral("エラーが発生しました。更新処理を中断します。");
        MessageService::show(lead + QStringLiteral("\r【エラー内容】") + e.message(), QStringLiteral("エラー"),
                             MsgIcon::Exclamation, MsgButtons::Ok, 1, this);
    }
    button->setChecked(false);
    showProgress(QString());
}

// Runs on each change of the ID and after a read error. The hidden labels and m_patientName are
// reset together with the visible fields, so that a later print cannot take the insurance kind,
// welfare kind or name of the patient shown before.
void MEIN_Frm::clearDisplay()
{
    for (const char *name : {"患者名", "保険種別", "施術別", "傷病名"})
        m_labels.value(QString::fromUtf8(name))->clear();
    m_labels.value(QStringLiteral("lbl_償還払い"))->hide();
    m_labels.value(QStringLiteral("まる福種別"))->setText(QStringLiteral("0"));
    m_labels.value(QStringLiteral("w_保険種別CD"))->clear();
    m_patientName.clear();
    for (const QString &name : PatientButtons)
        m_buttons.value(name)->setEnabled(false);
}

// Expects the ID field to hold this patient's ID already, because a change of that field
// afterwards would clear what is set here. Cmd_状態記入書 is left out; showPatientAt decides about it.
void MEIN_Frm::showPatient(const PatientDisplay &d)
{
    m_labels.value(QStringLiteral("患者名"))->setText(d.患者名);
    // Kept besides the label because printDocument passes it on for the PDF name.
    m_patientName = d.患者名;
    m_labels.value(QStringLiteral("施術別"))->setText(d.施術別);
    m_labels.value(QStringLiteral("保険種別"))->setText(d.保険種別);
    m_labels.value(QStringLiteral("w_保険種別CD"))->setText(d.w_保険種別CD);
    m_labels.value(QStringLiteral("傷病名"))->setText(d.傷病名);
    m_labels.value(QStringLiteral("lbl_償還払い"))->setVisible(d.償還払い);
    m_labels.value(QStringLiteral("まる福種別"))->setText(d.まる福種別);
    // These four are open to any patient that could be read. The other buttons follow the
    // patient's own data.
    for (const char *name : {"Cmd_全印刷", "Cmd_施術録表面", "Cmd_施術録裏面", "Cmd_領収書"})
        m_buttons.value(QString::fromUtf8(name))->setEnabled(true);
    m_buttons.value(QStringLiteral("Cmd_レセプト"))->setEnabled(d.claimEnabled);
    m_buttons.value(QStringLiteral("Cmd_まる福"))->setEnabled(d.welfareEnabled);
    m_buttons.value(QStringLiteral("Cmd_往療内訳表"))->setEnabled(d.visitBreakdownEnabled);
    m_buttons.value(QStringLiteral("Cmd_施術報告書"))->setEnabled(d.reportEnabled);
}

// Clears first, so that no half-filled patient stands behind the message and could be printed from
// after it.
void MEIN_Frm::showReadError(const DbError &e)
{
    clearDisplay();
    MessageService::show(QStringLiteral("患者情報を読み込めませんでした。\r\n【エラー内容】") + e.message(),
                         QStringLiteral("エラー"), MsgIcon::Critical, MsgButtons::Ok, 1, this);
}

// Serves the pager, the start and the lookup. The list of IDs is read anew each time, so a
// position refers to the patients as they are now and not as they were at the start.
void MEIN_Frm::showPatientAt(int position)
{
    try {
        const QStringList ids = pagerPatientIds(m_month);
        if (!ids.isEmpty()) {
            if (position < 1 || position > ids.size())
                return; // past the last patient: nothing changes
            // The position counts from 1 and the list from 0, so position 1 is the first entry. A
            // change of the text clears the display, which is why the patient is read and shown
            // after it; if no data come back, the fields stay cleared.
            m_id->setText(ids.at(position - 1));
            if (const std::optional<PatientDisplay> d =
                    readPatientDisplay(m_month, m_id->text(), m_values.upToSeptember2024()))
                showPatient(*d);
        }
        // This only enables the button. It is disabled again by clearDisplay when the ID changes.
        if (needsConditionStatement(m_month, m_values.monthDate(), m_id->text()))
            m_buttons.value(QStringLiteral("Cmd_状態記入書"))->setEnabled(true);
    } catch (const DbError &e) {
        // The focus is not moved after an error, as the lines below are skipped.
        showReadError(e);
        return;
    }
    m_id->setFocus(Qt::OtherFocusReason);
    selectActiveText(m_id);
}

// With search the ID comes from the search window, otherwise from the text typed in the field.
// Both ways then find the patient's place in the pager's order and show it through showPatientAt.
void MEIN_Frm::lookUp(bool search)
{
    const QString invalidTitle = QStringLiteral("患者ＩＤ 不正");
    // The search takes events as it ends: a close waits for the lookup.
    const Step searching;
    if (search) {
        // m_search takes the place of the search window when it is set.
        const QString picked = m_search ? m_search()
                                        : Patient_Frm::pick(m_month, m_values.CurrentInstitutionId.toLongLong(), this);
        // Nothing was picked, so the patient on display stays.
        if (picked.isEmpty())
            return;
        setTextPastLimit(m_id, picked);
    } else {
        if (m_id->text().trimmed().isEmpty()) {
            MessageService::show(QStringLiteral("『患者ＩＤ』を入力してください。"), invalidTitle, MsgIcon::Critical,
                                 MsgButtons::Ok, 1, this);
            selectActiveText(m_id);
            return;
        }
        // The normalised form is written back to the field, since the position, the display and
        // later prints all take the ID from there.
        m_id->setText(normalisedPatientId(m_id->text()));
    }
    int position = 0;
    try {
        position = pagerPosition(m_month, m_id->text());
    } catch (const DbError &e) {
        showReadError(e);
        return;
    }
    // A position below 1 means that the ID is not among the pager's patients. The field keeps the
    // text and selects it for retyping.
    if (position < 1) {
        MessageService::show(QStringLiteral("該当する『患者ＩＤ』は登録されていません。"), invalidTitle,
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        selectActiveText(m_id);
        return;
    }
    {
        // The pager shows the place without running its own change rule; the
        // patient is shown once, below, even past the maximum fixed at start-up.
        const QSignalBlocker quiet(m_pager);
        m_pager->setValue(position);
    }
    // Gets the position itself and not the pager's value, which setValue limits to the maximum.
    // With a maximum of 50 and a patient at 52 the bar stands at 50, yet patient 52 is shown.
    showPatientAt(position);
}

void MEIN_Frm::runBatch(ReportOutput output)
{
    // A named object, so that the step lasts until the method returns; an unnamed temporary would
    // end on this very line.
    const Step printing;
    BatchRunWindow window;
    // The ticks and counts are handed over as functions, so the run sees the window's state at the
    // moment it asks. Only conditionStatements is copied, from the latest count.
    window.isTicked = [this](DocumentGroup g) { return groupBox(g)->isChecked(); };
    window.countCaption = [this](DocumentGroup g) { return countLabel(g)->text(); };
    window.showProgress = [this](const QString &text) { showProgress(text); };
    window.parent = this;
    window.conditionStatements = m_counts.conditionStatements;
    // Lets the run find out that the user has asked to close the window, so it can stop early.
    window.cancelled = [] { return Step::closeAsked(); };
    if (output == ReportOutput::Preview)
        runBatchPreview(m_values, window);
    else
        runBatchPrint(m_values, window);
}

// Collects the input from the window at the moment of the call. The result of the print is not
// used, because a failure has already shown its message.
void MEIN_Frm::printDocument(PatientDocument document)
{
    const Step printing;
    IndividualPrintInput input;
    input.patientId = m_id->text();
    input.patientName = m_patientName;
    // The hidden labels belong to the patient last shown. After a change of the ID they are back
    // at "" and "0" until a patient is read.
    input.w_保険種別CD = m_labels.value(QStringLiteral("w_保険種別CD"))->text();
    input.まる福種別 = m_labels.value(QStringLiteral("まる福種別"))->text();
    input.consentPatient = findChild<QCheckBox *>(QStringLiteral("Chk_同意書患者"))->isChecked();
    input.consentClinic = findChild<QCheckBox *>(QStringLiteral("Chk_同意書施術所"))->isChecked();
    printPatientDocument(m_values, document, input, this, [this](const QString &t) { showProgress(t); });
}

// A document that fails does not stop the following ones, since printDocument reports nothing
// back.
void MEIN_Frm::printAll()
{
    const Step printing;
    for (PatientDocument document : allPrintOrder()) {
        if (Step::closeAsked())
            return;
        // The enabled button is the test for whether the patient has this document: without a
        // welfare form Cmd_まる福 is disabled and is passed over.
        if (m_buttons.value(documentButton(document))->isEnabled())
            printDocument(document);
    }
}

void MEIN_Frm::printReceipts(bool print)
{
    const Step printing;
    // Only real printing asks first; the preview starts at once.
    if (print) {
        if (MessageService::show(QStringLiteral("領収書一括発行を開始しますが、よろしいですか？"), QStringLiteral("印刷"),
                                 MsgIcon::Question, MsgButtons::OkCancel, 1, this)
            != MsgResult::Ok)
            return;
        takeStepEvents();
        // The user may have asked to close the window in the meantime. Nothing has been sent to
        // the printer yet, so the run ends here.
        if (Step::closeAsked())
            return;
    }
    // The mode is passed as text, so the two words have to stay the ones PrintReceiptBatch knows.
    PrintReceiptBatch(m_values, print ? QStringLiteral("印刷") : QStringLiteral("プレビュー"),
                      findChild<QCheckBox *>(QStringLiteral("Chk_領収書"))->isChecked(), this,
                      [this](const QString &t) { showProgress(t); });
}

bool MEIN_Frm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_id && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Key_Return is the main key and Key_Enter the one on the number pad. Returning true uses
        // up the key press, so the field itself does not see it.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            runCommand([this] { lookUp(false); });
            return true;
        }
        // Only F1 without a modifier opens the search; with Shift or Ctrl the key goes on to the
        // base class.
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            runCommand([this] { lookUp(true); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MEIN_Frm::closeEvent(QCloseEvent *event)
{
    m_ended = true;
    // Unloaded before the databases close, because the search window was given the month
    // connection. The pointers in m_values.print still refer to the closed databases afterwards,
    // so no print may start from here on.
    Patient_Frm::unload();
    m_month.close();
    m_work.close();
    // The registration stays until the program has ended (the registry goes
    // with the window): a program still closing is one that runs.
    event->accept();
}

} // namespace kb::batch
