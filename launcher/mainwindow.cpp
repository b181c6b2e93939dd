/*
 * Builds the main menu, starts what its buttons stand for and ends the launcher. The window is
 * shown with empty labels first; after its first paint the start-up result is moved into it, and
 * from then on the handlers work on the one LauncherState and work database held here. The dialogs
 * and the master-data menu reach that same state, so a change made there is already visible here
 * when they return. Closing runs its work once, behind m_closed, and finishes by emitting ended(),
 * on which the program quits.
 */
#include "launcher/mainwindow.h"

#include "common/apppaths.h"
#include "common/eradate.h"
#include "common/expirylists.h"
#include "common/programstart.h"
#include "launcher/formhelpers.h"
#include "launcher/listpreview.h"
#include "launcher/masterwindow.h"
#include "launcher/monthdialog.h"
#include "launcher/practitionerdialog.h"
#include "common/programs.h"
#include "common/scriptedinput.h"
#include "platform/firstpaint.h"
#include "platform/installsettings.h"
#include "platform/messageservice.h"
#include "platform/processes.h"
#include "platform/windowregistry.h"
#include "report/printworktables.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace kb::launcher {

namespace {

// Each value goes through bgrColor() in buildMenu, so write new ones in the order that function
// reads, not as a Qt RGB literal.
const unsigned ProgramColour = 0x804000;
const unsigned SwitchColour = 0x800080;
const unsigned FormStyleColour = 0x008000;
const unsigned ListsColour = 0x808000;
const unsigned RolloverColour = 0x0000C0;
const unsigned RemoteColour = 0x004080;

// Top of the first row of buttons, in twips.
const int FirstRowTop = 1320;

// Binds the shared menu grid to this window's own top edge. Rows count from 1 in buildMenu; row 8
// is the wide cell of the end button.
QRect cell(int row, bool right)
{
    return menuCell(FirstRowTop, row, right);
}

} // namespace

// Registers the start-up to run at the first paint, then shows the window. The callback holds all
// three arguments by reference, so they must live until it has run; main() keeps them on its stack
// until the event loop ends.
void startWhenDrawn(MainMenuWindow &window, WindowRegistry &registry, MonthKeyAhead &monthKey)
{
    whenFirstPainted(&window, [&window, &registry, &monthKey] {
        // The key's worker has to be finished before the start-up opens the databases.
        monthKey.wait();
        std::optional<StartupResult> startup = runStartup();
        if (!startup)
            return; // its box shown, the program ended through fatalExit()
        window.applyStartup(std::move(*startup));
        // Quit requests are taken only now, so one cannot close a menu that has no state or work
        // database yet.
        takeProgramWindow(&window, &registry, TitleBarClose::Closes);
        // Last in the sequence, so that scripted input meets a filled menu.
        startScriptedInput();
    });
    // Shown after the callback is registered, otherwise the first paint could pass unnoticed.
    window.show();
}

// Only joins the path and does not look at the disk. The error box uses it too, so the path shown
// to the user is the one that was tried.
QString userManualPath(const QString &installFolder)
{
    return QDir(installFolder).filePath(QStringLiteral("Exe/使用説明書.pdf"));
}

int OpenUserManual(const QString &installFolder)
{
    const QString path = userManualPath(installFolder);
    // isFile() also turns away a folder of that name, which exists() would let through.
    if (!QFileInfo(path).isFile())
        return 1;
    return openWithDesktop(QUrl::fromLocalFile(path)) ? 0 : 1;
}

// Joins the configured host and the fixed page path with exactly one slash between them.
QUrl remoteSupportUrl()
{
    const QString host =
        readSystemSetting(QStringLiteral("RemoteSupportHost"), QStringLiteral("https://support.korvel.example")).toString();
    QString base = host;
    // Every trailing slash goes, since the path below brings its own: a host ending in two slashes
    // loses both and gets one back.
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + QStringLiteral("/davelmina/remote_support.html"));
}

// Leaves a complete but unfilled window: the labels are empty and the roll-over is disabled until
// applyStartup().
MainMenuWindow::MainMenuWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MEIN_Frm"));
    setWindowTitle(QString::fromUtf16(LauncherCaption));
    setUpMenuWindow(this);

    buildMenu();
    setMenuWindowSize(this);
}

// Delegates first, so the labels and the roll-over button exist when applyStartup() writes to
// them.
MainMenuWindow::MainMenuWindow(StartupResult startup, QWidget *parent) : MainMenuWindow(parent)
{
    applyStartup(std::move(startup));
}

