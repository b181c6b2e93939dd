/*
 * Builds the frame shared by the sheet's windows and turns its buttons, function keys and
 * window-system closes into two signals, backRequested and pageRequested. The constructor records
 * its own controls, so that moveBodyDown can later tell them from those a derived page adds. The
 * key filters go on when the window is shown, and a derived page that overrides eventFilter has to
 * call this one for the shared keys to work.
 */
#include "sheet/pages/sheetpage.h"

#include "common/command.h"
#include "common/captionbutton.h"
#include "common/formparts.h"
#include "common/textentry.h"
#include "common/windowplacement.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

namespace kb::sheet {

SheetPage::SheetPage(const QString &className, const QString &caption, const QString &monthCaption)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(className);
    setWindowTitle(caption);
    setGeometry(twipsRect(0, 0, 15210, 10620));
    if (className == QLatin1String("Technique_Frm"))
        m_own = PageTechnique;
    else if (className == QLatin1String("Sick_Frm"))
        m_own = PageSick;
    else if (className == QLatin1String("Insurance_Frm"))
        m_own = PageInsurance;

    addTitleBox(this, caption, 120, 60, 3000, 555);
    m_month = addDialogLabel(this, QStringLiteral("当月度"), monthCaption, 3900, 200, 1800, 375);

    struct ButtonSpec { const char16_t *name; const char16_t *text; int left; };
    // The order matters: a button's position, less one, is the target it asks for.
    static const ButtonSpec specs[] = {
        {u"Cmd_受療者票", u"受療者票", 7335}, {u"Cmd_施術", u"施術", 8895},
        {u"Cmd_傷病等", u"   同意書   傷病等", 10470}, {u"Cmd_保険証", u"   保険証   人体図", 12060},
        {u"Cmd_印刷", u"印刷", 13620},
    };
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSizeF(12.75);
    for (size_t k = 0; k < m_buttons.size(); ++k) {
        auto *b = new CaptionButton(QString::fromUtf16(specs[k].text), this);
        b->setObjectName(QString::fromUtf16(specs[k].name));
        b->setFont(bold);
        b->setGeometry(twipsRect(specs[k].left, 135, 1500, 900));
        // A click on a page button leaves the focus in the field being edited.
        b->setFocusPolicy(Qt::NoFocus);
        // The first button gives -1, the way back; the other four give PageTarget 0 to 3.
        const int target = int(k) - 1;
        onClick(b, this, [this, target] { request(target); });
        m_buttons[k] = b;
    }
    if (m_own >= 0)
        pageButton(m_own)->setEnabled(false);
    // Taken before a derived constructor has added anything; a control created above this line
    // counts as frame and is never moved by moveBodyDown.
    m_frameControls = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    installApostropheFilter(this);
}

void SheetPage::showEvent(QShowEvent *event)
{
    // The page sees its controls' keys first; controls a page adds later are
    // covered as well (installing twice keeps one filter).
    installEventFilter(this);
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    QWidget::showEvent(event);
}

bool SheetPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is dropped, so that it cannot make the exact comparisons of modifiers
        // below fail.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const int k = key->key();
        if (k >= Qt::Key_F5 && k <= Qt::Key_F9 && mods == Qt::ShiftModifier) {
            // Shift+F6 gives 0, the calendar, and Shift+F9 gives 3, print.
            runCommand([this, k] { request(k - Qt::Key_F6); }); // F5 is -1: back to the main window
            return true;
        }
        if (k == Qt::Key_F4 && mods == Qt::AltModifier) {
            runCommand([this] { request(-1); });
            return true;
        }
        if (k == Qt::Key_Escape && mods == Qt::NoModifier) {
            if (QWidget *first = firstField())
                first->setFocus();
            // Esc is used up even when the page has no first field.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SheetPage::request(int target)
{
    if (target < 0) {
        emit backRequested();
        return;
    }
    if (target == m_own)
        return;
    emit pageRequested(target);
}

// Along the bottom of the window as it stands, which for the print window is
// smaller than a page.
void SheetPage::addPageStatusBar()
{
    m_statusBar = addStatusBar(this, width() * 15, height() * 15);
    setWholeSize(this, sheetWindowWhole(), sheetWindowLeastInside());
}

void SheetPage::moveBodyDown(int twipsDown, const QWidget *header)
{
    // Only direct children are moved; controls inside a frame go along with it.
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w != header && w != m_statusBar && !m_frameControls.contains(w))
            w->move(w->x(), w->y() + twips(twipsDown));
    }
}

void SheetPage::closeEvent(QCloseEvent *event)
{
    // No close command: a close from the window system goes back instead.
    if (event->spontaneous()) {
        event->ignore();
        emit backRequested();
        return;
    }
    // A close called by the program is not spontaneous and goes through, so the owner can still
    // close the page.
    event->accept();
}

} // namespace kb::sheet
