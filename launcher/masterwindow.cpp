/*
 * Builds the master-data menu and starts its programs, the month deletion and the system restore.
 * It keeps no state of its own: the install folder, the launcher state and the work database are
 * fetched from the main window at each press. Closing it emits closed(), which brings the main
 * menu back, while a restore that was handed over also makes the main window emit ended().
 */
#include "launcher/masterwindow.h"

#include "common/apppaths.h"
#include "launcher/deletemonthdialog.h"
#include "launcher/formhelpers.h"
#include "launcher/mainwindow.h"
#include "common/programs.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace kb::launcher {

namespace {

// Top of the first row of buttons, in twips.
const int FirstRowTop = 1200;

// Same grid as the main menu, but from this window's own first row.
QRect cell(int row, bool right)
{
    return menuCell(FirstRowTop, row, right);
}

} // namespace

// Has no Qt parent, so hiding the main window does not hide this one. The main window deletes it
// in its destructor, which keeps m_main valid for as long as this object lives.
MasterMenuWindow::MasterMenuWindow(MainMenuWindow *mainMenu) : QWidget(nullptr), m_main(mainMenu)
{
    setObjectName(QStringLiteral("Mas_Frm"));
    setWindowTitle(QStringLiteral("基本業務"));
    setAttribute(Qt::WA_DeleteOnClose);
    setUpMenuWindow(this);

    makeLabel(this, QStringLiteral("lbl_基本業務"), QStringLiteral("基本業務"), twipsRect(0, 240, 8370, 600), 18, true,
              Qt::AlignCenter);

    struct Entry
    {
        int index;
        int row;
        bool right;
        unsigned colour;
    };
    // The index picks the program and the row only the place: index 10 sits in row 7 on the left,
    // index 11 in row 1 on the right.
    const QList<Entry> entries = {
        {0, 1, false, 0x804000}, {1, 2, false, 0x804000}, {2, 3, false, 0x804000}, {3, 4, false, 0x804000},
        {4, 5, false, 0x804000}, {5, 6, false, 0x804000}, {10, 7, false, 0x804000}, {12, 8, false, 0x800080},
        {11, 1, true, 0x804000}, {6, 2, true, 0x008000},  {7, 3, true, 0x008000},   {8, 4, true, 0x008000},
    };
    // These captions take precedence over the program table; 1, 2, 3, 4 and 11 are not listed and
    // use the table's text.
    const QHash<int, QString> captions = {
        {0, QStringLiteral("施設届出")},       {5, QStringLiteral("同意医師")},
        {6, QStringLiteral("単価表（出張）")}, {7, QStringLiteral("単価表（手技）")},
        {8, QStringLiteral("単価表（刺針）")}, {10, QStringLiteral("印字位置")},
        {12, QStringLiteral("受療者データ 複写")},
    };
    for (const Entry &e : entries) {
        // The fallback argument is evaluated even when a caption is found, so every index in
        // entries must have a program in the table.
        const QString caption = captions.value(e.index, masterMenuProgram(e.index)->caption);
        QPushButton *b = makeMenuButton(this, QStringLiteral("Cmd_マスタ業務_%1").arg(e.index), caption,
                                        cell(e.row, e.right), bgrColor(e.colour));
        const int index = e.index;
        onPressed(b, [this, index, b] { startProgramOf(index, b); });
    }

    QPushButton *remove = makeMenuButton(this, QStringLiteral("Cmd_月度削除"), QStringLiteral("※月度データ 削除※"),
                                         cell(7, true), bgrColor(0x004080));
    onPressed(remove, [this, remove] { deleteMonths(remove); });
    QPushButton *restore = makeMenuButton(this, QStringLiteral("Cmd_システム復元"), QStringLiteral("システム復元"),
                                          cell(8, true), bgrColor(0x000080));
    onPressed(restore, [this, restore] { systemRestore(restore); });
    QPushButton *end = makeMenuButton(this, QStringLiteral("Cmd_END"), QStringLiteral("戻　る"),
                                      menuWideCell(FirstRowTop, 9), Qt::black);
    onPressed(end, [this] { close(); });
    onEnter(end, [this] { close(); });
    setMenuWindowSize(this);
}

void MasterMenuWindow::startProgramOf(int index, QPushButton *button)
{
    if (const ProgramInfo *program = masterMenuProgram(index))
        startMenuProgram(m_main->state().installFolder, *program, this);
    release(button);
}

void MasterMenuWindow::deleteMonths(QPushButton *button)
{
    // The dialog runs its own event loop, so the button is guarded against being destroyed
    // meanwhile. The inner block destroys the dialog before the release.
    QPointer<QPushButton> guard(button);
    {
        DeleteMonthDialog dialog(m_main->state(), m_main->workDb(), this);
        dialog.exec();
    }
    release(guard);
}

void MasterMenuWindow::systemRestore(QPushButton *button)
{
    // If the hand-over does not take place, this menu stays open and only the button is released.
    if (!handOverToProgram(m_main->state().installFolder, restoreProgram(),
                           QStringLiteral("[システム復元]を実行するとメニューは終了されます。\r\n実行してもよろしいですか?"),
                           QStringLiteral("システム復元"), this)) {
        release(button);
        return;
    }
    // With WA_DeleteOnClose, close() defers the deletion to the event loop, so m_main can still be
    // read for the signal below.
    close();
    // The restore ends the launcher at once, without the main window's own
    // closing (the sub-programs were asked to quit above).
    Q_EMIT m_main->ended();
}

void MasterMenuWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Emitted while the object still exists; the main window's handler then shows the main menu.
    emit closed();
}

} // namespace kb::launcher
