#pragma once

#include "platform/windowregistry.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kb::margins {

// The window of R_印字位置: a printed form chosen from the list, its top and
// left margins in centimetres with their hints, and the save into 印字位置.INI.
class MEIN_Frm : public QWidget
{
    Q_OBJECT

public:
    static const QString Caption;
    static const QString RunningText; // the box that refuses a second copy

    explicit MEIN_Frm(QWidget *parent = nullptr);

    // The start-up: install folder, single instance, the list with its first
    // form chosen; then the window is shown. false when the program is ending.
    bool start();

    void chooseReportType(); // a change of 帳票種類
    void save();             // Cmd_登録 and F12

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    QLineEdit *marginBox(QWidget *parent, const QString &name, int top, bool shown);
    bool handleKey(QObject *watched, int key);
    void leaveBox(QLineEdit *box);

    WindowRegistry m_registry;
    QComboBox *m_types = nullptr;
    QLineEdit *m_top = nullptr;
    QLineEdit *m_left = nullptr;
    QLineEdit *m_bottom = nullptr;
    QLineEdit *m_right = nullptr;
    QLabel *m_topHint = nullptr;
    QLabel *m_leftHint = nullptr;
};

} // namespace kb::margins
