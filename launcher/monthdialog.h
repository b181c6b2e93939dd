#pragma once

#include "launcher/monthswitch.h"

#include <QDialog>

class QComboBox;
class QPushButton;
class QStatusBar;

namespace kb::launcher {

// The month switch `Selection_Frm`: offers the months around the current one
// and makes the chosen one current, writing `[DATASOURCE] NAME`.
class MonthSwitchDialog : public QDialog
{
    Q_OBJECT

public:
    MonthSwitchDialog(LauncherState &state, Database &workDb, QWidget *parent = nullptr);

    // `Cmd_開始`. On success the state holds the new month and the dialog is accepted.
    void decide();

private:
    LauncherState &m_state;
    Database &m_workDb;
    QComboBox *m_months = nullptr;
    QPushButton *m_decide = nullptr;
    QStatusBar *m_status = nullptr;
};

} // namespace kb::launcher
