#include "report/reportdocument.h"

#include "report/printablechars.h"
#include "report/printqueue.h"
#include "report/valueformat.h"
#include "platform/money.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPainter>
#include <QSet>
#include <QTextLayout>
#include <QPdfWriter>
#include <QPrintEngine>
#include <QPrinter>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kb {

ReportDocument::ReportDocument(ReportTemplate tpl, ReportData data, QHash<QString, QVariant> formulas)
    : m_tpl(std::move(tpl)), m_data(std::move(data)), m_formulas(std::move(formulas))
{
    m_data.select(m_tpl, m_formulas);
    for (const ReportBand *band : {&m_tpl.pageHeader, &m_tpl.groupHeader, &m_tpl.detail, &m_tpl.groupFooter,
                                   &m_tpl.reportFooter, &m_tpl.pageFooter})
        m_rooms.emplace(band, BandRoom(*band));
    layout();
}

void ReportDocument::layout()
{
    m_pages.clear();
    const double bodyHeight = m_tpl.pageSizeMm().height() - m_tpl.marginTop - m_tpl.marginBottom;
    const double headerHeight = m_tpl.pageHeader.present ? m_tpl.pageHeader.height : 0;
    const double footerHeight = m_tpl.pageFooter.present ? m_tpl.pageFooter.height : 0;
    const double limit = bodyHeight - footerHeight;

    Page page;
    double y = headerHeight;
    bool pageHasContent = false;
    int pageFirst = -1, pageLast = -1;
    int pageDetails = 0; // detail rows placed on the page

    auto finishPage = [&]() {
        if (m_tpl.pageHeader.present)
            page.bands.prepend({&m_tpl.pageHeader, 0, pageFirst, pageFirst, pageLast});
        if (m_tpl.pageFooter.present)
            page.bands.append({&m_tpl.pageFooter, bodyHeight - footerHeight, pageLast, pageFirst, pageLast});
        m_pages.append(page);
        page = Page();
        y = headerHeight;
        pageHasContent = false;
        pageFirst = pageLast = -1;
        pageDetails = 0;
    };
    auto place = [&](const ReportBand &band, int row, int first, int last) {
        if (!band.present)
            return;
        // A band that does not fit goes to the next page; one taller than a whole
        // page is drawn anyway rather than looping.
        if (y + band.height > limit + 1e-9 && pageHasContent)
            finishPage();
        page.bands.append({&band, y, row, first, last});
        y += band.height;
        pageHasContent = true;
        if (row >= 0) {
            if (pageFirst < 0)
                pageFirst = row;
            pageLast = std::max(pageLast, row);
        }
    };

    const ReportRows &rows = m_data.main.rows;
    QVector<int> groupCols;
    for (const QString &c : m_tpl.groupColumns) {
        const int col = m_data.main.column(c);
        if (col >= 0)
            groupCols.append(col);
    }
    auto sameGroup = [&](int a, int b) {
        for (int c : groupCols) {
            if (compareReportValues(rows[a][c], rows[b][c]) != 0)
                return false;
        }
        return true;
    };
    // The detail rows the current page may hold: 0 for as many as fit.
    auto rowLimit = [&]() {
        return m_pages.isEmpty() && m_tpl.firstPageRows > 0 ? m_tpl.firstPageRows : m_tpl.pageRows;
    };
    int start = 0;
    while (start < rows.size()) {
        int end = start;
        if (!groupCols.isEmpty()) {
            while (end + 1 < rows.size() && sameGroup(end + 1, start))
                ++end;
        } else {
            end = int(rows.size()) - 1;
        }
        if (m_tpl.pageBreakPerGroup && pageHasContent)
            finishPage();
        place(m_tpl.groupHeader, start, start, end);
        for (int r = start; r <= end; ++r) {
            const int rowsAllowed = rowLimit();
            if (m_tpl.detail.present && pageHasContent
                && ((rowsAllowed > 0 && pageDetails >= rowsAllowed) || y + m_tpl.detail.height > limit + 1e-9)) {
                finishPage();
                if (m_tpl.groupHeader.repeatOnNewPage)
                    place(m_tpl.groupHeader, r, start, end);
            }
            place(m_tpl.detail, r, r, r);
            if (m_tpl.detail.present)
                ++pageDetails;
        }
        place(m_tpl.groupFooter, end, start, end);
        start = end + 1;
    }
    const int lastRow = int(rows.size()) - 1;
    place(m_tpl.reportFooter, lastRow, rows.isEmpty() ? -1 : 0, lastRow);
    finishPage();
    // A preview keeps the pages for as long as it is open: no room for bands
    // that will never come.
    for (Page &p : m_pages)
        p.bands.squeeze();
    m_pages.squeeze();
}

QVariant ReportDocument::conditionValue(const ReportName &name, int row) const
{
    if (name.source.isEmpty() && m_formulas.contains(name.name))
        return m_formulas.value(name.name);
    return m_data.value(name, row);
}

bool ReportDocument::elementVisible(const ReportElement &e, const PlacedBand &pb) const
{
    if (e.conditionNames.isEmpty())
        return true;
    bool met = false;
    if (e.conditionValues.isEmpty()) {
        for (const ReportName &n : e.conditionNames)
            met = met || reportValueIsSet(conditionValue(n, pb.row));
    } else {
        const QVariant v = conditionValue(e.conditionNames.first(), pb.row);
        for (const QString &wanted : e.conditionValues)
            met = met || compareConditionValues(v, wanted) == 0;
    }
    return met != e.conditionNegated;
}

namespace {

QVariant sumValues(const QList<QVariant> &values, bool count)
{
    if (count) {
        qint64 n = 0;
        for (const QVariant &v : values)
            n += v.isValid() ? 1 : 0;
        return n;
    }
    // Money and whole numbers add exactly; a double anywhere makes a double, and
    // so does a total beyond the money range (a broken work row must not end
    // the program while a page is drawn).
    auto approximate = [&values]() {
        double total = 0;
        for (const QVariant &v : values) {
            if (v.metaType() == QMetaType::fromType<Money>())
                total += v.value<Money>().toDouble();
            else if (v.isValid())
                total += v.toDouble();
        }
        return QVariant(total);
    };
    Money exact;
    try {
        for (const QVariant &v : values) {
            if (!v.isValid())
                continue;
            if (v.metaType() == QMetaType::fromType<Money>()) {
                exact += v.value<Money>();
            } else if (v.typeId() == QMetaType::QString) {
                if (v.toString().trimmed().isEmpty())
                    continue; // a blank cell adds nothing, as NULL
                const std::optional<Money> m = Money::parse(v.toString());
                if (!m)
                    return approximate();
                exact += *m;
            } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
                return approximate();
            } else {
                exact += Money::fromYen(v.toLongLong());
            }
        }
    } catch (const MoneyOverflow &) {
        return approximate();
    }
    return QVariant::fromValue(exact);
}

// The characters of the element's text it shows (chars=N-M): N to M, as a
// form's year, month and day boxes take them from an "eemmdd" text. Blanks
// that pad the piece are dropped, unless each character has its own cell.
QString shownPart(const ReportElement &e, const QString &text)
{
    if (e.charFirst <= 0)
        return text;
    const QString piece = text.mid(e.charFirst - 1, e.charLast - e.charFirst + 1);
    return e.cells > 0 ? piece : piece.trimmed();
}

} // namespace

QString ReportDocument::elementText(const ReportElement &e, const PlacedBand &pb, int repeat, int pageIndex) const
{
    return shownPart(e, fullText(e, pb, repeat, pageIndex));
}