// Takes the result by value and moves the state and the open work database out of it, so this
// window becomes their owner. The buttons read m_state when pressed, which is why they could be
// connected before this ran.
void MainMenuWindow::applyStartup(StartupResult startup)
{
    m_state = std::move(startup.state);
    m_workDb = std::move(startup.workDb);
    m_heading->setText(startup.heading);
    m_practitioner->setText(startup.practitionerLabel);
    m_version->setText(startup.versionLabel);
    m_latestMonth->setText(startup.latestMonthFolder);
    m_rollover->setText(startup.rolloverCaption);
    m_rollover->setEnabled(startup.rolloverEnabled);
}

// The master-data menu is created without a Qt parent, so it is not deleted along with this
// window's children. The QPointer is null if that menu has already deleted itself on closing.
MainMenuWindow::~MainMenuWindow()
{
    if (m_master)
        delete m_master.data();
}

// Creates the labels and buttons and connects each button to its handler. Nothing here reads
// m_state, as it is not filled yet.
void MainMenuWindow::buildMenu()
{
    m_heading = makeLabel(this, QStringLiteral("見出"), QString(), twipsRect(0, 180, 8370, 600), 18, true,
                          Qt::AlignCenter);
    m_practitioner = makeLabel(this, QStringLiteral("施術者名"), QString(), twipsRect(2400, 840, 5625, 330), 11,
                               false, Qt::AlignRight | Qt::AlignVCenter);
    m_version = makeLabel(this, QStringLiteral("Ver番号"), QString(), twipsRect(4800, 9060, 3225, 300), 9, false,
                          Qt::AlignRight | Qt::AlignVCenter);
    m_latestMonth = makeLabel(this, QStringLiteral("最終月度"), QString(), twipsRect(345, 9060, 1500, 300), 9, false,
                              Qt::AlignLeft | Qt::AlignVCenter);
    // Never seen by the user: the label stores the newest month's folder name, which
    // applyMonthSwitch() compares with the month in use.
    m_latestMonth->hide();

    // index forms the button's object name and looks up its program; row and right only place it,
    // so the order on screen is independent of the index.
    struct Entry
    {
        int index;
        QString caption;
        int row;
        bool right;
        unsigned colour;
        int pointSize;
    };
    // The captions of 8 and 3 come from the program table, which must therefore hold both entries.
    const QList<Entry> entries = {
        {0, QStringLiteral("受療者票入力"), 1, false, ProgramColour, 12},
        {4, QStringLiteral("基本業務"), 1, true, ProgramColour, 12},
        {9, QStringLiteral("来院暦入力"), 2, false, ProgramColour, 12},
        {6, QStringLiteral("月度 切替"), 2, true, SwitchColour, 12},
        {1, QStringLiteral("出力 （一括・単票）"), 3, false, ProgramColour, 12},
        {5, QStringLiteral("施術者 切替"), 3, true, SwitchColour, 12},
        {2, QStringLiteral("集計表"), 4, false, ProgramColour, 12},
        {7, QStringLiteral("書式切替／様式印刷"), 4, true, FormStyleColour, 12},
        {8, mainMenuProgram(8)->caption, 5, false, ProgramColour, 12},
        {3, mainMenuProgram(3)->caption, 5, true, ProgramColour, 12},
        {10, QStringLiteral(" 同意期間期限切れリスト　満65・70・75歳到達者リスト"), 6, false, ListsColour, 10},
    };
    // Eleven slots for the indices 0 to 10; an entry with a higher index needs a longer list.
    QList<QPushButton *> byIndex(11, nullptr);
    for (const Entry &e : entries) {
        QPushButton *b = makeMenuButton(this, QStringLiteral("Cmd_メインメニュー_%1").arg(e.index), e.caption,
                                        cell(e.row, e.right), bgrColor(e.colour), e.pointSize);
        byIndex[e.index] = b;
        const int index = e.index;
        // Entries without a program of their own get no handler here; 4, 5, 6 and 10 are connected
        // below.
        if (mainMenuProgram(index)) {
            onPressed(b, [this, index, b] { startProgramOf(index, b); });
        }
    }
    // Released before the switch, because showMasterMenu() hides this window together with the
    // button.
    onPressed(byIndex[4], [this, b = byIndex[4]] {
        release(b);
        showMasterMenu();
    });
    onPressed(byIndex[5], [this, b = byIndex[5]] { practitionerSwitch(b); });
    onPressed(byIndex[6], [this, b = byIndex[6]] { monthSwitch(b); });
    onPressed(byIndex[10], [this, b = byIndex[10]] {
        期限切れリスト();
        release(b);
    });

    QPushButton *manual = makeMenuButton(this, QStringLiteral("Cmd_使用説明書印刷"), QStringLiteral("使用説明書 印刷"),
                                         cell(6, true), bgrColor(ProgramColour));
    onPressed(manual, [this, manual] { openUserManualButton(manual); });

    // The roll-over acts on a click only: Enter does not press it.
    m_rollover = makeMenuButton(this, QStringLiteral("Cmd_期末繰越"), QString(), cell(7, false),
                                bgrColor(RolloverColour), 12, false);
    // Stays disabled until the start-up has determined whether the month in use may be rolled
    // over.
    m_rollover->setEnabled(false);
    onPressed(m_rollover, [this] { rollover(m_rollover); });

    QPushButton *remote = makeMenuButton(this, QStringLiteral("Cmd_リモート"), QStringLiteral("リモートサポートを受ける"),
                                         cell(7, true), bgrColor(RemoteColour));
    onPressed(remote, [this, remote] { remoteSupport(remote); });

    QPushButton *end = makeMenuButton(this, QStringLiteral("Cmd_END"), QStringLiteral("システム終了"),
                                      menuWideCell(FirstRowTop, 8), Qt::black);
    onPressed(end, [this] { close(); });
    onEnter(end, [this] { close(); });
}

