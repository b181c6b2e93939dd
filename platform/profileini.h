#pragma once

#include <QString>

namespace kb {

// Profile (INI) files with the read and write semantics of the Windows profile
// calls: UTF-8 files, section and key names compared without regard to case.
namespace ini {

// Reads section/key of file into value. At most size-1 characters come back
// (size <= 0 gives nothing). A missing file, section or key gives defaultText
// (cut the same way). Returns the number of characters placed in value.
int getProfileString(const QString &section, const QString &key, const QString &defaultText,
                     QString &value, int size, const QString &file);

// Writes section/key = value, creating the file, the section or the key when
// needed and leaving every other line as it was. Returns false when the file
// cannot be written, and refuses (false, file untouched) an empty section or
// key, a line break anywhere, a key holding "=" or starting with "[", ";" or a byte order mark,
// and a section name holding "]".
bool writeProfileString(const QString &section, const QString &key, const QString &value,
                        const QString &file);

} // namespace ini
} // namespace kb
