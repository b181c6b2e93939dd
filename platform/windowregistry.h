#pragma once

#include "platform/registryfolders.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;
class QTimer;

namespace kb {

// A process that holds the lock of a caption's registration: a program in the
// middle of registering, or one stopped there (frozen, or held in a
// debugger). No look finds it until it listens, and no other program can
// register the caption meanwhile.
struct RegistrationLockHolder
{
    QString caption;
    qint64 pid = 0;   // 0 where the lock file could not be read
    QString program;  // the holder's name, from its lock file or the system
    QString lockFile;
    bool stopped = false;
};

// The process of holder as a refusal names it, so that a person finds it:
// its number and name (「1234（E_受療者票）」), its number alone where no name
// is known; nullopt where this process cannot number it (0 or less: one in
// another PID namespace, a lock of another computer's), which its lock file
// and lockHolderFinder then find.
std::optional<QString> lockHolderProcess(const RegistrationLockHolder &holder);

// The command that numbers the holder of lockFile, run where that process
// runs: 「fuser -v 'FILE'」.
QString lockHolderFinder(const QString &lockFile);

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
// (by its listening socket, which outlives the file, and where the system's
// list of sockets is refused by the lock of its registration, which it holds
// for as long as it is registered) and registers again within a few seconds
// of its next idle moment.
class WindowRegistry : public QObject
{
    Q_OBJECT

public:
    explicit WindowRegistry(QObject *parent = nullptr);
    ~WindowRegistry() override;

    // Starts answering for caption in installFolder, in the registry place a
    // start takes (usableRegistryPlace). Returns false when a live program
    // already holds that caption, when another process holds the caption's
    // lock there past a few seconds (at once when that process is stopped), or
    // when no place takes the registration; refusal() then says which. A
    // socket left behind by a program that crashed is cleared and taken over.
    bool announce(const QString &installFolder, const QString &caption);

    // Decides, before the application object is made, whether this program
    // may take caption in installFolder: takes the caption's lock in the place
    // announce would take it and refuses as announce would (refusal() says
    // why; a process holding the lock is waited for as announce waits), but
    // listens nowhere yet, which needs the application object. A following
    // announce of the same caption listens, holding the lock since; after a
    // refused reserve it refuses likewise without looking again. Work that a
    // refused program must not do may start once this returns true: only a
    // place that takes a lock file but no socket (its file system changed
    // meanwhile) still refuses the announce after it.
    bool reserve(const QString &installFolder, const QString &caption);

    // Why the last announce took no registration.
    enum class Refusal {
        None,     // it took one
        Running,  // a live program holds the caption
        LockHeld, // another process holds the caption's lock: lockHolder()
        NoPlace,  // no registry place takes a registration now
    };
    Refusal refusal() const;
    const RegistrationLockHolder &lockHolder() const;
    // The places the last announce tried, in order, and what each said: the
    // last took the registration where it was taken (PlaceFault::None).
    const QList<RegistryPlace> &placesTried() const;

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

    // The processes, other than this one, that hold the registration lock of
    // one of captions in installFolder in any registry folder now, and whose
    // program is not found running (a registered program holds its lock for
    // as long as it is registered); one that runs is given a moment to let go
    // (a start holds it for a moment), one that is stopped is not.
    static QList<RegistrationLockHolder> lockHolders(const QString &installFolder, const QStringList &captions);

    // The local socket name used for installFolder and caption: on Unix the
    // file name of the socket in a registry folder, on Windows the pipe name
    // (keyed by the user too, so that users do not meet).
    static QString socketName(const QString &installFolder, const QString &caption);

signals:
    // A quit request came, handed over from the event loop; what it does is the
    // program's (each closes its window once no box or dialog of its own is open).
    // A program announces before its window is made and listens once its
    // start has opened what the window uses: a request that comes before
    // anything listens is kept and handed over once something does.
    void quitRequested();

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    QLocalServer *listenIn(const QString &installFolder, const QString &caption, bool refuseRunning,
                           std::unique_ptr<QLockFile> *lock, bool lockOnly = false);
    void take(QLocalServer *server, std::unique_ptr<QLockFile> lock);
    void letGoOfLock();
    void keepRegistered();
    void retire(QLocalServer *server, bool keepRequests);
    void acceptConnections();
    void acceptFrom(QLocalServer *server);
    void readRequests(QLocalSocket *socket);
    void emitQuitRequested();

    QLocalServer *m_server = nullptr;
    QString m_installFolder;
    QString m_caption;
    quint64 m_socketFile = 0; // the inode of the socket's file, to notice it deleted or replaced
    // The registration's lock, held for as long as it is registered: where the
    // socket file is deleted, a look still knows the program by it.
    std::unique_ptr<QLockFile> m_lock;
    quint64 m_lockFile = 0; // the inode of the lock's file
    QTimer *m_watch = nullptr;
    Refusal m_refusal = Refusal::None;
    RegistrationLockHolder m_lockHolder;
    QList<RegistryPlace> m_places;
    bool m_quitKept = false; // a request that came before anything listened
    // What the last reserve decided, until the announce that follows it.
    struct Reservation
    {
        QString installFolder;
        QString caption;
        bool refused = false;
    };
    std::optional<Reservation> m_reserved;
};

// Asks the programs of captions to quit and waits for them to end, up to
// waitMs: the one way this system asks a program to quit, for the launcher's
// close and its hand-overs and for the updater's start, whose run waits for
// the launcher's end. The asking and looking start at once, on a thread of
// their own, so that the windows of the thread that made it never wait on a
// program; a program that registers meanwhile (one holding its lock) is asked
// once it listens, and one whose socket file was deleted once it has
// registered again. Each program is asked once.
class QuitAndWait
{
public:
    QuitAndWait(const QString &installFolder, const QStringList &captions, int waitMs);
    // Stops the asking at its next look (within a tenth of a second or so).
    ~QuitAndWait();
    QuitAndWait(const QuitAndWait &) = delete;
    QuitAndWait &operator=(const QuitAndWait &) = delete;

    // Waits until the asking has ended; returns the captions whose program
    // still runs or registers then, in the order given. The thread of the
    // windows keeps taking its events meanwhile (paint, timers, sockets), as
    // a pass of the step the wait is part of (common/step.h): the user's
    // clicks and keys wait, and are delivered in order once the step has
    // ended (platform/typeahead.h); a quit request that this program receives
    // meanwhile, and a close of one of its windows from the title bar, reach
    // the window, whose close holds them in their place (takeProgramWindow: one with
    // nothing typed before it stops the step short, and the step's handler
    // starts nothing more). Called again, it returns at once once the asking
    // has ended.
    QStringList waitForEnd();

private:
    std::unique_ptr<QThread> m_worker;
    std::atomic_bool m_cancelled{false};
    QStringList m_left;
};

} // namespace kb
