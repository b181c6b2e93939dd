#include "platform/windowregistry.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>

#include <utility>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <vector>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace kb {

namespace {

const QByteArray kQuitRequest = "QUIT\n";
constexpr int kConnectTimeoutMs = 1000;
constexpr int kWriteTimeoutMs = 1000;
constexpr int kLockWaitMs = 5000;

// One installation reached through another form of its path (a symbolic
// link, a linked parent folder, "..") is the same installation: the key is
// the folder's canonical path, or the cleaned text for a folder not there.
QString normalisedFolder(const QString &installFolder)
{
    QString folder = QDir::cleanPath(QDir::fromNativeSeparators(installFolder.trimmed()));
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty())
        folder = canonical;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
#ifdef Q_OS_WIN
    folder = folder.toLower();
#endif
    return folder;
}

// The key of installFolder and caption. Pipe names, which all users share,
// take the user's home folder in as well, as did the build before.
QString registrationKey(const QString &installFolder, const QString &caption, bool withHome)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (withHome) {
        hash.addData(QDir::homePath().toUtf8());
        hash.addData(QByteArrayView("\n"));
    }
    hash.addData(normalisedFolder(installFolder).toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(caption.toUtf8());
    return QString::fromLatin1(hash.result().toHex().left(24));
}

#ifdef Q_OS_WIN

// Named pipes live in a namespace of their own, not under the temporary
// folder; the user's home keeps users apart.
QStringList socketPaths(const QString &name)
{
    return {name};
}

bool isUsable(const QString &, bool)
{
    return true;
}

QString lockPath(const QString &, const QString &name)
{
    return QDir(QDir::tempPath()).filePath(name + QStringLiteral(".lock"));
}

bool holderLives(const QString &path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}

QStringList livePaths(const QString &, const QString &, const QString &name)
{
    if (holderLives(name))
        return {name};
    return {};
}

void clearEnded(const QString &, const QString &)
{
}

#else

// A program's registration is a socket in a folder that only its user can
// enter, found without the environment (TMPDIR, HOME, XDG_RUNTIME_DIR): a
// program started from a script, a terminal or the desktop, whatever those
// say, meets the same folder and so every other program of the installation.
// The folders are tried in order, the most lasting first; a start registers
// in the first that takes a socket, and a look goes through all of them.

QString passwordHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return QFile::decodeName(found->pw_dir);
}

// Read once: a look at every program asks for them many times, and the user's
// entry may come from a directory service.
const QStringList &registryFolderCandidates()
{
    static const QStringList folders = [] {
        const QString uid = QString::number(::geteuid());
        QStringList list;
        // A service account whose home is "/" (or none) gets nothing made there.
        const QString home = QDir::cleanPath(passwordHome());
        if (home.startsWith(u'/') && home != QStringLiteral("/"))
            list.append(home + QStringLiteral("/.cache/kerbora-running"));
        list.append(QStringLiteral("/run/user/%1/kerbora-running").arg(uid));
        list.append(QStringLiteral("/tmp/kerbora-running-%1").arg(uid));
        return list;
    }();
    return folders;
}

// Whether folder is a real folder (not a link) of this user that no one else
// may enter. With create, a missing one is made, and so is a missing parent
// of the user's own; a folder of another user or a link is never used.
bool isOwnFolder(const QString &folder, bool create)
{
    const QByteArray path = QFile::encodeName(folder);
    if (create) {
        const QByteArray parent = QFile::encodeName(QFileInfo(folder).path());
        struct stat parentInfo{};
        if (::stat(parent.constData(), &parentInfo) != 0 && parent.endsWith("/.cache"))
            ::mkdir(parent.constData(), 0700);
        ::mkdir(path.constData(), 0700);
    }
    struct stat info{};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 077) != 0)
        return create && ::chmod(path.constData(), 0700) == 0;
    return true;
}

// The longest path a Unix socket address holds, without its ending zero.
constexpr std::size_t kSocketPathMax = sizeof(sockaddr_un::sun_path) - 1;

// The paths name may take, one in each folder, in the order of the folders;
// a path too long for a socket address is left out.
QStringList socketPaths(const QString &name)
{
    QStringList paths;
    for (const QString &folder : registryFolderCandidates()) {
        const QString path = folder + u'/' + name;
        if (std::size_t(QFile::encodeName(path).size()) <= kSocketPathMax)
            paths.append(path);
    }
    return paths;
}

// Whether the folder of a socket path may be used; with create, made if missing.
bool isUsable(const QString &socketPath, bool create)
{
    return isOwnFolder(QFileInfo(socketPath).path(), create);
}

QString lockPath(const QString &socketPath, const QString &)
{
    return socketPath + QStringLiteral(".lock");
}

