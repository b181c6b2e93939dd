#include "platform/windowregistry.h"

#include "platform/earliersockets.h"
#include "platform/localsockets.h"
#include "platform/processes.h"
#include "platform/registryfolders.h"
#include "platform/typeahead.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMetaMethod>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#ifndef Q_OS_WIN
#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace kb {

namespace {

const QByteArray kQuitRequest = "QUIT\n";
constexpr int kWriteTimeoutMs = 1000;
// How long a start waits for a process that holds its caption's lock to let
// go (another start takes it for a moment); a stopped holder is not waited for.
constexpr int kLockWaitMs = 5000;
constexpr int kLockRetryStepMs = 20;
// How many tries of a lock pass between looks at whether its holder has registered.
constexpr int kLockLookTries = 10;
// How long a look gives a running holder of a lock to let go.
constexpr int kLockSettleMs = 1000;
// How often the wait for programs to end looks again: a running program whose
// socket file is gone registers again within a watch interval of its next
// idle moment, and is asked then.
constexpr int kQuitRetryStepMs = 100;
// How often, and how far apart, a registration lock found taken is looked at
// before it counts as held, where its holder cannot be read without taking it
// (no /proc): another program's look holds it for far less.
constexpr int kLockLooks = 3;
constexpr int kLockLookMs = 10;
// How long the launcher's wait for its programs to end gives a program to take
// the connection of its request: a program that takes none now is asked again
// at the next look, and the wait keeps its length.
constexpr int kQuitConnectTimeoutMs = 100;
// How often a registered program makes sure its socket file is still there:
// one look at the file, next to nothing.
constexpr int kWatchIntervalMs = 2000;

// The folder's path as the build before this one keyed it: its canonical
// path, or the cleaned text for a folder not there.
QString canonicalFolder(const QString &installFolder)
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

// One installation reached by any name (a symbolic link, a linked parent
// folder, "..", a second mount of it) is the same installation: the key of a
// folder (its canonical path) is the folder itself, its device and inode,
// where it is there; else its path.
QString folderKey(const QString &folder)
{
#ifndef Q_OS_WIN
    struct stat info{};
    if (::stat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return QStringLiteral("folder:%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
#endif
    return folder;
}

QString normalisedFolder(const QString &installFolder)
{
    return folderKey(canonicalFolder(installFolder));
}

// The key of an installation folder, normalised already (a look at many
// captions normalises its folder once: the canonical path asks the file
// system for each part of it), and a caption. Pipe names, which all users
// share, take the user's home folder in as well, as did the build before.
// A key depends on its text alone, and a look asks for the same ones again
// and again (a program's check asks the registration locks and then the
// sockets, under this build's key and the build before's): each is hashed
// once a process, and kept.
QString registrationKeyIn(const QString &normalised, const QString &caption, bool withHome)
{
    QByteArray text;
    if (withHome)
        text = QDir::homePath().toUtf8() + '\n';
    text += normalised.toUtf8() + '\n' + caption.toUtf8();
    static QMutex keptGuard;
    static QHash<QByteArray, QString> kept;
    const QMutexLocker locked(&keptGuard);
    if (const auto known = kept.constFind(text); known != kept.cend())
        return known.value();
    const QString key = QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(24));
    // The folders and captions of a process are few: a bound only keeps a
    // process that looks at very many folders from growing without end.
    if (kept.size() >= 4096)
        kept.clear();
    kept.insert(text, key);
    return key;
}

// WindowRegistry::socketName of a folder normalised already.
QString socketNameIn(const QString &normalised, const QString &caption)
{
#ifdef Q_OS_WIN
    return QStringLiteral("kerbora-") + registrationKeyIn(normalised, caption, true);
#else
    // The registry folder is the user's own already.
    return registrationKeyIn(normalised, caption, false);
#endif
}

// Where a look at the programs of one installation goes: the key of its
// folder, normalised once for all its captions (the canonical path asks the
// file system for each part of it, as the temporary folder's does), the
// folders that are looked in, and the temporary folder, where the build
// before last registered.
struct LookPlaces
{
    explicit LookPlaces(const QString &installFolder)
        : earlier(canonicalFolder(installFolder))
        , folder(folderKey(earlier))
        , folders(lookFolders())
        , temporary(QDir::tempPath())
    {
    }

    // The names caption's program may be registered under: this build's, by
    // the folder itself, and the build before's, by its canonical path (an
    // update finds the programs it replaces).
    QStringList names(const QString &caption) const
    {
        // Each name is a hash of the folder and the caption: made once a look.
        if (const auto known = named.constFind(caption); known != named.cend())
            return known.value();
        QStringList found = {socketNameIn(folder, caption)};
        if (earlier != folder)
            found.append(socketNameIn(earlier, caption));
        named.insert(caption, found);
        return found;
    }

    QString earlier;
    QString folder;
    mutable QHash<QString, QStringList> named;
    QStringList folders;
    QString temporary;
};

// What a look found for one caption: the sockets a request can reach, and
// whether a program holds the caption at all (its socket file may be gone).
struct Holders
{
    QStringList reachable;
    bool held = false;
};

#ifdef Q_OS_WIN

// How long a look gives a pipe to answer.
constexpr int kConnectTimeoutMs = 1000;

// Named pipes live in a namespace of their own; the user's home keeps users apart.
QStringList registrationPlaces()
{
    return {QStringLiteral(".")};
}

QString registrationPathIn(const QString &, const QString &name)
{
    return name;
}

QString lockPath(const QString &, const QString &name)
{
    return QDir(QDir::tempPath()).filePath(name + QStringLiteral(".lock"));
}

QStringList lockFilesOf(const QStringList &, const QString &name)
{
    return {lockPath(name, name)};
}

bool hasLockFile(const LookPlaces &places, const QString &caption)
{
    const QStringList names = places.names(caption);
    return std::any_of(names.cbegin(), names.cend(),
                       [](const QString &name) { return QFileInfo::exists(lockPath(QString(), name)); });
}

QStringList reachableAt(const LookPlaces &places, const QString &caption)
{
    QStringList reachable;
    for (const QString &name : places.names(caption)) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(kConnectTimeoutMs))
            continue;
        socket.disconnectFromServer();
        reachable.append(name);
    }
    return reachable;
}

