#include "sheet/pages/sheetpage.h"

#include "common/formparts.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace kb::sheet {

SheetPage::SheetPage(const QString &className, const QString &caption, const QString &monthCaption)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(className);
    setWindowTitle(caption);
    setGeometry(twipsRect(0, 0, 15210, 10620));
    addTitleBox(this, caption, 120, 60, 3000, 555);
    m_month = addDialogLabel(this, QStringLiteral("当月度"), monthCaption, 3300, 180, 1800, 375);
    m_back = new QPushButton(QStringLiteral("受療者票"), this);
    m_back->setObjectName(QStringLiteral("Cmd_受療者票"));
    m_back->setGeometry(twipsRect(120, 9240, 1200, 600));
    connect(m_back, &QPushButton::clicked, this, &SheetPage::backRequested);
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
    // Shift+F5 and Alt+F4 go back whichever control has the focus.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_F5 && mods == Qt::ShiftModifier)
            || (key->key() == Qt::Key_F4 && mods == Qt::AltModifier)) {
            emit backRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SheetPage::closeEvent(QCloseEvent *event)
{
    // No close command: a close from the window system goes back instead.
    if (event->spontaneous()) {
        event->ignore();
        emit backRequested();
        return;
    }
    event->accept();
}

} // namespace kb::sheet
