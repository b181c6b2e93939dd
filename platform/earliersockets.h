#pragma once

#include <QString>
#include <QStringList>

namespace kb {

// Where the builds before this one registered their programs. They are still
// looked at, so that an update or a start of this build does not go ahead
// under one of their programs; nothing is made there.

// The registry folder of the build before: the cache folder of the home in
// the user's password entry (this build's fallback follows HOME instead).
// Empty for a home of "/" or none, and on Windows.
QString earlierBuildsFolder();

// The socket path of the build before that one, which registered in the
// temporary folder under "kerbora-" and a name keyed by the home folder too.
// temporaryFolder is QDir::tempPath(), whose canonical path asks the file
// system: a look at many programs finds it once.
QString earlierBuildsSocket(const QString &temporaryFolder, const QString &homeKeyedName);

} // namespace kb
