#include "platform/wheelstepper.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A list dialog as the search dialogs build it: a hidden position label, the
// scroll bar and a list cell.
struct ListDialog
{
    explicit ListDialog(int records)
    {
        dialog = std::make_unique<QDialog>();
        position = new QLabel(QStringLiteral("1"), dialog.get());
        position->setObjectName(QStringLiteral("MouseWHEEL値"));
        position->hide();
        scrollBar = new QScrollBar(Qt::Vertical, dialog.get());
        scrollBar->setObjectName(QStringLiteral("VScroll"));
        scrollBar->setRange(1, records);
        cell = new QLabel(QStringLiteral("0001"), dialog.get());
        cell->setObjectName(QStringLiteral("Lab_患者ID"));
    }

    int current() const { return position->text().toInt(); }

    std::unique_ptr<QDialog> dialog;
    QLabel *position;
    QScrollBar *scrollBar;
    QLabel *cell;
};

// Returns whether the event was consumed before reaching the widget.
bool turnWheel(QWidget *target, int delta)
{
    QWheelEvent event(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    event.ignore();
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

TEST(WheelStepperRule, StepsOneRecordWithinTheList)
{
    struct Case
    {
        int position;
        int delta;
        int maximum;
        int expected;
    };
    const Case cases[] = {
        {1, -120, 30, 2},  // toward the user: one record down
        {5, 120, 30, 4},   // away: one record up
        {30, -120, 30, 30}, // at the last position nothing changes
        {1, 120, 30, 1},   // at the first position nothing changes
        {7, -1, 30, 8},    // a high-resolution step is still one record
        {7, 960, 30, 6},   // a large turn is still one record
        {0, -120, 30, 1},  // an empty label starts the list at 1
        {0, 120, 30, 1},
        {1, -120, 0, 1},   // empty list
        {40, -120, 30, 30}, // the list shrank under the label
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kb::WheelStepper::steppedPosition(c.position, c.delta, c.maximum), c.expected)
            << c.position << " " << c.delta << " " << c.maximum;
    }
}

TEST(WheelStepper, EachWheelEventInTheDialogIsOneStepAndIsConsumed)
{
    ListDialog list(30);
    kb::WheelStepper *stepper = kb::HookMouseWheel(list.dialog.get());
    ASSERT_NE(stepper, nullptr);
    EXPECT_EQ(kb::HookMouseWheel(list.dialog.get()), stepper); // hooked once only
    QSignalSpy spy(stepper, &kb::WheelStepper::positionStepped);

    EXPECT_TRUE(turnWheel(list.cell, -120));
    EXPECT_EQ(list.current(), 2);
    for (int i = 0; i < 3; ++i)
        turnWheel(list.cell, -8); // touchpad-sized steps
    EXPECT_EQ(list.current(), 5);
    EXPECT_TRUE(turnWheel(list.scrollBar, 120));
    EXPECT_EQ(list.current(), 4);
    // The scroll bar never moved by itself: the dialog moves it from the label.
    EXPECT_EQ(list.scrollBar->value(), 1);

    // A turn without vertical distance is swallowed without a step.
    EXPECT_TRUE(turnWheel(list.dialog.get(), 0));
    EXPECT_EQ(list.current(), 4);

    // At the end the label is still written back and the dialog told.
    list.position->setText("30");
    spy.clear();
    turnWheel(list.cell, -120);
    EXPECT_EQ(list.current(), 30);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 30);
}

TEST(WheelStepper, DialogsHookedTogetherStepIndependently)
{
    ListDialog patients(30);
    ListDialog doctors(10);
    kb::HookMouseWheel(patients.dialog.get());
    kb::HookMouseWheel(doctors.dialog.get());

    turnWheel(doctors.cell, -120);
    turnWheel(doctors.cell, -120);
    turnWheel(patients.cell, -120);
    EXPECT_EQ(doctors.current(), 3);
    EXPECT_EQ(patients.current(), 2);

    // Unhooking the later dialog leaves the earlier one working.
    kb::UnhookMouseWheel(doctors.dialog.get());
    turnWheel(doctors.cell, -120);
    turnWheel(patients.cell, -120);
    EXPECT_EQ(doctors.current(), 3);
    EXPECT_EQ(patients.current(), 3);

    // An unhooked dialog gets its wheel events as before.
    const int before = doctors.scrollBar->value();
    turnWheel(doctors.scrollBar, -120);
    EXPECT_NE(doctors.scrollBar->value(), before);
}

TEST(WheelStepper, DialogWithoutTheListControlsIsLeftAlone)
{
    QDialog plain;
    auto *child = new QLabel("x", &plain);
    kb::HookMouseWheel(&plain);
    EXPECT_FALSE(turnWheel(child, -120));
}

TEST(WheelStepper, DestroyedDialogTakesItsHookWithIt)
{
    auto list = std::make_unique<ListDialog>(5);
    QPointer<kb::WheelStepper> stepper = kb::HookMouseWheel(list->dialog.get());
    list.reset();
    EXPECT_TRUE(stepper.isNull());

    ListDialog other(5);
    kb::HookMouseWheel(other.dialog.get());
    turnWheel(other.cell, -120);
    EXPECT_EQ(other.current(), 2);
    EXPECT_EQ(kb::HookMouseWheel(nullptr), nullptr);
    kb::UnhookMouseWheel(nullptr);
}

} // namespace
