#pragma once

#include "platform/database.h"
#include "rollover/rolloverrun.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStatusBar;

namespace kb {
class WindowRegistry;
}

namespace kb::rollover {

// MEIN_Frm, the roll-over's only window: the month rolled from and to, the
// start button and the exit. Every path ends the program: one attempt per start.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(WindowRegistry &registry, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Start-up: the caption announced, then the window shown and the roll-over
    // loaded. False when it failed (its box has been shown and the program is
    // ending).
    bool load();

signals:
    // The window has been unloaded; the program ends.
    void ended();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildForm();
    void showProgress(const QString &text);
    void startClicked();

    WindowRegistry &m_registry;
    Database m_workDb;
    std::optional<RolloverSetup> m_setup;
    bool m_ended = false;

    QLabel *m_from = nullptr;
    QLabel *m_to = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_exit = nullptr;
    QStatusBar *m_statusBar = nullptr;
};

} // namespace kb::rollover
