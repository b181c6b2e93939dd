#include "platform/profileini.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSaveFile>
#include <QStringDecoder>

#include <optional>

namespace kb {
namespace ini {

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

// One physical line of the file as it is on disk: its bytes without the line
// ending, and the ending itself ("\r\n", "\n" or nothing for a last line).
// Lines are kept as bytes so that a write puts back every untouched line
// byte for byte, whatever it holds.
struct RawLine
{
    QByteArray body;
    QByteArray ending;
};

struct RawFile
{
    bool hasBom = false;
    bool shiftJis = false; // written by an older installation in the ANSI code page
    QList<RawLine> lines;
};

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

bool isShiftJis(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-31j", QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return false;
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString decodeShiftJis(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-31j");
    if (!decoder.isValid())
        return QString::fromUtf8(bytes);
    return decoder.decode(bytes);
}

RawFile splitLines(QByteArray bytes)
{
    RawFile file;
    if (bytes.startsWith(kBom)) {
        file.hasBom = true;
        bytes.remove(0, kBom.size());
    }
    // Files of older installations are in Shift_JIS (CP932); ours are UTF-8.
    // A file that is not valid UTF-8 but valid Shift_JIS is read as Shift_JIS,
    // and a write turns it into UTF-8 as a whole, so that it never mixes the
    // two. Bytes that are neither stay as they are.
    file.shiftJis = !file.hasBom && !isUtf8(bytes) && isShiftJis(bytes);
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype nl = bytes.indexOf('\n', start);
        RawLine line;
        if (nl < 0) {
            line.body = bytes.mid(start);
            start = bytes.size();
        } else {
            line.body = bytes.mid(start, nl - start);
            line.ending = "\n";
            if (line.body.endsWith('\r')) {
                line.body.chop(1);
                line.ending = "\r\n";
            }
            start = nl + 1;
        }
        file.lines.append(line);
    }
    return file;
}

enum class LineKind { Blank, Comment, Section, Entry, Other };

struct ParsedLine
{
    LineKind kind = LineKind::Other;
    QString name;  // section name or key
    QString value; // entry value, trimmed and unquoted
};

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

ParsedLine parseLine(const QByteArray &body, bool shiftJis)
{
    ParsedLine parsed;
    const QString text = (shiftJis ? decodeShiftJis(body) : QString::fromUtf8(body)).trimmed();
    if (text.isEmpty()) {
        parsed.kind = LineKind::Blank;
        return parsed;
    }
    if (text.startsWith(u';')) {
        parsed.kind = LineKind::Comment;
        return parsed;
    }
    if (text.startsWith(u'[')) {
        const qsizetype close = text.lastIndexOf(u']');
        if (close > 0) {
            parsed.kind = LineKind::Section;
            parsed.name = text.mid(1, close - 1).trimmed();
            return parsed;
        }
        parsed.kind = LineKind::Other;
        return parsed;
    }
    parsed.kind = LineKind::Entry;
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0) {
        // A bare name is a key without a value, as the Windows reader treats it.
        parsed.name = text;
        return parsed;
    }
    parsed.name = text.left(eq).trimmed();
    QString value = text.mid(eq + 1).trimmed();
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    parsed.value = value;
    return parsed;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Position of the section header line and the end (exclusive) of its lines.
struct SectionRange
{
    qsizetype header = -1;
    qsizetype end = -1;
};

std::optional<SectionRange> findSection(const QList<ParsedLine> &parsed, const QString &section)
{
    const QString wanted = section.trimmed();
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        if (parsed[i].kind == LineKind::Section && sameName(parsed[i].name, wanted)) {
            SectionRange range;
            range.header = i;
            range.end = parsed.size();
            for (qsizetype j = i + 1; j < parsed.size(); ++j) {
                if (parsed[j].kind == LineKind::Section) {
                    range.end = j;
                    break;
                }
            }
            return range;
        }
    }
    return std::nullopt;
}

std::optional<qsizetype> findKey(const QList<ParsedLine> &parsed, const SectionRange &range,
                                 const QString &key)
{
    const QString wanted = key.trimmed();
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        if (parsed[i].kind == LineKind::Entry && sameName(parsed[i].name, wanted))
            return i;
    }
    return std::nullopt;
}

QList<ParsedLine> parseAll(const RawFile &file)
{
    QList<ParsedLine> parsed;
    parsed.reserve(file.lines.size());
    for (const RawLine &line : file.lines)
        parsed.append(parseLine(line.body, file.shiftJis));
    return parsed;
}

