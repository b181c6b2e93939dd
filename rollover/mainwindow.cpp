/*
 * Shows the roll-over window, loads the months to roll from and to, and starts the roll-over on
 * request. load() comes first: it announces the program, shows the window and fills m_setup, and
 * until that has succeeded the start button stays disabled. startClicked() passes m_setup and the
 * work database to the run and closes the window once an attempt was made. A failed load and
 * closeEvent() both end the program, and m_ended keeps that from happening twice.
 */
#include "rollover/mainwindow.h"

#include "common/command.h"
#include "common/step.h"
#include "common/formparts.h"
#include "common/programstart.h"
#include "common/scriptedinput.h"
#include "platform/windowregistry.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>

namespace kb::rollover {

namespace {

const int FormWidth = 6600;  // twips
const int FormHeight = 4500; // twips

// Draws a plain frame with a label. The parent owns it, so callers may ignore the returned
// pointer.
QLabel *addShape(QWidget *parent, const QString &name, const QRect &rect, unsigned bgr)
{
    auto *shape = new QLabel(parent);
    shape->setObjectName(name);
    shape->setGeometry(rect);
    shape->setFrameShape(QFrame::Box);
    shape->setStyleSheet(QStringLiteral("QLabel { border: 2px solid %1; }").arg(bgrColor(bgr).name()));
    return shape;
}

} // namespace

MainWindow::MainWindow(WindowRegistry &registry, QWidget *parent) : QWidget(parent), m_registry(registry)
{
    setObjectName(QStringLiteral("MEIN_Frm"));
    setWindowTitle(QString::fromUtf16(RolloverCaption));
    buildForm();
    takeProgramWindow(this, &m_registry, TitleBarClose::Closes);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildForm()
{
    setFixedSize(twips(FormWidth), twips(FormHeight));
    move(0, 0);

    addShape(this, QStringLiteral("Shape1"), twipsRect(120, 120, FormWidth - 240, 3180), 0x808080);
    addTitleBox(this, QStringLiteral("期末繰越"), 1800, 240, 3000, 480);
    addDialogLabel(this, QStringLiteral("lbl_説明1"), QStringLiteral("期末繰越を実行します。"), 480, 900, 5640, 300);
    addDialogLabel(this, QStringLiteral("lbl_説明2"), QStringLiteral("『更新月』を確認し、更新開始ボタンを選択してください。"),
                   480, 1200, 5640, 300);

    auto *frame = new QGroupBox(QStringLiteral("更新月"), this);
    frame->setObjectName(QStringLiteral("Frame_更新月"));
    // The labels below are children of this frame, so their positions count from its corner and
    // not from the window's.
    frame->setGeometry(twipsRect(480, 1620, 5640, 900));
    m_from = addDialogLabel(frame, QStringLiteral("更新元"), QString(), 240, 360, 1500, 360);
    addDialogLabel(frame, QStringLiteral("lbl_から"), QStringLiteral("から"), 1800, 360, 600, 360);
    m_to = addDialogLabel(frame, QStringLiteral("更新先"), QString(), 2520, 360, 1500, 360);
    addDialogLabel(frame, QStringLiteral("lbl_へ更新"), QStringLiteral("へ更新"), 4080, 360, 1200, 360);
    for (QLabel *month : {m_from, m_to}) {
        QFont font = month->font();
        font.setBold(true);
        month->setFont(font);
        month->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(bgrColor(0x0000C0).name()));
    }

    // Created before the buttons that stand on it: later siblings lie on top, so the frame neither
    // covers them nor takes their clicks.
    addShape(this, QStringLiteral("Shape2"), twipsRect(120, 3360, FormWidth - 240, 660), 0x808080);
    m_start = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("更新開始"), this);
    m_start->setObjectName(QStringLiteral("Cmd_更新開始"));
    m_start->setGeometry(twipsRect(1200, 3420, 1800, 540));
    m_exit = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("終了"), this);
    m_exit->setObjectName(QStringLiteral("Cmd_Esc"));
    m_exit->setGeometry(twipsRect(3600, 3420, 1800, 540));
    // Enabled by load() once m_setup is filled.
    m_start->setEnabled(false);

    m_statusBar = addStatusBar(this, FormWidth, FormHeight);

    onClick(m_start, this, [this] { startClicked(); });
    onCloseClick(m_exit, this);
}

void MainWindow::showProgress(const QString &text)
{
    setProgress(m_statusBar, text);
}

// False comes about in two ways. If the announcement fails, the window was not shown and ended()
// is not emitted; if loading fails, the window is already up and ended() is emitted.
bool MainWindow::load()
{
    // Before anything of the window is shown: a start that may not go on says so alone.
    if (!announceSingleInstance(m_registry, {QString::fromUtf16(RolloverCaption), QString::fromUtf16(RolloverRunningText)}))
        return false;
    show();
    takeStepEvents();
    m_setup = loadRollover(m_workDb, [this](const QString &text) { showProgress(text); });
    if (!m_setup) {
        // Set before the signal, so a later close event does not close the database and emit
        // ended() again.
        m_ended = true;
        m_workDb.close();
        emit ended();
        return false;
    }
    m_from->setText(m_setup->fromLabel);
    m_to->setText(m_setup->toLabel);
    m_start->setEnabled(true);
    // Comes last, so that scripted input finds the months filled in and the start button enabled.
    startScriptedInput();
    return true;
}

void MainWindow::startClicked()
{
    if (!m_setup)
        return;
    // Draws at once, without waiting for the event loop, before startRollOver takes over this
    // thread.
    repaint();
    const bool attempted =
        startRollOver(*m_setup, m_workDb, [this](const QString &text) { showProgress(text); }, this);
    // Without an attempt the window stays open and the button can be pressed again.
    if (attempted)
        close();
}

// A window can receive more than one close event, so the clean-up runs under m_ended. The database
// is closed and the registration withdrawn before ended() tells others that the program is over.
void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!m_ended) {
        m_ended = true;
        m_workDb.close();
        m_registry.withdraw();
        emit ended();
    }
    event->accept();
}

} // namespace kb::rollover
