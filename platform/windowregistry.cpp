#include "platform/windowregistry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace kb {

namespace {

const QByteArray kQuitRequest = "QUIT\n";
constexpr int kConnectTimeoutMs = 1000;
constexpr int kWriteTimeoutMs = 1000;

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
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QDir::homePath().toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(normalisedFolder(installFolder).toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(caption.toUtf8());
    return QStringLiteral("kerbora-") + QString::fromLatin1(hash.result().toHex().left(24));
}

bool WindowRegistry::isRunning(const QString &installFolder, const QString &caption)
{
    QLocalSocket socket;
    socket.connectToServer(socketName(installFolder, caption));
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}

bool WindowRegistry::postQuit(const QString &installFolder, const QString &caption)
{
    QLocalSocket socket;
    socket.connectToServer(socketName(installFolder, caption));
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(kQuitRequest);
    // Only the hand-over of the request is awaited; the program ends in its own time.
    socket.waitForBytesWritten(kWriteTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWriteTimeoutMs);
    return true;
}

bool WindowRegistry::announce(const QString &installFolder, const QString &caption)
{
    withdraw();
    const QString name = socketName(installFolder, caption);

    // Two programs starting at the same moment must not both find the name free,
    // both clear it and both listen; the lock file makes check-and-take one step.
    // QLockFile clears a lock left by a process that no longer exists.
    QLockFile lock(QDir(QDir::tempPath()).filePath(name + QStringLiteral(".lock")));
    if (!lock.tryLock(5000))
        return false;

    if (isRunning(installFolder, caption))
        return false;

    // Whatever is left under the name belongs to a program that is gone.
    QLocalServer::removeServer(name);

    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &WindowRegistry::acceptConnections);
    return true;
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