enum class Holder { None, Lives, Ended };

// Looks at a registration without the event loop's help: a listener that is
// too busy to take the connection now still lives (its queue is full), and
// only a refused connection marks one that ended without cleaning up.
Holder holderOf(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (std::size_t(name.size()) > kSocketPathMax)
        return Holder::None;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Holder::None;
    const int result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    const int error = result == 0 ? 0 : errno;
    ::close(fd);
    if (result == 0 || error == EAGAIN || error == EINPROGRESS)
        return Holder::Lives;
    if (error == ECONNREFUSED)
        return Holder::Ended;
    return Holder::None;
}

bool holderLives(const QString &path)
{
    return holderOf(path) == Holder::Lives;
}

// The build before registered in the temporary folder, keyed by the home
// folder as well. Its programs are still looked for there (with the
// temporary folder this program has), so that an update or a start of this
// build does not go ahead under one of them; nothing is made there.
QString earlierBuildsSocket(const QString &installFolder, const QString &caption)
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("kerbora-") + registrationKey(installFolder, caption, true));
}

// The sockets of live programs holding name (for installFolder and caption).
QStringList livePaths(const QString &installFolder, const QString &caption, const QString &name)
{
    QStringList live;
    for (const QString &path : socketPaths(name)) {
        if (isUsable(path, false) && holderLives(path))
            live.append(path);
    }
    // In a shared temporary folder only a socket of this user's counts.
    const QString earlier = earlierBuildsSocket(installFolder, caption);
    struct stat info{};
    if (::lstat(QFile::encodeName(earlier).constData(), &info) == 0 && S_ISSOCK(info.st_mode)
        && info.st_uid == ::geteuid() && holderLives(earlier))
        live.append(earlier);
    return live;
}

// Removes what programs that were killed left in folder (their sockets and
// lock files), so that nothing piles up there; keep is the name being taken,
// whose lock this program holds.
void clearEnded(const QString &folder, const QString &keep)
{
    static const QRegularExpression entryName(QStringLiteral("^([0-9a-f]{24})(\\.lock)?$"));
    QSet<QString> names;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch match = entryName.match(entry);
        if (match.hasMatch() && match.captured(1) != keep)
            names.insert(match.captured(1));
    }
    for (const QString &name : std::as_const(names)) {
        const QString path = folder + u'/' + name;
        // A program that holds the lock is taking the name this moment.
        QLockFile lock(lockPath(path, name));
        if (!lock.tryLock(0))
            continue;
        if (holderOf(path) == Holder::Ended)
            QFile::remove(path);
    }
}

// Qt looks into the user's runtime folder while the program connects to the
// desktop. Without a fit one (XDG_RUNTIME_DIR unset, or not the user's own)
// it says so in English and makes one under TMPDIR, in "/" itself when TMPDIR
// is "/". A program of this system lends it a fit folder for that moment: the
// user's session folder, or else its registry folder, which is of the same
// kind. The environment is put back as soon as the application object is
// made, so that the programs it starts get the machine's.
bool isFitRuntimeFolder(const QByteArray &path)
{
    struct stat info{};
    return path.startsWith('/') && ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

struct MachineRuntimeFolder
{
    bool lent = false;
    bool set = false;
    QByteArray value;
};

MachineRuntimeFolder &machineRuntimeFolder()
{
    static MachineRuntimeFolder saved;
    return saved;
}

void lendRuntimeFolder()
{
    const QByteArray current = qgetenv("XDG_RUNTIME_DIR");
    if (isFitRuntimeFolder(current))
        return;
    QByteArray lent = "/run/user/" + QByteArray::number(::geteuid());
    if (!isFitRuntimeFolder(lent)) {
        lent.clear();
        for (const QString &folder : registryFolderCandidates()) {
            if (isOwnFolder(folder, true)) {
                lent = QFile::encodeName(folder);
                break;
            }
        }
    }
    if (lent.isEmpty())
        return;
    machineRuntimeFolder() = {true, qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"), current};
    qputenv("XDG_RUNTIME_DIR", lent);
}

void putBackRuntimeFolder()
{
    MachineRuntimeFolder &saved = machineRuntimeFolder();
    if (!saved.lent)
        return;
    if (saved.set)
        qputenv("XDG_RUNTIME_DIR", saved.value);
    else
        qunsetenv("XDG_RUNTIME_DIR");
    saved.lent = false;
}

// Before main: the application object reads the folder while it is made.
[[maybe_unused]] const bool runtimeFolderLent = [] {
    lendRuntimeFolder();
    return true;
}();

#endif

} // namespace

#ifndef Q_OS_WIN
// Runs at the end of the application object's making, after Qt's look.
Q_COREAPP_STARTUP_FUNCTION(putBackRuntimeFolder)
#endif

WindowRegistry::WindowRegistry(QObject *parent)
    : QObject(parent)
{
}

WindowRegistry::~WindowRegistry()
{
    withdraw();
}

QString WindowRegistry::socketName(const QString &installFolder, const QString &caption)
{
#ifdef Q_OS_WIN
    return QStringLiteral("kerbora-") + registrationKey(installFolder, caption, true);
#else
    // The registry folder is the user's own already.
    return registrationKey(installFolder, caption, false);
#endif
}

QStringList WindowRegistry::registryFolders()
{
#ifdef Q_OS_WIN
    return {};
#else
    QStringList folders;
    for (const QString &folder : registryFolderCandidates()) {
        if (isOwnFolder(folder, false))
            folders.append(folder);
    }
    return folders;
#endif
}

bool WindowRegistry::isRunning(const QString &installFolder, const QString &caption)
{
    return !livePaths(installFolder, caption, socketName(installFolder, caption)).isEmpty();
}

bool WindowRegistry::postQuit(const QString &installFolder, const QString &caption)
{
    bool found = false;
    for (const QString &path : livePaths(installFolder, caption, socketName(installFolder, caption))) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(kConnectTimeoutMs))
            continue;
        found = true;
        socket.write(kQuitRequest);
        // Only the hand-over of the request is awaited; the program ends in its own time.
        socket.waitForBytesWritten(kWriteTimeoutMs);
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(kWriteTimeoutMs);
    }
    return found;
}

