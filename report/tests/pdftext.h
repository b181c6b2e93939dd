#pragma once

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

namespace kb::test {

constexpr double PointsPerMm = 72.0 / 25.4;

// The text of a PDF file as pdftotext extracts it, NFKC-normalised (the IPA
// fonts map some ideographs to radicals, which the normalisation folds back)
// and with every run of blanks squeezed to one blank.
QString pdfText(const QString &path);
// The text with all blanks removed, for checks that must not depend on layout.
QString pdfTextCompact(const QString &path);
// The number of pages pdfinfo reports; -1 when the file cannot be read.
int pdfPageCount(const QString &path);
// The size of the first page in millimetres (portrait or landscape as printed);
// empty when the file cannot be read.
QSizeF pdfPageSizeMm(const QString &path);

// Page `page` (from 0) of a PDF file drawn by pdftoppm at `dpi`; a null
// image when it cannot be drawn.
QImage pdfPageImage(const QString &path, int page, double dpi);

// One word of a PDF with its box in points from the page's top left corner.
struct PdfWord
{
    int page = 0; // from 0
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    QString text; // NFKC-normalised
};
// Every word of every page, as pdftotext -bbox gives them.
QList<PdfWord> pdfWords(const QString &path);
// The first word that begins with `text`, or a word with page -1.
PdfWord pdfWordStarting(const QList<PdfWord> &words, const QString &text);

} // namespace kb::test
