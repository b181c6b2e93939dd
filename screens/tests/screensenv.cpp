/*
 * Gathers layout faults while a test runs and judges them at its end. Each look adds the faults of
 * the visible windows to one list, and TearDown compares that list with the known faults of the
 * running test. Modal dialogs block their opener, so they are inspected from a timer that fires
 * inside the dialog's own event loop.
 */
#include "screens/tests/screensenv.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <iostream>

#include "report/reportpreview.h"

namespace kb::test {

void clickIn(QWidget *window, const QString &button)
{
    auto *b = window ? window->findChild<QPushButton *>(button) : nullptr;
    // The assertion returns from this function only; the caller carries on after the failure.
    ASSERT_NE(b, nullptr) << qPrintable(button);
    b->click();
}

namespace {

QString testName()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? QString::fromUtf8(info->name()) : QString();
}

} // namespace

void ScreensTest::look(const QString &step)
{
    QApplication::processEvents();
    const QList<QWidget *> windows = visibleWindows();
    if (windows.isEmpty())
        ADD_FAILURE() << "no window is shown at " << qPrintable(step);
    for (QWidget *w : windows) {
        m_faults.append(layoutFaults(w));
        const QString title = w->windowTitle().isEmpty() ? widgetName(w) : w->windowTitle();
        saveWindowShot(w, testName() + QLatin1Char('-') + step + QLatin1Char('-') + title);
    }
}

bool ScreensTest::withModal(const std::function<void()> &open, const std::function<void(QDialog *)> &inspect)
{
    bool seen = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // The timer fires once, so a dialog that comes up after this shot is neither inspected nor
        // closed.
        if (!dialog)
            return;
        seen = true;
        inspect(dialog);
        // Ends the dialog's event loop, which lets open() return.
        dialog->reject();
    });
    timer.start(0);
    open();
    return seen;
}

void ScreensTest::lookAtModal(const QString &step, const std::function<void()> &open)
{
    EXPECT_TRUE(withModal(open, [&](QDialog *) { look(step); })) << "no dialog was shown at " << qPrintable(step);
}

void ScreensTest::closePreviews()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<ReportPreview *>(w))
            w->close();
    }
}

void ScreensTest::TearDown()
{
    closePreviews();
    // A window looked at in several steps reports the same fault each time.
    m_faults.removeDuplicates();
    const QString test = testName();
    QStringList unexpected, known;
    for (const QString &f : std::as_const(m_faults)) {
        bool listed = false;
        for (const KnownFault &k : knownFaults()) {
            if (k.test == test && f.startsWith(k.fault)) {
                listed = true;
                // Keeps the listed prefix, not the full fault line, because the loop below looks
                // up entries by that prefix.
                known.append(k.fault);
                std::cout << "known layout fault (" << qPrintable(k.why) << "): " << qPrintable(f) << '\n';
            }
        }
        if (!listed)
            unexpected.append(f);
    }
    for (const KnownFault &k : knownFaults()) {
        if (k.test == test && !known.contains(k.fault))
            ADD_FAILURE() << "mended, take it off the known faults: " << qPrintable(k.fault);
    }
    EXPECT_TRUE(unexpected.isEmpty()) << qPrintable(unexpected.join(QLatin1Char('\n')));
}

} // namespace kb::test
