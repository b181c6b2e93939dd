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
// logged in (platform/registryfolders.h); on Windows they are named pipes of
// the user.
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
    // program already holds that caption, or when no registry place takes the
    // registration (its lock held, its socket listening). A socket left behind by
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

    // Sends a quit request to the program holding caption, without waiting
    // for that program to end. Returns whether one took it. A program that
    // runs but whose socket file is gone is asked again as soon as it has
    // registered again (for at most a few seconds), unless it ends first.
    static bool postQuit(const QString &installFolder, const QString &caption);

    // The same for each of captions, at the cost of one look for them all (and
    // one more each tenth of a second while a program is being waited for);
    // returns the captions whose program took the request, in the order given.
    static QStringList postQuitToEach(const QString &installFolder, const QStringList &captions);

    // The local socket name used for installFolder and caption: on Unix the
    // file name of the socket in a registry folder, on Windows the pipe name
    // (keyed by the user too, so that users do not meet).
    static QString socketName(const QString &installFolder, const QString &caption);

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
