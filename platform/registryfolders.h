#pragma once

#include <QList>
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

// Why a registry place takes no registration now.
enum class PlaceFault {
    None,     // it takes one
    NotOwn,   // it cannot be made, or it is a link or another user's
    TooLong,  // a registration's socket path there is too long for a socket address
    NoFile,   // no file can be written there
    NoSocket, // no socket can be made there
};

struct RegistryPlace
{
    QString folder;
    PlaceFault fault = PlaceFault::None;
};

// Each of registryPlaces() in its order, up to and with the first that is the
// user's own or can be made so (made if missing) and takes a registration (its
// lock file written, its socket bound at a path of a registration's length,
// by the rule of fitsSocketAddress), with what keeps each from it. The
// registration itself (WindowRegistry::announce) tries them in this order,
// and a place in which it cannot listen after all is passed for the next.
QList<RegistryPlace> probeRegistryPlaces();

// What keeps place (one of registryPlaces(), or "." on Windows) from taking a
// registration now; made if missing, as above.
PlaceFault probeRegistryPlace(const QString &place);

// The first place of probeRegistryPlaces() that takes a registration. Empty
// where none does, so that no way is left to tell which programs run; "." on
// Windows, where pipes need no folder.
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
