#pragma once

#include <QString>
#include <QStringList>

namespace kb {

// The folders this user's programs register in (none on Windows, where the
// registrations are named pipes).

// The folders a start may register in, in the order it tries them, whether or
// not they exist.
QStringList registrationFolders();

// The folders a look goes through: those, then the earlier build's.
QStringList lookFolders();

// Whether folder is a real folder (not a link) of this user that no one else
// may enter. With create, a missing one is made, and so is a missing parent
// of the user's own; a folder of another user or a link is never used.
bool isOwnFolder(const QString &folder, bool create);

} // namespace kb
