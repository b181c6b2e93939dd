#pragma once

#include "platform/database.h"
#include "platform/windowregistry.h"

#include <QDate>
#include <QWidget>

class QComboBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;

namespace kb::doctors {

// MEIN_Frm of the consenting-doctor master: the mode list, the doctor ID with
// its search, the five doctor fields, the grid of the doctor's consenting
// patients and the two doctor lists. The reads and writes are doctorstore's.
class DoctorWindow : public QWidget
{
    Q_OBJECT

public:
    static const QString Caption;
    static const QString RunningText; // the box that refuses a second copy

    explicit DoctorWindow(QWidget *parent = nullptr);
    ~DoctorWindow() override;

    // Start-up: install folder, month folder, month and work databases, single
    // instance, the working month. Returns false when the program ends.
    bool start();

    void 画面クリア();
    // Enter in the mode list.
    void chooseMode();
    void loadDoctor();
    void save();
    void remove();
    void search();
    void print();

    bool hasEnded() const { return m_ended; }
    QDate workingMonth() const { return m_workingMonth; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildScreen();
    QChar mode() const;
    void showProgress(const QString &text);
    void setShownId(const QString &id);
    void idChanged();
    void fillGrid();
    void leaveEntry();
    void backToChoosing();
    bool handleKey(QWidget *watched, int key);
    void showDbError(const QString &message);
    void failStartup(const QString &text);

    Database m_db;
    Database m_work;
    WindowRegistry m_registry;
    QDate m_workingMonth;
    bool m_ended = false;

    QComboBox *m_mode = nullptr;
    QLineEdit *m_id = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_search = nullptr;
    QFrame *m_frame = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_kana = nullptr;
    QLineEdit *m_hospital = nullptr;
    QPlainTextEdit *m_address = nullptr;
    QLineEdit *m_phone = nullptr;
    QTableWidget *m_grid = nullptr;
    QStatusBar *m_status = nullptr;
};

} // namespace kb::doctors