// Looks the program up again at each press and releases the button whether or not anything was
// started.
void MainMenuWindow::startProgramOf(int index, QPushButton *button)
{
    if (const ProgramInfo *program = mainMenuProgram(index))
        startMenuProgram(m_state.installFolder, *program, this);
    release(button);
}

void MainMenuWindow::openUserManualButton(QPushButton *button)
{
    // The result 1 covers both a missing file and a desktop that could not open it, so one message
    // serves for both.
    if (OpenUserManual(m_state.installFolder) == 1) {
        // The file is named, so that whoever sets up the practice knows what to put where.
        MessageService::show(QStringLiteral("使用説明書を開くことができません。\r説明書ファイルを確認してください。\r（%1）")
                                 .arg(QDir::toNativeSeparators(userManualPath(m_state.installFolder))),
                             QStringLiteral("エラー"), MsgIcon::Exclamation, MsgButtons::Ok, 1, this);
    }
    release(button);
}

void MainMenuWindow::remoteSupport(QPushButton *button)
{
    const MsgResult answer = MessageService::show(
        QStringLiteral("リモートサポートを受けるには、インターネット接続が必要です。\r\nホームページを開いてもよろしいですか？"),
        QStringLiteral("リモートサポート"), MsgIcon::Question, MsgButtons::YesNo, 1, this);
    if (answer == MsgResult::Yes)
        openWithDesktop(remoteSupportUrl());
    release(button);
}

// A false result means the hand-over did not take place: the menu stays and its button is
// released. After a successful one the window closes, so the button needs no release.
void MainMenuWindow::rollover(QPushButton *button)
{
    if (!handOverToProgram(m_state.installFolder, rolloverProgram(),
                           QStringLiteral("[期末繰越]を実行するとメニューは終了されます。\r\n実行してもよろしいですか？"),
                           QStringLiteral("期末繰越"), this)) {
        release(button);
        return;
    }
    close();
}

// Runs the dialog and, if it was accepted, shows the chosen name.
void MainMenuWindow::practitionerSwitch(QPushButton *button)
{
    // exec() runs its own event loop, in which this window and its buttons could be destroyed; the
    // guard then becomes null instead of dangling.
    QPointer<QPushButton> guard(button);
    {
        PractitionerDialog dialog(m_state, practitionerLabel(), this);
        // A dialog that reports itself unusable is never shown, and the label stays as it was.
        if (dialog.isUsable() && dialog.exec() == QDialog::Accepted)
            setPractitionerLabel(practitionerLabelText(dialog.chosenName()));
    }
    release(guard);
}

void MainMenuWindow::monthSwitch(QPushButton *button)
{
    QPointer<QPushButton> guard(button);
    {
        // The dialog gets m_state by reference and stores the new month in it before accepting, so
        // m_state.month() below is already the chosen month.
        MonthSwitchDialog dialog(m_state, m_workDb, this);
        if (dialog.exec() == QDialog::Accepted)
            applyMonthSwitch(m_state.month());
    }
    release(guard);
}

void MainMenuWindow::setPractitionerLabel(const QString &text)
{
    m_practitioner->setText(text);
}

QString MainMenuWindow::practitionerLabel() const
{
    return m_practitioner->text();
}

QString MainMenuWindow::latestMonthFolder() const
{
    return m_latestMonth->text();
}

// Brings the heading and the roll-over button in line with a month already stored in m_state; it
// does not change the state itself.
void MainMenuWindow::applyMonthSwitch(const QDate &month)
{
    m_heading->setText(headingText(month));
    m_rollover->setText(rolloverCaption(month, true));
    // Only the newest month can be rolled over. With 202405 as the newest folder, switching to
    // 202404 leaves the button disabled, and switching back to 202405 enables it.
    m_rollover->setEnabled(false);
    if (m_state.currentMonthFolder == m_latestMonth->text())
        m_rollover->setEnabled(true);
}

