#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace kb {

// The characters a face maps to a glyph, read from its file's character map
// ('cmap') and glyph count ('maxp') alone: a few small reads, never the whole
// file. Answers as FreeType (and so Qt) does for the same face: a character
// is the face's when the map Qt chooses (the last Unicode one of the file)
// gives it a glyph other than 0 and below the face's glyph count.
class FaceCharacters
{
public:
    // The face at `index` of a font file (0 unless the file is a collection).
    // nullopt when the file cannot be read, is no TrueType/OpenType face or
    // collection, holds no such index, or its Unicode map is malformed or of
    // a format other than 4 and 12: nothing is then known of it, rather than
    // a guess.
    static std::optional<FaceCharacters> read(const QString &path, int index = 0);

    bool has(char32_t c) const
    {
        const size_t word = c / 64;
        return word < m_bits.size() && (m_bits[word] >> (c % 64) & 1);
    }

    // The characters from `first` to `last`, both included.
    void addRange(char32_t first, char32_t last)
    {
        // Most groups of a large face are of one character, or a few in a
        // word: inline, as they are read.
        const size_t word = first / 64;
        if (word == last / 64 && word < m_bits.size())
            m_bits[word] |= ~quint64(0) << (first % 64) & ~quint64(0) >> (63 - last % 64);
        else
            addSpan(first, last);
    }

private:
    void addSpan(char32_t first, char32_t last);

    std::vector<quint64> m_bits; // one bit per code point, up to the highest one mapped
};

// A face as a font file holds it.
struct FaceFile
{
    QString path;
    int index = 0; // in a collection
};

// The file of the family's regular upright face among the installed fonts, as
// fontconfig lists them (the fonts Qt chooses from on Linux). nullopt when no
// face of that family is installed, when two files offer it and either may be
// the one drawn, or where fontconfig is not the system's font service
// (Windows): then only Qt can tell what the family draws.
std::optional<FaceFile> installedFaceFile(const QString &family);

} // namespace kb
