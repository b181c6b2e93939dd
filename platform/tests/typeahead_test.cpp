// The type-ahead's handler of the window system's events on the Qt it is
// built with. Installed, it holds a key the window system gives at a window a
// box blocks, which Qt drops, and the box reads it; where another handler was
// installed first, Qt keeps that one: the type-ahead says so, and the key is
// dropped as Qt drops it. A Qt that no longer hands its handler every event
// first, keeps another, or stops dropping such a key fails here.
#include "platform/typeahead.h"

#include <QDialog>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

#include <gtest/gtest.h>

namespace {

// A handler of another part of the program, installed before the type-ahead.
class OtherHandler final : public QWindowSystemEventHandler
{
};

QStringList &warnings()
{
    static QStringList said;
    return said;
}

void keepWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg)
        warnings().append(text);
}

// The type-ahead made anew, once `first` (none when null) is installed.
kb::TypeAhead *typeAheadAfter(QWindowSystemEventHandler *first)
{
    delete kb::TypeAhead::instance();
    if (first)
        QWindowSystemInterfacePrivate::installWindowSystemEventHandler(first);
    warnings().clear();
    const QtMessageHandler before = qInstallMessageHandler(keepWarning);
    kb::TypeAhead *typeAhead = kb::TypeAhead::instance();
    qInstallMessageHandler(before);
    return typeAhead;
}

// A window with a box in it, and a box it shows over it with a box of its own.
struct WindowAndBox
{
    WindowAndBox()
    {
        window.resize(200, 80);
        field = new QLineEdit(&window);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        box.setModal(true);
        answer = new QLineEdit(&box);
        answer->setFocus();
    }

    QWidget window;
    QLineEdit *field = nullptr;
    QDialog box{&window};
    QLineEdit *answer = nullptr;
};

TEST(TypeAheadHandler, HoldsAKeyQtDropsAtAWindowABoxBlocksOnlyWhereItWasInstalled)
{
    struct Case
    {
        const char *name;
        bool otherFirst;
        bool holds;
        const char *boxReads;
    };
    const Case cases[] = {
        {"the type-ahead's handler installed", false, true, "7"},
        {"another handler installed first", true, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OtherHandler other;
        kb::TypeAhead *typeAhead = typeAheadAfter(c.otherFirst ? &other : nullptr);
        ASSERT_NE(typeAhead, nullptr);
        EXPECT_EQ(typeAhead->holdsKeysQtWouldDrop(), c.holds);
        EXPECT_EQ(warnings().isEmpty(), c.holds) << warnings().join(u'\n').toStdString();

        WindowAndBox screen;
        // Typed at the window as the box it opens comes up: the window system
        // gives the key there, as it had the keyboard a moment more, and Qt
        // reads it once the box blocks the window.
        for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                screen.window.windowHandle(), t, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
        }
        screen.box.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&screen.box));
        if (c.holds)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.answer->text().isEmpty(); }, 5000));
        else
            QTest::qWait(50);
        EXPECT_EQ(screen.answer->text(), QString::fromUtf8(c.boxReads));
        EXPECT_EQ(screen.field->text(), QString());

        QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(&other);
    }
    // As every other test finds it.
    EXPECT_TRUE(typeAheadAfter(nullptr)->holdsKeysQtWouldDrop());
}

} // namespace
