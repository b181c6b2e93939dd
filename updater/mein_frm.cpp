/*
 * Builds the updater's window and carries the user from start-up to the end of the run. The
 * constructor only lays out the window; start() must follow, because it fills the install folder,
 * the voice and the request to the launcher that startRun() hands to runUpdate(). The two buttons
 * lead to startRun() and endProgram(), and the outcome of a run decides whether the window stays
 * for another try or the program ends. While the launcher still runs, a timer holds back the
 * window's place on top of the others.
 */
#include "updater/mein_frm.h"

#include "common/apppaths.h"
#include "common/command.h"
#include "common/formparts.h"
#include "common/programstart.h"
#include "common/scriptedinput.h"
#include "common/step.h"
#include "platform/messageservice.h"
#include "common/windowplacement.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace kb::updater {

const QString MEIN_Frm::Caption = QString::fromUtf16(UpdaterCaption);
const QString MEIN_Frm::RunningText = QStringLiteral("ケルボラ 更新プログラムは、既に開かれています。");

namespace {

QString colour(unsigned bgr) { return bgrColor(bgr).name(); }

// The background is transparent so that a shape behind the text shows through. The colour is given
// as blue, green, red from the high byte down: 0x000000C0 is a red, 0x00800000 a blue.
QLabel *label(QWidget *parent, const QString &name, const QString &text, const QRect &place, unsigned bgr = 0,
              bool bold = false)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(place);
    l->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(colour(bgr)));
    QFont f = l->font();
    f.setFamily(ipaFontFamily(QStringLiteral("ＭＳ Ｐゴシック")));
    f.setBold(bold);
    l->setFont(f);
    return l;
}

// Takes off every separator at the end, so "D:/kb//" becomes "D:/kb". The size test leaves a
// folder that is only "/" as it is.
QString withoutTrailingSeparator(QString folder)
{
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        folder.chop(1);
    return folder;
}

} // namespace

MEIN_Frm::MEIN_Frm(const QString &updaterFolder, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowStaysOnTopHint),
      m_updaterFolder(withoutTrailingSeparator(updaterFolder))
{
    setObjectName(QStringLiteral("MEIN_Frm"));
    setWindowTitle(Caption);
    buildWindow();
}

MEIN_Frm::~MEIN_Frm() = default;

void MEIN_Frm::buildWindow()
{
    // The order matters: widgets made later lie over earlier ones. The grey shape comes first and
    // sits 90 twips further right and down, so it looks like the shadow of the light one, and the
    // title made after both lies on top.
    for (const auto &[name, left, top, fill] :
         {std::tuple{"Shape_2", 330, 300, 0x00808080u}, std::tuple{"Shape_1", 240, 210, 0x00C0FFFFu}}) {
        auto *shape = new QFrame(this);
        shape->setObjectName(QString::fromUtf8(name));
        shape->setGeometry(twipsRect(left, top, 8520, 630));
        shape->setStyleSheet(QStringLiteral("QFrame { background: %1; border: 1px solid %2; }")
                                 .arg(colour(fill), colour(0x00404040)));
    }
    QLabel *title = label(this, QStringLiteral("Label_タイトル"), QStringLiteral("ケルボラ更新プログラム＜岬野県＞"),
                          twipsRect(240, 210, 8520, 630), 0x00800000, true);
    title->setAlignment(Qt::AlignCenter);
    // Starts from the font that label() has set, so the family and the bold face stay and only the
    // size changes.
    QFont big = title->font();
    big.setPointSize(16);
    title->setFont(big);

    label(this, QStringLiteral("Label1"), QStringLiteral("ケルボラシステムの更新処理を開始します。"),
          twipsRect(360, 1080, 8400, 300));
    label(this, QStringLiteral("Label2"), QStringLiteral("内容を確認し、「更新開始」ボタンを押して下さい。"),
          twipsRect(360, 1440, 8400, 300));
    label(this, QStringLiteral("Label3"), QStringLiteral("※更新プログラムを実行する前に、ケルボラのバックアップをお勧めします。"),
          twipsRect(360, 1800, 8400, 300), 0x000000C0);

    auto *frame = new QGroupBox(QStringLiteral("Ver.250501 更新内容"), this);
    frame->setObjectName(QStringLiteral("FrameA"));
    frame->setGeometry(twipsRect(360, 2280, 8400, 2700));
    label(frame, QStringLiteral("Label_内容1"), QStringLiteral("・まる福申請書の施術証明欄　印字切替対応"),
          twipsRect(240, 420, 7800, 300), 0x00000080);
    label(frame, QStringLiteral("Label_内容2"), QStringLiteral("・集計表不具合対応"), twipsRect(240, 780, 7800, 300),
          0x00000080);

    m_start = new QPushButton(QStringLiteral("更新開始"), this);
    m_start->setObjectName(QStringLiteral("Cmd_開始"));
    m_start->setGeometry(twipsRect(2400, 5400, 2000, 900));
    m_exit = new QPushButton(QStringLiteral("終了"), this);
    m_exit->setObjectName(QStringLiteral("Cmd_Esc"));
    m_exit->setGeometry(twipsRect(4800, 5400, 2000, 900));
    m_status = addStatusBar(this, 9135, 7680);
    setWholeSize(this, QSize(twips(9135), twips(7680)));

    onClick(m_start, this, [this] { startRun(); });
    onClick(m_exit, this, [this] { endProgram(); });
}

