#pragma once

#include "common/storedentry.h"
#include "masters/institution/institutionstore.h"
#include "platform/database.h"
#include "platform/windowregistry.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace kb::institution {

// The steps of the Enter ring, from 機関コード back to 機関コード. Option 0 of
// the pair stands for the pair; Enter in 施術者カナ goes to the option that is set.
const QStringList &enterRing();
// The field after `field` on the ring ("" for a name that is not on it).
QString ringNext(const QString &field);

// MEIN_Frm of the institution register: the modes of 処理区分, the record of
// M_機関 in its fields, the save and delete, the load by ID or picker, the
// Enter ring and the two postal lookups. Reads and writes go through
// institutionstore; the window holds no SQL.
class MEIN_Frm : public QWidget
{
    Q_OBJECT

public:
    static const QString Caption;
    static const QString RunningText; // the box that refuses a second copy

    explicit MEIN_Frm(QWidget *parent = nullptr);
    ~MEIN_Frm() override;

    // The start-up: install folder, month folder, month and work databases,
    // single instance, byte limits; the focus on 処理区分. False when the
    // program ends (after its box, through fatalExit(), or the refusal of a
    // second instance, which closes the window).
    bool start();

    void 画面クリア();
    void データ登録();  // the save (Cmd_登録, F12)
    void データ削除();  // the delete (Cmd_削除, F11 in 機関ID)
    void LoadInstitution();

    QWidget *control(const QString &name) const;
    bool hasEnded() const { return m_ended; }
    Database &monthDb() { return m_db; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildScreen();
    void failStartup(const QString &text);
    void showProgress(const QString &text);
    QChar mode() const;
    void chooseMode();
    bool formKey(QKeyEvent *event);
    bool idKey(int key);
    bool fieldKey(QWidget *field, int key);
    void moveTo(const QString &name);
    void leaveRecord();
    void postalLookup(QLineEdit *code, QPlainTextEdit *address);
    void endProgram();
    bool checkKana(const QString &box, const QString &firstLine, const QString &title);
    InstitutionRow screenRow() const;
    void showRow(const InstitutionRow &row);
    void showDatabaseError(const QString &text);
    void setEditing(bool on);

    Database m_db;
    Database m_workDb;
    WindowRegistry m_registry;
    QHash<QString, QWidget *> m_controls;
    QComboBox *m_mode = nullptr;
    QLineEdit *m_id = nullptr;
    QPushButton *m_search = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_esc = nullptr;
    QFrame *m_frame = nullptr;
    QGroupBox *m_visitFrame = nullptr;
    QRadioButton *m_option[2] = {nullptr, nullptr};
    QStatusBar *m_status = nullptr;
    bool m_ended = false;
    // The loaded record's kind codes that no item of their list stands for,
    // by the list's name; each goes once an item is taken in its list.
    UnlistedCodes m_unlisted;
};

} // namespace kb::institution
