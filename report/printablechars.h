#pragma once

#include <QFont>
#include <QString>

#include <optional>

namespace kb {

// The family a report font falls back to for a character its own face lacks:
// IPAmj明朝, made for the names of official documents (𠮷, 髙, 﨑 and the
// other name kanji beyond the basic plane and JIS).
QString nameFallbackFamily();

// `font` with the name fallback behind its own face, when both are installed:
// a character the face has is drawn by it as before, one it lacks by the
// fallback rather than by whatever face the system picks, or by none.
void addNameFallback(QFont &font);

// Whether the report's default face (IPAPMincho) or its name fallback behind
// it has the character, as their files' character maps say: each such
// character is drawn by a report font for certain. Each file is read once,
// for the life of the program; the fallback's only when a character the face
// lacks is asked for. false for every character when the default face's file
// is not found or read (no fontconfig, as on Windows, or no such face), and
// for one that neither face has: only Qt, which also knows the faces the
// system falls back to, can then tell whether it is drawn.
bool reportFacesHave(char32_t ucs4);

// Whether some installed face draws the character (a Unicode code point): the
// report font's own, its name fallback or any the system falls back to.
// Line breaks, blanks, format characters and variation selectors draw no ink
// and pass. The answer is kept for the life of the program.
bool printableCharacter(char32_t ucs4);

// The first character of the text that no installed face draws; nullopt
// when every one is drawn.
std::optional<char32_t> firstUnprintableCharacter(const QString &text);

// How a refusal names such a character: 「𠮷」（U+20BB7）.
QString unprintableCharacterText(char32_t ucs4);

} // namespace kb
