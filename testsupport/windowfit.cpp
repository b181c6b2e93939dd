#include "testsupport/windowfit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>

#include <optional>

namespace kb::test {

namespace {

QString nameOf(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

QString captionOf(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->text();
    if (const auto *box = qobject_cast<const QGroupBox *>(w))
        return box->title();
    return QString();
}

// The room a caption needs in the widget's font, against the room it has.
std::optional<QString> captionFault(const QWidget *w)
{
    const QString text = captionOf(w);
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const QFontMetrics fm = w->fontMetrics();
    QSize need;
    QSize room = w->contentsRect().size();
    if (const auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->wordWrap() || Qt::mightBeRichText(text))
            return std::nullopt;
        need = fm.boundingRect(QRect(), int(label->alignment()), text).size();
        int indent = label->indent();
        if (indent < 0 && label->frameWidth() > 0)
            indent = fm.horizontalAdvance(QLatin1Char('x')) / 2;
        if (indent > 0 && (label->alignment() & (Qt::AlignLeft | Qt::AlignRight)))
            room.rwidth() -= indent;
    } else if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w)) {
        need = w->sizeHint();
        room = w->size();
    } else if (qobject_cast<const QPushButton *>(w)) {
        need = fm.boundingRect(QRect(), Qt::AlignCenter, text).size() + QSize(6, 0);
        room = w->size();
    } else if (qobject_cast<const QGroupBox *>(w)) {
        need = QSize(fm.horizontalAdvance(text) + 16, 0);
        room = w->size();
    }
    // A line of text keeps readable in a box a little lower than the font's
    // line; a line more is a line lost.
    if (need.width() > room.width() || need.height() > room.height() + fm.height() / 3)
        return QStringLiteral("%1: \"%2\" needs %3×%4, has %5×%6")
            .arg(nameOf(w), text)
            .arg(need.width())
            .arg(need.height())
            .arg(room.width())
            .arg(room.height());
    return std::nullopt;
}

bool showsText(const QWidget *w)
{
    return !captionOf(w).trimmed().isEmpty();
}

// Where a widget's caption is painted, in its parent's coordinates: a label's
// text by its alignment; any other widget's anywhere on it.
QRect textRect(const QWidget *w)
{
    const auto *label = qobject_cast<const QLabel *>(w);
    if (!label || label->wordWrap() || Qt::mightBeRichText(label->text()))
        return w->geometry();
    const QRect inside = label->contentsRect();
    const QSize need = label->fontMetrics().boundingRect(inside, int(label->alignment()), label->text()).size();
    const QRect painted = QStyle::alignedRect(label->layoutDirection(), label->alignment(), need, inside);
    return painted.translated(w->pos());
}

// What a widget hides of those below it: a label without a background of its
// own only its text.
QRect coverRect(const QWidget *w)
{
    const auto *label = qobject_cast<const QLabel *>(w);
    return label && !label->autoFillBackground() && label->styleSheet().isEmpty() ? textRect(w) : w->geometry();
}

bool isDecoration(const QWidget *w)
{
    return (w->metaObject() == &QFrame::staticMetaObject || w->metaObject() == &QWidget::staticMetaObject)
        && w->children().isEmpty();
}

// A frame, panel or title box without text of its own drawn round the other.
bool holds(const QWidget *outer, const QWidget *inner)
{
    return outer->geometry().contains(inner->geometry())
        && (qobject_cast<const QGroupBox *>(outer) || !showsText(outer));
}

void walk(const QWidget *parent, QStringList &faults)
{
    QList<const QWidget *> shown;
    for (const QObject *o : parent->children()) {
        const auto *w = qobject_cast<const QWidget *>(o);
        if (!w || w->isWindow() || !w->isVisibleTo(parent))
            continue;
        shown.append(w);
        if (!parent->rect().contains(w->geometry()))
            faults.append(QStringLiteral("%1 outside %2").arg(nameOf(w), nameOf(parent)));
        if (const std::optional<QString> f = captionFault(w))
            faults.append(*f);
        walk(w, faults);
    }
    for (int i = 0; i < shown.size(); ++i) {
        for (int j = i + 1; j < shown.size(); ++j) {
            const QWidget *a = shown.at(i);
            const QWidget *b = shown.at(j);
            if (!a->geometry().intersects(b->geometry()) || holds(a, b) || holds(b, a))
                continue;
            // `b` lies above `a`: a fault when it covers `a`'s text, or when it
            // shows text over a control (a plain shadow or panel behind a
            // caption is drawing, not a control).
            const bool coversText = showsText(a) && coverRect(b).intersects(textRect(a));
            const bool textOverControl = showsText(b) && !isDecoration(a) && !qobject_cast<const QLabel *>(a)
                && textRect(b).intersects(a->geometry());
            if (!coversText && !textOverControl)
                continue;
            faults.append(QStringLiteral("%1 over %2").arg(nameOf(a), nameOf(b)));
        }
    }
}

} // namespace

bool fitsLaptopScreen(const QWidget *window)
{
    return QRect(0, 0, 1366, 768).contains(QRect(QPoint(0, 0), window->size().grownBy(DesktopFrame)));
}

QStringList layoutFaults(const QWidget *root)
{
    QStringList faults;
    if (const std::optional<QString> f = captionFault(root))
        faults.append(*f);
    walk(root, faults);
    return faults;
}

std::string layoutReport(const QWidget *root)
{
    return layoutFaults(root).join(QLatin1Char('\n')).toStdString();
}

} // namespace kb::test
