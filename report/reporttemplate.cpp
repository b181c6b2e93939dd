/*
 * Turns the text of a report template into a ReportTemplate, or into one error message.
 * loadReportTemplate reads the file and hands its text to parseReportTemplate, which runs a fresh
 * Parser over it line by line. A section header selects where the following lines go, by way of a
 * current section and a pointer to the source or band being filled; settings and elements then
 * write through that state. Checks that need the whole template, such as names that refer to
 * lookups or formulas, wait until the last line has been read. The first error ends the reading,
 * and no report is returned with it.
 */
#include "report/reporttemplate.h"

#include "common/formparts.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QRegularExpression>

#include <cmath>

namespace kb {

// Exact, case-sensitive search. The result points into `lookups`, so it holds only until that list
// changes; an unknown name gives null, which the parser uses both to refuse a second lookup of the
// same name and to find references to none.
const ReportSource *ReportTemplate::lookup(const QString &name) const
{
    for (const ReportSource &s : lookups) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

// Compares names exactly as written, case included: with a formula "Total" declared, "total" is
// not found.
bool ReportTemplate::hasFormula(const QString &name) const
{
    for (const auto &f : formulas) {
        if (f.first == name)
            return true;
    }
    return false;
}

namespace {

// One piece of an element line: `w=20` gives key "w" and value "20", while `"two words"` gives an
// empty key and the text without its quotes.
struct Token
{
    QString key;   // empty for a bare value
    QString value;
};

// Splits an element line into tokens: key=value pairs and bare values; a value
// may be quoted with "..." (\" and \\ inside).
bool tokenize(const QString &line, QList<Token> &out, QString &error)
{
    int i = 0;
    const int n = line.size();
    // Reads one value from position i and leaves i just behind it. It serves both bare values and
    // the part after "key=", so `font="A B"` and `"A B"` follow the same quoting rules.
    auto readValue = [&](QString &value) -> bool {
        if (i < n && line[i] == u'"') {
            ++i;
            while (i < n && line[i] != u'"') {
                // A backslash takes the next character literally, except that \n becomes a line
                // break. As the last character of the line it has nothing to escape and is kept;
                // the quotation then ends as unterminated.
                if (line[i] == u'\\' && i + 1 < n) {
                    ++i;
                    const QChar c = line[i];
                    value += c == u'n' ? QChar(u'\n') : c;
                } else {
                    value += line[i];
                }
                ++i;
            }
            // The loop also stops at the end of the line, so running out here means that no
            // closing quote was found. A quotation cannot go on to the next line.
            if (i >= n) {
                error = QStringLiteral("unterminated quotation");
                return false;
            }
            ++i;
            return true;
        }
        // A bare value runs to the next blank, so it may hold further = signs: `format=a=b` gives
        // the value "a=b". Nothing after the = gives an empty value, not an error.
        while (i < n && !line[i].isSpace())
            value += line[i++];
        return true;
    };
    while (i < n) {
        while (i < n && line[i].isSpace())
            ++i;
        if (i >= n)
            break;
        Token t;
        // A token that opens with a quote is a bare value without looking for a key, so an =
        // inside the quotes stays part of the text.
        if (line[i] != u'"') {
            int j = i;
            while (j < n && !line[j].isSpace() && line[j] != u'=' && line[j] != u'"')
                ++j;
            // j > i asks for at least one character before the =, so "=5" is a bare value and not
            // a pair with an empty key. Keys are lowered here, which is why the attribute names in
            // element() are compared in lower case only.
            if (j < n && line[j] == u'=' && j > i) {
                t.key = line.mid(i, j - i).toLower();
                i = j + 1;
            }
        }
        if (!readValue(t.value))
            return false;
        out.append(t);
    }
    return true;
}

// Bounds of the numbers a template may give. Beyond them a value is a typing
// error, and left in it would stall the layout or the painter (a repeat of two
// thousand million rows, a page kilometres wide, a font of 1e300 points).
constexpr double MaxLengthMm = 2000;  // larger than any paper
// Applies to a paper size written as WIDTHxHEIGHT; the named sizes do not pass this test.
constexpr double MinPaperMm = 10;
// Upper bound for both the template's size and the size of a single element.
constexpr double MaxPoints = 500;
// Limits `row` as well as `rows` of an element.
constexpr int MaxRepeat = 1000;

// A plain decimal: a sign, digits and at most one point ("12.5", "-.5").
// Exponents, "nan" and "inf", which QString would read, are refused.
// A plain decimal: an optional sign, then ASCII digits with at most one point
// and at least one digit ("5", "5.", ".5", "-2.25"); no exponent, no blank
// inside. Checked by hand: a template holds thousands of numbers, and a
// regular expression per number was most of the cost of reading one.
bool isPlainDecimal(QStringView t)
{
    // Examples: "-.5" passes, "1.2.3" stops at its second point, and "-" or "." alone fails
    // because no digit was seen.
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    bool digit = false;
    bool point = false;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (c == u'.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

// The trimming allows blanks around the number, as in "210 x 297" once it is cut at the x. When
// the characters do not form a number, `value` keeps its old content, so the result must be tested
// before it is used.
bool toNumber(const QString &text, double &value)
{
    const QString t = text.trimmed();
    if (!isPlainDecimal(t))
        return false;
    bool ok = false;
    value = t.toDouble(&ok);
    // The character check sets no limit on length: some four hundred digits in a row would pass it
    // and yet exceed a double, so the range is tested here.
    return ok && std::isfinite(value);
}

// Tests the size without the sign, since positions may be negative. Callers that need zero or more
// test that themselves.
bool isLength(double value)
{
    return std::fabs(value) <= MaxLengthMm;
}

// Whatever is not one of these four words counts as no, without an error.
bool isYes(const QString &v)
{
    const QString s = v.trimmed().toLower();
    return s == u"yes" || s == u"true" || s == u"1" || s == u"on";
}

// Holds the template under construction and the place reached in it. Nothing is reset between
// runs, so one Parser serves one text.
class Parser
{
public:
    TemplateParseResult run(const QString &text);

private:
    // Returns false so that a caller can report and leave in one statement. The line number is put
    // in first and `what` last, so a percent sign quoted from the template is not taken for a
    // place marker.
    bool fail(const QString &what)
    {
        m_error = QStringLiteral("line %1: %2").arg(m_line).arg(what);
        return false;
    }
    bool section(const QString &header);
    bool keyValue(const QString &key, const QString &value);
    bool element(const QString &line);
    bool sortKeys(const QString &value, QList<ReportSortKey> &out);
    bool selection(const QString &value);
    bool condition(const QString &value, ReportElement &e);
    bool characters(const QString &value, ReportElement &e);
    bool room(const QString &value, ReportElement &e);
    bool resolveNames(QString &error);

    ReportTemplate m_t;
    // The current section decides how run() and keyValue() read a line. section() sets it together
    // with the pointers below: m_source is set in Data and Lookup, m_band in Band, and both are
    // null elsewhere.
    enum class Sec { None, Report, Formula, Data, Lookup, Band } m_sec = Sec::None;
    ReportSource *m_source = nullptr;
    ReportBand *m_band = nullptr;
    // Counted from 1. After the loop it stands at the last line, so the later checks use the line
    // number stored in each element or selection instead.
    int m_line = 0;
    QString m_error;
};

// Works in two passes: first every line is sent to section(), element() or keyValue() until one
// fails, then the finished template is checked as a whole. The report is set only at the very end,
// so a failed check leaves it empty.
TemplateParseResult Parser::run(const QString &text)
{
    TemplateParseResult result;
    const QStringList lines = text.split(u'\n');
    for (const QString &raw : lines) {
        ++m_line;
        QString line = raw.trimmed();
        // The byte order mark does not count as a blank for trimmed(). Left in place it would hide
        // the [ or # that the tests below look for at the start of the line.
        if (line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        // Only a # or ; at the start makes a comment, so `color=#e0e0e0` further along a line is
        // kept as data.
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        bool ok;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                ok = fail(QStringLiteral("a section header must end with ]"));
            else
                ok = section(line.mid(1, line.size() - 2).trimmed());
        } else if (m_sec == Sec::Band) {
            // A band mixes elements with settings, and the first word tells them apart. "height =
            // 12" starts with no kind and has one word before the =, so it is a setting; "txt x=1"
            // starts with no kind either, but has "txt x" before the =, so it is reported as an
            // unknown element.
            static const QStringList kinds = {QStringLiteral("text"), QStringLiteral("field"),
                                              QStringLiteral("formula"), QStringLiteral("line"),
                                              QStringLiteral("box"), QStringLiteral("ellipse")};
            int end = 0;
            while (end < line.size() && !line[end].isSpace() && line[end] != u'=')
                ++end;
            if (kinds.contains(line.left(end).toLower()))
                ok = element(line);
            else if (line.contains(u'=') && !line.section(u'=', 0, 0).trimmed().contains(QRegularExpression(QStringLiteral("\\s"))))
                ok = keyValue(line.section(u'=', 0, 0).trimmed().toLower(), line.section(u'=', 1).trimmed());
            else
                ok = fail(QStringLiteral("unknown element %1").arg(line.left(end)));
        } else {
            const int eq = line.indexOf(u'=');
            // Refuses a line without = (-1) and one with nothing before it (0). The split is at
            // the first =, so a value such as the one in "where = QTY>=5" keeps its own.
            if (eq <= 0)
                ok = fail(QStringLiteral("expected key = value"));
            else
                ok = keyValue(m_sec == Sec::Formula ? line.left(eq).trimmed() : line.left(eq).trimmed().toLower(),
                              line.mid(eq + 1).trimmed());
        }
        if (!ok) {
            result.error = m_error;
            return result;
        }
    }
    // A band counts as soon as its header was read, even with no element in it.
    bool anyBand = false;
    for (const ReportBand *b : {&m_t.pageHeader, &m_t.groupHeader, &m_t.detail, &m_t.groupFooter,
                                &m_t.reportFooter, &m_t.pageFooter})
        anyBand = anyBand || b->present;
    if (!anyBand) {
        // An empty or cut-off file would otherwise print a blank page as if all were well.
        result.error = QStringLiteral("no band: the template prints nothing");
        return result;
    }
    // Without a detail band the table may be left out, so a template of fixed texts and formulas
    // is accepted.
    if (m_t.main.table.isEmpty() && m_t.detail.present) {
        m_line = lines.size();
        fail(QStringLiteral("a detail band needs a table in [data]"));
        result.error = m_error;
        return result;
    }
    // A lookup's table comes on a line after its header, so it can be missed only once all lines
    // are read.
    for (const ReportSource &l : m_t.lookups) {
        if (l.table.isEmpty()) {
            result.error = QStringLiteral("lookup %1: no table").arg(l.name);
            return result;
        }
    }
    // Has to wait until here because a band may name a lookup whose section stands further down in
    // the file.
    if (!resolveNames(result.error))
        return result;
    // Fields must name lookups that exist, so that a typing error shows at once.
    for (const ReportBand *b : {&m_t.pageHeader, &m_t.groupHeader, &m_t.detail, &m_t.groupFooter,
                                &m_t.reportFooter, &m_t.pageFooter}) {
        for (const ReportElement &e : b->elements) {
            // Lookup names keep their case in the header and in `from`, so the two must be written
            // alike.
            if (!e.from.isEmpty() && !m_t.lookup(e.from)) {
                result.error = QStringLiteral("line %1: unknown lookup %2").arg(e.lineNumber).arg(e.from);
                return result;
            }
            // The caller's values reach declared formulas only: an undeclared
            // name would print blank on every page without a word.
            if (e.kind == ReportElement::Kind::Formula && !m_t.hasFormula(e.content)) {
                result.error = QStringLiteral("line %1: formula %2 is not declared in [formula]")
                                   .arg(e.lineNumber)
                                   .arg(e.content);
                return result;
            }
        }
    }
    result.report = m_t;
    return result;
}

// Takes the header without its brackets: "lookup H" gives the kind "lookup" and the name "H". The
// kind is read without regard to case, the name as written. [report], [formula] and [data] may be
// opened again and go on filling the same parts; a lookup or a band may not.
bool Parser::section(const QString &header)
{
    const QString kind = header.section(u' ', 0, 0).toLower();
    const QString name = header.section(u' ', 1).trimmed();
    // Cleared before anything else, so that the new section cannot write into the last one. It
    // also drops the pointer into `lookups` before an append below may move the list's items.
    m_source = nullptr;
    m_band = nullptr;
    if (kind == u"report") {
        m_sec = Sec::Report;
    } else if (kind == u"formula" || kind == u"formulas") {
        m_sec = Sec::Formula;
    } else if (kind == u"data") {
        m_sec = Sec::Data;
        m_source = &m_t.main;
    } else if (kind == u"lookup") {
        if (name.isEmpty())
            return fail(QStringLiteral("a lookup needs a name: [lookup NAME]"));
        if (m_t.lookup(name))
            return fail(QStringLiteral("lookup %1 given twice").arg(name));
        m_sec = Sec::Lookup;
        ReportSource s;
        s.name = name;
        m_t.lookups.append(s);
        // Points at the item inside the list, not at the local `s`, so that the lines that follow
        // fill the stored lookup. It stays valid because lookups are appended only here, after the
        // pointer has been cleared.
        m_source = &m_t.lookups.last();
    } else {
        static const QHash<QString, ReportBand::Kind> bands = {
            {QStringLiteral("pageheader"), ReportBand::Kind::PageHeader},
            {QStringLiteral("groupheader"), ReportBand::Kind::GroupHeader},
            {QStringLiteral("detail"), ReportBand::Kind::Detail},
            {QStringLiteral("groupfooter"), ReportBand::Kind::GroupFooter},
            {QStringLiteral("reportfooter"), ReportBand::Kind::ReportFooter},
            {QStringLiteral("pagefooter"), ReportBand::Kind::PageFooter},
        };
        const auto it = bands.find(kind);
        if (it == bands.end())
            return fail(QStringLiteral("unknown section [%1]").arg(header));
        m_sec = Sec::Band;
        switch (*it) {
        case ReportBand::Kind::PageHeader: m_band = &m_t.pageHeader; break;
        case ReportBand::Kind::GroupHeader: m_band = &m_t.groupHeader; break;
        case ReportBand::Kind::Detail: m_band = &m_t.detail; break;
        case ReportBand::Kind::GroupFooter: m_band = &m_t.groupFooter; break;
        case ReportBand::Kind::ReportFooter: m_band = &m_t.reportFooter; break;
        case ReportBand::Kind::PageFooter: m_band = &m_t.pageFooter; break;
        }
        // `present` doubles as the mark that this band was already opened.
        if (m_band->present)
            return fail(QStringLiteral("section [%1] given twice").arg(header));
        m_band->kind = *it;
        m_band->present = true;
    }
    return true;
}

// "A desc, B" gives A descending and B ascending, the direction being optional. Keys are added to
// `out`, so a second sort line continues the list.
bool Parser::sortKeys(const QString &value, QList<ReportSortKey> &out)
{
    for (const QString &part : value.split(u',', Qt::SkipEmptyParts)) {
        const QStringList words = part.simplified().split(u' ');
        ReportSortKey k;
        k.column = words.value(0);
        if (words.size() > 1) {
            const QString dir = words[1].toLower();
            if (dir == u"desc")
                k.descending = true;
            else if (dir != u"asc")
                return fail(QStringLiteral("sort direction must be asc or desc"));
        }
        // A part made of blanks only, as in "A, ,B", survives the split and is caught here by its
        // empty column; "A desc x" is caught by its third word.
        if (k.column.isEmpty() || words.size() > 2)
            return fail(QStringLiteral("malformed sort list"));
        out.append(k);
    }
    return true;
}

// where = COLUMN OP VALUE, OP one of = <> != < <= > >=, VALUE @formula, a
// quoted text or a bare word.
bool Parser::selection(const QString &value)
{
    // The column is matched as short as possible, so the first operator in the text is the one
    // that splits it. Two-character operators stand before their one-character beginnings:
    // "QTY<=5" gives QTY, <= and 5, where trying < first would leave "=5" as the value.
    static const QRegularExpression re(QStringLiteral("^(.+?)\\s*(<>|!=|<=|>=|=|<|>)\\s*(.*)$"));
    const QRegularExpressionMatch m = re.match(value);
    if (!m.hasMatch() || m.captured(1).trimmed().isEmpty() || m.captured(1).contains(QRegularExpression(QStringLiteral("\\s"))))
        return fail(QStringLiteral("where takes COLUMN OP VALUE, OP one of = <> < <= > >="));
    ReportSelection sel;
    sel.lineNumber = m_line;
    sel.column.name = m.captured(1).trimmed();
    static const QHash<QString, ReportSelection::Op> ops = {
        {QStringLiteral("="), ReportSelection::Op::Equal},      {QStringLiteral("<>"), ReportSelection::Op::NotEqual},
        {QStringLiteral("!="), ReportSelection::Op::NotEqual},  {QStringLiteral("<"), ReportSelection::Op::Less},
        {QStringLiteral("<="), ReportSelection::Op::LessOrEqual}, {QStringLiteral(">"), ReportSelection::Op::Greater},
        {QStringLiteral(">="), ReportSelection::Op::GreaterOrEqual},
    };
    // The table above holds every operator that the expression can match, so the lookup always
    // finds one.
    sel.op = ops.value(m.captured(2));
    const QString operand = m.captured(3).trimmed();
    if (operand.startsWith(u'@')) {
        sel.formula = operand.mid(1);
        if (sel.formula.isEmpty())
            return fail(QStringLiteral("where: @ needs a formula name"));
    } else if (operand.startsWith(u'"')) {
        // The size test is needed because a single quote mark both starts and ends with one.
        // Backslashes are not treated as escapes here, unlike in an element line.
        if (operand.size() < 2 || !operand.endsWith(u'"'))
            return fail(QStringLiteral("unterminated quotation"));
        sel.literal = operand.mid(1, operand.size() - 2);
    } else {
        // A bare operand is kept as text, even a number. Nothing after the operator gives an empty
        // literal.
        sel.literal = operand;
    }
    // Each where line adds one more condition.
    m_t.main.where.append(sel);
    return true;
}

// if=NAME, if=!NAME, if=NAME|NAME (any set), if=NAME=V1,V2 (equal to one).
bool Parser::condition(const QString &value, ReportElement &e)
{
    QString v = value;
    if (v.startsWith(u'!')) {
        e.conditionNegated = true;
        v.remove(0, 1);
    }
    const int eq = v.indexOf(u'=');
    const QString names = eq < 0 ? v : v.left(eq);
    for (const QString &n : names.split(u'|')) {
        if (n.trimmed().isEmpty())
            return fail(QStringLiteral("if needs a name"));
        e.conditionNames.append({QString(), n.trimmed()});
    }
    if (eq >= 0) {
        // "A|B=1" is refused, since the values would not say which name they belong to.
        if (e.conditionNames.size() > 1)
            return fail(QStringLiteral("if compares one name with values"));
        for (const QString &c : v.mid(eq + 1).split(u','))
            e.conditionValues.append(c.trimmed());
    }
    // There is at least one name, because an empty text still splits into one part and that part
    // fails above. The copy is taken before resolveNames(), so it keeps the form "H.column" as
    // written.
    e.condition = e.conditionNames.first().name;
    return true;
}

// chars=N or chars=N-M, characters from 1.
bool Parser::characters(const QString &value, ReportElement &e)
{
    // At most four digits each, so toInt() cannot overflow.
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,4})(?:-([0-9]{1,4}))?$"));
    const QRegularExpressionMatch m = re.match(value.trimmed());
    if (!m.hasMatch())
        return fail(QStringLiteral("chars takes N or N-M"));
    e.charFirst = m.captured(1).toInt();
    // A single number stands for a range of one: "5" gives 5 to 5, "3-7" gives 3 to 7, while "0"
    // and "7-3" are refused below.
    e.charLast = m.captured(2).isEmpty() ? e.charFirst : m.captured(2).toInt();
    if (e.charFirst < 1 || e.charLast < e.charFirst)
        return fail(QStringLiteral("chars takes N or N-M with 1 <= N <= M"));
    return true;
}

// room="x y w h": four lengths in mm, the width and height above 0.
bool Parser::room(const QString &value, ReportElement &e)
{
    const QStringList parts = value.split(u' ', Qt::SkipEmptyParts);
    double v[4] = {};
    // Reads four parts at most, which keeps it inside v; a fifth part is refused by the count
    // below.
    for (qsizetype i = 0; i < parts.size() && i < 4; ++i) {
        if (!toNumber(parts[i], v[i]) || !isLength(v[i]))
            return fail(QStringLiteral("room takes x y w h in mm"));
    }
    if (parts.size() != 4 || v[2] <= 0 || v[3] <= 0)
        return fail(QStringLiteral("room takes x y w h in mm"));
    e.room = QRectF(v[0], v[1], v[2], v[3]);
    return true;
}

// "H.まる福種別" names a column of lookup H once the lookups are known; any
// other name stays a formula or a main column.
bool Parser::resolveNames(QString &error)
{
    // With a lookup H, "H.A" becomes source "H" and name "A". The cut is at the first point, so a
    // column name may hold further points but a lookup's name cannot be matched beyond one.
    // Without a lookup H the whole text stays as the name.
    auto resolve = [this](ReportName &n) {
        const int dot = n.name.indexOf(u'.');
        if (n.source.isEmpty() && dot > 0 && m_t.lookup(n.name.left(dot))) {
            n.source = n.name.left(dot);
            n.name = n.name.mid(dot + 1);
        }
    };
    for (ReportSelection &sel : m_t.main.where) {
        resolve(sel.column);
        // A formula after @ must be declared somewhere in the file, before or after [data].
        if (!sel.formula.isEmpty() && !m_t.hasFormula(sel.formula)) {
            error = QStringLiteral("line %1: formula %2 is not declared in [formula]").arg(sel.lineNumber).arg(sel.formula);
            return false;
        }
    }
    if (!m_t.main.where.isEmpty() && m_t.main.table.isEmpty()) {
        error = QStringLiteral("where needs a table in [data]");
        return false;
    }
    for (ReportBand *b : {&m_t.pageHeader, &m_t.groupHeader, &m_t.detail, &m_t.groupFooter, &m_t.reportFooter,
                          &m_t.pageFooter}) {
        for (ReportElement &e : b->elements) {
            for (ReportName &n : e.conditionNames)
                resolve(n);
        }
    }
    return true;
}

// Handles one setting of the current section. run() has already lowered the key, except in
// [formula], where keys are names and keep their case.
bool Parser::keyValue(const QString &key, const QString &value)
{
    double num = 0;
    switch (m_sec) {
    case Sec::None:
        return fail(QStringLiteral("a setting outside a section"));
    case Sec::Report:
        if (key == u"paper") {
            static const QHash<QString, QSizeF> papers = {
                {QStringLiteral("a4"), QSizeF(210, 297)}, {QStringLiteral("a5"), QSizeF(148, 210)},
                {QStringLiteral("a3"), QSizeF(297, 420)}, {QStringLiteral("b4"), QSizeF(257, 364)},
                {QStringLiteral("b5"), QSizeF(182, 257)}, {QStringLiteral("letter"), QSizeF(215.9, 279.4)},
            };
            const QString v = value.toLower();
            if (papers.contains(v)) {
                m_t.paperMm = papers.value(v);
            } else {
                // "100x150" gives 100 by 150 mm. Without an x the height is an empty text and
                // fails, and a third part, as in "100x150x20", leaves "150x20" for the height and
                // fails too.
                double w = 0, h = 0;
                if (!toNumber(v.section(u'x', 0, 0), w) || !toNumber(v.section(u'x', 1), h) || w < MinPaperMm
                    || h < MinPaperMm || w > MaxLengthMm || h > MaxLengthMm)
                    return fail(QStringLiteral("paper must be A4, A5, A3, B4, B5, Letter or WIDTHxHEIGHT in mm"));
                m_t.paperMm = QSizeF(w, h);
            }
        } else if (key == u"orientation") {
            const QString v = value.toLower();
            if (v != u"portrait" && v != u"landscape")
                return fail(QStringLiteral("orientation must be portrait or landscape"));
            // Only the flag is stored and paperMm stays as written; pageSizeMm() swaps the sides,
            // so A4 becomes 297 by 210.
            m_t.landscape = v == u"landscape";
        } else if (key == u"margins") {
            const QStringList parts = value.simplified().split(u' ');
            double m[4];
            if (parts.size() != 4)
                return fail(QStringLiteral("margins takes four numbers: top left bottom right"));
            for (int i = 0; i < 4; ++i) {
                if (!toNumber(parts[i], m[i]) || m[i] < 0 || !isLength(m[i]))
                    return fail(QStringLiteral("margins takes four numbers: top left bottom right"));
            }
            m_t.marginTop = m[0];
            m_t.marginLeft = m[1];
            m_t.marginBottom = m[2];
            m_t.marginRight = m[3];
        } else if (key == u"font") {
            m_t.font = ipaFontFamily(value);
        } else if (key == u"size") {
            if (!toNumber(value, num) || num <= 0 || num > MaxPoints)
                return fail(QStringLiteral("size must be a positive number of points up to %1").arg(MaxPoints));
            m_t.size = num;
        } else {
            return fail(QStringLiteral("unknown setting %1 in [report]").arg(key));
        }
        return true;
    case Sec::Formula: {
        // The form of the value decides its type: 12 is stored as a number, "12" in quotes as
        // text, any other bare word as text. An empty value becomes an empty text and not an
        // invalid variant.
        QVariant v;
        if (value.startsWith(u'"')) {
            if (value.size() < 2 || !value.endsWith(u'"'))
                return fail(QStringLiteral("unterminated quotation"));
            v = value.mid(1, value.size() - 2);
        } else if (value.isEmpty()) {
            v = QString();
        } else if (toNumber(value, num)) {
            v = num;
        } else {
            v = value;
        }
        if (key.isEmpty())
            return fail(QStringLiteral("a formula needs a name"));
        if (m_t.hasFormula(key))
            return fail(QStringLiteral("formula %1 given twice").arg(key));
        m_t.formulas.append({key, v});
        return true;
    }
    case Sec::Data:
    case Sec::Lookup:
        if (key == u"table") {
            m_source->table = value;
        } else if (key == u"sort") {
            return sortKeys(value, m_source->sort);
        } else if (key == u"where" && m_sec == Sec::Data) {
            return selection(value);
        } else if (key == u"group" && m_sec == Sec::Data) {
            // A second group line replaces the first, whereas sort and link lines add to what is
            // there.
            m_t.groupColumns.clear();
            for (const QString &c : value.split(u',', Qt::SkipEmptyParts))
                m_t.groupColumns.append(c.trimmed());
        } else if ((key == u"pagerows" || key == u"firstpagerows") && m_sec == Sec::Data) {
            // "12.0" passes and "12.5" does not. Since 0 is refused, the default of 0 can be had
            // only by leaving the setting out. The range also makes the cast to int exact.
            if (!toNumber(value, num) || num < 1 || num > 1000 || num != std::floor(num))
                return fail(QStringLiteral("%1 must be a whole number from 1 to 1000").arg(key));
            (key == u"pagerows" ? m_t.pageRows : m_t.firstPageRows) = int(num);
        } else if (key == u"newpage" && m_sec == Sec::Data) {
            m_t.pageBreakPerGroup = isYes(value);
        } else if (key == u"link" && m_sec == Sec::Lookup) {
            for (const QString &c : value.split(u',', Qt::SkipEmptyParts))
                m_source->link.append(c.trimmed());
        } else {
            return fail(QStringLiteral("unknown setting %1").arg(key));
        }
        return true;
    case Sec::Band:
        if (key == u"height") {
            // Zero is allowed, so a band may take up no height.
            if (!toNumber(value, num) || num < 0 || !isLength(num))
                return fail(QStringLiteral("height must be a number of mm up to %1").arg(MaxLengthMm));
            m_band->height = num;
        } else if (key == u"repeat" && m_band->kind == ReportBand::Kind::GroupHeader) {
            // Reached for the group header only; in another band `repeat` falls through to the
            // unknown setting below.
            m_band->repeatOnNewPage = isYes(value);
        } else {
            return fail(QStringLiteral("unknown setting %1").arg(key));
        }
        return true;
    }
    return true;
}

// Reads one element in three steps: cut the line into tokens, take each attribute in whatever
// order it comes, then check the combinations. The checks come last because an attribute may
// depend on one written after it. The element joins the band only if everything held.
bool Parser::element(const QString &line)
{
    QList<Token> tokens;
    QString error;
    if (!tokenize(line, tokens, error))
        return fail(error);
    ReportElement e;
    e.lineNumber = m_line;
    const QString kind = tokens.value(0).value.toLower();
    // Catches a line such as `text=Hello`, which run() takes for an element by its first word
    // although the tokenizer reads it as a pair.
    if (!tokens.value(0).key.isEmpty())
        return fail(QStringLiteral("an element starts with its kind"));
    if (kind == u"text")
        e.kind = ReportElement::Kind::Text;
    else if (kind == u"field")
        e.kind = ReportElement::Kind::Field;
    else if (kind == u"formula")
        e.kind = ReportElement::Kind::Formula;
    else if (kind == u"line")
        e.kind = ReportElement::Kind::Line;
    else if (kind == u"box")
        e.kind = ReportElement::Kind::Box;
    else if (kind == u"ellipse")
        e.kind = ReportElement::Kind::Ellipse;
    else
        return fail(QStringLiteral("unknown element %1").arg(kind));

    bool hasContent = false;
    // A coordinate written as 0 and one left out both leave 0 in the element, so the names are
    // kept to tell them apart.
    QSet<QString> given; // the coordinates that were written
    Qt::Alignment h = Qt::AlignLeft, v = Qt::AlignVCenter;
    for (int i = 1; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        double num = 0;
        // `positive` lets zero through and refuses only values below it; a width or height of zero
        // is caught after the loop.
        auto number = [&](double &target, bool positive = false) {
            if (!toNumber(t.value, num) || (positive && num < 0) || !isLength(num))
                return fail(QStringLiteral("%1 must be a number of mm up to %2").arg(t.key).arg(MaxLengthMm));
            target = num;
            // x1 and y1 are recorded as x and y, so either spelling counts for a line; x2 and y2
            // stay as they are.
            given.insert(t.key.right(1) == u"1" ? t.key.left(1) : t.key);
            return true;
        };
        if (t.key.isEmpty()) {
            // `text Two words` has two bare values and is refused instead of printing half of it.
            // A content with an = in its first word needs quotes as well, or it is read as an
            // attribute.
            if (hasContent)
                return fail(QStringLiteral("more than one content: quote a text with blanks"));
            e.content = t.value;
            hasContent = true;
        } else if (t.key == u"x" || t.key == u"x1") {
            if (!number(e.x)) return false;
        } else if (t.key == u"y" || t.key == u"y1") {
            if (!number(e.y)) return false;
        } else if (t.key == u"w") {
            if (!number(e.w, true)) return false;
        } else if (t.key == u"h") {
            if (!number(e.h, true)) return false;
        } else if (t.key == u"x2") {
            if (!number(e.x2)) return false;
        } else if (t.key == u"y2") {
            if (!number(e.y2)) return false;
        } else if (t.key == u"size") {
            if (!toNumber(t.value, num) || num < 0 || num > MaxPoints)
                return fail(QStringLiteral("size must be a number of points up to %1").arg(MaxPoints));
            // Zero is let through here, unlike in [report], because it stands for the template's
            // own size.
            e.size = num;
        } else if (t.key == u"pad") {
            if (!number(e.padding, true)) return false;
        } else if (t.key == u"width") {
            if (!number(e.lineWidth, true)) return false;
        } else if (t.key == u"pitch") {
            // May be negative, which moves the repeats upwards.
            if (!number(e.pitch)) return false;
        } else if (t.key == u"row" || t.key == u"rows") {
            bool ok = false;
            const int n = t.value.toInt(&ok);
            if (!ok || n < 1 || n > MaxRepeat)
                return fail(QStringLiteral("%1 must be a whole number from 1 to %2").arg(t.key).arg(MaxRepeat));
            (t.key == u"row" ? e.row : e.rows) = n;
        } else if (t.key == u"font") {
            e.font = ipaFontFamily(t.value);
        } else if (t.key == u"bold") {
            e.bold = isYes(t.value);
        } else if (t.key == u"align") {
            const QString a = t.value.toLower();
            if (a == u"left") h = Qt::AlignLeft;
            else if (a == u"center") h = Qt::AlignHCenter;
            else if (a == u"right") h = Qt::AlignRight;
            else return fail(QStringLiteral("align must be left, center or right"));
        } else if (t.key == u"valign") {
            const QString a = t.value.toLower();
            if (a == u"top") v = Qt::AlignTop;
            else if (a == u"middle") v = Qt::AlignVCenter;
            else if (a == u"bottom") v = Qt::AlignBottom;
            else return fail(QStringLiteral("valign must be top, middle or bottom"));
        } else if (t.key == u"fit") {
            const QString a = t.value.toLower();
            if (a == u"shrink") e.fit = ReportElement::Fit::Shrink;
            else if (a == u"wrap") e.fit = ReportElement::Fit::Wrap;
            else if (a == u"clip") e.fit = ReportElement::Fit::Clip;
            else return fail(QStringLiteral("fit must be shrink, wrap or clip"));
        } else if (t.key == u"format") {
            e.format = t.value;
        } else if (t.key == u"date") {
            e.dateFormat = t.value;
        } else if (t.key == u"sum" || t.key == u"count") {
            // `sum=no` is accepted and changes nothing, so it does not undo an earlier
            // `count=yes`. When both are yes, the later one holds.
            if (!isYes(t.value))
                continue;
            e.aggregate = t.key == u"sum" ? ReportElement::Aggregate::Sum : ReportElement::Aggregate::Count;
        } else if (t.key == u"if") {
            if (!condition(t.value, e))
                return false;
        } else if (t.key == u"chars") {
            if (!characters(t.value, e))
                return false;
        } else if (t.key == u"cells") {
            bool ok = false;
            e.cells = t.value.toInt(&ok);
            if (!ok || e.cells < 1 || e.cells > 100)
                return fail(QStringLiteral("cells must be a whole number from 1 to 100"));
        } else if (t.key == u"room") {
            if (!room(t.value, e))
                return false;
        } else if (t.key == u"from") {
            e.from = t.value;
        } else if (t.key == u"color" || t.key == u"fill") {
            const QColor c = QColor::fromString(t.value);
            if (!c.isValid())
                return fail(QStringLiteral("%1 must be a colour such as #e0e0e0").arg(t.key));
            (t.key == u"color" ? e.color : e.fill) = c;
        } else {
            return fail(QStringLiteral("unknown attribute %1").arg(t.key));
        }
    }
    // The two directions are kept apart until here, so align and valign may come in either order
    // and each keeps its default when the other is given alone.
    e.align = h | v;
    switch (e.kind) {
    case ReportElement::Kind::Field:
    case ReportElement::Kind::Formula:
        if (e.content.isEmpty())
            return fail(QStringLiteral("%1 needs a name").arg(kind));
        // Fields and formulas need a name and also the box that is tested next. A text may be
        // empty but needs the box all the same.
        [[fallthrough]];
    case ReportElement::Kind::Text:
    case ReportElement::Kind::Box:
    case ReportElement::Kind::Ellipse:
        if (e.w <= 0 || e.h <= 0)
            return fail(QStringLiteral("%1 needs w and h").arg(kind));
        break;
    case ReportElement::Kind::Line:
        // A line with an end left out would be drawn to the band's corner.
        for (const char *c : {"x", "y", "x2", "y2"}) {
            if (!given.contains(QLatin1String(c)))
                return fail(QStringLiteral("line needs x1 y1 x2 y2"));
        }
        break;
    }
    if (e.aggregate != ReportElement::Aggregate::None && e.kind != ReportElement::Kind::Field)
        return fail(QStringLiteral("sum and count apply to fields"));
    // An element without room has an empty rectangle and skips this test. The 1e-9 mm allows for
    // rounding: x=0.1 and w=0.2 add up to slightly more than 0.3, so a room that ends exactly at
    // 0.3 would otherwise seem too small.
    if (!e.room.isEmpty()
        && (e.cells > 0 || (e.kind != ReportElement::Kind::Field && e.kind != ReportElement::Kind::Formula
                            && e.kind != ReportElement::Kind::Text)
            || !e.room.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(QRectF(e.x, e.y, e.w, e.h))))
        return fail(QStringLiteral("room applies to texts, fields and formulas and must hold their box"));
    // A charFirst above 0 means that chars was given, because characters() accepts nothing below
    // 1.
    if ((e.charFirst > 0 || e.cells > 0) && e.kind != ReportElement::Kind::Field
        && e.kind != ReportElement::Kind::Formula && e.kind != ReportElement::Kind::Text)
        return fail(QStringLiteral("chars and cells apply to texts, fields and formulas"));
    m_band->elements.append(e);
    return true;
}

} // namespace

// Uses a new Parser for each call, so no section or line count is carried over. The report's path
// stays empty here.
TemplateParseResult parseReportTemplate(const QString &text)
{
    Parser p;
    return p.run(text);
}

TemplateParseResult loadReportTemplate(const QString &path)
{
    TemplateParseResult result;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // Tells a file that is there but cannot be opened from one that is missing. These two
        // messages name no line.
        result.error = f.exists() ? QStringLiteral("cannot be read") : QStringLiteral("not found");
        return result;
    }
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result = parseReportTemplate(text);
    // Set only on success, since a failed parse has no report to hold the path.
    if (result.report)
        result.report->path = path;
    return result;
}

} // namespace kb
