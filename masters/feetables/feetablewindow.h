#pragma once

#include "common/textentry.h"
#include "masters/feetables/feetableprogram.h"
#include "masters/feetables/feetablestore.h"
#include "platform/database.h"
#include "platform/windowregistry.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QStatusBar;

namespace kb::feetables {

// MEIN_Frm of the fee-table programs: the two grids of amount cells with their
// add-on cells (and, for home visits, the report fee and the rounding lists),
// driven by the program's description. The window reads its cells into
// CellTexts and leaves loading, checks and the save to feetablestore.
class FeeTableWindow : public QWidget
{
    Q_OBJECT

public:
    explicit FeeTableWindow(const FeeTableProgram &program, QWidget *parent = nullptr);
    ~FeeTableWindow() override;

    // The start-up: install folder, month folder, month database, single
    // instance, the table into the cells, the focus on the first cell. Returns
    // false when the program ends: a failure (after its box, through
    // fatalExit()) or the refusal of a second instance (the window is closed).
    bool start();

    // The save: question, zero checks, the table replaced in one transaction,
    // the success box and the end. A database error leaves the window open.
    void データ登録();
    // Row highlight of the ordinary and of the workers'-compensation grid.
    void カーソル有(int row);
    void カーソル無(int row);
    void カーソル有_労災(int row);
    void カーソル無_労災(int row);

    const FeeTableProgram &program() const { return m_program; }
    QLineEdit *cell(const QString &name) const { return m_cells.value(name); }
    QComboBox *list(const QString &name) const;
    CellTexts cellTexts() const;
    bool hasEnded() const { return m_ended; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildScreen();
    QWidget *field(const QString &name) const;
    void focusField(const QString &name);
    // The cell's edit form and its light; a cell entered by a press of the
    // mouse keeps what it shows until the press is done (editFormAfterPress).
    void enterCell(QLineEdit *cell, bool byPress = false);
    void editFormAfterPress(QLineEdit *cell);
    // Lets the cell take the event its own way, past this window's filter.
    void takeOwnWay(QLineEdit *cell, QEvent *event);
    void leaveCell(QLineEdit *cell);
    void highlight(const CellInfo &info, QLineEdit *cell, bool on);
    bool handleKey(QWidget *watched, QKeyEvent *event);
    void setRowColour(Grid grid, int row, unsigned colour);
    void askEnd();
    void failStartup(const QString &text);
    void showProgress(const QString &text);

    const FeeTableProgram &m_program;
    Database m_db;
    WindowRegistry m_registry;
    FocusMoves m_focusMoves{this};
    // The cell a press of the mouse entered, to take its edit form once the
    // press has placed the caret in what it showed.
    QPointer<QLineEdit> m_pressedCell;
    QStatusBar *m_status = nullptr;
    QHash<QString, QLineEdit *> m_cells;
    QList<QComboBox *> m_lists;
    bool m_ended = false;
};

} // namespace kb::feetables
