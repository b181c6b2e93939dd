#pragma once

#include "report/facecharacters.h"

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

// The characters of the report's default face (IPAPMincho) and of its name
// fallback behind it, read from their files once for the life of the
// program: each of them is drawn by a report font for certain. Of one that is
// not among them only Qt, which also knows the faces the system falls back
// to, can tell. nullopt when the default face's file is not found or read
// (no fontconfig, as on Windows, or no such face installed).
const std::optional<FaceCharacters> &reportFaceCharacters();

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
