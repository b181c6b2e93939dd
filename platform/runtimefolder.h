#pragma once

#include <QString>
#include <QStringList>

namespace kb {

// The user's runtime folders as the desktop gives them, each when it is fit
// (the user's own, entered by no one else): XDG_RUNTIME_DIR, then the session
// folder /run/user/UID when it is another; none on Windows. The desktop
// empties them only when the user's last session ends, so nothing deletes a
// running program's files from them.
QStringList userRuntimeFolders();

// Qt looks into the user's runtime folder while the application object
// connects to the desktop. Without a fit one in the environment it says so in
// English and makes one under TMPDIR, in "/" itself when TMPDIR is "/". Called
// before the application object is made, this lends Qt a fit folder for that
// moment: the user's runtime folder, else fallback (made if missing). The
// environment is put back by putBackRuntimeFolder() as soon as the object is
// made, so that the programs started from here get the machine's.
void lendRuntimeFolder(const QString &fallback);
void putBackRuntimeFolder();

} // namespace kb