QString ReportDocument::fullText(const ReportElement &e, const PlacedBand &pb, int repeat, int pageIndex) const
{
    switch (e.kind) {
    case ReportElement::Kind::Text: {
        QString t = e.content;
        if (t.contains(u'{')) {
            t.replace(QStringLiteral("{page}"), QString::number(pageIndex + 1));
            t.replace(QStringLiteral("{pages}"), QString::number(pageCount()));
        }
        return t;
    }
    case ReportElement::Kind::Formula:
        return formatReportValue(m_formulas.value(e.content), e.format, e.dateFormat);
    case ReportElement::Kind::Field: {
        if (e.from.isEmpty())
            return mainFieldText(e, pb, repeat, m_data.main.column(e.content));
        QVariant v;
        const ReportTable &t = m_data.lookups.value(e.from);
        const int c = t.column(e.content);
        const std::span<const int> linked = m_data.linkedRows(e.from, pb.row);
        if (e.aggregate != ReportElement::Aggregate::None) {
            QList<QVariant> values;
            for (int r : linked)
                values.append(t.rows[r][c]);
            v = sumValues(values, e.aggregate == ReportElement::Aggregate::Count);
        } else {
            const int i = e.row - 1 + repeat;
            if (c >= 0 && i < int(linked.size()))
                v = t.rows[linked[i]][c];
        }
        return formatReportValue(v, e.format, e.dateFormat);
    }
    case ReportElement::Kind::Line:
    case ReportElement::Kind::Box:
    case ReportElement::Kind::Ellipse:
        break;
    }
    return {};
}

QString ReportDocument::mainFieldText(const ReportElement &e, const PlacedBand &pb, int repeat, int column) const
{
    if (column < 0 || pb.row < 0)
        return {};
    QVariant v;
    if (e.aggregate != ReportElement::Aggregate::None) {
        QList<QVariant> values;
        for (int r = pb.firstRow; r >= 0 && r <= pb.lastRow; ++r)
            values.append(m_data.main.rows[r][column]);
        v = sumValues(values, e.aggregate == ReportElement::Aggregate::Count);
    } else {
        // A repeated field walks the rows the band covers (a group's rows in its header).
        const int r = pb.row + repeat;
        if (repeat > 0 && r > pb.lastRow)
            return {};
        v = m_data.main.rows[r][column];
    }
    return formatReportValue(v, e.format, e.dateFormat);
}

namespace {

// No text is drawn smaller than this (points on paper), unless its element
// asks for a smaller size itself, or it would not print whole otherwise: then
// down to the last resort.
constexpr double LegiblePoint = 6.0;
constexpr double LastResortPoint = 5.0;
// At the last resort a text keeps its 5 points and its glyphs are drawn at
// these widths (percent), the first at which it prints whole: an address of
// ASCII words a few characters too long for the one line its form has prints
// whole, a little condensed, rather than losing its end. 70 % is the
// narrowest: there the widest capitals (W, M) stand about as wide as they
// are high, and digits as narrow as those of a condensed face.
constexpr int LastResortStretches[] = {100, 95, 90, 85, 80, 75, 70};
// A text that its box holds only smaller than its own size, or on more rows,
// is fitted this far (mm) inside the box's top and bottom: the ink of a
// full-width glyph reaches within 0.03 em of its line's top, so rows that
// fill a box would touch the rules it is drawn between.
constexpr double FittedInset = 0.3;

} // namespace

// Widths, line heights and laid-out texts of the fonts a document draws with,
// kept while its pages are drawn on one device at one scale: captions repeat
// on every page and digits in every cell, and measuring or laying out a text
// costs as much as drawing it.
class ReportDocument::TextMetrics
{
public:
    // A text laid out as QPainter::drawText() lays out an unwrapped text,
    // and drawn at the place drawText() gives it in a cell: lines at whole
    // pixels below each other, the block placed by the vertical alignment
    // and each line by the horizontal one.
    struct Layout
    {
        std::shared_ptr<QTextLayout> text;
        double height = 0; // from the first line's top to the last one's bottom

        void draw(QPainter &p, const QRectF &cell, int align) const
        {
            double y = cell.top();
            if (align & Qt::AlignBottom)
                y += cell.height() - height;
            else if (align & Qt::AlignVCenter)
                y += (cell.height() - height) / 2;
            for (int i = 0; i < text->lineCount(); ++i) {
                const QTextLine line = text->lineAt(i);
                double x = cell.left();
                if (align & Qt::AlignRight)
                    x += cell.width() - line.horizontalAdvance();
                else if (align & Qt::AlignHCenter)
                    x += (cell.width() - line.horizontalAdvance()) / 2;
                line.draw(&p, QPointF(x, y));
            }
        }
    };
    struct Font
    {
        QFont font;
        QFont deviceFont; // the font as a painter on the device holds it
        bool deviceFontKnown = false;
        double height = 0;
        double lineSpacing = 0;
        double leading = 0;
        QHash<QString, double> widths;
        QHash<QString, Layout> layouts;
        QHash<QString, double> shrunk; // the size a text shrinks to in a cell (see drawFittedText)
        QHash<QString, bool> whole;    // whether a text holds whole in a cell at a size (see holdsWhole)
        double lastResortHeight = -1;  // a line's height at the last resort (see placeText)
    };
    // The font an element draws with: the one of its key ("family|size|bold"),
    // made by `make` the first time the key is seen.
    template<typename Key, typename Make>
    Font &font(const ReportElement &e, Key key, Make make)
    {
        if (auto known = m_byElement.constFind(&e); known != m_byElement.constEnd())
            return **known;
        const QString k = key();
        Font *f = m_byKey.value(k);
        if (!f) {
            f = &m_fonts.emplace_back();
            f->font = make();
            const QFontMetricsF fm(f->font, m_device);
            f->height = fm.height();
            f->lineSpacing = fm.lineSpacing();
            m_byKey.insert(k, f);
        }
        m_byElement.insert(&e, f);
        return *f;
    }
    const Layout &layout(QPainter &p, Font &f, const QString &text)
    {
        auto it = f.layouts.constFind(text);
        if (it != f.layouts.constEnd())
            return *it;
        if (f.layouts.size() > 5000) // a bounded cache, as for the widths
            f.layouts.clear();
        if (!f.deviceFontKnown) {
            p.save();
            p.setFont(f.font);
            f.deviceFont = p.font();
            p.restore();
            f.deviceFontKnown = true;
            f.leading = QFontMetricsF(f.deviceFont).leading();
        }
        QString laid = text;
        for (QChar &c : laid) {
            if (c == u'\n')
                c = QChar::LineSeparator;
            else if (c == u'\t')
                c = u' ';
        }
        Layout l;
        l.text = std::make_shared<QTextLayout>(laid, f.deviceFont);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setAlignment(Qt::AlignLeft);
        l.text->setTextOption(option);
        l.text->setCacheEnabled(true);
        l.text->beginLayout();
        double y = -f.leading;
        for (QTextLine line = l.text->createLine(); line.isValid(); line = l.text->createLine()) {
            line.setLineWidth(0x01000000);
            y = std::ceil(y + f.leading);
            line.setPosition(QPointF(0, y));
            y += line.ascent() + line.descent();
        }
        l.text->endLayout();
        l.height = y;
        return *f.layouts.insert(text, l);
    }
    double width(Font &f, const QString &line)
    {
        auto it = f.widths.constFind(line);
        if (it != f.widths.constEnd())
            return *it;
        const double w = QFontMetricsF(f.font, m_device).horizontalAdvance(line);
        // A bounded cache: a long list of names does not keep every one.
        if (f.widths.size() > 20000)
            f.widths.clear();
        f.widths.insert(line, w);
        return w;
    }
    explicit TextMetrics(QPaintDevice *device) : m_device(device) {}

private:
    QPaintDevice *m_device;
    std::deque<Font> m_fonts; // stays in place as it grows
    QHash<QString, Font *> m_byKey;
    QHash<const ReportElement *, Font *> m_byElement;
};

namespace {

using TextMetrics = ReportDocument::TextMetrics;

// A line of a text broken at a cell's width: where it starts and how long it
// is in the laid text, and the width of its ink (its breaking blank not counted).
struct WrappedLine
{
    int start = 0;
    int length = 0;
    double width = 0;
};

// The lines a text breaks into at the width, its line breaks written as line
// separators: at blanks and between ideographs, a word wider than the width
// anywhere.
QList<WrappedLine> wrappedLines(const QString &laid, const QFont &font, QPaintDevice *device, double width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(laid, font, device);
    layout.setTextOption(option);
    QList<WrappedLine> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append({line.textStart(), line.textLength(), line.naturalTextWidth()});
    }
    layout.endLayout();
    return lines;
}