QList<Holders> lookAt(const LookPlaces &places, const QStringList &captions)
{
    QList<Holders> found;
    for (const QString &caption : captions) {
        const QStringList reachable = reachableAt(places, caption);
        found.append({reachable, !reachable.isEmpty()});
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

// A lock file in use cannot be deleted there: the file at its name is always the one locked.
quint64 lockFileId(const QString &)
{
    return 0;
}

#else

// The paths name may take, one in each folder, in the order of the folders;
// a path too long for a socket address is left out.
QStringList pathsIn(const QStringList &folders, const QString &name)
{
    QStringList paths;
    for (const QString &folder : folders) {
        const QString path = folder + u'/' + name;
        if (fitsSocketAddress(path))
            paths.append(path);
    }
    return paths;
}

QStringList registrationPlaces()
{
    return registryPlaces();
}

QString registrationPathIn(const QString &place, const QString &name)
{
    return place + u'/' + name;
}

QString lockPath(const QString &socketPath, const QString &)
{
    return socketPath + QLatin1String(RegistrationLockSuffix);
}

// The lock files name may have, one in each of folders (those a look goes through).
QStringList lockFilesOf(const QStringList &folders, const QString &name)
{
    QStringList files;
    for (const QString &path : pathsIn(folders, name))
        files.append(lockPath(path, name));
    return files;
}

// Whether a file stands under one of caption's lock file names: one is
// there while a program registers or is registered, its lock held (unless
// its folder was emptied under it), and after a program that was killed.
bool hasLockFile(const LookPlaces &places, const QString &caption)
{
    for (const QString &name : places.names(caption)) {
        for (const QString &lockFile : lockFilesOf(places.folders, name)) {
            struct stat info{};
            if (::lstat(QFile::encodeName(lockFile).constData(), &info) == 0)
                return true;
        }
    }
    return false;
}

// The sockets of caption's registration at which a program answers now,
// found by their files: in the folders looked in, and the build before
// last's in the temporary folder.
QStringList reachableAt(const LookPlaces &places, const QString &caption)
{
    QStringList reachable;
    for (const QString &name : places.names(caption)) {
        for (const QString &path : pathsIn(places.folders, name)) {
            if (socketHolder(path) == SocketHolder::Lives)
                reachable.append(path);
        }
    }
    const QString earlier = earlierBuildsSocket(places.temporary, registrationKeyIn(places.earlier, caption, true));
    if (socketHolder(earlier) == SocketHolder::Lives)
        reachable.append(earlier);
    return reachable;
}

QList<Holders> lookAt(const LookPlaces &places, const QStringList &captions)
{
    QList<Holders> found;
    QSet<QString> unreached;
    for (const QString &caption : captions) {
        Holders holders;
        holders.reachable = reachableAt(places, caption);
        holders.held = !holders.reachable.isEmpty();
        if (!holders.held) {
            for (const QString &name : places.names(caption))
                unreached.insert(name);
        }
        found.append(holders);
    }
    // A program whose socket file was deleted still listens on its socket,
    // and one started with another runtime folder or home named listens
    // where this program does not look.
    const QHash<QString, QStringList> listening = listeningSockets(unreached);
    for (qsizetype i = 0; i < captions.size(); ++i) {
        for (const QString &name : places.names(captions.at(i))) {
            const QStringList bound = listening.value(name);
            if (bound.isEmpty())
                continue;
            found[i].held = true;
            for (const QString &path : bound) {
                if (socketHolder(path) == SocketHolder::Lives)
                    found[i].reachable.append(path);
            }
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

// The lock file a registration holds, told apart from one made in its place
// after it was deleted: the deleted one stays open, so its number is not
// given to another file meanwhile.
quint64 lockFileId(const QString &path)
{
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return quint64(info.st_ino);
}

#endif

// The process that holds lockFile: by the kernel's list of locks where it
// tells (the number in the file may be another PID namespace's, or another
// process's), else the live process its contents name (QLockFile's: its
// number and name); nullopt where neither names one.
std::optional<RegistrationLockHolder> holderOf(const QString &lockFile, const QString &caption)
{
    qint64 pid = 0;
    QString host;
    QString program;
    if (const std::optional<RegistrationLockFile> file = registrationLockFile(lockFile)) {
        if (const std::optional<qint64> holder = registrationLockHolder(*file, ListedFileLocks())) {
            if (*holder == 0)
                return std::nullopt;
            pid = *holder;
            if (pid == file->named)
                program = file->program;
        }
    }
    if (pid == 0 && (!QLockFile(lockFile).getLockInfo(&pid, &host, &program) || !processLives(pid)))
        return std::nullopt;
    if (program.isEmpty())
        program = processName(pid);
    return RegistrationLockHolder{caption, pid, program, lockFile, processStopped(pid)};
}

// Takes lock, waiting up to waitMs for its holder to let go. A holder that is
// stopped will not, nor will a program that has registered (registered()
// says so, looked at every few tries), which holds its lock for as long as it
// runs: neither is waited for. On failure, holder is the process that holds it
// (its number 0 where the lock file could not be read).
bool takeLock(QLockFile &lock, const QString &lockFile, const QString &caption, int waitMs,
              const std::function<bool()> &registered, RegistrationLockHolder *holder)
{
    const QDeadlineTimer patience(waitMs);
    for (int tries = 0;; ++tries) {
        if (lock.tryLock(0))
            return true;
        if (lock.error() != QLockFile::LockFailedError)
            return false;
        const std::optional<RegistrationLockHolder> found = holderOf(lockFile, caption);
        if ((found && found->stopped) || patience.hasExpired() || (tries % kLockLookTries == 0 && registered())) {
            *holder = found.value_or(RegistrationLockHolder{caption, 0, QString(), lockFile, false});
            return false;
        }
        QThread::msleep(kLockRetryStepMs);
    }
}

// Whether lockFile is taken on each of a few looks, by taking it: where
// nothing tells who holds a lock without taking it. Taken and given back at
// once where its holder has ended: QLockFile clears what a process that no
// longer exists left. Another program's look at the same left-over lock takes
// it for a moment as this one does: a lock found taken is looked at again
// before it counts, since a program that registered holds it all along.
bool takenOnEveryLook(const QString &lockFile)
{
    QLockFile lock(lockFile);
    for (int look = 0; look < kLockLooks; ++look) {
        if (look > 0)
            QThread::msleep(kLockLookMs);
        if (lock.tryLock(0)) {
            lock.unlock();
            return false;
        }
        if (lock.error() != QLockFile::LockFailedError)
            return false;
    }
    return true;
}

// The process that holds the lock of file now, or nullopt where none does:
// read without taking the lock where the kernel's list of locks tells
// (registrationLockHolder), so that no look takes it even for a moment; else
// by takenOnEveryLook, QLockFile's own answer, as a start would find it. Its
// program is the one its file names, where the file names that process;
// what else there is to tell of it is read once it is known to be one that
// lockHolders names (described).
std::optional<RegistrationLockHolder> lockHolderNow(const RegistrationLockFile &file, const QString &caption,
                                                    const ListedFileLocks &listed)
{
    const std::optional<qint64> pid = registrationLockHolder(file, listed);
    if (!pid) {
        if (!takenOnEveryLook(file.path))
            return std::nullopt;
        return holderOf(file.path, caption).value_or(RegistrationLockHolder{caption, 0, QString(), file.path, false});
    }
    if (*pid == 0)
        return std::nullopt;
    return RegistrationLockHolder{caption, *pid, *pid == file.named ? file.program : QString(), file.path, false};
}

// holder with what its process tells of itself: its name where its lock file
// gave none, and whether it is stopped.
RegistrationLockHolder described(RegistrationLockHolder holder)
{
    if (holder.pid <= 0)
        return holder;
    if (holder.program.isEmpty())
        holder.program = processName(holder.pid);
    holder.stopped = processStopped(holder.pid);
    return holder;
}

// WindowRegistry::runningCaptions in places.
QStringList runningAmong(const LookPlaces &places, const QStringList &captions)
{
    const QList<Holders> found = lookAt(places, captions);
    QStringList running;
    for (qsizetype i = 0; i < captions.size(); ++i) {
        if (found.at(i).held)
            running.append(captions.at(i));
    }
    return running;
}

// The processes other than this one that hold the lock of one of captions
// now, by their number and lock file (described tells the rest). Each lock
// file is read once, and the kernel's list of locks once for them all.
QList<RegistrationLockHolder> heldLocks(const LookPlaces &places, const QStringList &captions)
{
    // Every file is read before the list, which then shows what was held
    // of each once it was read.
    QList<std::pair<QString, RegistrationLockFile>> files;
    for (const QString &caption : captions) {
        for (const QString &name : places.names(caption)) {
            for (const QString &lockFile : lockFilesOf(places.folders, name)) {
                if (std::optional<RegistrationLockFile> file = registrationLockFile(lockFile))
                    files.append({caption, std::move(*file)});
            }
        }
    }
    QList<RegistrationLockHolder> held;
    const qint64 self = QCoreApplication::applicationPid();
    const ListedFileLocks listed;
    for (const auto &[caption, file] : std::as_const(files)) {
        const std::optional<RegistrationLockHolder> holder = lockHolderNow(file, caption, listed);
        if (holder && holder->pid != self)
            held.append(*holder);
    }
    return held;
}

} // namespace

std::optional<QString> lockHolderProcess(const RegistrationLockHolder &holder)
{
    if (holder.pid <= 0)
        return std::nullopt;
    if (holder.program.trimmed().isEmpty())
        return QString::number(holder.pid);
    return QStringLiteral("%1（%2）").arg(holder.pid).arg(holder.program);
}

QString lockHolderFinder(const QString &lockFile)
{
    QString quoted = QDir::toNativeSeparators(lockFile);
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return QStringLiteral("fuser -v '%1'").arg(quoted);
}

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
    return socketNameIn(normalisedFolder(installFolder), caption);
}

bool WindowRegistry::isRunning(const QString &installFolder, const QString &caption)
{
    return lookAt(LookPlaces(installFolder), {caption}).first().held;
}

QStringList WindowRegistry::runningCaptions(const QString &installFolder, const QStringList &captions)
{
    return runningAmong(LookPlaces(installFolder), captions);
}

namespace {

// Hands the quit request to each of paths; returns whether any took it.
bool sendQuit(const QStringList &paths, int connectTimeoutMs)
{
    bool taken = false;
    for (const QString &path : paths) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(connectTimeoutMs))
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

// Those of captions whose program still listens. A program that was asked to
// quit but does not take its events (stopped) keeps every connection made to
// it waiting, until its queue is full; on Linux the kernel's list is asked
// instead, which connects to nothing.
QSet<QString> stillListening(const LookPlaces &places, const QStringList &captions)
{
    QSet<QString> listening;
#ifdef Q_OS_LINUX
    QHash<QString, QString> byName;
    for (const QString &caption : captions) {
        for (const QString &name : places.names(caption))
            byName.insert(name, caption);
    }
    const QStringList names = byName.keys();
    const QHash<QString, QStringList> found = listeningSockets(QSet<QString>(names.cbegin(), names.cend()));
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (!it.value().isEmpty())
            listening.insert(byName.value(it.key()));
    }
#else
    const QList<Holders> found = lookAt(places, captions);
    for (qsizetype i = 0; i < captions.size(); ++i) {
        if (found.at(i).held)
            listening.insert(captions.at(i));
    }
#endif
    return listening;
}

} // namespace

namespace {

// Asks the program of each of captions to quit, looking again each tenth of a
// second for those not reached yet: a program whose socket file was deleted a
// moment ago runs but cannot be reached until it registers again, and one in
// the middle of its start until it listens. The rounds stop once each has
// ended, or at waitMs; those still running (or registering) then are
// returned, in the order given. A request already in a program's socket is
// read when the program next takes its events: no program is asked twice.
// cancelled stops the rounds at the next look.
QStringList askToQuit(const QString &installFolder, const QStringList &captions, int waitMs,
                      const std::atomic_bool &cancelled)
{
    const QDeadlineTimer patience(waitMs);
    QStringList waiting = captions;
    QSet<QString> asked;
    for (;;) {
        QStringList toAsk;
        QStringList askedBefore;
        for (const QString &caption : std::as_const(waiting))
            (asked.contains(caption) ? askedBefore : toAsk).append(caption);
        const LookPlaces places(installFolder);
        const QList<Holders> found = lookAt(places, toAsk);
        QSet<QString> held = stillListening(places, askedBefore);
        for (qsizetype i = 0; i < toAsk.size(); ++i) {
            // A program too busy to take a connection now is asked again next time.
            if (sendQuit(found.at(i).reachable, kQuitConnectTimeoutMs))
                asked.insert(toAsk.at(i));
            if (found.at(i).held)
                held.insert(toAsk.at(i));
        }
        for (const RegistrationLockHolder &holder : heldLocks(places, waiting))
            held.insert(holder.caption);
        QStringList still;
        for (const QString &caption : std::as_const(waiting)) {
            if (held.contains(caption))
                still.append(caption);
        }
        if (still.isEmpty() || patience.hasExpired() || cancelled.load())
            return still;
        waiting = still;
        QThread::msleep(kQuitRetryStepMs);
    }
}

// The wait is a pass of the step that waits (common/step.h): the person's
// keys and clicks are held by the type-ahead as in any step, and delivered in
// order once the step has ended (platform/typeahead.h). A title bar's × and
// the launcher's quit request go to the window as always, whose close holds
// them in their place among the keys (takeProgramWindow, common/programstart.h).
class WaitPass
{
public:
    WaitPass() : m_typeAhead(TypeAhead::instance())
    {
        if (m_typeAhead)
            m_typeAhead->beginPass({});
    }
    ~WaitPass()
    {
        if (m_typeAhead)
            m_typeAhead->endPass();
    }
    WaitPass(const WaitPass &) = delete;
    WaitPass &operator=(const WaitPass &) = delete;

private:
    QPointer<TypeAhead> m_typeAhead;
};

} // namespace

QuitAndWait::QuitAndWait(const QString &installFolder, const QStringList &captions, int waitMs)
{
    // A program that does not take the request (stopped, or busy for long)
    // would otherwise keep the waiting thread from drawing its windows.
    m_worker.reset(QThread::create([this, installFolder, captions, waitMs] {
        m_left = askToQuit(installFolder, captions, waitMs, m_cancelled);
    }));
    m_worker->start();
}

QuitAndWait::~QuitAndWait()
{
    m_cancelled = true;
    m_worker->wait();
}

QStringList QuitAndWait::waitForEnd()
{
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        m_worker->wait();
        return m_left;
    }
    {
        const WaitPass pass;
        QEventLoop loop;
        QObject::connect(m_worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
        if (!m_worker->isFinished())
            loop.exec();
    }
    m_worker->wait();
    return m_left;
}

QList<RegistrationLockHolder> WindowRegistry::lockHolders(const QString &installFolder, const QStringList &captions)
{
    const QDeadlineTimer settle(kLockSettleMs);
    for (;;) {
        const LookPlaces places(installFolder);
        // A program holds its lock for as long as it is registered: a holder
        // whose program is found running is that program, not one in its
        // start. One that answers at its socket is found so before its lock
        // is read, which is then not read at all; a caption with no lock file
        // has no holder to look for.
        QStringList unanswered;
        for (const QString &caption : captions) {
            if (hasLockFile(places, caption) && reachableAt(places, caption).isEmpty())
                unanswered.append(caption);
        }
        QList<RegistrationLockHolder> held = heldLocks(places, unanswered);
        // A holder's program may run on where its socket's file is gone, or
        // have begun to answer since: the whole look tells.
        if (!held.isEmpty()) {
            QStringList holding;
            for (const RegistrationLockHolder &holder : std::as_const(held))
                holding.append(holder.caption);
            holding.removeDuplicates();
            const QStringList running = runningAmong(places, holding);
            held.removeIf([&](const RegistrationLockHolder &holder) { return running.contains(holder.caption); });
        }
        for (RegistrationLockHolder &holder : held)
            holder = described(std::move(holder));
        const bool anyRunning =
            std::any_of(held.cbegin(), held.cend(), [](const RegistrationLockHolder &h) { return !h.stopped; });
        if (!anyRunning || settle.hasExpired())
            return held;
        QThread::msleep(kLockRetryStepMs);
    }
}

bool WindowRegistry::reserve(const QString &installFolder, const QString &caption)
{
    withdraw();
    m_refusal = Refusal::None;
    m_lockHolder = {};
    std::unique_ptr<QLockFile> lock;
    listenIn(installFolder, caption, true, &lock, true);
    if (lock) {
        letGoOfLock();
        m_lock = std::move(lock);
        m_lockFile = lockFileId(m_lock->fileName());
    }
    m_reserved = Reservation{installFolder, caption, m_refusal != Refusal::None};
    return !m_reserved->refused;
}

bool WindowRegistry::announce(const QString &installFolder, const QString &caption)
{
    const std::optional<Reservation> reserved = std::exchange(m_reserved, std::nullopt);
    if (reserved && reserved->refused && reserved->installFolder == installFolder && reserved->caption == caption)
        return false;
    withdraw();
    m_refusal = Refusal::None;
    m_lockHolder = {};
    std::unique_ptr<QLockFile> lock;
    QLocalServer *server = listenIn(installFolder, caption, true, &lock);
    if (!server)
        return false;
    m_installFolder = installFolder;
    m_caption = caption;
    take(server, std::move(lock));
    return true;
}

WindowRegistry::Refusal WindowRegistry::refusal() const
{
    return m_refusal;
}

const RegistrationLockHolder &WindowRegistry::lockHolder() const
{
    return m_lockHolder;
}

const QList<RegistryPlace> &WindowRegistry::placesTried() const
{
    return m_places;
}

// Listens for caption in the registry place a start takes, with the lock of
// the registration there, which *lock takes over (left empty where this
// registry holds that lock already). With refuseRunning, nothing is taken
// while a live program holds the caption, and why is kept for refusal();
// without (a registration taken again after its file was deleted), a place
// where another live program answers is left alone, and the next check tries
// again.
QLocalServer *WindowRegistry::listenIn(const QString &installFolder, const QString &caption, bool refuseRunning,
                                       std::unique_ptr<QLockFile> *lock, bool lockOnly)
{
    const QString name = socketName(installFolder, caption);
    const auto refuse = [this, refuseRunning](Refusal why) -> QLocalServer * {
        if (refuseRunning)
            m_refusal = why;
        return nullptr;
    };
    if (refuseRunning)
        m_places.clear();
    // The places in the order of probeRegistryPlaces: a place that the probe
    // takes but that takes no lock file or listener after all (filled up, or
    // its file system changed) is passed for the next, as one the probe refuses is.
    for (const QString &place : registrationPlaces()) {
        const auto passed = [&](PlaceFault fault) {
            if (refuseRunning)
                m_places.append({place, fault});
        };
        if (const PlaceFault fault = probeRegistryPlace(place); fault != PlaceFault::None) {
            passed(fault);
            continue;
        }
        const QString path = registrationPathIn(place, name);
        // Two programs starting at the same moment must not both find the name
        // free, both clear it and both listen; the lock file makes check-and-take
        // one step. QLockFile clears a lock left by a process that no longer exists.
        // A registration taken again does not hold the program up: it tries
        // again at the next check.
        // A lock file of another user's, or a FIFO, in a folder that was once
        // open to all goes first: QLockFile would open it to read it.
        const QString lockFile = lockPath(path, name);
        // Registered here already, this registry holds the lock (its file deleted or not).
        const bool held = m_lock && m_lock->fileName() == lockFile;
        if (!held && !clearForLockFile(lockFile)) {
            passed(PlaceFault::NoFile);
            continue;
        }
        auto taken = held ? nullptr : std::make_unique<QLockFile>(lockFile);
        RegistrationLockHolder holder;
        if (taken
            && !takeLock(*taken, lockFile, caption, refuseRunning ? kLockWaitMs : 0,
                         [&] { return isRunning(installFolder, caption); }, &holder)) {
            if (taken->error() != QLockFile::LockFailedError) {
                passed(PlaceFault::NoFile); // the place takes no files now
                continue;
            }
            if (refuseRunning && isRunning(installFolder, caption))
                return refuse(Refusal::Running);
            if (refuseRunning)
                m_lockHolder = holder;
            return refuse(Refusal::LockHeld);
        }
        if (refuseRunning && isRunning(installFolder, caption))
            return refuse(Refusal::Running);
        if (lockOnly) {
            passed(PlaceFault::None);
            *lock = std::move(taken);
            return nullptr;
        }
        if (!refuseRunning && socketHolder(path) == SocketHolder::Lives)
            return nullptr;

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
        if (server->listen(path)) {
            passed(PlaceFault::None);
            *lock = std::move(taken);
            return server;
        }
        delete server;
        passed(PlaceFault::NoSocket); // a file system that takes no sockets now
    }
    return refuse(Refusal::NoPlace);
}

void WindowRegistry::take(QLocalServer *server, std::unique_ptr<QLockFile> lock)
{
    m_server = server;
    m_socketFile = socketFileId(server->fullServerName());
    if (lock) {
        letGoOfLock();
        m_lock = std::move(lock);
        m_lockFile = lockFileId(m_lock->fileName());
    }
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
    std::unique_ptr<QLockFile> lock;
    QLocalServer *server = listenIn(m_installFolder, m_caption, false, &lock);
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
    take(server, std::move(lock));
}

void WindowRegistry::withdraw()
{
    m_quitKept = false;
    if (m_watch)
        m_watch->stop();
    if (!m_server)
        return;
    retire(std::exchange(m_server, nullptr), false);
    letGoOfLock();
}

// QLockFile removes whatever stands at its file's name when it lets go. A lock
// file deleted under the program (its folder emptied) may have been followed
// there by another start's, which must stay: the deleted one is kept open, and
// goes with the process.
void WindowRegistry::letGoOfLock()
{
    if (m_lock && lockFileId(m_lock->fileName()) != m_lockFile) {
        static auto *const deleted = new QList<QLockFile *>;
        deleted->append(m_lock.release());
    }
    m_lock.reset();
}

// A window usually withdraws while it closes on a quit request, that is from
// inside this registry's own signal: the server and its sockets may still be
// on the stack. They stop answering now and are deleted later. With
// keepRequests, the requests the server has taken are still read.
void WindowRegistry::retire(QLocalServer *server, bool keepRequests)
{
    if (keepRequests) {
        // A request that reached the old listener and waits in the system's
        // queue would be dropped by its close while its sender believes it
        // delivered: it is taken first.
        bool timedOut = false;
        while (server->hasPendingConnections() || server->waitForNewConnection(0, &timedOut))
            acceptFrom(server);
    }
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
    if (m_server)
        acceptFrom(m_server);
}

void WindowRegistry::acceptFrom(QLocalServer *server)
{
    while (server->hasPendingConnections()) {
        QLocalSocket *socket = server->nextPendingConnection();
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
    if (!m_server) // a request that arrived just before the window withdrew
        return;
    if (!isSignalConnected(QMetaMethod::fromSignal(&WindowRegistry::quitRequested))) {
        m_quitKept = true;
        return;
    }
    emit quitRequested();
}

void WindowRegistry::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&WindowRegistry::quitRequested) && std::exchange(m_quitKept, false))
        QMetaObject::invokeMethod(this, &WindowRegistry::emitQuitRequested, Qt::QueuedConnection);
}

} // namespace kb
