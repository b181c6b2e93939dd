#include "report/facecharacters.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>

#ifdef KB_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace kb {

namespace {

constexpr char32_t lastCodePoint = 0x10FFFF;

quint16 u16(const uchar *p)
{
    return qFromBigEndian<quint16>(p);
}

quint32 u32(const uchar *p)
{
    return qFromBigEndian<quint32>(p);
}

constexpr quint32 tag(const char (&t)[5])
{
    return quint32(uchar(t[0])) << 24 | quint32(uchar(t[1])) << 16 | quint32(uchar(t[2])) << 8 | uchar(t[3]);
}

// A font file read where it is asked, without a buffer of its own: the parts
// of a face read here are a few hundred kilobytes of a file of tens of
// megabytes.
class FontFile
{
public:
    explicit FontFile(const QString &path) : m_file(path)
    {
        m_open = m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool read(qint64 at, qint64 size, uchar *into)
    {
        return m_open && m_file.seek(at) && m_file.read(reinterpret_cast<char *>(into), size) == size;
    }

private:
    QFile m_file;
    bool m_open = false;
};

// The encodings FreeType takes for Unicode: every one of the Unicode
// platform and of ISO 10646, and Windows' UCS-2 and UCS-4.
bool unicodeEncoding(quint16 platform, quint16 encoding)
{
    return platform == 0 || platform == 2 || (platform == 3 && (encoding == 1 || encoding == 10));
}

// A character the map gives glyph 0 or a glyph past the face's last draws the
// empty box: FreeType answers glyph 0 for both.
bool drawnGlyph(quint32 glyph, quint32 glyphCount)
{
    return glyph != 0 && glyph < glyphCount;
}

// Format 4: segments of the basic plane, each mapping by a delta or through
// an array of glyphs. The subtable is at most 64 KB and read whole; a
// segment out of order or pointing out of the subtable makes the map one
// FreeType refuses, or reads otherwise than here.
bool readFormat4(FontFile &file, qint64 at, qint64 limit, quint32 glyphCount, FaceCharacters &into)
{
    std::array<uchar, 4> head;
    if (!file.read(at, 4, head.data()))
        return false;
    const quint16 length = u16(head.data() + 2);
    if (length < 16 || at + length > limit)
        return false;
    std::vector<uchar> table(length);
    if (!file.read(at, length, table.data()))
        return false;
    const uchar *t = table.data();
    const quint32 segments = u16(t + 6) / 2;
    const quint32 ends = 14, starts = 16 + 2 * segments, deltas = starts + 2 * segments,
                  rangeOffsets = deltas + 2 * segments, glyphIds = rangeOffsets + 2 * segments;
    if (segments == 0 || glyphIds > length)
        return false;
    qint64 lastEnd = -1;
    for (quint32 i = 0; i < segments; ++i) {
        const char32_t end = u16(t + ends + 2 * i), start = u16(t + starts + 2 * i);
        const quint16 delta = u16(t + deltas + 2 * i);
        const quint32 rangeOffset = u16(t + rangeOffsets + 2 * i);
        if (start > end || qint64(start) <= lastEnd)
            return false;
        lastEnd = end;
        // U+FFFF is no character; the segment of it alone ends the map and
        // is often written carelessly.
        const char32_t last = end == 0xFFFF ? 0xFFFE : end;
        if (start > last)
            continue;
        if (rangeOffset == 0) {
            for (char32_t c = start; c <= last; ++c) {
                if (drawnGlyph(quint16(c + delta), glyphCount))
                    into.addRange(c, c);
            }
            continue;
        }
        if (rangeOffset == 0xFFFF)
            continue; // FreeType's mark of a segment with no glyphs
        const quint32 first = rangeOffsets + 2 * i + rangeOffset;
        if (first < glyphIds || first + 2 * (end - start + 1) > length)
            return false;
        for (char32_t c = start; c <= last; ++c) {
            const quint16 glyph = u16(t + first + 2 * (c - start));
            if (glyph != 0 && drawnGlyph(quint16(glyph + delta), glyphCount))
                into.addRange(c, c);
        }
    }
    return true;
}

// Format 12: groups of consecutive characters with consecutive glyphs, over
// every plane. Read a thousand groups at a time.
bool readFormat12(FontFile &file, qint64 at, qint64 limit, quint32 glyphCount, FaceCharacters &into)
{
    std::array<uchar, 16> head;
    if (!file.read(at, 16, head.data()))
        return false;
    const quint32 length = u32(head.data() + 4), groups = u32(head.data() + 12);
    if (length < 16 || at + qint64(length) > limit || (length - 16) / 12 < groups)
        return false;
    constexpr quint32 perRead = 1024;
    std::vector<uchar> chunk(12 * perRead);
    qint64 lastEnd = -1;
    for (quint32 done = 0; done < groups;) {
        const quint32 n = std::min(perRead, groups - done);
        if (!file.read(at + 16 + 12 * qint64(done), 12 * qint64(n), chunk.data()))
            return false;
        for (quint32 i = 0; i < n; ++i) {
            const uchar *g = chunk.data() + 12 * i;
            const quint32 start = u32(g), end = u32(g + 4), startGlyph = u32(g + 8);
            if (start > end || qint64(start) <= lastEnd || startGlyph > 0xFFFFFFFFu - (end - start))
                return false;
            lastEnd = end;
            if (start > lastCodePoint || startGlyph >= glyphCount)
                continue;
            const quint32 first = startGlyph == 0 ? start + 1 : start;
            const quint32 last = std::min({end, quint32(lastCodePoint), start + (glyphCount - 1 - startGlyph)});
            if (first <= last)
                into.addRange(first, last);
        }
        done += n;
    }
    return true;
}

} // namespace

void FaceCharacters::addSpan(char32_t first, char32_t last)
{
    const size_t firstWord = first / 64, lastWord = last / 64;
    // Room for the groups to come, which follow in order: read() trims it.
    if (m_bits.size() <= lastWord)
        m_bits.resize(std::min(std::max(lastWord + 1, 2 * m_bits.size()), size_t(lastCodePoint / 64 + 1)));
    const quint64 from = ~quint64(0) << (first % 64), to = ~quint64(0) >> (63 - last % 64);
    if (firstWord == lastWord) {
        m_bits[firstWord] |= from & to;
        return;
    }
    m_bits[firstWord] |= from;
    std::fill(m_bits.begin() + qsizetype(firstWord) + 1, m_bits.begin() + qsizetype(lastWord), ~quint64(0));
    m_bits[lastWord] |= to;
}

std::optional<FaceCharacters> FaceCharacters::read(const QString &path, int index)
{
    FontFile file(path);
    std::array<uchar, 12> head;
    if (index < 0 || !file.read(0, 12, head.data()))
        return std::nullopt;
    qint64 face = 0;
    if (u32(head.data()) == tag("ttcf")) {
        std::array<uchar, 4> offset;
        if (quint32(index) >= u32(head.data() + 8) || !file.read(12 + 4 * qint64(index), 4, offset.data()))
            return std::nullopt;
        face = u32(offset.data());
        if (!file.read(face, 12, head.data()))
            return std::nullopt;
    } else if (index != 0) {
        return std::nullopt;
    }
    const quint32 version = u32(head.data());
    if (version != 0x00010000 && version != tag("OTTO") && version != tag("true"))
        return std::nullopt;

    const quint16 tableCount = u16(head.data() + 4);
    std::vector<uchar> directory(16 * size_t(tableCount));
    if (!file.read(face + 12, qint64(directory.size()), directory.data()))
        return std::nullopt;
    qint64 cmap = -1, cmapEnd = 0, maxp = -1;
    for (quint16 i = 0; i < tableCount; ++i) {
        const uchar *record = directory.data() + 16 * i;
        const qint64 offset = u32(record + 8), length = u32(record + 12);
        if (u32(record) == tag("cmap")) {
            cmap = offset;
            cmapEnd = offset + length;
        } else if (u32(record) == tag("maxp") && length >= 6) {
            maxp = offset;
        }
    }
    std::array<uchar, 4> field;
    if (cmap < 0 || maxp < 0 || !file.read(maxp + 4, 2, field.data()))
        return std::nullopt;
    const quint32 glyphCount = u16(field.data());

    // Qt sets the last Unicode map of the face, in the file's order.
    if (!file.read(cmap, 4, field.data()))
        return std::nullopt;
    const quint16 recordCount = u16(field.data() + 2);
    std::vector<uchar> records(8 * size_t(recordCount));
    if (cmap + 4 + qint64(records.size()) > cmapEnd || !file.read(cmap + 4, qint64(records.size()), records.data()))
        return std::nullopt;
    qint64 subtable = -1;
    for (quint16 i = recordCount; i-- > 0;) {
        const uchar *record = records.data() + 8 * i;
        if (unicodeEncoding(u16(record), u16(record + 2))) {
            subtable = cmap + u32(record + 4);
            break;
        }
    }
    if (subtable < 0 || subtable + 4 > cmapEnd || !file.read(subtable, 2, field.data()))
        return std::nullopt;

    FaceCharacters characters;
    switch (u16(field.data())) {
    case 4:
        if (!readFormat4(file, subtable, cmapEnd, glyphCount, characters))
            return std::nullopt;
        break;
    case 12:
        if (!readFormat12(file, subtable, cmapEnd, glyphCount, characters))
            return std::nullopt;
        break;
    default:
        return std::nullopt; // the variation sequences' (14) and the rare others
    }
    // Halves of a pair are no characters: Qt answers for one alone as for U+FFFD.
    std::vector<quint64> &bits = characters.m_bits;
    for (char32_t w = 0xD800 / 64; w < 0xE000 / 64 && w < bits.size(); ++w)
        bits[w] = 0;
    while (!bits.empty() && bits.back() == 0)
        bits.pop_back();
    bits.shrink_to_fit();
    return characters;
}

std::optional<FaceFile> installedFaceFile(const QString &family)
{
#ifdef KB_HAVE_FONTCONFIG
    FcPattern *pattern = FcPatternCreate();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
    FcFontSet *fonts = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!fonts)
        return std::nullopt;
    std::optional<FaceFile> found;
    bool twice = false;
    for (int i = 0; i < fonts->nfont; ++i) {
        const FcPattern *font = fonts->fonts[i];
        FcChar8 *file = nullptr;
        int index = 0, weight = -1, slant = -1, width = FC_WIDTH_NORMAL;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch
            || FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch
            || FcPatternGetInteger(font, FC_WEIGHT, 0, &weight) != FcResultMatch
            || FcPatternGetInteger(font, FC_SLANT, 0, &slant) != FcResultMatch)
            continue; // a variable face gives a range of weights: not read here
        FcPatternGetInteger(font, FC_WIDTH, 0, &width);
        if (weight != FC_WEIGHT_REGULAR || slant != FC_SLANT_ROMAN || width != FC_WIDTH_NORMAL)
            continue;
        // A named instance of a variable face, or a second file of the same
        // face: which of them Qt draws with is its own choice.
        twice = twice || found || index >> 16 != 0;
        found = FaceFile{QString::fromUtf8(reinterpret_cast<const char *>(file)), index};
    }
    FcFontSetDestroy(fonts);
    if (twice)
        return std::nullopt;
    return found;
#else
    Q_UNUSED(family)
    return std::nullopt;
#endif
}

} // namespace kb
