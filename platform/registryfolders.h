#pragma once

#include <QString>
#include <QStringList>

namespace kb {

// The folders this user's programs register in (none on Windows, where the
// registrations are named pipes). Two lists: the places a start may register
// in, and the folders a look goes through.

// The places a start may register in, in the order it tries them, whether or
// not they exist.
QStringList registryPlaces();

// The folders a look goes through: those of registryPlaces() that exist now
// as the user's own, then the earlier build's.
QStringList lookFolders();

// The place a start registers in now: the first of registryPlaces() that is
// the user's own or can be made so (made if missing) and takes a registration
// (its lock file written, its socket bound). Empty where none does, so that
// no way is left to tell which programs run; "." on Windows, where pipes need
// no folder. The one answer to where a start registers: the start-up's check
// and the registration itself (WindowRegistry::announce) both ask it.
QString usableRegistryPlace();

// Whether folder is a real folder (not a link) of this user that no one else
// may enter. With create, a missing one is made, and so is a missing parent
// of the user's own; a folder of another user or a link is never used, and
// with create nothing is made or used in a parent that is a link, another
// user's, or open to others' entries (a sticky one such as /tmp aside).
bool isOwnFolder(const QString &folder, bool create);

// Clears path in a registry folder for a lock file: whatever stands there and
// is not a plain file of this user's (another user's file, a FIFO, whose
// opening would wait for a writer for ever, a folder) is removed. Returns
// whether path is free now or holds such a file.
bool clearForLockFile(const QString &path);

} // namespace kb
