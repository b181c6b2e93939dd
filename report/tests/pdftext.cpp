/*
 * Runs the poppler command-line tools on a PDF file and turns what they print or draw into values
 * a test can compare. The text, page count, page size and word box readers share one helper that
 * returns a tool's standard output, and each parses that output with a regular expression. Drawing
 * a page starts its own process instead, because its result is a file and its exit code counts.
 */
#include "report/tests/pdftext.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace kb::test {

namespace {

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // False when the program cannot start or runs past 30 seconds; both give an empty string,
    // which callers see as no match.
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

QString pdfText(const QString &path)
{
    QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Must come before the squeeze: NFKC turns the ideographic space into a plain blank, which the
    // pattern below can then match.
    text = text.normalized(QString::NormalizationForm_KC);
    text.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    return text;
}

QString pdfTextCompact(const QString &path)
{
    QString text = pdfText(path);
    text.remove(QRegularExpression(QStringLiteral("\\s+")));
    return text;
}

int pdfPageCount(const QString &path)
{
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QSizeF pdfPageSizeMm(const QString &path)
{
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    if (!m.hasMatch())
        return {};
    // For example, 595.28 points / (72 / 25.4) gives 210 mm.
    return QSizeF(m.captured(1).toDouble() / PointsPerMm, m.captured(2).toDouble() / PointsPerMm);
}

QImage pdfPageImage(const QString &path, int page, double dpi)
{
    QTemporaryDir dir;
    const QString n = QString::number(page + 1);
    const QString out = dir.filePath(QStringLiteral("page"));
    QProcess p;
    // With -singlefile the tool adds no page number, so the result is exactly page.png.
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-r"),
                                         QString::number(dpi), QStringLiteral("-f"), n, QStringLiteral("-l"), n, path, out});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    // The image is loaded before the temporary folder is deleted on return.
    return QImage(out + QStringLiteral(".png"));
}

QList<PdfWord> pdfWords(const QString &path)
{
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")})
                             .normalized(QString::NormalizationForm_KC);
    static const QRegularExpression token(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    // The first page tag raises this to 0, so words count pages from 0.
    int page = -1;
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0) == u"<page ") {
            ++page;
            continue;
        }
        PdfWord w;
        w.page = page;
        w.xMin = m.captured(1).toDouble();
        w.yMin = m.captured(2).toDouble();
        w.xMax = m.captured(3).toDouble();
        w.yMax = m.captured(4).toDouble();
        w.text = m.captured(5);
        w.text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words.append(w);
    }
    return words;
}

PdfWord pdfWordStarting(const QList<PdfWord> &words, const QString &text)
{
    for (const PdfWord &w : words) {
        if (w.text.startsWith(text))
            return w;
    }
    // A default word has page 0, a real page, so a miss needs -1.
    PdfWord none;
    none.page = -1;
    return none;
}

} // namespace kb::test