// How many lines of the font a cell of the height shows (one at least).
int linesFitting(const QFontMetricsF &fm, double height)
{
    return std::max(1, int((height - fm.height()) / fm.lineSpacing()) + 1);
}

// Whether drawWrappedLines() shows the whole text in the cell at the font:
// the lines it breaks into are no more than the cell holds, and none is
// wider than the cell (a character wider than a narrow cell). A wrapped text
// takes no size above the floor at which this fails, and holdsWhole() answers
// by it: a text found to hold at a size is drawn whole, at that size or a
// larger one.
bool laysOutWhole(const QString &laid, const QFont &font, QPaintDevice *device, const QRectF &cell)
{
    const QList<WrappedLine> lines = wrappedLines(laid, font, device, cell.width());
    if (lines.size() > linesFitting(QFontMetricsF(font, device), cell.height()))
        return false;
    return std::all_of(lines.begin(), lines.end(), [&](const WrappedLine &l) { return l.width <= cell.width() + 0.5; });
}

// Whether the box Qt's own text drawing gives a wrapped text fits the cell.
// It leaves out a line that breaking at blanks adds, so it never decides alone
// that a size holds a text (laysOutWhole() does); but a size it turns down is
// not taken either, so that a text that printed whole prints exactly as it did.
bool boundsFit(const QRectF &needed, const QRectF &cell)
{
    return needed.height() <= cell.height() + 0.5 && needed.width() <= cell.width() + 0.5;
}

// The box Qt's own text drawing gives a wrapped text in the cell: broken at
// blanks and between ideographs, and anywhere once a word is wider than the
// cell (`flags` keeps that for the next size tried).
QRectF wrappedBounds(const QFontMetricsF &fm, const QRectF &cell, int &flags, const QString &text)
{
    QRectF needed = fm.boundingRect(cell, flags, text);
    if (needed.width() > cell.width() + 0.5 && !(flags & Qt::TextWrapAnywhere)) {
        flags |= Qt::TextWrapAnywhere;
        needed = fm.boundingRect(cell, flags, text);
    }
    return needed;
}

// The text with its line breaks as the line separators of a layout.
QString laidText(const QString &text)
{
    QString laid = text;
    laid.replace(u'\n', QChar::LineSeparator);
    return laid;
}

// Whether a character belongs to Japanese (or other East Asian) writing:
// kana, ideographs, their signs and the full- and half-width forms.
bool isEastAsian(QChar c)
{
    return c.unicode() >= 0x2E80 || c.isSurrogate();
}

// The typed lines of a text run on, to flow through the box's width: what a
// box shows of a text typed on more lines than it has rows, or one that run
// on prints larger. Where the user broke a line the words stay apart: a line
// that ends in Japanese and a next one that begins in it are joined by an
// ideographic blank, other lines (Latin words, a line that begins with the
// date of a visit) by a blank. Empty lines add nothing.
QString runOnLines(const QString &text)
{
    QString joined;
    joined.reserve(text.size());
    for (const QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        if (!joined.isEmpty() && !joined.back().isSpace() && !line.front().isSpace())
            joined += isEastAsian(joined.back()) && isEastAsian(line.front()) ? QChar(0x3000) : QChar(u' ');
        joined += line;
    }
    return joined;
}

// The text without the empty lines typed after its last one: line breaks at
// the end of a box's text take no rows. Empty lines between lines stay.
QString withoutTrailingBreaks(const QString &text)
{
    qsizetype end = text.size();
    for (qsizetype i = end - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == u'\n' || c == u'\r')
            end = i;
        else if (!c.isSpace())
            break;
    }
    return end == text.size() ? text : text.left(end);
}

// At the last resort, the line breaks of a text whose lines a cell cannot
// hold even at the smallest size run on: an address typed on two lines
// prints whole on one.
QString lastResortLines(const QString &text, const QFontMetricsF &smallest, double height)
{
    const qsizetype breaks = text.count(u'\n');
    if (breaks == 0 || smallest.lineSpacing() * double(breaks) + smallest.height() <= height)
        return text;
    return runOnLines(text);
}

// Draws the text broken into lines at the cell's width, at the given size.
// Lines beyond the cell's height are dropped and the last line shown ends in
// "…", so that a text too long even for its lines says so instead of running
// into the neighbouring cells.
void drawWrappedLines(QPainter &p, const QRectF &cell, const QString &text, int align, const QFont &font)
{
    const QString laid = laidText(text);
    const QList<WrappedLine> lines = wrappedLines(laid, font, p.device(), cell.width());

    const QFontMetricsF fm(font, p.device());
    const double spacing = fm.lineSpacing();
    const int fitting = linesFitting(fm, cell.height());
    const int shown = std::min<int>(fitting, int(lines.size()));
    const double blockHeight = spacing * (shown - 1) + fm.height();
    double y = cell.top();
    if (align & Qt::AlignVCenter)
        y += (cell.height() - blockHeight) / 2;
    else if (align & Qt::AlignBottom)
        y += cell.height() - blockHeight;
    const int horizontal = align & Qt::AlignHorizontal_Mask;

    p.save();
    p.setClipRect(cell.adjusted(-1, -1, 1, 1), Qt::IntersectClip);
    p.setFont(font);
    for (int i = 0; i < shown; ++i) {
        QString line;
        if (i == shown - 1 && shown < lines.size()) {
            QString rest = laid.mid(lines[i].start);
            rest.replace(QChar::LineSeparator, u' ');
            line = fm.elidedText(rest, Qt::ElideRight, cell.width());
        } else {
            line = laid.mid(lines[i].start, lines[i].length);
            line.remove(QChar::LineSeparator);
            // A blank where the line breaks may hang past the cell: it is not drawn.
            while (!line.isEmpty() && line.back().isSpace())
                line.chop(1);
        }
        p.drawText(QRectF(cell.left(), y + spacing * i, cell.width(), fm.height()),
                   horizontal | Qt::AlignVCenter | Qt::TextDontClip, line);
    }
    p.restore();
}

