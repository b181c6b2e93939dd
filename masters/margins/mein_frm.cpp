#include "masters/margins/mein_frm.h"

#include "common/apppaths.h"
#include "common/command.h"
#include "common/formparts.h"
#include "common/programstart.h"
#include "common/scriptedinput.h"
#include "common/textentry.h"
#include "masters/margins/margintypes.h"
#include "platform/messageservice.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace kb::margins {

const QString MEIN_Frm::Caption = QStringLiteral("印字位置");
const QString MEIN_Frm::RunningText = QStringLiteral("『印字位置』は既に開かれています。");

namespace {

// The characters a margin box takes typed or pasted.
constexpr int MarginLength = 5;

const QString InputErrorTitle = QStringLiteral("入力エラー");
const QString TopKey = QStringLiteral("TOPMARGIN");
const QString LeftKey = QStringLiteral("LEFTMARGIN");
const QString BottomKey = QStringLiteral("BOTTOMMARGIN");
const QString RightKey = QStringLiteral("RIGHTMARGIN");

QLabel *caption(QWidget *parent, const QString &name, const QString &text, int left, int top, int width, bool shown)
{
    QLabel *label = addDialogLabel(parent, name, text, left, top, width, 360);
    label->setVisible(shown);
    return label;
}

// Only digits, the point and Backspace are typed into a margin box; every
// other character is dropped before it reaches the box. The paste key
// (Ctrl+V, whose character is a control one) pastes, as the box's menu does:
// what a paste brings is read by the box's own rule.
bool isRefusedCharacter(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return false;
    default:
        break;
    }
    const QString text = key->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    if (key->matches(QKeySequence::Paste))
        return false;
    return !((c >= u'0' && c <= u'9') || c == u'.' || c == u'\b');
}

} // namespace

MEIN_Frm::MEIN_Frm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MEIN_Frm"));
    setWindowTitle(Caption);
    buildWindow();
    installApostropheFilter(this);
}

QLineEdit *MEIN_Frm::marginBox(QWidget *parent, const QString &name, int top, bool shown)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setGeometry(twipsRect(1500, top, 900, 360));
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Typing and pasting stop at five characters of digits and points; the
    // text the window sets itself stays whole (setTextPastLimit), so that a
    // value of 100 or more shows as "100.00" when the box is left.
    setCharacterLimit(box, MarginLength);
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), box));
    setImeMode(box, ImeModeDisabled);
    keepWholeTextInView(box);
    box->setVisible(shown);
    caption(parent, QStringLiteral("lbl_") + name, name, 240, top, 1200, shown);
    caption(parent, QStringLiteral("lbl_") + name + QStringLiteral("_cm"), QStringLiteral("cm"), 2460, top, 400, shown);
    return box;
}

void MEIN_Frm::buildWindow()
{
    setFixedSize(twips(8895), twips(4470));
    addTitleBox(this, Caption, 240, 240, 3000, 600);

    auto *save = new QPushButton(QStringLiteral("保存(F12)"), this);
    save->setObjectName(QStringLiteral("Cmd_登録"));
    save->setGeometry(twipsRect(5700, 180, 1450, 700));
    save->setFocusPolicy(Qt::ClickFocus);
    onClick(save, this, [this] { this->save(); });
    auto *esc = new QPushButton(QStringLiteral("終了"), this);
    esc->setObjectName(QStringLiteral("Cmd_Esc"));
    esc->setGeometry(twipsRect(7230, 180, 1450, 700));
    esc->setFocusPolicy(Qt::ClickFocus);
    onCloseClick(esc, this);

    auto *frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(twipsRect(240, 1140, 8415, 3090));
    caption(frame, QStringLiteral("lbl_帳票種類"), QStringLiteral("帳票種類"), 240, 360, 1200, true);
    m_types = new QComboBox(frame);
    m_types->setObjectName(QStringLiteral("帳票種類"));
    m_types->setGeometry(twipsRect(1500, 330, 3600, 420));
    m_types->setEditable(false);

    m_top = marginBox(frame, QStringLiteral("上部余白"), 1080, true);
    m_left = marginBox(frame, QStringLiteral("左端余白"), 1680, true);
    m_bottom = marginBox(frame, QStringLiteral("下部余白"), 2280, false);
    m_right = marginBox(frame, QStringLiteral("右端余白"), 2280, false);
    m_topHint = addDialogLabel(frame, QStringLiteral("上部基準"), QString(), 2940, 1080, 5200, 360);
    m_leftHint = addDialogLabel(frame, QStringLiteral("左端基準"), QString(), 2940, 1680, 5200, 360);

    for (QWidget *w : {static_cast<QWidget *>(m_types), static_cast<QWidget *>(m_top), static_cast<QWidget *>(m_left)})
        w->installEventFilter(this);
    installSelectOnFocus({m_top, m_left});
    setTabOrder(m_types, m_top);
    setTabOrder(m_top, m_left);
    connect(m_types, &QComboBox::currentIndexChanged, this, [this] { chooseReportType(); });
}

