#pragma once

#include "launcher/masterwindow.h"
#include "launcher/startup.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kb {
class WindowRegistry;
}

namespace kb::launcher {

// The launcher's main menu `MEIN_Frm`. The program shows it empty first and
// fills it from the start-up (applyStartup), so that the window is on the
// screen before the databases are opened.
class MainMenuWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainMenuWindow(QWidget *parent = nullptr);
    explicit MainMenuWindow(StartupResult startup, QWidget *parent = nullptr);
    ~MainMenuWindow() override;

    // Takes the start-up's state, work database and labels.
    void applyStartup(StartupResult startup);

    LauncherState &state() { return m_state; }
    Database &workDb() { return m_workDb; }
    MasterMenuWindow *masterMenu() const { return m_master; }

    // The menu entry 10: fills the two lists and previews them.
    void 期限切れリスト();

    // Labels and roll-over button after a practitioner or month switch.
    void setPractitionerLabel(const QString &text);
    void applyMonthSwitch(const QDate &month);
    QString practitionerLabel() const;
    QString latestMonthFolder() const;

    // Opens the master-data menu in place of the main menu.
    void showMasterMenu();

signals:
    // The launcher's main window has closed: the program ends.
    void ended();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenu();
    void startProgramOf(int index, QPushButton *button);
    void openUserManualButton(QPushButton *button);
    void remoteSupport(QPushButton *button);
    void rollover(QPushButton *button);
    void practitionerSwitch(QPushButton *button);
    void monthSwitch(QPushButton *button);

    LauncherState m_state;
    Database m_workDb;
    QLabel *m_heading = nullptr;
    QLabel *m_practitioner = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_latestMonth = nullptr;
    QPushButton *m_rollover = nullptr;
    QPointer<MasterMenuWindow> m_master;
    bool m_closed = false;
};

// The program's start once its caption is announced through registry (a
// launcher that may not start has said so before anything of the
// installation was opened, the month key's worker included): the menu shown
// and, once drawn, the month key's worker waited for, the start-up run and
// the menu filled with it (a failing start-up shows its box and ends the
// program). From then on the launcher closes on a quit request through registry.
void startWhenDrawn(MainMenuWindow &window, WindowRegistry &registry, MonthKeyAhead &monthKey);

// Asks the desktop to open Exe/使用説明書.pdf. Returns 1 when it cannot be
// opened (missing file, no program for it), 0 otherwise.
// The user manual an installation may be given: Exe/使用説明書.pdf of its folder.
QString userManualPath(const QString &installFolder);
int OpenUserManual(const QString &installFolder);

// The remote-support page: the host is a system setting (RemoteSupportHost).
QUrl remoteSupportUrl();

} // namespace kb::launcher
