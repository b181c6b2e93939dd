#pragma once

#include "platform/database.h"
#include "tally/reportrun.h"
#include "tally/tallysettings.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace kb {
class WindowRegistry;
}

namespace kb::tally {

// MEIN_Frm, the tally program's one window, captioned "集計表". The window
// reads nothing itself: start-up and the reports are in the library.
class TallyWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TallyWindow(QWidget *parent = nullptr);
    ~TallyWindow() override;

    // Places the window at the top left, shows and paints it, then runs the
    // start-up with its status texts and fills the month lists. False when the
    // start-up failed (its box has been shown and the program is ending).
    bool start(WindowRegistry &registry);

    const TallySettings &settings() const { return m_settings; }
    Database &workDatabase() { return m_workDb; }
    // The result of the last report run, for tests.
    std::optional<ReportRunResult> lastRun() const { return m_lastRun; }

private:
    void buildControls();
    void setStatus(const QString &text);
    void runReport(const TallyReport &report);
    // The patient-name box and its label of the annual tally, with the box's background.
    void setPatientNameEnabled(bool enabled);

    TallySettings m_settings;
    Database m_workDb;
    std::optional<ReportRunResult> m_lastRun;

    QLabel *m_currentMonth = nullptr; // 当月度
    QComboBox *m_visitMonths = nullptr; // 年月, never shown
    QComboBox *m_startMonths = nullptr; // comb_月度名
    QRadioButton *m_byMonth = nullptr;
    QRadioButton *m_byPatient = nullptr;
    QLineEdit *m_patientName = nullptr;
    QLabel *m_patientNameLabel = nullptr;
    QStatusBar *m_status = nullptr;
};

} // namespace kb::tally
