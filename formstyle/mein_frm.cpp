#include "formstyle/mein_frm.h"

#include "batch/batchvalues.h"
#include "common/apppaths.h"
#include "common/formparts.h"
#include "common/monthdb.h"
#include "common/programstart.h"
#include "formstyle/togglebuttons.h"
#include "platform/messageservice.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

namespace kb::formstyle {

const QString MEIN_Frm::Caption = QStringLiteral("書式切替");

namespace {

constexpr int WindowWidth = 12900;
constexpr int WindowHeight = 9180;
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
constexpr GridRow Grid[] = {
    {"老人保健", "後期高齢者", "Chk_老健_標準"},     {"国民健保", "国民健保", "Chk_国保_標準"},
    {"退職者", "退職者", "Chk_退職者_標準"},         {"市町村共済", "市町村共済", "Chk_共済_標準"},
    {"健康保険協", "健康保険（協）", "Chk_健保協_標準"}, {"健康保険組", "健康保険（組）", "Chk_健保組_標準"},
    {"共済組合", "共済組合", "Chk_組合_標準"},       {"まる福", "まる障・まる福", "Chk_まる福_標準"},
};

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

MEIN_Frm::MEIN_Frm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MEIN_Frm"));
    setWindowTitle(Caption);
    buildWindow();
}

MEIN_Frm::~MEIN_Frm() = default;

void MEIN_Frm::buildWindow()
{
    setFixedSize(twips(WindowWidth), twips(WindowHeight));

    // The title on its pale yellow box over a grey shadow.
    auto *shadow = new QFrame(this);
    shadow->setObjectName(QStringLiteral("Shape_3"));
    shadow->setGeometry(twipsRect(330, 270, 3000, 600));
    shadow->setStyleSheet(QStringLiteral("QFrame { background: %1; }").arg(bgrColor(0x808080).name()));
    QLabel *title = addTitleBox(this, Caption, 240, 180, 3000, 600);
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
    connect(esc, &QPushButton::clicked, this, &QWidget::close);

    auto *styles = new QGroupBox(Caption, this);
    styles->setObjectName(QStringLiteral("Frame_様式設定"));
    styles->setGeometry(twipsRect(120, 1050, 6000, 7650));
    buildStyleFrame(styles);

    m_printFrame = new QGroupBox(QStringLiteral("様式印刷　（罫線だけの用紙を印刷します）"), this);
    m_printFrame->setObjectName(QStringLiteral("Frame_様式印刷"));
    m_printFrame->setGeometry(twipsRect(6240, 1050, 6540, 7650));

    m_status = addStatusBar(this, WindowWidth, WindowHeight);
}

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
        const GridRow &row = Grid[i];
        const int left = i < 4 ? 180 : 3000;
        const int top = 690 + (i % 4) * 480;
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

    top += 1560;
    auto *update = new QPushButton(QStringLiteral("様式更新"), frame);
    update->setObjectName(QStringLiteral("Cmd_様式更新"));
    update->setGeometry(twipsRect(600, top + 150, 2000, 700));
    update->setAutoDefault(false);
    connect(update, &QPushButton::clicked, this, [this] { updateStyles(); });
    QLabel *note = colouredLabel(frame, QStringLiteral("lbl_注意"),
                                 QStringLiteral("【注意】\n書式切替後は\n[様式更新]を\n押す必要が\nあります。"), 3000, top,
                                 2000, 1100, Red);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void MEIN_Frm::showProgress(const QString &text)
{
    setProgress(m_status, text);
}

void MEIN_Frm::failStartup(const QString &engineText)
{
    showUpdateErrorBox(engineText, this);
    fatalExit();
}

bool MEIN_Frm::start()
{
    const std::optional<SheetProgramStart> opened = openSheetProgramDatabases(
        this, m_month, m_work, [this](const QString &text) { showProgress(text); },
        [this](const QString &engineText) { failStartup(engineText); });
    if (!opened)
        return false;
    showProgress(QStringLiteral("※※ レコードセット オープン中 ※※"));
    if (!announceSingleInstance(m_registry, Caption, QStringLiteral("『書式切替』は既に開かれています。"), this)) {
        close();
        return false;
    }
    closeOnQuitRequest(&m_registry, this);

    try {
        showProgress(QStringLiteral("※※ 管理マスタ・機関ID 設定中 ※※"));
        const std::optional<StartupValues> values = loadStartupValues(m_month, opened->institutionId);
        showProgress(QStringLiteral("※※ 管理マスタ・施術情報 取得中 ※※"));
        if (!values) {
            showControlRowFault(BracketStyle::Corner);
            fatalExit();
            return false;
        }
        m_values = *values;
        m_当月度->setText(batch::monthLabelText(m_values.month));
        m_values.roundingMode = readMonthRoundingMode();

        showProgress(QStringLiteral("※※ 印刷様式 取得中 ※※"));
        if (const std::optional<FormStyleRow> row = readOrCreateFormStyle(m_work))
            showStoredStyles(*row);
    } catch (const DbError &e) {
        failStartup(e.message());
        return false;
    }
    const PrintFlags flags = readPrintFlags();
    if (flags.申請者名)
        box(QStringLiteral("Chk_申請者名印字"))->setChecked(true);
    if (flags.まる福施術所名)
        box(QStringLiteral("Chk_施術所名印字"))->setChecked(true);
    if (flags.期末繰越)
        box(QStringLiteral("Chk_月次印刷する"))->setChecked(true);
    showProgress(QString());
    return true;
}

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

void MEIN_Frm::updateStyles()
{
    if (MessageService::show(QStringLiteral("様式を更新しますが、よろしいですか？"), UpdateTitle, MsgIcon::Question,
                             MsgButtons::OkCancel, 1, this)
        != MsgResult::Ok)
        return;
    QCoreApplication::processEvents();
    try {
        updateFormStyle(m_work, screenRow());
    } catch (const DbError &e) {
        showProgress(QString());
        showUpdateErrorBox(e.message(), this);
        return;
    }
    writePrintFlags(screenFlags());
    showProgress(QString());
    MessageService::show(QStringLiteral("様式の更新が完了しました。"), UpdateTitle, MsgIcon::Information, MsgButtons::Ok, 1,
                         this);
    close();
}

void MEIN_Frm::closeEvent(QCloseEvent *event)
{
    m_month.close();
    m_work.close();
    QWidget::closeEvent(event);
}

} // namespace kb::formstyle
