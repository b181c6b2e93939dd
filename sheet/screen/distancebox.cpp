#include "sheet/screen/distancebox.h"

#include "common/textentry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>
#include <memory>

namespace kb::sheet {

namespace {

// Takes every way text is inserted into the box other than a typed key,
// before the box's length limit can cut it or the box merge it into its text.
class BroughtTextFilter : public QObject
{
public:
    BroughtTextFilter(QLineEdit *box, std::function<void(const QString &)> take)
        : QObject(box), m_box(box), m_take(std::move(take))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_box)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
                bring(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            // The middle button pastes the selection where the desktop has one.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton
                && QGuiApplication::clipboard()->supportsSelection()) {
                bring(QGuiApplication::clipboard()->text(QClipboard::Selection));
                return true;
            }
            return false;
        case QEvent::ContextMenu:
            showMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            // Moving part of the box's own text inside it is no figure.
            if (drop->source() == m_box || !drop->mimeData()->hasText()) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            bring(drop->mimeData()->text());
            return true;
        }
        case QEvent::InputMethod: {
            // The box keeps what is still being composed; what is committed
            // is brought whole.
            auto *ime = static_cast<QInputMethodEvent *>(event);
            const QString committed = ime->commitString();
            if (committed.isEmpty())
                return false;
            ime->setCommitString(QString());
            bring(committed);
            return false;
        }
        default: return false;
        }
    }

private:
    void bring(const QString &text)
    {
        if (!m_box->isReadOnly() && m_box->isEnabled())
            m_take(text);
    }

    // The box's own menu, its paste bringing the clipboard's text.
    void showMenu(const QPoint &at)
    {
        const std::unique_ptr<QMenu> menu(m_box->createStandardContextMenu());
        for (QAction *action : menu->actions()) {
            // Qt ties the menu's paste to the slot by name.
            const bool paste = disconnect(action, SIGNAL(triggered()), m_box, SLOT(paste()))
                               || disconnect(action, &QAction::triggered, m_box, &QLineEdit::paste);
            if (paste)
                connect(action, &QAction::triggered, this,
                        [this] { bring(QGuiApplication::clipboard()->text(QClipboard::Clipboard)); });
        }
        menu->exec(at);
    }

    QLineEdit *m_box;
    std::function<void(const QString &)> m_take;
};

} // namespace

void makeDistanceBox(QLineEdit *box, std::function<void(const QString &brought)> take)
{
    setCharacterLimit(box, DistanceBoxLength);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setImeMode(box, ImeModeDisabled);
    box->installEventFilter(new BroughtTextFilter(box, std::move(take)));
    QObject::connect(box, &QLineEdit::textChanged, box, [box](const QString &text) {
        if (box->maxLength() == DistanceBoxLength || text.size() > DistanceBoxLength)
            return;
        // The stored figure is gone: back to the typed limit, the caret where it was.
        const int caret = box->cursorPosition();
        box->setMaxLength(DistanceBoxLength);
        box->setCursorPosition(caret);
    });
}

void showDistance(QLineEdit *box, Distance distance)
{
    const QString text = distance.text();
    box->setMaxLength(std::max(DistanceBoxLength, int(text.size())));
    box->setText(text);
}

} // namespace kb::sheet
