/*
 * Supplies the one QApplication that the search tests run in, and a thin handle that finds a
 * dialog's widgets by objectName. Row cells are named by a prefix, an underscore and a row from 0
 * to 14. showActive() comes first, because key presses go to whichever widget has the focus.
 */
#pragma once

// Drives a list dialog by keys and objectName, as a user would.

#include "common/programstart.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>

namespace kb::test {

inline QApplication &searchTestApp()
{
    // QApplication keeps a reference to argc and uses argv for its whole life, so all three must
    // be static.
    static int argc = 1;
    static char name[] = "search_tests";
    static char *argv[] = {name, nullptr};
    static QApplication *instance = qApp ? nullptr : kb::makeWindowApplication(argc, argv).release();
    Q_UNUSED(instance);
    return *static_cast<QApplication *>(QCoreApplication::instance());
}

struct ListDriver
{
    QDialog *dialog;
    QString keyCell; // "Lab_患者ID"

    void showActive() const
    {
        dialog->show();
        dialog->activateWindow();
        QApplication::setActiveWindow(dialog);
        (void)QTest::qWaitForWindowActive(dialog);
    }
    QLineEdit *cell(int row) const { return dialog->findChild<QLineEdit *>(keyCell + QStringLiteral("_%1").arg(row)); }
    QString key(int row) const { return cell(row)->text(); }
    QString text(const QString &cellName, int row) const
    {
        return dialog->findChild<QLabel *>(cellName + QStringLiteral("_%1").arg(row))->text();
    }
    QLineEdit *box(const QString &name) const { return dialog->findChild<QLineEdit *>(name); }
    QScrollBar *scroll() const { return dialog->findChild<QScrollBar *>(QStringLiteral("VScroll")); }
    int position() const { return scroll()->value(); }
    QString status() const { return dialog->findChild<QStatusBar *>(QStringLiteral("StatusBar"))->currentMessage(); }
    QStringList keys() const
    {
        QStringList k;
        for (int r = 0; r < 15; ++r)
            k.append(key(r));
        return k;
    }
    // Gives -1 when the focus is outside the key cells, for instance in a search box.
    int focusedRow() const
    {
        for (int r = 0; r < 15; ++r) {
            if (cell(r)->hasFocus())
                return r;
        }
        return -1;
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        // With no focus widget the key goes to the dialog itself, so Escape can still reach it.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    void type(const QString &boxName, const QString &text) const
    {
        QLineEdit *edit = box(boxName);
        edit->setFocus();
        edit->setText(text);
    }
    void search(const QString &boxName, const QString &text) const
    {
        // Return goes to the focused widget, so the box has to take the focus first.
        type(boxName, text);
        press(Qt::Key_Return);
    }
};

} // namespace kb::test