bool MEIN_Frm::start()
{
    // Before anything of the window is shown: a start that may not go on says so alone.
    if (!announceSingleInstance(m_registry, {Caption, RunningText}))
        return false;
    takeProgramWindow(this, &m_registry, TitleBarClose::Closes);
    move(0, 0);

    for (const ReportType &type : LoadReportTypes())
        m_types->addItem(type.name);
    // Choosing the first form reads its margins (a missing key shows its box
    // and is created), before the window is shown.
    m_types->setCurrentIndex(0);
    show();
    activateWindow();
    m_types->setFocus(Qt::OtherFocusReason);
    startScriptedInput();
    return true;
}

void MEIN_Frm::chooseReportType()
{
    for (QLineEdit *box : {m_top, m_left, m_bottom, m_right})
        box->clear();
    m_topHint->clear();
    m_leftHint->clear();
    const int index = m_types->currentIndex();
    if (index < 0)
        return;
    const QString section = m_types->itemText(index);
    const std::pair<QLineEdit *, const QString *> keys[] = {
        {m_top, &TopKey}, {m_left, &LeftKey}, {m_bottom, &BottomKey}, {m_right, &RightKey}};
    for (const auto &[box, key] : keys)
        setTextPastLimit(box, storedMarginText(ReadMarginIni(section, *key, 0)));
    const ReportType &type = LoadReportTypes().at(index);
    m_topHint->setText(marginHint(type.topLimit, type.defaultTop));
    m_leftHint->setText(marginHint(type.leftLimit, type.defaultLeft));
}

void MEIN_Frm::save()
{
    if (MessageService::show(QStringLiteral("レポートの印字位置を行います。よろしいですか？"), Caption, MsgIcon::Question,
                             MsgButtons::YesNo, 1, this)
        != MsgResult::Yes)
        return;
    const int index = m_types->currentIndex();
    if (index < 0) {
        MessageService::show(QStringLiteral("帳票種類を選択してください。"), InputErrorTitle, MsgIcon::Critical,
                             MsgButtons::Ok, 1, this);
        m_types->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (const std::optional<MarginRefusal> refusal = checkMargins(LoadReportTypes().at(index), m_top->text(), m_left->text())) {
        MessageService::show(refusal->text, InputErrorTitle, MsgIcon::Critical, MsgButtons::Ok, 1, this);
        QLineEdit *box = refusal->focus == MarginBox::Top ? m_top : m_left;
        box->setFocus(Qt::OtherFocusReason);
        selectActiveText(box);
        return;
    }
    const QString section = m_types->itemText(index);
    // A failed write shows its own box; the save goes on and the window is reset all the same.
    WriteMarginIni(section, TopKey, formatMargin(m_top->text()));
    WriteMarginIni(section, LeftKey, formatMargin(m_left->text()));
    m_types->setCurrentIndex(-1);
    m_types->setFocus(Qt::OtherFocusReason);
}

void MEIN_Frm::leaveBox(QLineEdit *box)
{
    // What a person typed shows with two decimals; a stored margin the box
    // does not take keeps its form for the save to name.
    if (m_types->currentIndex() >= 0 && (box->isUndoAvailable() || isMarginText(box->text())))
        setTextPastLimit(box, formatMargin(box->text()));
}

bool MEIN_Frm::handleKey(QObject *watched, int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        (watched == m_types || watched == m_left ? static_cast<QWidget *>(m_top) : m_left)->setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_F12:
        runCommand([this] { save(); });
        return true;
    case Qt::Key_Escape:
        if (watched == m_types)
            return false;
        m_types->setFocus(Qt::OtherFocusReason);
        return true;
    default:
        return false;
    }
}

bool MEIN_Frm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (handleKey(watched, key->key()))
            return true;
        if (watched != m_types && isRefusedCharacter(key))
            return true;
    } else if (event->type() == QEvent::FocusOut && watched != m_types) {
        // A message box or another window taking the focus is no leaving of the box.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        auto *box = qobject_cast<QLineEdit *>(watched); // none while the box is being destroyed
        if (box && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            leaveBox(box);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kb::margins
