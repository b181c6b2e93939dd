#pragma once

#include <QWidget>

class QPushButton;

namespace kb::launcher {

class MainMenuWindow;

// The master-data menu `Mas_Frm`, shown in place of the main menu.
class MasterMenuWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MasterMenuWindow(MainMenuWindow *mainMenu);

signals:
    // The menu has closed; the main menu shows itself again.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void startProgramOf(int index, QPushButton *button);
    void deleteMonths(QPushButton *button);
    void systemRestore(QPushButton *button);

    MainMenuWindow *m_main;
};

} // namespace kb::launcher
