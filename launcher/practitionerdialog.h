#pragma once

#include "launcher/practitionerswitch.h"

#include <QDialog>

class QComboBox;
class QPushButton;
class QStatusBar;

namespace kb::launcher {

// The practitioner switch `Chenge_Frm`: lists every institution of the current
// month's database and writes the chosen one's ID as `[PERSON] NO`.
class PractitionerDialog : public QDialog
{
    Q_OBJECT

public:
    // practitionerLabel is the main window's `施術者名` label, for the preselection.
    PractitionerDialog(LauncherState &state, const QString &practitionerLabel, QWidget *parent = nullptr);
    ~PractitionerDialog() override;

    // False when the month database could not be opened (the launcher is ending).
    bool isUsable() const { return m_usable; }
    // The shown name of the institution chosen (after acceptance).
    QString chosenName() const { return m_chosenName; }

    // `Cmd_開始`.
    void decide();

private:
    LauncherState &m_state;
    Database m_monthDb;
    QList<Institution> m_institutions;
    QComboBox *m_names = nullptr;
    QComboBox *m_ids = nullptr;
    QPushButton *m_decide = nullptr;
    QStatusBar *m_status = nullptr;
    QString m_chosenName;
    bool m_usable = false;
};

} // namespace kb::launcher