// The text with its line breaks as line feeds.
QString withLineFeeds(const QString &text)
{
    if (!text.contains(u'\r'))
        return text;
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

// The size a wrapped text is drawn at in the cell (device points). Qt breaks
// between ideographs as well as at blanks; a word wider than the cell is
// broken anywhere. The size is the first tried at which the text lays out
// whole as it is drawn, else the floor; the next size to try is guessed from
// the height Qt's own wrapping of the text takes. Each attempt lowers the
// size by 3 % at least, so the loop ends at the floor whatever the text. The
// size found is kept for the next page that draws the text in such a cell.
double wrappedPoint(QPainter &p, const QRectF &cell, const QString &t, const ReportElement &e, QFont font,
                    double floorPoint, TextMetrics::Font &measured)
{
    const QString key = QStringLiteral("wrap|") + QString::number(cell.width(), 'f', 2) + u'|'
        + QString::number(cell.height(), 'f', 2) + u'|' + QString::number(font.pointSizeF()) + u'|'
        + QString::number(floorPoint) + u'|' + QString::number(font.stretch()) + u'|' + QString::number(int(e.align))
        + u'|' + t;
    if (auto known = measured.shrunk.constFind(key); known != measured.shrunk.constEnd())
        return *known;
    const QString laid = laidText(t);
    int flags = int(e.align) | Qt::TextWordWrap;
    for (;;) {
        const QFontMetricsF fm(font, p.device());
        const QRectF needed = wrappedBounds(fm, cell, flags, t);
        if (boundsFit(needed, cell) && laysOutWhole(laid, font, p.device(), cell))
            break;
        const double ratio = std::sqrt(cell.height() / std::max(needed.height(), 1e-6)) * 0.97;
        const double next = font.pointSizeF() * std::min(ratio, 0.97);
        if (next < floorPoint) {
            font.setPointSizeF(floorPoint);
            break;
        }
        font.setPointSizeF(next);
    }
    if (measured.shrunk.size() > 5000) // bounded, as the widths
        measured.shrunk.clear();
    measured.shrunk.insert(key, font.pointSizeF());
    return font.pointSizeF();
}

// Draws text inside its cell, making it fit. Shrink lowers the size until the
// longest line fits; wrap breaks lines and then shrinks if they are still too
// tall. Neither goes below the legible floor (or the element's own size when
// that is smaller): a text still too long there is broken into the lines the
// cell holds and cut with "…". At the last resort (`atLeast`), a text that
// holds on its lines at the floor itself prints there, rather than wrapped,
// and lines too many for the cell are joined (see lastResortLines); a
// `stretch` below 100 draws its glyphs that much narrower.
void drawFittedText(QPainter &p, const QRectF &cell, const QString &text, const ReportElement &e,
                    TextMetrics &metrics, TextMetrics::Font &measured, double legiblePoint, bool atLeast = false,
                    int stretch = 100)
{
    if (text.isEmpty() || cell.width() <= 0 || cell.height() <= 0)
        return;
    QFont font = measured.font;
    if (stretch < 100)
        font.setStretch(stretch);
    QString t = withLineFeeds(text);

    if (e.fit == ReportElement::Fit::Clip) {
        p.save();
        p.setClipRect(cell);
        p.setFont(font);
        p.drawText(cell, int(e.align), t);
        p.restore();
        return;
    }
    const double floorPoint = std::min(legiblePoint, font.pointSizeF());
    if (e.fit == ReportElement::Fit::Shrink) {
        if (atLeast && t.contains(u'\n')) {
            QFont smallest = font;
            smallest.setPointSizeF(floorPoint);
            t = lastResortLines(t, QFontMetricsF(smallest, p.device()), cell.height());
        }
        const QStringList lines = t.split(u'\n');
        const qsizetype lineCount = lines.size();
        double width = 0;
        for (const QString &l : lines)
            width = std::max(width, metrics.width(measured, l));
        const double height = lineCount == 1 ? measured.height : measured.lineSpacing * (lineCount - 1) + measured.height;
        const double scale = std::min({1.0, cell.width() / std::max(width, 1e-6), cell.height() / std::max(height, 1e-6)});
        if (scale < 1.0) {
            // Small sizes are hinted to whole pixels, so a text's width does not
            // shrink in proportion to its size: measure it at the size chosen and
            // lower the size again until it fits (a few rounds at most). The size
            // found is kept for the next page that draws the text in that cell.
            const QString key = QString::number(cell.width(), 'f', 2) + u'|' + QString::number(floorPoint) + u'|'
                + QString::number(stretch) + u'|' + t;
            double wanted = measured.shrunk.value(key, -1);
            if (wanted < 0) {
                auto widestAt = [&](double size) {
                    QFont trial = font;
                    trial.setPointSizeF(size);
                    const QFontMetricsF tm(trial, p.device());
                    double widest = 0;
                    for (const QString &l : lines)
                        widest = std::max(widest, tm.horizontalAdvance(l));
                    return widest;
                };
                wanted = font.pointSizeF() * scale * 0.98;
                for (int round = 0; round < 6 && wanted >= floorPoint; ++round) {
                    const double trialWidth = widestAt(wanted);
                    if (trialWidth <= cell.width())
                        break;
                    wanted *= std::min(0.97, cell.width() / trialWidth);
                }
                if (wanted < floorPoint && atLeast && widestAt(floorPoint) <= cell.width())
                    wanted = floorPoint;
                if (measured.shrunk.size() > 5000) // bounded, as the widths
                    measured.shrunk.clear();
                measured.shrunk.insert(key, wanted);
            }
            if (wanted < floorPoint) {
                // Too long for a legible line: break it within the cell instead,
                // at the largest of the sizes tried at which it lays out whole
                // as it is drawn, else at the floor.
                const QString laid = laidText(t);
                QFont wrapped = font;
                for (double size = font.pointSizeF(); ; size *= 0.93) {
                    wrapped.setPointSizeF(std::max(size, floorPoint));
                    if (size <= floorPoint)
                        break;
                    const QRectF needed = QFontMetricsF(wrapped, p.device())
                                              .boundingRect(cell, int(e.align) | Qt::TextWordWrap | Qt::TextWrapAnywhere, t);
                    if (boundsFit(needed, cell) && laysOutWhole(laid, wrapped, p.device(), cell))
                        break;
                }
                drawWrappedLines(p, cell, t, int(e.align), wrapped);
                return;
            }
            font.setPointSizeF(wanted);
            p.save();
            p.setFont(font);
            p.drawText(cell, int(e.align) | Qt::TextDontClip, t);
            p.restore();
            return;
        }
        // At its own size: the text's layout is made once per document and
        // drawn wherever the text appears again.
        metrics.layout(p, measured, t).draw(p, cell, int(e.align));
        return;
    }
    font.setPointSizeF(wrappedPoint(p, cell, t, e, font, floorPoint, measured));
    drawWrappedLines(p, cell, t, int(e.align), font);
}

// Whether a text prints whole in the cell at `point` or larger: shrunk on the
// lines it has, or broken into the lines the cell holds (its glyphs at
// `stretch` percent of their width).
bool holdsWhole(QPainter &p, const QRectF &cell, const QString &text, const ReportElement &e, TextMetrics &metrics,
                TextMetrics::Font &measured, double point, bool lastResort, int stretch = 100)
{
    if (e.fit == ReportElement::Fit::Clip || text.isEmpty())
        return true;
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    // Most texts fit at their own size, as measured once for every page.
    if (!t.contains(u'\n') && metrics.width(measured, t) <= cell.width() && measured.height <= cell.height())
        return true;
    // The answer is kept for the next page that shows the text in such a cell.
    const QString key = QString::number(cell.width(), 'f', 2) + u'|' + QString::number(cell.height(), 'f', 2) + u'|'
        + QString::number(point) + u'|' + QString::number(int(e.fit) + (lastResort ? 8 : 0)) + u'|'
        + QString::number(stretch) + u'|' + t;
    if (auto known = measured.whole.constFind(key); known != measured.whole.constEnd())
        return *known;
    QFont font = measured.font;
    font.setPointSizeF(std::min(point, font.pointSizeF()));
    if (stretch < 100)
        font.setStretch(stretch);
    const QFontMetricsF fm(font, p.device());
    bool holds = false;
    if (e.fit == ReportElement::Fit::Shrink) {
        if (lastResort)
            t = lastResortLines(t, fm, cell.height());
        const QStringList lines = t.split(u'\n');
        double width = 0;
        for (const QString &l : lines)
            width = std::max(width, fm.horizontalAdvance(l));
        holds = width <= cell.width() && fm.lineSpacing() * double(lines.size() - 1) + fm.height() <= cell.height();
    }
    if (!holds)
        holds = laysOutWhole(laidText(t), font, p.device(), cell);
    if (measured.whole.size() > 5000) // bounded, as the widths
        measured.whole.clear();
    measured.whole.insert(key, holds);
    return holds;
}

// Whether drawFittedText() draws the text at its own size in the cell, on
// its own lines: it then prints exactly where its box puts it.
bool fitsAtOwnSize(QPainter &p, const QRectF &cell, const QString &text, const ReportElement &e, TextMetrics &metrics,
                   TextMetrics::Font &measured)
{
    if (e.fit == ReportElement::Fit::Clip || text.isEmpty())
        return true;
    // Most texts are one line that fits, as measured once for every page.
    if (!text.contains(u'\n') && !text.contains(u'\r')) {
        if (metrics.width(measured, text) <= cell.width() && measured.height <= cell.height())
            return true;
        if (e.fit == ReportElement::Fit::Shrink)
            return false;
    }
    const QString t = withLineFeeds(text);
    if (e.fit == ReportElement::Fit::Shrink) {
        const QStringList lines = t.split(u'\n');
        double width = 0;
        for (const QString &l : lines)
            width = std::max(width, metrics.width(measured, l));
        return width <= cell.width() && measured.lineSpacing * double(lines.size() - 1) + measured.height <= cell.height();
    }
    // The answer is kept for the next page, as holdsWhole() keeps its own.
    const QString key = QStringLiteral("own|") + QString::number(cell.width(), 'f', 2) + u'|'
        + QString::number(cell.height(), 'f', 2) + u'|' + t;
    if (auto known = measured.whole.constFind(key); known != measured.whole.constEnd())
        return *known;
    int flags = int(e.align) | Qt::TextWordWrap;
    const bool fits = boundsFit(wrappedBounds(QFontMetricsF(measured.font, p.device()), cell, flags, t), cell)
        && laysOutWhole(laidText(t), measured.font, p.device(), cell);
    if (measured.whole.size() > 5000)
        measured.whole.clear();
    measured.whole.insert(key, fits);
    return fits;
}

// Where a text prints and how small it may go there.
struct TextPlace
{
    QRectF cell;
    double floor = 0;    // the smallest size, device points
    int stretch = 100;   // the width of its glyphs, percent
    bool runOn = false;  // its typed lines run on (see runOnLines)
};

// The cell a text prints in and the smallest size it may take there. A text
// that its own cell cannot hold whole at the legible size takes the room its
// element is given on the form (the free part beside or below its box); a
// text typed on more lines than either holds has its lines run on at the
// legible size. Typed lines that do not fit a wrapping box at its own size
// print as typed or run on, whichever prints larger: 23 short lines run on
// across the box rather than down a narrow column at the legible size. Where
// even that is too small, it goes down to `lastResort`
// points if that prints it whole, and then to its glyphs condensed at that
// size, its lines as typed where they hold and run on where they do not:
// the longest value a window takes is never cut. A text too long even then
// is cut at the legible size, its lines run on so that the box shows as much
// of it as it can. A text that fits at its own size keeps its cell and its
// lines, and a text that holds whole at some size keeps its glyphs' width.
// Any other, but a text shrunk on one row, is fitted into its cell or room
// less `inset` (device pixels) at the top and the bottom: rows that fill a
// box keep their ink off the rules the box is drawn between, as the side
// padding keeps it off the others. Typed lines that hold at the legible size
// only in the whole cell print there, as they always did.
TextPlace placeText(QPainter &p, const QRectF &ownCell, const QRectF &ownRoom, const QString &text,
                    const ReportElement &e, TextMetrics &metrics, TextMetrics::Font &measured, double legible,
                    double lastResort, double inset)
{
    if (fitsAtOwnSize(p, ownCell, text, e, metrics, measured))
        return {ownCell, legible};
    if (e.fit == ReportElement::Fit::Shrink && !text.contains(u'\n') && !text.contains(u'\r')) {
        // Shrunk on its one row, a text stays in the middle of its box. The
        // answer is kept for the next page, as holdsWhole() keeps its own.
        const QString key = QStringLiteral("row|") + QString::number(ownCell.width(), 'f', 2) + u'|'
            + QString::number(ownCell.height(), 'f', 2) + u'|' + QString::number(legible) + u'|' + text;
        auto known = measured.whole.constFind(key);
        if (known == measured.whole.constEnd()) {
            QFont font = measured.font;
            font.setPointSizeF(std::min(legible, font.pointSizeF()));
            const QFontMetricsF fm(font, p.device());
            if (measured.whole.size() > 5000)
                measured.whole.clear();
            known = measured.whole.insert(
                key, fm.horizontalAdvance(text) <= ownCell.width() && fm.height() <= ownCell.height());
        }
        if (*known)
            return {ownCell, legible};
    }
    // A box lower than two rows at the last resort shows one row, in its
    // middle, clear of its rules: it keeps its height for that row, and one a
    // little higher keeps what it has above two rows.
    if (measured.lastResortHeight < 0) {
        QFont smallest = measured.font;
        smallest.setPointSizeF(lastResort);
        measured.lastResortHeight = QFontMetricsF(smallest, p.device()).height();
    }
    const double twoRows = 2 * measured.lastResortHeight;
    auto inner = [&](const QRectF &r) {
        const double by = std::clamp((r.height() - twoRows) / 2, 0.0, inset);
        return r.adjusted(0, by, 0, -by);
    };
    const QRectF cell = inner(ownCell);
    const QRectF wider = ownRoom.isEmpty() ? cell : inner(ownRoom);
    const QString typed = withLineFeeds(text);
    const bool lines = e.fit != ReportElement::Fit::Clip && typed.contains(u'\n');
    // Where the text holds whole as typed at the legible size: its cell, its
    // room, or, for typed lines, only nearer the rules.
    std::optional<QRectF> asTyped;
    if (holdsWhole(p, cell, text, e, metrics, measured, legible, false))
        asTyped = cell;
    else if (wider != cell && holdsWhole(p, wider, text, e, metrics, measured, legible, false))
        asTyped = wider;
    else if (lines && holdsWhole(p, ownCell, text, e, metrics, measured, legible, false))
        asTyped = ownCell;
    const bool wrap = e.fit == ReportElement::Fit::Wrap;
    if (asTyped && !(lines && wrap))
        return {*asTyped, legible};
    const QString runOn = lines ? runOnLines(typed) : QString();
    if (lines) {
        std::optional<QRectF> ranOn;
        if (holdsWhole(p, cell, runOn, e, metrics, measured, legible, false))
            ranOn = cell;
        else if (wider != cell && holdsWhole(p, wider, runOn, e, metrics, measured, legible, false))
            ranOn = wider;
        if (asTyped && ranOn) {
            // A wrapped text takes the larger of the two sizes: many short
            // lines run on fill the box's width rather than a narrow column
            // of tiny rows. Lines that print as large as typed keep their breaks.
            const double floor = std::min(legible, measured.font.pointSizeF());
            const double typedPoint = wrappedPoint(p, *asTyped, typed, e, measured.font, floor, measured);
            const double runOnPoint = wrappedPoint(p, *ranOn, runOn, e, measured.font, floor, measured);
            if (runOnPoint > typedPoint && !holdsWhole(p, *asTyped, text, e, metrics, measured, runOnPoint, false))
                return {*ranOn, legible, 100, true};
        }
        if (asTyped)
            return {*asTyped, legible};
        if (ranOn)
            return {*ranOn, legible, 100, true};
    }
    for (const int stretch : LastResortStretches) {
        if (holdsWhole(p, wider, text, e, metrics, measured, lastResort, true, stretch))
            return {wider, lastResort, stretch};
        if (lines && holdsWhole(p, wider, runOn, e, metrics, measured, lastResort, true, stretch))
            return {wider, lastResort, stretch, true};
    }
    return {wider, legible, 100, lines};
}

// The characters of a digit box's text, one for each cell (line breaks
// take none), and the cell of the first: the alignment places the text
// (right: its last character in the last cell). A text with more characters
// than cells starts before the first cell or ends past the last.
struct CellPlacing
{
    QList<QString> chars;
    int first = 0;
};

CellPlacing placeInCells(const QString &text, int cells, Qt::Alignment align)
{
    CellPlacing placing;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size()) {
            placing.chars.append(text.mid(i, 2));
            ++i;
        } else if (text[i] != u'\n' && text[i] != u'\r') {
            placing.chars.append(QString(text[i]));
        }
    }
    const int n = int(placing.chars.size());
    if (align & Qt::AlignRight)
        placing.first = cells - n;
    else if (align & Qt::AlignHCenter)
        placing.first = (cells - n) / 2;
    return placing;
}

