#pragma once

#include <QList>
#include <QRectF>
#include <QString>

namespace kb {
class ReportDocument;
}

namespace kb::test {

// What a page of a document draws, in millimetres from the paper's top left
// corner, as the preview, the printer and a PDF file receive it.
struct DrawnText
{
    QRectF box; // the advance width, from the ascent to the descent
    QString text;
};
struct DrawnPage
{
    QList<QRectF> ellipses;
    QList<DrawnText> texts;
};

// Draws page `index` of the document on a device that keeps the ellipses and
// the texts.
DrawnPage drawnPage(const ReportDocument &doc, int index);

// Whether a point lies inside the ellipse that fills `box` (on it counts).
bool insideEllipse(const QRectF &ellipse, const QPointF &point);
// Whether a rectangle and the ellipse that fills `ellipse` share a point.
bool touchesEllipse(const QRectF &ellipse, const QRectF &rect);

} // namespace kb::test