// Cuts text to at most size-1 UTF-16 units without splitting a surrogate pair.
int placeLimited(const QString &text, QString &value, int size)
{
    if (size <= 0) {
        value.clear();
        return 0;
    }
    qsizetype count = qMin<qsizetype>(text.size(), size - 1);
    if (count > 0 && count < text.size() && text.at(count - 1).isHighSurrogate())
        --count;
    value = text.left(count);
    return int(count);
}

bool containsLineBreak(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

} // namespace

int getProfileString(const QString &section, const QString &key, const QString &defaultText,
                     QString &value, int size, const QString &file)
{
    // The Windows reader drops trailing blanks of the default text.
    QString fallback = defaultText;
    while (!fallback.isEmpty() && fallback.back().isSpace())
        fallback.chop(1);

    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return placeLimited(fallback, value, size);
    const RawFile raw = splitLines(in.readAll());
    const QList<ParsedLine> parsed = parseAll(raw);

    const std::optional<SectionRange> range = findSection(parsed, section);
    if (!range)
        return placeLimited(fallback, value, size);
    const std::optional<qsizetype> line = findKey(parsed, *range, key);
    if (!line)
        return placeLimited(fallback, value, size);
    return placeLimited(parsed[*line].value, value, size);
}

bool writeProfileString(const QString &section, const QString &key, const QString &value,
                        const QString &file)
{
    // A write that would leave a file reading back differently is refused: a
    // line break in any part splits the entry, a key that starts like a
    // section header or a comment would read back as one, and a byte order
    // mark at the start of a line is dropped when the line is read.
    const QString trimmedKey = key.trimmed();
    if (section.trimmed().isEmpty() || trimmedKey.isEmpty() || containsLineBreak(section)
        || containsLineBreak(key) || containsLineBreak(value) || key.contains(u'=')
        || section.contains(u']') || trimmedKey.startsWith(u'[') || trimmedKey.startsWith(u';')
        || trimmedKey.startsWith(QChar(0xFEFF)))
        return false;

    RawFile raw;
    {
        QFile in(file);
        if (in.exists()) {
            if (!in.open(QIODevice::ReadOnly))
                return false;
            raw = splitLines(in.readAll());
        }
    }
    if (raw.shiftJis) {
        for (RawLine &line : raw.lines)
            line.body = decodeShiftJis(line.body).toUtf8();
        raw.shiftJis = false;
    }
    const QList<ParsedLine> parsed = parseAll(raw);

    // New lines follow the file's own line endings; a new file gets CR LF.
    QByteArray newline = "\r\n";
    for (const RawLine &line : raw.lines) {
        if (!line.ending.isEmpty()) {
            newline = line.ending;
            break;
        }
    }

    const QByteArray entryText = trimmedKey.toUtf8() + '=' + value.toUtf8();

    auto insertAfter = [&](qsizetype index, const QByteArray &body) {
        if (index >= 0 && raw.lines[index].ending.isEmpty())
            raw.lines[index].ending = newline;
        raw.lines.insert(index + 1, RawLine{body, newline});
    };

    const std::optional<SectionRange> range = findSection(parsed, section);
    if (!range) {
        qsizetype last = raw.lines.size() - 1;
        if (last >= 0 && parsed[last].kind != LineKind::Blank) {
            insertAfter(last, QByteArray());
            ++last;
        }
        insertAfter(last, '[' + section.trimmed().toUtf8() + ']');
        insertAfter(last + 1, entryText);
    } else if (const std::optional<qsizetype> line = findKey(parsed, *range, key)) {
        // Keep the key as it was spelled, with its spacing, and replace only the value.
        QByteArray &body = raw.lines[*line].body;
        const qsizetype eq = body.indexOf('=');
        if (eq < 0) {
            body = body + '=' + value.toUtf8();
        } else {
            qsizetype valueStart = eq + 1;
            while (valueStart < body.size() && (body[valueStart] == ' ' || body[valueStart] == '\t'))
                ++valueStart;
            body = body.left(valueStart) + value.toUtf8();
        }
    } else {
        // After the last entry of the section, so that blank lines and comments
        // that lead into the next section stay in front of it.
        qsizetype after = range->header;
        for (qsizetype i = range->header + 1; i < range->end; ++i) {
            if (parsed[i].kind == LineKind::Entry || parsed[i].kind == LineKind::Other)
                after = i;
        }
        insertAfter(after, entryText);
    }

    QByteArray out;
    if (raw.hasBom)
        out += kBom;
    for (const RawLine &line : raw.lines)
        out += line.body + line.ending;

    // QSaveFile writes a temporary file beside the target and renames it over
    // the target only when everything was written.
    QSaveFile save(file);
    if (!save.open(QIODevice::WriteOnly))
        return false;
    if (save.write(out) != out.size()) {
        save.cancelWriting();
        return false;
    }
    return save.commit();
}

} // namespace ini
} // namespace kb
