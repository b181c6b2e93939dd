/*
 * Lets the style draw the button without its text, then draws the caption over it in broken lines;
 * measuring and painting share displayText(), captionArea() and Flags, so captionRect() matches
 * what an unpressed button shows.
 */
#include "common/captionbutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace kb {

CaptionButton::CaptionButton(QWidget *parent) : QPushButton(parent) {}

CaptionButton::CaptionButton(const QString &text, QWidget *parent) : QPushButton(text, parent) {}

QString CaptionButton::displayText() const
{
    // At a width of 20, a height of 40 still breaks at the blanks and 41 stands upright.
    if (height() > 2 * width()) {
        // Upright: one character a line.
        QStringList characters;
        for (const QChar c : text())
            if (c != QLatin1Char(' '))
                characters << QString(c);
        return characters.join(QLatin1Char('\n'));
    }
    // Skipping empty parts keeps doubled, leading or trailing blanks from making empty lines.
    return text().split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char('\n'));
}

QRect CaptionButton::captionArea() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

QRect CaptionButton::captionRect() const
{
    const QRect area = captionArea();
    return fontMetrics().boundingRect(area, Flags, displayText());
}

void CaptionButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // With the text left in, the style would draw the caption a second time, unbroken, under ours.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    QRect area = captionArea();
    if (isDown() || isChecked()) {
        // The style's pressed offset, as it would move a caption of its own.
        area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    painter.drawItemText(area, Flags, palette(), isEnabled(), displayText(), QPalette::ButtonText);
}

} // namespace kb
