#pragma once

#include "launcher/deletemonths.h"

#include <QDialog>

class QComboBox;
class QPushButton;
class QStatusBar;

namespace kb::launcher {

// The month-data delete `Delete_Frm`: offers the months more than five years
// old and moves the chosen one and every older one to the trash.
class DeleteMonthDialog : public QDialog
{
    Q_OBJECT

public:
    // mover defaults to the desktop's trash.
    DeleteMonthDialog(LauncherState &state, Database &workDb, QWidget *parent = nullptr,
                      TrashMover mover = TrashMover());

    // `Cmd_開始`.
    void deleteChosen();

    const QList<OldMonth> &months() const { return m_months; }

private:
    LauncherState &m_state;
    Database &m_workDb;
    TrashMover m_mover;
    QList<OldMonth> m_months;
    QComboBox *m_list = nullptr;
    QPushButton *m_delete = nullptr;
    QStatusBar *m_status = nullptr;
};

} // namespace kb::launcher
