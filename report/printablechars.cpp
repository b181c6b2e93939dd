#include "report/printablechars.h"

#include "report/facecharacters.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>

#include <array>

namespace kb {

namespace {

// Characters that draw no ink of their own: nothing to look for in a face.
bool drawsNoInk(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return true;
    if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x180B && c <= 0x180D))
        return true; // variation selectors: the face draws the base character
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

// What is known of each character, looked up once: 0 not yet, 1 drawn, 2 not.
struct Known
{
    std::array<quint8, 0x10000> basic{};
    QHash<char32_t, bool> beyond;
};

Known &known()
{
    static Known k;
    return k;
}

// The faces every template names share the fallback: the report's default
// face with it stands for each of them.
QString defaultFamily()
{
    return QStringLiteral("IPAPMincho");
}

std::optional<FaceCharacters> readFace(const QString &family)
{
    const std::optional<FaceFile> file = installedFaceFile(family);
    return file ? FaceCharacters::read(file->path, file->index) : std::nullopt;
}

bool lookUp(char32_t c)
{
    // The faces' own maps answer for nearly every character a document
    // holds, at a small part of the cost of asking Qt: its font maps the
    // whole file and gathers the system's fallback faces before it answers.
    if (reportFacesHave(c))
        return true;
    // One the faces lack may still be drawn by a face the system falls back to.
    static const QFontMetricsF metrics = [] {
        QFont font(defaultFamily());
        addNameFallback(font);
        return QFontMetricsF(font);
    }();
    return metrics.inFontUcs4(uint(c));
}

} // namespace

QString nameFallbackFamily()
{
    return QStringLiteral("IPAmjMincho");
}

void addNameFallback(QFont &font)
{
    // Each face is looked for once: a long document makes its fonts page after page.
    static QHash<QString, bool> installed;
    const auto has = [](const QString &family) {
        const auto known = installed.constFind(family);
        return known != installed.constEnd() ? *known : *installed.insert(family, QFontDatabase::hasFamily(family));
    };
    const QString family = font.family();
    // A face that is not installed keeps the system's choice for it.
    if (!has(family) || !has(nameFallbackFamily()))
        return;
    font.setFamilies({family, nameFallbackFamily()});
}

bool reportFacesHave(char32_t c)
{
    static const std::optional<FaceCharacters> face = readFace(defaultFamily());
    if (!face)
        return false;
    if (face->has(c))
        return true;
    // The fallback is behind the face only where the face is installed too
    // (addNameFallback). Its map, the larger, is read for the first character
    // the face lacks: most documents hold none.
    static const std::optional<FaceCharacters> fallback = readFace(nameFallbackFamily());
    return fallback && fallback->has(c);
}

bool printableCharacter(char32_t c)
{
    Known &k = known();
    if (c < 0x10000) {
        quint8 &state = k.basic[c];
        if (state == 0)
            state = drawsNoInk(c) || lookUp(c) ? 1 : 2;
        return state == 1;
    }
    const auto found = k.beyond.constFind(c);
    if (found != k.beyond.constEnd())
        return *found;
    const bool drawn = drawsNoInk(c) || lookUp(c);
    k.beyond.insert(c, drawn);
    return drawn;
}

std::optional<char32_t> firstUnprintableCharacter(const QString &text)
{
    // Every distinct value of a large document passes here: a character
    // of the basic plane is one look in a table once it has been seen.
    const std::array<quint8, 0x10000> &basic = known().basic;
    const QChar *at = text.constData();
    const QChar *end = at + text.size();
    while (at != end) {
        char32_t c = at->unicode();
        ++at;
        if (c < 0x80 || basic[c] == 1)
            continue; // every face draws ASCII, and its controls draw nothing
        if (QChar::isHighSurrogate(c) && at != end && at->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), at->unicode());
            ++at;
        }
        if (!printableCharacter(c))
            return c;
    }
    return std::nullopt;
}

QString unprintableCharacterText(char32_t c)
{
    return QStringLiteral("「%1」（U+%2）")
        .arg(QString::fromUcs4(&c, 1), QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
}

} // namespace kb
