#include "report/facecharacters.h"
#include "report/printablechars.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QRawFont>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

namespace kb {
namespace {

// Big-endian bytes, as a font file holds its numbers.
struct Bytes
{
    QByteArray data;
    Bytes &u16(quint32 v)
    {
        const quint16 be = qToBigEndian(quint16(v));
        data.append(reinterpret_cast<const char *>(&be), 2);
        return *this;
    }
    Bytes &u32(quint32 v)
    {
        const quint32 be = qToBigEndian(v);
        data.append(reinterpret_cast<const char *>(&be), 4);
        return *this;
    }
};

// A segment of a format 4 map: by `delta` alone, or through `glyphs` (one
// for each character, `delta` added to those not 0).
struct Segment
{
    quint16 start, end;
    qint16 delta = 0;
    std::vector<quint16> glyphs;
};

QByteArray format4(std::vector<Segment> segments)
{
    segments.push_back({0xFFFF, 0xFFFF, 1, {}});
    const quint32 n = quint32(segments.size());
    Bytes ends, starts, deltas, offsets, glyphs;
    quint32 glyphsSoFar = 0;
    for (quint32 i = 0; i < n; ++i) {
        const Segment &s = segments[i];
        ends.u16(s.end);
        starts.u16(s.start);
        deltas.u16(quint16(s.delta));
        offsets.u16(s.glyphs.empty() ? 0 : 2 * (n - i) + 2 * glyphsSoFar);
        for (quint16 g : s.glyphs)
            glyphs.u16(g);
        glyphsSoFar += quint32(s.glyphs.size());
    }
    const QByteArray body = ends.data + Bytes().u16(0).data + starts.data + deltas.data + offsets.data + glyphs.data;
    Bytes head;
    head.u16(4).u16(14 + body.size()).u16(0).u16(2 * n).u16(0).u16(0).u16(0);
    return head.data + body;
}

struct Group
{
    quint32 start, end, startGlyph;
};

QByteArray format12(const std::vector<Group> &groups)
{
    Bytes b;
    b.u16(12).u16(0).u32(16 + 12 * quint32(groups.size())).u32(0).u32(quint32(groups.size()));
    for (const Group &g : groups)
        b.u32(g.start).u32(g.end).u32(g.startGlyph);
    return b.data;
}

struct Map
{
    quint16 platform, encoding;
    QByteArray subtable;
};

// The tables of one face: 'cmap' of the maps in their order and 'maxp' of the
// glyph count, placed from `at` in the file.
QByteArray face(quint16 glyphCount, const std::vector<Map> &maps, quint32 at = 0)
{
    Bytes cmap;
    cmap.u16(0).u16(quint16(maps.size()));
    quint32 offset = 4 + 8 * quint32(maps.size());
    for (const Map &m : maps) {
        cmap.u16(m.platform).u16(m.encoding).u32(offset);
        offset += quint32(m.subtable.size());
    }
    for (const Map &m : maps)
        cmap.data += m.subtable;
    const QByteArray maxp = Bytes().u32(0x00005000).u16(glyphCount).data;
    const quint32 tables = at + 12 + 2 * 16;
    Bytes head;
    head.u32(0x00010000).u16(2).u16(0).u16(0).u16(0);
    head.data += "cmap";
    head.u32(0).u32(tables).u32(quint32(cmap.data.size()));
    head.data += "maxp";
    head.u32(0).u32(tables + quint32(cmap.data.size())).u32(quint32(maxp.size()));
    return head.data + cmap.data + maxp;
}

// A collection of the faces, each face's tables following its own header.
QByteArray collection(const std::vector<std::pair<quint16, std::vector<Map>>> &faces)
{
    Bytes head;
    head.data = "ttcf";
    head.u32(0x00010000).u32(quint32(faces.size()));
    quint32 at = 12 + 4 * quint32(faces.size());
    QByteArray body;
    for (const auto &[glyphs, maps] : faces) {
        head.u32(at);
        const QByteArray one = face(glyphs, maps, at);
        body += one;
        at += quint32(one.size());
    }
    return head.data + body;
}

const Map kanjiMap{3, 1, format4({{0x5CAC, 0x5CAC, -0x5CAC + 7, {}}})}; // 岬 → glyph 7

// What a face file's map tells, and what it makes of a file it cannot read
// as FreeType does: nothing, rather than a guess.
TEST(FaceCharacters, ReadsTheMapQtChoosesAndRefusesOneItCannotRead)
{
    const QByteArray ordinary = face(100, {{3, 1, format4({{0x41, 0x43, -0x40, {}}, {0x50, 0x50, -0x50, {}}})}});
    const struct
    {
        const char *name;
        QByteArray file;
        int index;
        std::vector<char32_t> has, lacks; // both empty: nothing is known of the file
    } cases[] = {
        {"format 4 by delta; a character of glyph 0 is not the face's", ordinary, 0, {0x41, 0x42, 0x43},
         {0x40, 0x44, 0x50, 0xFFFF}},
        {"format 4 through glyphs: 0 and one past the last glyph are not the face's",
         face(100, {{3, 1, format4({{0x3042, 0x3045, 0, {5, 0, 200, 90}}, {0x3046, 0x3046, 10, {95}}})}}), 0,
         {0x3042, 0x3045}, {0x3043, 0x3044, 0x3046}},
        {"format 12 across planes, cut at the last glyph",
         face(10, {{3, 10, format12({{0x30, 0x31, 0}, {0x20BB7, 0x20BB8, 8}, {0x20BB9, 0x20BBA, 10}})}}), 0,
         {0x31, 0x20BB7, 0x20BB8}, {0x30, 0x20BB6, 0x20BB9, 0x20BBA}},
        {"the last Unicode map of the file's, past a symbol map",
         face(100, {{3, 1, format4({{0x41, 0x41, -0x40, {}}})},
                    {3, 10, format12({{0x42, 0x42, 2}})},
                    {3, 0, format4({{0x43, 0x43, -0x40, {}}})}}),
         0, {0x42}, {0x41, 0x43}},
        {"the second face of a collection", collection({{100, {{3, 1, format4({{0x41, 0x41, -0x40, {}}})}}}, {100, {kanjiMap}}}), 1,
         {0x5CAC}, {0x41}},
        {"a collection's face past its last", collection({{100, {kanjiMap}}}), 1, {}, {}},
        {"a face beyond the first of a single face", ordinary, 1, {}, {}},
        {"a file cut short", ordinary.left(ordinary.size() - 20), 0, {}, {}},
        {"no character map", face(100, {}), 0, {}, {}},
        {"segments out of order", face(100, {{3, 1, format4({{0x50, 0x51, 1, {}}, {0x41, 0x42, 1, {}}})}}), 0, {}, {}},
        {"overlapping groups", face(100, {{3, 10, format12({{0x41, 0x45, 1}, {0x44, 0x46, 9}})}}), 0, {}, {}},
        {"glyphs read past the map", face(100, {{3, 1, [] {
                                                    QByteArray t = format4({{0x41, 0x44, 0, {1, 2, 3, 4}}});
                                                    t.chop(4);
                                                    qToBigEndian(quint16(t.size()), t.data() + 2);
                                                    return t;
                                                }()}}),
         0, {}, {}},
        {"variation sequences last", face(100, {kanjiMap, {0, 5, Bytes().u16(14).u32(10).u32(0).data}}), 0, {}, {}},
        {"a map of a format not read", face(100, {{3, 1, Bytes().u16(6).u16(10).u16(0).u16(0x41).u16(0).data}}), 0, {}, {}},
        {"no font at all", QByteArray("%!PS-AdobeFont-1.0: C059-Roman\n"), 0, {}, {}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(dir.filePath(QStringLiteral("face.ttf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.file);
        file.close();
        const std::optional<FaceCharacters> read = FaceCharacters::read(file.fileName(), c.index);
        if (c.has.empty()) {
            EXPECT_FALSE(read);
            continue;
        }
        ASSERT_TRUE(read);
        for (char32_t h : c.has)
            EXPECT_TRUE(read->has(h)) << std::hex << uint(h);
        for (char32_t l : c.lacks)
            EXPECT_FALSE(read->has(l)) << std::hex << uint(l);
    }
    EXPECT_FALSE(FaceCharacters::read(dir.filePath(QStringLiteral("none.ttf"))));
    EXPECT_FALSE(installedFaceFile(QStringLiteral("No Such Face")));
}

// The maps of the installed faces the documents are printed with, read by
// this program, against the same faces as Qt opens them: every code point
// of every plane.
TEST(FaceCharacters, AnswerForEachInstalledReportFaceAsQtDoes)
{
    for (const QString &family : {QStringLiteral("IPAPMincho"), QStringLiteral("IPAmjMincho"),
                                  QStringLiteral("IPAPGothic"), QStringLiteral("IPAMincho")}) {
        SCOPED_TRACE(family.toStdString());
        if (!QFontDatabase::hasFamily(family)) {
            ADD_FAILURE() << "not installed (scripts/deps.sh installs it)";
            continue;
        }
        const std::optional<FaceFile> file = installedFaceFile(family);
        ASSERT_TRUE(file);
        const std::optional<FaceCharacters> read = FaceCharacters::read(file->path, file->index);
        ASSERT_TRUE(read);
        const QRawFont qt(file->path, 12);
        ASSERT_TRUE(qt.isValid());
        int differ = 0;
        for (char32_t c = 0; c <= 0x10FFFF && differ < 10; ++c) {
            // Qt answers for half a pair, and for U+FFFF, as for U+FFFD, and
            // for a tab and a no-break space as for a blank: the faces' maps
            // leave them to Qt.
            if ((c >= 0xD800 && c < 0xE000) || c == 0xFFFF || c == 0x09 || c == 0xA0)
                continue;
            if (read->has(c) != qt.supportsCharacter(uint(c))) {
                ++differ;
                ADD_FAILURE() << "U+" << std::hex << uint(c) << " read " << read->has(c);
            }
        }
    }
}

// The characters the check takes from the faces' maps are each one Qt's
// report font draws, and every one that font draws passes the check: over
// the basic plane and the plane of the name kanji beyond it, with a look at
// each of the others. The faces' maps answer for the kanji of both faces.
TEST(PrintableChars, AnswerAsTheReportFontDoes)
{
    if (!QFontDatabase::hasFamily(QStringLiteral("IPAPMincho")) || !QFontDatabase::hasFamily(nameFallbackFamily()))
        GTEST_SKIP() << "the IPA faces are not installed";
    for (char32_t c : {U'岬', U'\U00020BB7', U'髙', U'A'})
        EXPECT_TRUE(reportFacesHave(c)) << std::hex << uint(c);
    EXPECT_FALSE(reportFacesHave(U'\U0010FFFD'));

    QFont font(QStringLiteral("IPAPMincho"));
    addNameFallback(font);
    const QFontMetricsF qt(font);
    int differ = 0;
    for (char32_t c = 0x20; c <= 0x10FFFF && differ < 10; c += c < 0x30000 ? 1 : 0x3F) {
        if (c >= 0xD800 && c < 0xE000)
            continue;
        const bool drawn = qt.inFontUcs4(uint(c));
        if ((reportFacesHave(c) && !drawn) || (drawn && !printableCharacter(c))) {
            ++differ;
            ADD_FAILURE() << "U+" << std::hex << uint(c) << " Qt " << drawn;
        }
    }
}

} // namespace
} // namespace kb
