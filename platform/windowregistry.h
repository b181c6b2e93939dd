#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;
class QTimer;
class QWidget;

namespace kb {

// Finds the running programs of one installation by their main window's
// caption, and asks them to quit. Each program announces its caption when it
// starts; a local socket named from the install folder (its canonical path,
// however the folder is written) and the caption stands for the window. A
// second program that announces the same caption learns that one is running.
// On Unix the sockets live in a folder only the user may enter: the user's
// runtime folder when there is one, which nothing empties while the user is
// logged in (registryFolders()); on Windows they are named pipes of the user.
// A program whose socket file is deleted while it runs is still seen by a look
// (by its listening socket, which outlives the file) and registers again
// within a few seconds of its next idle moment.
class WindowRegistry : public QObject
{
    Q_OBJECT

public:
    explicit WindowRegistry(QObject *parent = nullptr);
    ~WindowRegistry() override;

    // Starts answering for caption in installFolder. Returns false when a live
    // program already holds that caption, or when listening fails (then
    // registryFolder() tells whether any place is left). A socket left behind by
    // a program that crashed is cleared and taken over.
    bool announce(const QString &installFolder, const QString &caption);

    // Stops answering; the destructor does the same.
    void withdraw();

    bool isAnnounced() const;

    // Whether a live program of this user holds caption in installFolder,
    // whether or not its socket file is still there.
    static bool isRunning(const QString &installFolder, const QString &caption);

    // The captions among captions that live programs hold in installFolder, in
    // the order given: the same as isRunning for each, at the cost of one look
    // at the system's socket table for them all.
    static QStringList runningCaptions(const QString &installFolder, const QStringList &captions);

    // Sends a quit request to the program holding caption and returns at once,
    // without waiting for that program to end. Returns whether one was found.
    static bool postQuit(const QString &installFolder, const QString &caption);

    // The local socket name used for installFolder and caption: on Unix the
    // file name of the socket in a registry folder, on Windows the pipe name
    // (keyed by the user too, so that users do not meet).
    static QString socketName(const QString &installFolder, const QString &caption);

    // The user's registry folders that exist now, in the order a start tries
    // them, then the earlier build's (empty on Windows, where pipes need none).
    // A start registers in the first that takes a socket; a look goes through
    // all of them.
    static QStringList registryFolders();

    // The folders a start may register in, in order, whether or not they
    // exist: the user's runtime folders, the cache folder of HOME, the
    // temporary folder of the user's own (empty on Windows).
    static QStringList registryPlaces();

    // The folder a start registers in now: the first of registryPlaces() that
    // is the user's own or can be made so (made if missing). Empty where no
    // way is left to tell which programs run; "." on Windows, where pipes need none.
    static QString registryFolder();

signals:
    void quitRequested();

private:
    QLocalServer *listenIn(const QString &installFolder, const QString &caption, bool refuseRunning);
    void take(QLocalServer *server);
    void keepRegistered();
    void retire(QLocalServer *server, bool keepRequests);
    void acceptConnections();
    void readRequests(QLocalSocket *socket);
    void emitQuitRequested();

    QLocalServer *m_server = nullptr;
    QString m_installFolder;
    QString m_caption;
    quint64 m_socketFile = 0; // the inode of the socket's file, to notice it deleted or replaced
    QTimer *m_watch = nullptr;
};

// Closes window (through close(), so that its own close rules run) when the
// registry receives a quit request; a box or dialog open then is closed
// first (closeAfterDialogs).
void closeOnQuitRequest(WindowRegistry *registry, QWidget *window);

} // namespace kb
