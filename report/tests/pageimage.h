#pragma once

// A page of a document drawn on white paper, for tests that look at where the
// ink of a drawn page falls.
#include "report/reportdocument.h"

#include <QImage>
#include <QPainter>

namespace kb::test {

// The top `heightMm` of page `index` (`widthMm` wide), at `pxPerMm` pixels to the millimetre.
inline QImage pageImage(const ReportDocument &doc, int index, double widthMm, double heightMm, double pxPerMm)
{
    QImage img(int(widthMm * pxPerMm), int(heightMm * pxPerMm), QImage::Format_RGB32);
    img.setDotsPerMeterX(int(pxPerMm * 1000));
    img.setDotsPerMeterY(int(pxPerMm * 1000));
    img.fill(Qt::white);
    QPainter p(&img);
    doc.renderPage(p, index, pxPerMm);
    p.end();
    return img;
}

} // namespace kb::test
