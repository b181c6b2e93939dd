#pragma once

#include "platform/windowregistry.h"
#include "updater/updaterun.h"

#include <QWidget>

#include <memory>

class QPushButton;
class QTimer;
class QStatusBar;

namespace kb::updater {

// The updater's window "ケルボラ 更新プログラム": kept on top, except while the
// launcher it asked to quit still runs, without minimize and maximize
// buttons. The run itself is runUpdate(); the window starts it
// from 更新開始 and shows its progress.
class MEIN_Frm : public QWidget
{
    Q_OBJECT

public:
    static const QString Caption;
    static const QString RunningText; // the box that refuses a second copy

    // updaterFolder: the folder that holds the update (System/ beside the program).
    explicit MEIN_Frm(const QString &updaterFolder, QWidget *parent = nullptr);
    ~MEIN_Frm() override;

    // The start-up: false when it ended the program (its box has been shown).
    bool start();

    QString installFolder() const { return m_installFolder; }
    RunOutcome lastOutcome() const { return m_lastOutcome; }
    // How long the start's request to the launcher waits for its end, which
    // a run waits for (tests shorten it).
    void setLauncherWait(int ms) { m_launcherWaitMs = ms; }

private:
    void buildWindow();
    void showStatus(const QString &text);
    void startRun();
    void endProgram();
    void setKeptOnTop(bool onTop);

    // How often the window looks whether the launcher it asked to quit has ended.
    static constexpr int LauncherWatchMs = 500;

    QString m_updaterFolder;
    QString m_installFolder;
    WindowRegistry m_registry;
    std::unique_ptr<QuitAndWait> m_launcherQuit; // the request to the launcher made at the start
    QTimer *m_launcherWatch = nullptr;
    std::unique_ptr<Voice> m_voice;
    QPushButton *m_start = nullptr;
    QPushButton *m_exit = nullptr;
    QStatusBar *m_status = nullptr;
    RunOutcome m_lastOutcome = RunOutcome::Cancelled;
    int m_launcherWaitMs = 10000;
};

} // namespace kb::updater
