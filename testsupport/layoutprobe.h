#pragma once

// What a person sees of a window's layout, measured in each control's own
// font: where a caption's text stands, whether it fits its control, and
// which controls are drawn over another control's text or stick out of their
// parent. Header only, for the widget tests of every program.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QWidget>

#include <functional>
#include <optional>

#include "common/captionbutton.h"

namespace kb::test {

// The space a control leaves for its caption, in the control's coordinates.
inline QRect captionArea(const QWidget *w)
{
    if (auto *b = qobject_cast<const CaptionButton *>(w))
        return b->captionArea();
    if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w)) {
        QStyleOptionButton option;
        option.initFrom(w);
        const bool radio = qobject_cast<const QRadioButton *>(w) != nullptr;
        return w->style()->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents,
                                          &option, w);
    }
    if (qobject_cast<const QPushButton *>(w)) {
        QStyleOptionButton option;
        option.initFrom(w);
        return w->style()->subElementRect(QStyle::SE_PushButtonContents, &option, w);
    }
    if (auto *c = qobject_cast<const QComboBox *>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(c);
        option.editable = c->isEditable();
        return w->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c);
    }
    return w->contentsRect();
}

// Where a control's caption stands (label text, button, check box or option
// button caption, the current item of a list without an edit part), in the
// control's coordinates; nullopt for a control without one.
inline std::optional<QRect> captionRect(const QWidget *w)
{
    const QFontMetrics fm = w->fontMetrics();
    if (auto *l = qobject_cast<const QLabel *>(w)) {
        if (l->text().isEmpty() || l->textFormat() == Qt::RichText || !l->pixmap().isNull())
            return std::nullopt;
        // As QLabel places plain text: inside the margin, after the indent
        // (half an "x" for a framed label that sets none).
        QRect r = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        int indent = l->indent();
        if (indent < 0 && l->frameWidth() > 0)
            indent = fm.horizontalAdvance(QLatin1Char('x')) / 2;
        const Qt::Alignment align = QStyle::visualAlignment(l->layoutDirection(), l->alignment());
        if (indent > 0) {
            if (align & Qt::AlignLeft)
                r.setLeft(r.left() + indent);
            if (align & Qt::AlignRight)
                r.setRight(r.right() - indent);
            if (align & Qt::AlignTop)
                r.setTop(r.top() + indent);
            if (align & Qt::AlignBottom)
                r.setBottom(r.bottom() - indent);
        }
        QString text = l->text();
        text.remove(QLatin1Char('\r'));
        return fm.boundingRect(r, int(align) | (l->wordWrap() ? Qt::TextWordWrap : 0), text);
    }
    if (auto *b = qobject_cast<const CaptionButton *>(w))
        return b->text().isEmpty() ? std::nullopt : std::optional<QRect>(b->captionRect());
    if (auto *b = qobject_cast<const QAbstractButton *>(w)) {
        if (b->text().isEmpty())
            return std::nullopt;
        const bool box = qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w);
        return fm.boundingRect(captionArea(w), (box ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter,
                               b->text());
    }
    if (auto *c = qobject_cast<const QComboBox *>(w)) {
        if (c->isEditable() || c->currentText().isEmpty())
            return std::nullopt;
        return fm.boundingRect(captionArea(w), Qt::AlignLeft | Qt::AlignVCenter, c->currentText());
    }
    return std::nullopt;
}

// Whether a control's caption fits the space the control leaves for it.
inline bool captionFits(const QWidget *w)
{
    const std::optional<QRect> r = captionRect(w);
    return !r || captionArea(w).contains(*r);
}

// The controls of a window a person sees, in the order they are painted;
// the inner parts of lists, tables and spin boxes count as their control.
inline QList<QWidget *> paintedControls(QWidget *window)
{
    QList<QWidget *> out;
    std::function<void(QWidget *)> walk = [&](QWidget *w) {
        for (QObject *o : w->children()) {
            auto *c = qobject_cast<QWidget *>(o);
            if (!c || c->isWindow() || c->isHidden())
                continue;
            out << c;
            if (!qobject_cast<QAbstractScrollArea *>(c) && !qobject_cast<QComboBox *>(c) &&
                !qobject_cast<QAbstractSpinBox *>(c))
                walk(c);
        }
    };
    walk(window);
    return out;
}

// A control's rectangle in the window's coordinates.
inline QRect windowRect(const QWidget *w, const QWidget *window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// The faults a person would see in a window: a caption cut by its control, a
// control painted over another control's caption, a control outside its
// parent. A plain frame or group box that holds the control whose caption
// it crosses is its container, not a fault. One line per fault, naming the
// controls by objectName.
inline QStringList layoutFaults(QWidget *window)
{
    QStringList faults;
    const QList<QWidget *> controls = paintedControls(window);
    const auto name = [](const QWidget *w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    };
    for (qsizetype i = 0; i < controls.size(); ++i) {
        QWidget *w = controls[i];
        const QWidget *parent = w->parentWidget();
        if (!parent->rect().contains(w->geometry()))
            faults << QStringLiteral("%1 outside %2").arg(name(w), name(parent));
        const std::optional<QRect> caption = captionRect(w);
        if (!caption)
            continue;
        if (!captionFits(w))
            faults << QStringLiteral("%1: caption \"%2\" cut").arg(name(w), w->property("text").toString());
        const QRect text = caption->translated(w->mapTo(window, QPoint(0, 0))).intersected(windowRect(w, window));
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            QWidget *over = controls[j];
            if (w->isAncestorOf(over) || !windowRect(over, window).intersects(text))
                continue;
            const bool container = (QString::fromLatin1(over->metaObject()->className()) == u"QFrame" ||
                                    qobject_cast<QGroupBox *>(over)) &&
                                   windowRect(over, window).contains(windowRect(w, window));
            if (!container)
                faults << QStringLiteral("%1 over the caption of %2").arg(name(over), name(w));
        }
    }
    return faults;
}

} // namespace kb::test
