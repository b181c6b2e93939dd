#include "platform/windowregistry.h"

#include "platform/closeafterdialogs.h"
#include "platform/earliersockets.h"
#include "platform/localsockets.h"
#include "platform/registryfolders.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <utility>

#ifndef Q_OS_WIN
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
// How long a quit request waits for a running program whose socket file is
// gone to register again (it does within a watch interval of its next idle
// moment), and how often it looks meanwhile.
constexpr int kQuitRetryMs = 10000;
constexpr int kQuitRetryStepMs = 100;
// How often a registered program makes sure its socket file is still there:
// one look at the file, next to nothing.
constexpr int kWatchIntervalMs = 2000;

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

// What a look found for one caption: the sockets a request can reach, and
// whether a program holds the caption at all (its socket file may be gone).
struct Holders
{
    QStringList reachable;
    bool held = false;
};

#ifdef Q_OS_WIN

// Named pipes live in a namespace of their own; the user's home keeps users apart.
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

QList<Holders> lookAt(const QString &installFolder, const QStringList &captions)
{
    QList<Holders> found;
    for (const QString &caption : captions) {
        const QString name = WindowRegistry::socketName(installFolder, caption);
        Holders holders;
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(kConnectTimeoutMs)) {
            socket.disconnectFromServer();
            holders = {{name}, true};
        }
        found.append(holders);
    }
    return found;
}

void clearEnded(const QString &, const QString &)
{
}

quint64 socketFileId(const QString &)
{
    return 0;
}

#else

// The longest path a Unix socket address holds, without its ending zero.
constexpr std::size_t kSocketPathMax = sizeof(sockaddr_un::sun_path) - 1;

// The paths name may take, one in each folder, in the order of the folders;
// a path too long for a socket address is left out.
QStringList pathsIn(const QStringList &folders, const QString &name)
{
    QStringList paths;
    for (const QString &folder : folders) {
        const QString path = folder + u'/' + name;
        if (std::size_t(QFile::encodeName(path).size()) <= kSocketPathMax)
            paths.append(path);
    }
    return paths;
}

QStringList socketPaths(const QString &name)
{
    return pathsIn(registryPlaces(), name);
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

QList<Holders> lookAt(const QString &installFolder, const QStringList &captions)
{
    QList<Holders> found;
    QSet<QString> unreached;
    const QStringList folders = lookFolders();
    for (const QString &caption : captions) {
        const QString name = WindowRegistry::socketName(installFolder, caption);
        Holders holders;
        for (const QString &path : pathsIn(folders, name)) {
            if (socketHolder(path) == SocketHolder::Lives)
                holders.reachable.append(path);
        }
        const QString earlier = earlierBuildsSocket(registrationKey(installFolder, caption, true));
        if (socketHolder(earlier) == SocketHolder::Lives)
            holders.reachable.append(earlier);
        holders.held = !holders.reachable.isEmpty();
        if (!holders.held)
            unreached.insert(name);
        found.append(holders);
    }
    // A program whose socket file was deleted still listens on its socket,
    // and one started with another runtime folder or home named listens
    // where this program does not look.
    const QHash<QString, QStringList> listening = listeningSockets(unreached);
    for (qsizetype i = 0; i < captions.size(); ++i) {
        const QStringList bound = listening.value(WindowRegistry::socketName(installFolder, captions.at(i)));
        if (bound.isEmpty())
            continue;
        found[i].held = true;
        for (const QString &path : bound) {
            if (socketHolder(path) == SocketHolder::Lives)
                found[i].reachable.append(path);
        }
    }
    return found;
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
        if (!clearForLockFile(lockPath(path, name)))
            continue;
        QLockFile lock(lockPath(path, name));
        if (!lock.tryLock(0))
            continue;
        if (socketHolder(path) == SocketHolder::Ended)
            QFile::remove(path);
    }
}

// The file a registration listens at, told apart from one made in its place.
quint64 socketFileId(const QString &path)
{
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return 0;
    return quint64(info.st_ino);
}

#endif

} // namespace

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

bool WindowRegistry::isRunning(const QString &installFolder, const QString &caption)
{
    return lookAt(installFolder, {caption}).first().held;
}

QStringList WindowRegistry::runningCaptions(const QString &installFolder, const QStringList &captions)
{
    const QList<Holders> found = lookAt(installFolder, captions);
    QStringList running;
    for (qsizetype i = 0; i < captions.size(); ++i) {
        if (found.at(i).held)
            running.append(captions.at(i));
    }
    return running;
}

namespace {

// Hands the quit request to each of paths; returns whether any took it.
bool sendQuit(const QStringList &paths)
{
    bool taken = false;
    for (const QString &path : paths) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(kConnectTimeoutMs))
            continue;
        taken = true;
        socket.write(kQuitRequest);
        // Only the hand-over of the request is awaited; the program ends in its own time.
        socket.waitForBytesWritten(kWriteTimeoutMs);
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(kWriteTimeoutMs);
    }
    return taken;
}

} // namespace

bool WindowRegistry::postQuit(const QString &installFolder, const QString &caption)
{
    return !postQuitToEach(installFolder, {caption}).isEmpty();
}

