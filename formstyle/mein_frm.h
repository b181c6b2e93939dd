#pragma once

#include "formstyle/blankforms.h"
#include "formstyle/formstylestore.h"
#include "platform/database.h"
#include "platform/windowregistry.h"

#include <QHash>
#include <QWidget>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QLabel;
class QPushButton;
class QStatusBar;

namespace kb::formstyle {

// The window of Z_書式切替: the form styles and print flags on the left
// (stored by 様式更新), the blank forms on the right.
class MEIN_Frm : public QWidget
{
    Q_OBJECT

public:
    static const QString Caption;
    static const QString RunningText; // the box that refuses a second copy

    explicit MEIN_Frm(QWidget *parent = nullptr);
    ~MEIN_Frm() override;

    // The start-up: settings, databases, single instance, the current
    // institution, the stored styles and flags. false when the program is ending.
    bool start();

    void updateStyles(); // Cmd_様式更新
    void allOn();        // Chk_ON (全ＯＮ)
    void allOff();       // Chk_OFF (全OFF)
    void previewForms(); // Cmd_プレビュー
    void printForms();   // Cmd_印刷

    // The choices on the screen as the update stores them.
    FormStyleRow screenRow() const;
    PrintFlags screenFlags() const;
    const StartupValues &startupValues() const { return m_values; }
    // The blank forms chosen on the screen, as a run takes them.
    BlankFormChoice blankFormChoice() const;
    const BlankFormRunner *blankFormRunner() const { return m_runner.get(); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow();
    void buildStyleFrame(QGroupBox *frame);
    void buildPrintFrame(QGroupBox *frame);
    QPushButton *box(const QString &name) const { return m_boxes.value(name); }
    QPushButton *addPair(QGroupBox *parent, const QString &frameName, const QString &title, int left, int top,
                         const QString &leftName, const QString &leftCaption, const QString &rightName,
                         const QString &rightCaption, bool rightChosen, const QStringList &notes, bool redNotes);
    void showProgress(const QString &text);
    void showStoredStyles(const FormStyleRow &row);
    void failStartup(const QString &engineText);

    Database m_month;
    Database m_work;
    WindowRegistry m_registry;
    StartupValues m_values;

    std::unique_ptr<BlankFormRunner> m_runner;

    QHash<QString, QPushButton *> m_boxes; // every toggle box by its name
    QList<QCheckBox *> m_formBoxes;        // the twenty forms in the order of the table
    QList<QCheckBox *> m_hiddenBoxes;
    QLineEdit *m_count = nullptr;
    QLabel *m_当月度 = nullptr;
    QStatusBar *m_status = nullptr;
    QGroupBox *m_printFrame = nullptr;
};

} // namespace kb::formstyle