void MainMenuWindow::showMasterMenu()
{
    // The menu deletes itself on closing, which clears m_master, so the next call builds a new
    // one.
    if (!m_master) {
        m_master = new MasterMenuWindow(this);
        // It goes with the main window, which takes the quit request.
        takeProgramWindow(m_master, nullptr, TitleBarClose::Closes);
        connect(m_master, &MasterMenuWindow::closed, this, [this] {
            // closeEvent() sets m_closed before it closes that menu; without this test the main
            // menu would reappear while the launcher is ending.
            if (!m_closed)
                show();
        });
    }
    m_master->show();
    hide();
}

// Prepares both lists before showing either preview. The month database is opened for this call
// only, while the lists are built in the shared work database.
void MainMenuWindow::期限切れリスト()
{
    Database monthDb;
    QString error;
    if (!openMonthFolder(monthDb, m_state, m_state.currentMonthFolder, &error)) {
        MessageService::show(QStringLiteral("月度データ（%1）を開くことができません。\r\n【エラー内容】\r\n")
                                     .arg(m_state.currentMonthFolder)
                                 + error,
                             QStringLiteral("エラー"), MsgIcon::Critical, MsgButtons::Ok, 1, this);
        return;
    }
    const QString today = FormatEra(QDate::currentDate(), QStringLiteral("ggg e年m月d日")).value_or(QString());
    // Each list is filled in, and read from, work tables of its own.
    const auto list = [&](auto fill, const QString &table, const QString &templateName, const QString &title,
                          const PrintMessage &noData) {
        WorkTablePrint print;
        print.linked = &m_workDb;
        print.fill = [&](Database &work) { fill(monthDb, work, m_state.month(), m_state.institutionNumber()); };
        print.checkedTable = table;
        print.noData = noData;
        print.report = [&](Database &) { return listRequest(templateName, title, today, m_state.month()); };
        return preparePrint(print);
    };
    // Declared outside the try block so that a finished consent list is still at hand when the age
    // list fails.
    PreparedPrint consentList;
    PreparedPrint ageList;
    bool consentFilled = false;
    QString failure;
    try {
        consentList = list(fillConsentExpiryList, QStringLiteral("W_期末繰越（同意要加療日）"),
                           QStringLiteral("R_期末繰越（要加療日）.rpt"), QString::fromUtf16(ConsentExpiryListTitle),
                           {QStringLiteral("同意期間 期限切れデータはありません。"), QStringLiteral("印刷データ"),
                            MsgIcon::Information});
        // Tells a prepared consent list from the empty object left behind when its own preparation
        // threw.
        consentFilled = true;
        ageList = list(fillAgeMilestoneList, QStringLiteral("W_期末繰越（満年齢）"),
                       QStringLiteral("R_期末繰越（満年齢）.rpt"), QString::fromUtf16(AgeMilestoneListTitle),
                       {QStringLiteral("満65歳、満70歳及び満75歳到達者データはありません。"), QStringLiteral("印刷"),
                        MsgIcon::Information});
    } catch (const DbError &e) {
        failure = e.message();
    }
    // The notice that no consent data exists comes first, even if the age list failed. A consent
    // list with rows waits until after the age list and is not shown after a failure.
    if (consentFilled && consentList.noData)
        showPrint(consentList, this);
    if (!failure.isEmpty()) {
        MessageService::show(QStringLiteral("月度データ（%1）の一覧表を読み込むことができません。\r\n【エラー内容】\r\n")
                                     .arg(m_state.currentMonthFolder)
                                 + failure,
                             QStringLiteral("エラー"), MsgIcon::Critical, MsgButtons::Ok, 1, this);
        return;
    }
    showPrint(ageList, this);
    if (!consentList.noData)
        showPrint(consentList, this);
}

void MainMenuWindow::closeEvent(QCloseEvent *event)
{
    // A repeated close is accepted without running the shutdown or emitting ended() again.
    if (m_closed) {
        event->accept();
        return;
    }
    // Set before anything is closed, because closing the master-data menu calls back into this
    // window.
    m_closed = true;
    // Those still running after the wait are named; the menu ends all the same.
    CloseSubPrograms(m_state.installFolder, this);
    if (m_master)
        m_master->close();
    // The work database is closed before ended() is emitted; main() has queued the quit, so this
    // handler still returns normally.
    m_workDb.close();
    event->accept();
    emit ended();
}

} // namespace kb::launcher