void MEIN_Frm::showStatus(const QString &text)
{
    setProgress(m_status, text);
}

bool MEIN_Frm::start()
{
    // Before anything of the window is shown: a start that may not go on says so alone.
    if (!announceSingleInstance(m_registry, {Caption, RunningText}))
        return false;
    // No program asks the updater to quit; a close waits for the run's end.
    takeProgramWindow(this, nullptr, TitleBarClose::ClosesOutsideBoxes);
    move(0, 0);
    show();
    raise();
    takeStepEvents();
    m_installFolder = withoutTrailingSeparator(appPaths().InstallFolder);

    m_voice = createVoice();
    speak(m_voice.get(), {QStringLiteral("ケルボラ更新プログラムを開始しました"),
                          QStringLiteral("Enterキーを押して　更新を開始して下さい")});

    showStatus(QStringLiteral("※※　バージョン確認中　※※※"));
    // A refusal here returns false after the window has been shown; main() then leaves without
    // entering the event loop.
    if (!editionAccepted(m_installFolder)) {
        failProgramStart(QStringLiteral("このシステムは、岬野版ではありません。確認してください。"),
                         QStringLiteral("バージョン不正"), this);
        return false;
    }

    // Asked once, without waiting here: the run waits for the launcher to end.
    const QString launcher = QString::fromUtf16(LauncherCaption);
    // The wait time is read here, so setLauncherWait() has an effect only before start(). The
    // object is made even when no launcher runs, and startRun() passes it on to the run.
    m_launcherQuit = std::make_unique<QuitAndWait>(m_installFolder, QStringList{launcher}, m_launcherWaitMs);
    // A launcher that cannot end at once names in a box the programs it waited
    // for in vain: a box of another program that a window kept on top would
    // hide. The window is kept on top again once the launcher has ended.
    if (WindowRegistry::isRunning(m_installFolder, launcher)) {
        setKeptOnTop(false);
        m_launcherWatch = new QTimer(this);
        m_launcherWatch->setInterval(LauncherWatchMs);
        // The caption is captured by value because the timer goes on firing after start() has
        // returned.
        connect(m_launcherWatch, &QTimer::timeout, this, [this, launcher] {
            if (WindowRegistry::isRunning(m_installFolder, launcher))
                return;
            m_launcherWatch->stop();
            setKeptOnTop(true);
        });
        m_launcherWatch->start();
    }

    showStatus(QString());
    m_start->setDefault(true);
    m_start->setFocus();
    startScriptedInput();
    return true;
}

// Changing the flag hides a shown window, so it must be shown again, and a call that would change
// nothing returns first to spare that. The window is raised only on its way back to the top;
// otherwise it could cover the box it has just made room for.
void MEIN_Frm::setKeptOnTop(bool onTop)
{
    if (onTop == bool(windowFlags() & Qt::WindowStaysOnTopHint))
        return;
    // The flag takes effect on a window shown anew.
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    show();
    if (onTop)
        raise();
}

// Runs the update to its end within the click. Both buttons are off meanwhile, so that neither a
// second run nor the exit can be clicked during it. The settings hold plain pointers to the voice
// and the launcher request, which the window goes on owning.
void MEIN_Frm::startRun()
{
    m_start->setEnabled(false);
    m_exit->setEnabled(false);
    RunSettings settings;
    settings.installFolder = m_installFolder;
    settings.updaterFolder = m_updaterFolder;
    settings.voice = m_voice.get();
    settings.parent = this;
    settings.launcherQuit = m_launcherQuit.get();
    settings.hooks.status = [this](const QString &text) { showStatus(text); };
    m_lastOutcome = runUpdate(settings);
    m_start->setEnabled(true);
    m_exit->setEnabled(true);
    // After Cancelled or Stopped the window stays open and 更新開始 can be pressed again, with the
    // same launcher request. The other outcomes leave nothing to repeat and end the program.
    switch (m_lastOutcome) {
    case RunOutcome::Cancelled:
    case RunOutcome::Stopped:
        m_start->setFocus();
        break;
    case RunOutcome::NotRunnable:
    case RunOutcome::Ended:
    case RunOutcome::Completed:
        endProgram();
        break;
    }
}

void MEIN_Frm::endProgram()
{
    close();
    QCoreApplication::quit();
}

} // namespace kb::updater