// One character per cell: the box is cut into e.cells equal cells and the
// text placed by its alignment. A character that falls outside the cells is
// not drawn, so that nothing runs over the boxes beside them; the print of a
// value that loses one is refused before anything is drawn (firstCutCells),
// and only the blanks around a text are ever left out here.
void drawCells(QPainter &p, const ReportElement &e, const QString &text, const QRectF &box, TextMetrics &metrics,
               TextMetrics::Font &font, double minPoint)
{
    const CellPlacing placing = placeInCells(text, e.cells, e.align);
    const int cells = e.cells;
    const double cellWidth = box.width() / cells;
    ReportElement one = e;
    one.align = Qt::AlignHCenter | (e.align & Qt::AlignVertical_Mask);
    one.fit = ReportElement::Fit::Shrink;
    for (int i = 0; i < placing.chars.size(); ++i) {
        const int cell = placing.first + i;
        if (cell < 0 || cell >= cells || placing.chars[i].trimmed().isEmpty())
            continue;
        const QRectF r(box.left() + cell * cellWidth, box.top(), cellWidth, box.height());
        drawFittedText(p, r, placing.chars[i], one, metrics, font, minPoint);
    }
}

// Where drawFittedText() puts the ink of a text in a cell (device pixels):
// its lines at the size they are drawn in, placed by the alignment. A text
// broken into lines to fit (wrapped, or too long for a legible line) is taken
// to fill the cell.
QRectF fittedInk(const QRectF &cell, const QString &text, const ReportElement &e, TextMetrics &metrics,
                 TextMetrics::Font &measured, double legiblePoint)
{
    const QStringList lines = withLineFeeds(text).split(u'\n');
    double width = 0;
    for (const QString &l : lines)
        width = std::max(width, metrics.width(measured, l));
    double height = measured.lineSpacing * double(lines.size() - 1) + measured.height;
    if (e.fit == ReportElement::Fit::Clip) {
        width = std::min(width, cell.width());
        height = std::min(height, cell.height());
    } else {
        const double scale = std::min(cell.width() / std::max(width, 1e-6), cell.height() / std::max(height, 1e-6));
        if (scale < 1.0) {
            const double size = measured.font.pointSizeF();
            if (e.fit == ReportElement::Fit::Wrap || size * scale < std::min(legiblePoint, size))
                return cell;
            width *= scale;
            height *= scale;
        }
    }
    double x = cell.left(), y = cell.top();
    if (e.align & Qt::AlignRight)
        x = cell.right() - width;
    else if (e.align & Qt::AlignHCenter)
        x += (cell.width() - width) / 2;
    if (e.align & Qt::AlignBottom)
        y = cell.bottom() - height;
    else if (e.align & Qt::AlignVCenter)
        y += (cell.height() - height) / 2;
    return QRectF(x, y, width, height);
}

