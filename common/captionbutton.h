#pragma once

#include <QPushButton>

namespace kb {

// A push button whose caption may take several lines. The caption keeps its
// text exactly (text() returns it); only the drawing breaks it: each run of
// words separated by ASCII blanks stands on a line of its own, centred, and a
// line still wider than the button wraps character by character. A button
// more than twice as tall as it is wide shows its caption upright, one
// character under another.
class CaptionButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CaptionButton(QWidget *parent = nullptr);
    CaptionButton(const QString &text, QWidget *parent);

    // The caption as drawn: its lines joined by line feeds.
    QString displayText() const;
    // Where the caption stands inside the button, in the button's font; the
    // caption fits when this lies inside captionArea().
    QRect captionRect() const;
    // The space the style leaves for a caption inside the button.
    QRect captionArea() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr int Flags = Qt::AlignCenter | Qt::TextWrapAnywhere;
};

} // namespace kb
