#pragma once

#include "patientcopy/patientcopy.h"
#include "platform/database.h"
#include "platform/windowregistry.h"

#include <QDate>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace kb::patientcopy {

// The window of M_受療者複写: the source patient, the target month and the copy.
class MEIN_Frm : public QWidget
{
    Q_OBJECT

public:
    static const QString Caption;
    static const QString RunningText; // the box that refuses a second copy

    explicit MEIN_Frm(QWidget *parent = nullptr);
    ~MEIN_Frm() override;

    // The start-up: settings, databases, single instance, the current
    // institution and the month list. false when the program is ending.
    bool start();

    // The day written as ﾃﾞｰﾀ登録日 of a copy (tests fix it).
    void setToday(const QDate &today) { m_today = today; }

    void copy(); // Cmd_実行

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow();
    void showProgress(const QString &text);
    void failStartup(const QString &text);
    void showDbError(const QString &engineText);
    void clearSource();
    void enterId();
    void search();
    void lookUp();

    Database m_month;
    Database m_work;
    WindowRegistry m_registry;
    QDate m_currentMonth;
    // The months of the list 月度, as the start found them.
    QList<TargetMonth> m_targetMonths;
    qint64 m_institutionId = 0;
    QDate m_today;

    QLabel *m_当月度 = nullptr;
    QLineEdit *m_id = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_insurance = nullptr;
    QLabel *m_kind = nullptr;
    QLabel *m_illness = nullptr;
    QComboBox *m_months = nullptr;
    QPushButton *m_run = nullptr;
    QPushButton *m_esc = nullptr;
    QStatusBar *m_status = nullptr;
};

} // namespace kb::patientcopy