// A program whose socket file was deleted a moment ago runs but cannot be
// reached until it registers again: it is looked for again until it takes
// the request or ends.
QStringList WindowRegistry::postQuitToEach(const QString &installFolder, const QStringList &captions)
{
    QStringList reached;
    QStringList waiting = captions;
    QDeadlineTimer patience(kQuitRetryMs);
    for (;;) {
        const QList<Holders> found = lookAt(installFolder, waiting);
        QStringList still;
        for (qsizetype i = 0; i < waiting.size(); ++i) {
            if (sendQuit(found.at(i).reachable))
                reached.append(waiting.at(i));
            else if (found.at(i).held)
                still.append(waiting.at(i));
        }
        if (still.isEmpty() || patience.hasExpired())
            break;
        waiting = still;
        QThread::msleep(kQuitRetryStepMs);
    }
    // In the order given.
    QStringList ordered;
    for (const QString &caption : captions) {
        if (reached.contains(caption))
            ordered.append(caption);
    }
    return ordered;
}

bool WindowRegistry::announce(const QString &installFolder, const QString &caption)
{
    withdraw();
    QLocalServer *server = listenIn(installFolder, caption, true);
    if (!server)
        return false;
    m_installFolder = installFolder;
    m_caption = caption;
    take(server);
    return true;
}

// Listens for caption in the first registry folder that takes a socket. With
// refuseRunning, nothing is taken while a live program holds the caption;
// without, only a folder where another live program answers is passed over
// (a registration taken again after its file was deleted).
QLocalServer *WindowRegistry::listenIn(const QString &installFolder, const QString &caption, bool refuseRunning)
{
    const QString name = socketName(installFolder, caption);
    for (const QString &path : socketPaths(name)) {
        // A folder is made only when every one before it failed.
        if (!isUsable(path, true))
            continue;
        // Two programs starting at the same moment must not both find the name
        // free, both clear it and both listen; the lock file makes check-and-take
        // one step. QLockFile clears a lock left by a process that no longer exists.
        // A registration taken again does not hold the program up: it tries
        // again at the next check.
        // A lock file of another user's, or a FIFO, in a folder that was once
        // open to all goes first: QLockFile would open it to read it.
        if (!clearForLockFile(lockPath(path, name)))
            continue;
        QLockFile lock(lockPath(path, name));
        if (!lock.tryLock(refuseRunning ? kLockWaitMs : 0)) {
            if (lock.error() == QLockFile::LockFailedError && refuseRunning)
                return nullptr;
            continue; // a folder that takes no files
        }
        if (refuseRunning && isRunning(installFolder, caption))
            return nullptr;
        if (!refuseRunning && socketHolder(path) == SocketHolder::Lives)
            continue;

        // Whatever is left under the name belongs to a program that is gone,
        // or to another user, whose socket never counts here.
        QLocalServer::removeServer(path);
        const QString folder = QFileInfo(path).path();
        for (const QString &other : lookFolders())
            clearEnded(other, other == folder ? name : QString());

        auto *server = new QLocalServer(this);
#ifdef Q_OS_WIN
        server->setSocketOptions(QLocalServer::UserAccessOption);
#endif
        if (!server->listen(path)) {
            delete server;
            continue; // a file system that takes no sockets
        }
        return server;
    }
    return nullptr;
}

void WindowRegistry::take(QLocalServer *server)
{
    m_server = server;
    m_socketFile = socketFileId(server->fullServerName());
    connect(m_server, &QLocalServer::newConnection, this, &WindowRegistry::acceptConnections);
#ifndef Q_OS_WIN
    if (!m_watch) {
        m_watch = new QTimer(this);
        m_watch->setTimerType(Qt::VeryCoarseTimer);
        m_watch->setInterval(kWatchIntervalMs);
        connect(m_watch, &QTimer::timeout, this, &WindowRegistry::keepRegistered);
    }
    m_watch->start();
#endif
}

// A socket file deleted while the program runs (its folder emptied by a
// cleaner) leaves the program listening where no one can reach it: it is
// still found by a look, but a quit request would not arrive. It takes its
// caption again, in a new file; the old listener stops once the new one answers.
void WindowRegistry::keepRegistered()
{
    if (!m_server || socketFileId(m_server->fullServerName()) == m_socketFile)
        return;
    QLocalServer *server = listenIn(m_installFolder, m_caption, false);
    if (!server)
        return; // tried again at the next check
    QLocalServer *old = std::exchange(m_server, nullptr);
    // A listener that stops removes the file at its path, which is the new
    // one's when the folder is the same: the new file stands aside meanwhile.
    const QByteArray path = QFile::encodeName(server->fullServerName());
    const bool samePath = old->fullServerName() == server->fullServerName();
    if (samePath)
        std::rename(path.constData(), (path + ".keep").constData());
    retire(old, true);
    if (samePath)
        std::rename((path + ".keep").constData(), path.constData());
    take(server);
}

void WindowRegistry::withdraw()
{
    if (m_watch)
        m_watch->stop();
    if (!m_server)
        return;
    retire(std::exchange(m_server, nullptr), false);
}

// A window usually withdraws while it closes on a quit request, that is from
// inside this registry's own signal: the server and its sockets may still be
// on the stack. They stop answering now and are deleted later. With
// keepRequests, the requests the server has taken are still read.
void WindowRegistry::retire(QLocalServer *server, bool keepRequests)
{
    server->disconnect(this);
    for (QLocalSocket *socket : server->findChildren<QLocalSocket *>()) {
        if (keepRequests)
            socket->setParent(this);
        else
            socket->disconnect(this);
    }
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
    QObject::connect(registry, &WindowRegistry::quitRequested, window, [target] { closeAfterDialogs(target); });
}

} // namespace kb