// The cell (device pixels) of a text in its box (mm), inside the padding.
QRectF textCell(const ReportElement &e, double left, double top, double width, double height, double pxPerMm)
{
    return QRectF((left + e.padding) * pxPerMm, top * pxPerMm, (width - 2 * e.padding) * pxPerMm, height * pxPerMm);
}

} // namespace

void ReportDocument::renderPage(QPainter &p, int index, double pxPerMm) const
{
    TextMetrics metrics(p.device());
    renderPage(p, index, pxPerMm, metrics);
}

void ReportDocument::renderPage(QPainter &p, int index, double pxPerMm, TextMetrics &metrics) const
{
    if (index < 0 || index >= m_pages.size())
        return;
    // Font sizes are given in points of the paper; the device may be drawn at
    // any scale (a zoomed preview), so convert through its own resolution.
    const double dpi = p.device() ? p.device()->logicalDpiY() : 72.0;
    const double pointScale = pxPerMm * 25.4 / std::max(dpi, 1.0);
    const double left = m_tpl.marginLeft, top = m_tpl.marginTop;

    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    auto fontFor = [&](const ReportElement &e) -> TextMetrics::Font & {
        const QString family = e.font.isEmpty() ? m_tpl.font : e.font;
        const double size = e.size > 0 ? e.size : m_tpl.size;
        return metrics.font(
            e, [&] { return family + u'|' + QString::number(size) + (e.bold ? u'b' : u'n'); },
            [&] {
                QFont f(family);
                addNameFallback(f);
                f.setPointSizeF(size * pointScale);
                f.setBold(e.bold);
                f.setStyleStrategy(QFont::PreferAntialias);
                return f;
            });
    };

    const Page &page = m_pages[index];
    std::vector<QString> texts; // per slot of the band: the text it shows
    std::vector<char> printed;  // per slot: it shows a text
    std::vector<std::optional<QRectF>> rooms; // per slot: the room it gives way into
    for (const PlacedBand &pb : page.bands) {
        const double bandTop = top + pb.y;
        const QList<ReportElement> &elements = pb.band->elements;
        const BandRoom &room = m_rooms.at(pb.band);
        // The texts first: a text may give way to one drawn after it.
        texts.assign(room.slotCount(), QString());
        printed.assign(room.slotCount(), false);
        for (qsizetype k = 0; k < elements.size(); ++k) {
            const ReportElement &e = elements[k];
            const int first = room.slot(k, 0);
            if (first < 0 || !elementVisible(e, pb))
                continue;
            for (int i = 0; i < e.rows; ++i) {
                texts[first + i] = withoutTrailingBreaks(elementText(e, pb, i, index));
                printed[first + i] = !texts[first + i].isEmpty();
            }
        }
        // Which texts give way, from where their ink falls in their own boxes
        // (mm, from the band's corner on the left margin).
        room.place(
            printed,
            [&](int slot) {
                const auto [k, i] = room.element(slot);
                const ReportElement &e = elements[k];
                const QRectF cell = textCell(e, left + e.x, bandTop + e.y + i * e.pitch, e.w, e.h, pxPerMm);
                const QRectF ink = fittedInk(cell, texts[slot], e, metrics, fontFor(e), LegiblePoint * pointScale);
                return QRectF(ink.x() / pxPerMm - left, ink.y() / pxPerMm - bandTop, ink.width() / pxPerMm,
                              ink.height() / pxPerMm);
            },
            rooms);
        for (qsizetype k = 0; k < elements.size(); ++k) {
            const ReportElement &e = elements[k];
            if (!elementVisible(e, pb))
                continue;
            for (int i = 0; i < e.rows; ++i) {
                const double dy = i * e.pitch;
                switch (e.kind) {
                case ReportElement::Kind::Line: {
                    QPen pen(e.color, std::max(e.lineWidth * pxPerMm, 0.5));
                    pen.setCapStyle(Qt::SquareCap);
                    p.setPen(pen);
                    p.drawLine(QPointF((left + e.x) * pxPerMm, (bandTop + e.y + dy) * pxPerMm),
                               QPointF((left + e.x2) * pxPerMm, (bandTop + e.y2 + dy) * pxPerMm));
                    break;
                }
                case ReportElement::Kind::Box: {
                    const QRectF r((left + e.x) * pxPerMm, (bandTop + e.y + dy) * pxPerMm, e.w * pxPerMm, e.h * pxPerMm);
                    if (e.fill.isValid())
                        p.fillRect(r, e.fill);
                    if (e.lineWidth > 0) {
                        p.setPen(QPen(e.color, std::max(e.lineWidth * pxPerMm, 0.5)));
                        p.setBrush(Qt::NoBrush);
                        p.drawRect(r);
                    }
                    break;
                }
                case ReportElement::Kind::Ellipse: {
                    // Inside its box: a form circles the caption of the chosen option.
                    const QRectF r((left + e.x) * pxPerMm, (bandTop + e.y + dy) * pxPerMm, e.w * pxPerMm, e.h * pxPerMm);
                    p.setPen(e.lineWidth > 0 ? QPen(e.color, std::max(e.lineWidth * pxPerMm, 0.5)) : QPen(Qt::NoPen));
                    p.setBrush(e.fill.isValid() ? QBrush(e.fill) : QBrush(Qt::NoBrush));
                    if (e.lineWidth > 0 || e.fill.isValid())
                        p.drawEllipse(r);
                    break;
                }
                default: {
                    const int slot = room.slot(k, i);
                    if (slot < 0 || !printed[slot])
                        break; // nothing to show
                    const QString &text = texts[slot];
                    if (e.cells > 0) {
                        drawCells(p, e, text,
                                  QRectF((left + e.x) * pxPerMm, (bandTop + e.y + dy) * pxPerMm, e.w * pxPerMm,
                                         e.h * pxPerMm),
                                  metrics, fontFor(e), 3.0 * pointScale);
                        break;
                    }
                    const std::optional<QRectF> &free = rooms[slot];
                    const QRectF cell = free ? textCell(e, left + free->x(), bandTop + free->y(), free->width(),
                                                        free->height(), pxPerMm)
                                             : textCell(e, left + e.x, bandTop + e.y + dy, e.w, e.h, pxPerMm);
                    QRectF spare;
                    if (!e.room.isEmpty()) {
                        spare = QRectF((left + e.room.x()) * pxPerMm, (bandTop + e.room.y() + dy) * pxPerMm,
                                       e.room.width() * pxPerMm, e.room.height() * pxPerMm)
                                    .adjusted(e.padding * pxPerMm, 0, -e.padding * pxPerMm, 0);
                    }
                    const TextPlace place = placeText(p, cell, spare, text, e, metrics, fontFor(e),
                                                      LegiblePoint * pointScale, LastResortPoint * pointScale,
                                                      FittedInset * pxPerMm);
                    p.setPen(e.color);
                    drawFittedText(p, place.cell, place.runOn ? runOnLines(withLineFeeds(text)) : text, e, metrics,
                                   fontFor(e), place.floor, place.floor < LegiblePoint * pointScale, place.stretch);
                    break;
                }
                }
            }
        }
    }
    p.restore();
}

