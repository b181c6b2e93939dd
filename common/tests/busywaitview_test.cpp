// What a program with windows shows while a statement waits for another
// program's lock: in every window, over its status line, which files it
// waits for, in the window's width; every window on the screen as it is,
// also one shown just before the wait; and, once the wait is over, the status
// line with the step's own text again.
#include "common/busywaitview.h"
#include "common/formparts.h"
#include "common/programstart.h"
#include "platform/database.h"
#include "platform/dbfailure.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace kb;

// The test program's QApplication, made once, as a program makes its own:
// its start installs the view, as every window program's does.
void startApplication()
{
    static int argc = 1;
    static char name[] = "busywaitview_test";
    static char *argv[] = {name, nullptr};
    if (!qApp)
        makeWindowApplication(argc, argv).release();
}

const QString Head = QStringLiteral("※※　ほかのプログラムがデータ（");
const QString Tail = QStringLiteral("）を使い終わるのを待っています　※※");

// The names a notice shows, read back from its lines.
QString namesShown(const QStringList &lines)
{
    const QString joined = lines.join(QString());
    if (!joined.startsWith(Head) || !joined.endsWith(Tail))
        return QStringLiteral("<sentence broken: %1>").arg(joined);
    return joined.mid(Head.size(), joined.size() - Head.size() - Tail.size());
}

// The lines fit the width, keep the sentence whole, and show the names whole
// or shortened in the middle with the last file's own name kept.
void expectReadable(const QStringList &lines, const QString &names, const QFontMetrics &metrics, int width)
{
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), width) << qPrintable(line);
    const QString shown = namesShown(lines);
    const QString native = QDir::toNativeSeparators(names);
    if (shown == native)
        return;
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << qPrintable(shown);
    EXPECT_TRUE(shown.endsWith(QDir::separator() + QFileInfo(names).fileName())) << qPrintable(shown);
    EXPECT_TRUE(shown.startsWith(native.left(1))) << qPrintable(shown);
}

TEST(BusyWaitLines, FitTheWidthWithTheSentenceAndTheFilesOwnNameWhole)
{
    startApplication();
    const QFontMetrics metrics(QApplication::font());
    const QString shortPath = QStringLiteral("/srv/Work.mdb");
    const QString longPath = QStringLiteral("/home/uketsuke/ケルボラ/インストール先/Data/202410/ケルボラ.dat");
    const QString twoFiles = QStringLiteral("/home/uketsuke/ケルボラ/Exe/郵便番号.mdb、/home/uketsuke/ケルボラ/Exe/様式設定.mdb");
    // The widths of a notice in the narrowest windows of the system (the
    // launcher's dialogs, the tally), a wide one, and narrower than any.
    for (const int width : {377 - 12, 418 - 12, 1366 - 12, 200}) {
        for (const QString &names : {shortPath, longPath, twoFiles}) {
            SCOPED_TRACE(qPrintable(QStringLiteral("%1 px: %2").arg(width).arg(names)));
            const QStringList lines = busyWaitLines(names, metrics, width);
            if (metrics.horizontalAdvance(busyWaitText(names)) <= width) {
                EXPECT_EQ(lines, QStringList{busyWaitText(names)});
                continue;
            }
            if (width > 200)
                expectReadable(lines, names, metrics, width);
        }
    }
    // The whole text on one line where it fits, as before.
    EXPECT_EQ(busyWaitText(shortPath), Head + shortPath + Tail);
    EXPECT_EQ(busyWaitLines(shortPath, metrics, 2000), QStringList{Head + shortPath + Tail});
    // A window narrower than any of the system's still gets lines of its width.
    for (const QString &line : busyWaitLines(longPath, metrics, 120))
        EXPECT_LE(metrics.horizontalAdvance(line), 120) << qPrintable(line);
}

struct ShownWindow
{
    std::unique_ptr<QWidget> window;
    QStatusBar *bar = nullptr;
    QStringList lines;
    QFont font;
    QRect notice;
    QString barDuring;
    bool onScreenAsItIs = false;
};

