#pragma once

#include <QLineF>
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
    QRectF ink; // what the glyphs cover
    QString text;
    double points = 0; // the size on paper
    int stretch = 100; // the width of its glyphs, percent (the narrowest of its runs)
};
struct DrawnPage
{
    QList<QRectF> ellipses;
    QList<double> ellipseWidths; // the pen of each ellipse, mm
    QList<DrawnText> texts;
    QList<QLineF> rules; // lines, and the sides of boxes
    QList<double> ruleWidths; // the pen of each rule, mm
};

// Draws page `index` of the document on a device that keeps the ellipses, the
// texts and the rules.
DrawnPage drawnPage(const ReportDocument &doc, int index);

// Whether a point lies inside the ellipse that fills `box` (on it counts).
bool insideEllipse(const QRectF &ellipse, const QPointF &point);
// Whether a rectangle and the ellipse that fills `ellipse` share a point.
bool touchesEllipse(const QRectF &ellipse, const QRectF &rect);
// The shortest distance from the outline of the ellipse that fills `ellipse`
// to a rectangle or a line (0 where the outline crosses it), mm.
double distanceFromEllipse(const QRectF &ellipse, const QRectF &rect);
double distanceFromEllipse(const QRectF &ellipse, const QLineF &line);

} // namespace kb::test
