#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;
class QWidget;

namespace kb {

// Finds the running programs of one installation by their main window's
// caption, and asks them to quit. Each program announces its caption when it
// starts; a local socket named from the install folder (its canonical path,
// however the folder is written) and the caption stands for the window. A
// second program that announces the same caption learns that one is running.
// On Unix the sockets live in a folder only the user may enter, chosen without
// the environment (registryFolders()), so that programs started with another
// temporary folder still meet; on Windows they are named pipes of the user.
class WindowRegistry : public QObject
{
    Q_OBJECT

public:
    explicit WindowRegistry(QObject *parent = nullptr);
    ~WindowRegistry() override;

    // Starts answering for caption in installFolder. Returns false when a live
    // program already holds that caption, or when listening fails. A socket
    // left behind by a program that crashed is cleared and taken over.
    bool announce(const QString &installFolder, const QString &caption);

    // Stops answering; the destructor does the same.
    void withdraw();

    bool isAnnounced() const;

    // Whether a live program holds caption in installFolder.
    static bool isRunning(const QString &installFolder, const QString &caption);

    // Sends a quit request to the program holding caption and returns at once,
    // without waiting for that program to end. Returns whether one was found.
    static bool postQuit(const QString &installFolder, const QString &caption);

    // The local socket name used for installFolder and caption: on Unix the
    // file name of the socket in a registry folder, on Windows the pipe name
    // (keyed by the user too, so that users do not meet).
    static QString socketName(const QString &installFolder, const QString &caption);

    // The user's registry folders that exist now, in the order a start tries
    // them (empty on Windows, where pipes need none). A start registers in the
    // first that takes a socket; a look goes through all of them.
    static QStringList registryFolders();

signals:
    void quitRequested();

private:
    void acceptConnections();
    void readRequests(QLocalSocket *socket);
    void emitQuitRequested();

    QLocalServer *m_server = nullptr;
};

// Closes window (through close(), so that its own close rules run) when the
// registry receives a quit request.
void closeOnQuitRequest(WindowRegistry *registry, QWidget *window);

} // namespace kb