TEST(BusyWaitView, EveryWindowSaysWhatItWaitsForInItsWidthAndIsOnTheScreen)
{
    startApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("ケルボラ/インストール先/Exe"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/Work.mdb");
    Database db;
    db.open(path, std::nullopt, Database::OpenMode::ReadWriteCreate);
    db.execScript(QStringLiteral("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);"));
    Database other; // another program in the middle of its write
    other.open(path);
    other.execScript(QStringLiteral("BEGIN EXCLUSIVE"));

    const QString step = QStringLiteral("※※　受療者票 書き込み中　※※");
    std::vector<ShownWindow> shown;
    // The launcher's dialogs and the tally are the narrowest windows with a
    // status line; the last window is shown just before the wait, and so has
    // never been told by the desktop that it is on the screen.
    for (const int width : {377, 418, 640}) {
        ShownWindow s;
        s.window = std::make_unique<QWidget>();
        s.window->setFixedSize(width, 160);
        s.bar = addStatusBar(s.window.get(), width * 15, 160 * 15);
        s.bar->showMessage(step);
        s.window->show();
        if (width != 640) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(s.window.get()));
        }
        shown.push_back(std::move(s));
    }

    setBusyWaitLimit(700);
    QElapsedTimer clock;
    bool busyCursor = false;
    setBusyWaitHook([&] {
        if (!clock.isValid())
            clock.start();
        if (clock.elapsed() < 2 * BusyWaitRepaintMs || !shown.back().lines.isEmpty())
            return;
        const QCursor *cursor = QGuiApplication::overrideCursor();
        busyCursor = cursor && cursor->shape() == Qt::WaitCursor;
        for (ShownWindow &s : shown) {
            auto *notice = s.window->findChild<QWidget *>(QStringLiteral("BusyWaitNotice"));
            if (!notice)
                continue;
            s.lines = notice->accessibleName().split(QLatin1Char('\n'));
            s.font = notice->font();
            s.notice = notice->geometry();
            s.barDuring = s.bar->currentMessage();
            const QImage onScreen = s.window->screen()->grabWindow(s.window->winId()).toImage().convertToFormat(
                QImage::Format_RGB32);
            const QImage asItIs = s.window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            s.onScreenAsItIs = onScreen == asItIs;
        }
    });
    try {
        db.exec(QStringLiteral("UPDATE t SET v = 2"));
        ADD_FAILURE() << "a held file was written";
    } catch (const DbError &e) {
        EXPECT_EQ(engineFailureKind(e.code()), EngineFailure::Busy);
    }
    setBusyWaitHook({});
    setBusyWaitLimit(BusyWaitLimitMs);
    EXPECT_TRUE(busyCursor);

    for (const ShownWindow &s : shown) {
        SCOPED_TRACE(s.window->width());
        ASSERT_FALSE(s.lines.isEmpty());
        const QFontMetrics metrics(s.font);
        EXPECT_EQ(s.font, s.bar->font());
        // Over the status line, as wide as it, inside the window.
        EXPECT_EQ(s.notice.left(), 0);
        EXPECT_EQ(s.notice.width(), s.window->width());
        EXPECT_EQ(s.notice.bottom(), s.bar->geometry().bottom());
        EXPECT_GE(s.notice.top(), 0);
        EXPECT_GE(s.notice.height(), int(s.lines.size()) * metrics.height());
        expectReadable(s.lines, path, metrics, s.notice.width() - 12);
        // The status line keeps the step's text under the notice.
        EXPECT_EQ(s.barDuring, step);
        EXPECT_TRUE(s.onScreenAsItIs);
        // The notice is gone with the wait, and the step's text is back.
        EXPECT_EQ(s.window->findChild<QWidget *>(QStringLiteral("BusyWaitNotice")), nullptr);
        EXPECT_EQ(s.bar->currentMessage(), step);
    }
    // The narrow windows need the names shortened; the dialog's even two lines.
    EXPECT_TRUE(namesShown(shown[0].lines).contains(QChar(0x2026)));
    EXPECT_GE(shown[0].lines.size(), 2);
    EXPECT_TRUE(namesShown(shown[1].lines).contains(QChar(0x2026)));

    // The cursor goes as soon as the program takes events again.
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