namespace {

// Qt's PDF engine compresses every page through two fresh 10 MB buffers. With
// glibc's default tuning the heap grows for them and is trimmed back after
// every page, so each page pays for mapping and clearing 20 MB: more than
// drawing it. While a document of several pages is written, buffers of that
// size are kept in the heap and up to 64 MB of free heap is kept for the next
// page; when it is written, the trim threshold comes back and the free heap is
// given back, so that the rest of the program does not hold it. The mmap
// threshold stays raised: once set, glibc no longer raises it by itself as it
// does after freeing large blocks, and a fixed 128 KiB would map and clear
// every later large buffer afresh.
class PageBuffersInHeap
{
public:
    explicit PageBuffersInHeap(int pages)
    {
#if defined(__GLIBC__)
        // One page compresses once whatever the tuning: only more pages pay.
        m_kept = pages > 1;
        if (m_kept) {
            mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
            mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        }
#else
        Q_UNUSED(pages);
#endif
    }
    ~PageBuffersInHeap()
    {
#if defined(__GLIBC__)
        if (!m_kept)
            return;
        mallopt(M_TRIM_THRESHOLD, DefaultTrimThreshold);
        malloc_trim(0);
#endif
    }
    PageBuffersInHeap(const PageBuffersInHeap &) = delete;
    PageBuffersInHeap &operator=(const PageBuffersInHeap &) = delete;

private:
    static constexpr int DefaultTrimThreshold = 128 * 1024; // glibc's M_TRIM_THRESHOLD
    bool m_kept = false;
};

QPageLayout pageLayoutOf(const ReportTemplate &tpl)
{
    const QPageSize size = qFuzzyCompare(tpl.paperMm.width(), 210.0) && qFuzzyCompare(tpl.paperMm.height(), 297.0)
        ? QPageSize(QPageSize::A4)
        : QPageSize(tpl.paperMm, QPageSize::Millimeter);
    return QPageLayout(size, tpl.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

} // namespace

bool ReportDocument::writePdf(const QString &path, const QString &title, QString *error) const
{
    const PageBuffersInHeap buffers(pageCount());
    QPdfWriter writer(path);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("ケルボラ"));
    writer.setResolution(600);
    writer.setPageLayout(pageLayoutOf(m_tpl));
    QPainter p;
    if (!p.begin(&writer)) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    const double pxPerMm = writer.resolution() / 25.4;
    TextMetrics metrics(&writer);
    for (int i = 0; i < pageCount(); ++i) {
        if (i > 0)
            writer.newPage();
        renderPage(p, i, pxPerMm, metrics);
    }
    p.end();
    return true;
}

QList<int> ReportDocument::pagesToPrint(const QPrinter &printer, int currentPage) const
{
    QList<int> chosen;
    // The print dialog's "pages" field on a CUPS queue hands the pages to the
    // spooler as a job option, kept among the CUPS options of Qt's print
    // engine (name, value, name, value, …); the spooler then picks them out
    // of the whole document.
    constexpr auto CupsOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);
    const QStringList spoolerOptions =
        printer.printEngine() ? printer.printEngine()->property(CupsOptionsKey).toStringList() : QStringList();
    bool spoolerPicks = false;
    for (qsizetype i = 0; i + 1 < spoolerOptions.size(); i += 2)
        spoolerPicks = spoolerPicks || (spoolerOptions[i] == u"page-ranges" && !spoolerOptions[i + 1].isEmpty());
    switch (spoolerPicks ? QPrinter::AllPages : printer.printRange()) {
    case QPrinter::CurrentPage:
        if (currentPage >= 0 && currentPage < pageCount())
            chosen.append(currentPage);
        break;
    case QPrinter::PageRange: {
        const QPageRanges ranges = printer.pageRanges();
        for (int i = 0; i < pageCount(); ++i) {
            if (ranges.isEmpty() || ranges.contains(i + 1))
                chosen.append(i);
        }
        break;
    }
    default:
        for (int i = 0; i < pageCount(); ++i)
            chosen.append(i);
        break;
    }
    // A spooler makes the copies itself (collated or not, as the dialog set
    // it); a printer that cannot gets every copy drawn.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    if (copies == 1)
        return chosen;
    QList<int> pages;
    if (printer.collateCopies()) {
        for (int c = 0; c < copies; ++c)
            pages += chosen;
    } else {
        for (int page : chosen) {
            for (int c = 0; c < copies; ++c)
                pages.append(page);
        }
    }
    return pages;
}

PrintOutcome ReportDocument::print(QPrinter &printer, int currentPage) const
{
    const QList<int> pages = pagesToPrint(printer, currentPage);
    if (pages.isEmpty())
        return {PrintFailure::NotStarted, {}};
    if (const PrintFailure refused = printQueueCheck(printer); refused != PrintFailure::None)
        return {refused, {}};
    const PageBuffersInHeap buffers(int(pages.size()));
    printer.setFullPage(true);
    printer.setPageLayout(pageLayoutOf(m_tpl));
    QPainter p;
    if (!p.begin(&printer))
        return {PrintFailure::NotStarted, {}};
    const double pxPerMm = printer.resolution() / 25.4;
    TextMetrics metrics(&printer);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0 && !printer.newPage()) {
            p.end();
            return {PrintFailure::NotStarted, {}};
        }
        renderPage(p, pages[i], pxPerMm, metrics);
    }
    if (!p.end())
        return {PrintFailure::NotStarted, {}};
    return printJobOutcome(printer);
}

namespace {

// Whether a character other than a blank falls outside the element's cells.
// No more characters than cells: each falls in one, however aligned.
bool losesCharacters(const QString &text, const ReportElement &e)
{
    if (text.size() <= e.cells)
        return false;
    const CellPlacing placing = placeInCells(text, e.cells, e.align);
    for (int c = 0; c < placing.chars.size(); ++c) {
        const int cell = placing.first + c;
        if ((cell < 0 || cell >= e.cells) && !placing.chars[c].trimmed().isEmpty())
            return true;
    }
    return false;
}

} // namespace

