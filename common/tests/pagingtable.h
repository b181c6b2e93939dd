#pragma once

// The paging rules of the list base as one table over hit counts, run on every
// dialog whose focus after paging differs.

#include "common/tests/listdriver.h"

#include <gtest/gtest.h>

#include <functional>

namespace kb::test {

enum class FocusAfterPage { SameRow, FirstRow };

// open(hits) shows a dialog listing `hits` rows whose key at position p is
// keyAt(p); the caller deletes the dialog.
inline void runPagingTable(const std::function<ListDriver(int hits)> &open, const std::function<QString(int)> &keyAt,
                           FocusAfterPage focus)
{
    const struct
    {
        int hits, position, row, key, expected, expectedRow; // expectedRow -1: as the focus rule says
    } cases[] = {
        {25, 1, 0, Qt::Key_PageDown, 16, -1},
        {25, 1, 5, Qt::Key_PageDown, 16, -1},
        {25, 16, 0, Qt::Key_PageDown, 16, 0}, // 16 + 15 > 25: nothing
        {25, 16, 3, Qt::Key_PageUp, 1, -1},
        {25, 10, 0, Qt::Key_PageUp, 1, -1},
        {25, 1, 0, Qt::Key_Up, 1, 0},       // edge: nothing
        {25, 1, 7, Qt::Key_Up, 1, 6},
        {25, 25, 14, Qt::Key_Down, 25, 14}, // edge: nothing
        {25, 11, 14, Qt::Key_Down, 12, 14},
        {25, 11, 0, Qt::Key_Up, 10, 0},
        {15, 1, 0, Qt::Key_PageDown, 1, 0},
        {15, 1, 14, Qt::Key_Down, 2, 14},
        {31, 31, 2, Qt::Key_PageUp, 16, -1},
    };
    for (const auto &c : cases) {
        const QString label = QStringLiteral("%1 hits, position %2, row %3, key %4")
                                  .arg(c.hits)
                                  .arg(c.position)
                                  .arg(c.row)
                                  .arg(c.key, 0, 16);
        ListDriver d = open(c.hits);
        d.showActive();
        d.scroll()->setValue(c.position);
        d.cell(c.row)->setFocus();
        ASSERT_EQ(d.key(0), keyAt(c.position)) << qPrintable(label);
        d.press(c.key);
        EXPECT_EQ(d.position(), c.expected) << qPrintable(label);
        EXPECT_EQ(d.key(0), keyAt(c.expected)) << qPrintable(label);
        const int last = qMin(14, c.hits - c.expected);
        EXPECT_EQ(d.key(last), keyAt(c.expected + last)) << qPrintable(label);
        if (last < 14) {
            EXPECT_EQ(d.key(last + 1), QString()) << qPrintable(label);
        }
        const int row = c.expectedRow >= 0 ? c.expectedRow : focus == FocusAfterPage::SameRow ? c.row : 0;
        EXPECT_EQ(d.focusedRow(), row) << qPrintable(label);
        delete d.dialog;
    }

    // Down on row 14 until the last hit stands alone in row 0.
    ListDriver d = open(25);
    d.showActive();
    d.cell(14)->setFocus();
    for (int i = 0; i < 30; ++i)
        d.press(Qt::Key_Down);
    EXPECT_EQ(d.position(), 25);
    EXPECT_EQ(d.key(0), keyAt(25));
    EXPECT_EQ(d.key(1), QString());
    delete d.dialog;

    // No hits: the keys and the wheel change nothing shown.
    d = open(0);
    d.showActive();
    d.cell(14)->setFocus();
    for (int key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_PageUp})
        d.press(key);
    EXPECT_EQ(d.keys(), QStringList(15, QString()));
    EXPECT_EQ(d.status(), QStringLiteral("ﾃﾞｰﾀ件数 0 件"));
    delete d.dialog;
}

} // namespace kb::test