bool WindowRegistry::announce(const QString &installFolder, const QString &caption)
{
    withdraw();
    const QString name = socketName(installFolder, caption);

    for (const QString &path : socketPaths(name)) {
        // A folder is made only when every one before it failed.
        if (!isUsable(path, true))
            continue;
        // Two programs starting at the same moment must not both find the name
        // free, both clear it and both listen; the lock file makes check-and-take
        // one step. QLockFile clears a lock left by a process that no longer exists.
        QLockFile lock(lockPath(path, name));
        if (!lock.tryLock(kLockWaitMs)) {
            if (lock.error() == QLockFile::LockFailedError)
                return false;
            continue; // a folder that takes no files
        }
        if (isRunning(installFolder, caption))
            return false;

        // Whatever is left under the name belongs to a program that is gone.
        QLocalServer::removeServer(path);
        const QString folder = QFileInfo(path).path();
        for (const QString &other : registryFolders())
            clearEnded(other, other == folder ? name : QString());

        auto *server = new QLocalServer(this);
#ifdef Q_OS_WIN
        server->setSocketOptions(QLocalServer::UserAccessOption);
#endif
        if (!server->listen(path)) {
            delete server;
            continue; // a file system that takes no sockets
        }
        m_server = server;
        connect(m_server, &QLocalServer::newConnection, this, &WindowRegistry::acceptConnections);
        return true;
    }
    return false;
}

void WindowRegistry::withdraw()
{
    if (!m_server)
        return;
    // A window usually withdraws while it closes on a quit request, that is
    // from inside this registry's own signal: the server and its sockets may
    // still be on the stack. They stop answering now and are deleted later.
    QLocalServer *server = std::exchange(m_server, nullptr);
    server->disconnect(this);
    for (QLocalSocket *socket : server->findChildren<QLocalSocket *>())
        socket->disconnect(this);
    server->close();
    server->deleteLater();
}

bool WindowRegistry::isAnnounced() const
{
    return m_server != nullptr && m_server->isListening();
}

void WindowRegistry::acceptConnections()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequests(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            readRequests(socket);
            socket->deleteLater();
        });
        // The request may already be waiting.
        readRequests(socket);
    }
}

void WindowRegistry::readRequests(QLocalSocket *socket)
{
    bool quit = false;
    while (socket->canReadLine())
        quit = socket->readLine() == kQuitRequest || quit;
    // A peer that sends garbage without line ends must not grow the buffer.
    if (socket->bytesAvailable() > 64)
        socket->readAll();
    // The window closes (and may ask its question, withdraw, or delete this
    // registry) from the event loop, not from inside the socket's reading.
    if (quit)
        QMetaObject::invokeMethod(this, &WindowRegistry::emitQuitRequested, Qt::QueuedConnection);
}

void WindowRegistry::emitQuitRequested()
{
    if (m_server) // a request that arrived just before the window withdrew
        emit quitRequested();
}

void closeOnQuitRequest(WindowRegistry *registry, QWidget *window)
{
    QPointer<QWidget> target(window);
    QObject::connect(registry, &WindowRegistry::quitRequested, window, [target] {
        if (target)
            target->close();
    });
}

} // namespace kb
