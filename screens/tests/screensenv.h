#pragma once

#include "platform/messageservice.h"
#include "testsupport/layoutcheck.h"
#include "testsupport/programenv.h"
#include "testsupport/testsupport.h"

#include <QString>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

class QDialog;
class QWidget;

namespace kb::test {

// Clicks the push button of that name in the window; fails the test where
// there is none.
void clickIn(QWidget *window, const QString &button);

// A fault the layout check still finds and that is left for later: the start
// of its fault line ("<window>: <control>: "), the test that finds it and why
// it stays.
struct KnownFault
{
    QString test;
    QString fault;
    QString why;
};

// The faults left for later, listed in windows_test.cpp. The overlaps the
// forms mean are the layout check's own (formOverlaps()).
const QList<KnownFault> &knownFaults();

// Looks at every window a test opens; at its end fails with every fault found
// that is not a known one, and with every known one of the test that no longer
// shows.
class ScreensTest : public ::testing::Test, public ScriptedProgram
{
public:
    // Checks every visible window (and writes its picture when asked to).
    void look(const QString &step);
    // Runs `open`, which shows a modal dialog, looks while it is open and closes it.
    void lookAtModal(const QString &step, const std::function<void()> &open);
    // Runs `open`, which shows a modal dialog, hands the dialog to `inspect`
    // once it is up and closes it; false when no dialog came.
    static bool withModal(const std::function<void()> &open, const std::function<void(QDialog *)> &inspect);
    // Closes the report previews that are open.
    static void closePreviews();

protected:
    void TearDown() override;

private:
    QStringList m_faults;
};

} // namespace kb::test