std::optional<ReportDocument::CutCells> ReportDocument::firstCutCells() const
{
    // The digit boxes of each band, sorted out once: a long document places
    // the same few bands on thousands of pages, and most of their elements
    // have no boxes. A box that takes no more characters (chars=) than it has
    // cells never loses one. One whose text is the same wherever it stands (a
    // formula, a text without {page}) is measured here, once: it matters only
    // where it is first drawn, and only when it loses a character. A field of
    // the main row finds its column here, once.
    struct Boxed
    {
        const ReportElement *element = nullptr;
        std::optional<QString> cutText; // the same text everywhere, and it loses a character
        std::optional<int> mainColumn;  // a field of the main row
    };
    std::unordered_map<const ReportBand *, std::vector<Boxed>> boxed;
    for (const auto &[band, room] : m_rooms) {
        for (const ReportElement &e : band->elements) {
            if (e.cells <= 0)
                continue;
            if (e.charFirst > 0 && e.charLast >= e.charFirst && e.charLast - e.charFirst + 1 <= e.cells)
                continue;
            if (e.kind == ReportElement::Kind::Field) {
                std::optional<int> column;
                if (e.from.isEmpty())
                    column = m_data.main.column(e.content);
                boxed[band].push_back({&e, std::nullopt, column});
                continue;
            }
            if (e.kind == ReportElement::Kind::Text && e.content.contains(u'{')) {
                boxed[band].push_back({&e, std::nullopt, std::nullopt});
                continue;
            }
            const QString text = elementText(e, PlacedBand{band}, 0, 0);
            if (losesCharacters(text, e))
                boxed[band].push_back({&e, text, std::nullopt});
        }
    }
    if (boxed.empty())
        return std::nullopt;
    // The text before the if=: a value that fits needs no look at it.
    for (int k = 0; k < pageCount(); ++k) {
        for (const PlacedBand &pb : m_pages[k].bands) {
            const auto found = boxed.find(pb.band);
            if (found == boxed.end())
                continue;
            for (const Boxed &b : found->second) {
                const ReportElement &e = *b.element;
                if (b.cutText) {
                    if (elementVisible(e, pb))
                        return CutCells{e.content, b.cutText->trimmed(), e.cells, k, -1};
                    continue;
                }
                for (int i = 0; i < e.rows; ++i) {
                    const QString text = b.mainColumn ? shownPart(e, mainFieldText(e, pb, i, *b.mainColumn))
                                                      : elementText(e, pb, i, k);
                    if (!losesCharacters(text, e))
                        continue;
                    if (!elementVisible(e, pb))
                        break; // nor any of its rows
                    return CutCells{e.content, text.trimmed(), e.cells, k, pb.row};
                }
            }
        }
    }
    return std::nullopt;
}

namespace {

bool holdsUnprintable(const QVariant &value)
{
    return value.typeId() == QMetaType::QString && firstUnprintableCharacter(value.toString()).has_value();
}

bool holdsUnprintable(const ReportTable &table)
{
    for (int c = 0; c < table.columns.size(); ++c) {
        for (const QVariant &v : table.rows.values(c)) {
            if (holdsUnprintable(v))
                return true;
        }
    }
    return false;
}

} // namespace

std::optional<ReportDocument::Unprintable> ReportDocument::firstUnprintable() const
{
    // Each distinct value once: a document of ordinary values ends here.
    bool suspect = holdsUnprintable(m_data.main);
    for (auto it = m_data.lookups.cbegin(); !suspect && it != m_data.lookups.cend(); ++it)
        suspect = holdsUnprintable(*it);
    for (auto it = m_formulas.cbegin(); !suspect && it != m_formulas.cend(); ++it)
        suspect = holdsUnprintable(*it);
    if (!suspect)
        return std::nullopt;
    // Where it prints, if it does: a value read only to sort, select or
    // decide does not print.
    for (int k = 0; k < pageCount(); ++k) {
        for (const PlacedBand &pb : m_pages[k].bands) {
            for (const ReportElement &e : pb.band->elements) {
                if (e.kind != ReportElement::Kind::Field && e.kind != ReportElement::Kind::Formula)
                    continue;
                if (!elementVisible(e, pb))
                    continue;
                for (int i = 0; i < e.rows; ++i) {
                    const QString text = elementText(e, pb, i, k);
                    if (const std::optional<char32_t> c = firstUnprintableCharacter(text))
                        return Unprintable{e.content, text.trimmed(), *c, k, pb.row};
                }
            }
        }
    }
    return std::nullopt;
}

std::optional<ReportDocument::UnknownCode> ReportDocument::firstUnknownCode(
    const QHash<QString, QStringList> &codeLists) const
{
    if (codeLists.isEmpty())
        return std::nullopt;
    // The options of each coded name, from the marks that circle them.
    struct Coded
    {
        ReportName name;
        QStringList options;
        QStringList none; // the codes of its list that choose none
    };
    std::vector<Coded> coded;
    std::unordered_map<const ReportBand *, std::vector<std::size_t>> circling; // per band: its coded names
    const auto keyOf = [](const ReportName &n) { return n.source.isEmpty() ? n.name : n.source + u'.' + n.name; };
    // A text shown for every value but some (if=!NAME=V) prints something
    // for any other code: its name has no choice of texts to fall out of.
    QSet<QString> otherwise;
    for (const auto &[band, room] : m_rooms) {
        for (const ReportElement &e : band->elements) {
            if (e.conditionNegated && !e.conditionValues.isEmpty())
                otherwise.insert(keyOf(e.conditionNames.first()));
        }
    }
    for (const auto &[band, room] : m_rooms) {
        for (const ReportElement &e : band->elements) {
            // The options a form circles, and the texts a list or form prints
            // one of for a code (施術種別 0 "マッサージ", 1 "鍼灸").
            const bool circles = e.kind == ReportElement::Kind::Ellipse;
            const bool texts = e.kind == ReportElement::Kind::Text;
            if ((!circles && !texts) || e.conditionValues.isEmpty() || e.conditionNegated)
                continue;
            const ReportName &n = e.conditionNames.first();
            const QString key = keyOf(n);
            if (!codeLists.contains(key) || (texts && otherwise.contains(key)))
                continue;
            auto known = std::find_if(coded.begin(), coded.end(), [&](const Coded &c) {
                return c.name.source == n.source && c.name.name == n.name;
            });
            if (known == coded.end())
                known = coded.insert(coded.end(), Coded{n, {}, codeLists.value(key)});
            for (const QString &v : e.conditionValues) {
                if (!known->options.contains(v))
                    known->options.append(v);
            }
            std::vector<std::size_t> &names = circling[band];
            const std::size_t index = std::size_t(known - coded.begin());
            if (std::find(names.begin(), names.end(), index) == names.end())
                names.push_back(index);
        }
    }
    const auto isOption = [](const QVariant &v, const Coded &c) {
        if (!reportValueIsSet(v))
            return true; // none chosen
        const auto equal = [&](const QString &o) { return compareConditionValues(v, o) == 0; };
        return std::any_of(c.options.begin(), c.options.end(), equal) || std::any_of(c.none.begin(), c.none.end(), equal);
    };
    // Each distinct value once: a document of known codes ends here.
    bool suspect = false;
    for (const Coded &c : coded) {
        if (c.name.source.isEmpty() && m_formulas.contains(c.name.name)) {
            suspect = suspect || !isOption(m_formulas.value(c.name.name), c);
            continue;
        }
        const ReportTable *t = c.name.source.isEmpty() ? &m_data.main : nullptr;
        if (!t) {
            const auto lookup = m_data.lookups.constFind(c.name.source);
            t = lookup == m_data.lookups.constEnd() ? nullptr : &*lookup;
        }
        if (!t)
            continue;
        for (const QVariant &v : t->rows.values(t->column(c.name.name)))
            suspect = suspect || !isOption(v, c);
    }
    if (!suspect)
        return std::nullopt;
    for (int k = 0; k < pageCount(); ++k) {
        for (const PlacedBand &pb : m_pages[k].bands) {
            const auto names = circling.find(pb.band);
            if (names == circling.end())
                continue;
            for (const std::size_t i : names->second) {
                const QVariant v = conditionValue(coded[i].name, pb.row);
                if (!isOption(v, coded[i]))
                    return UnknownCode{coded[i].name.source.isEmpty()
                                           ? coded[i].name.name
                                           : coded[i].name.source + u'.' + coded[i].name.name,
                                       formatReportValue(v, QString(), QString()).trimmed(), coded[i].options, k,
                                       pb.row};
            }
        }
    }
    return std::nullopt;
}

} // namespace kb
