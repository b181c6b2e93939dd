#pragma once

#include <QString>

class QDialog;
class QLabel;
class QStatusBar;
class QVBoxLayout;

namespace kb::launcher {

// The parts the launcher's dialogs share: the title in a shadowed box, the
// plain labels and the status bar with its progress text.
QLabel *addTitleBox(QDialog *dialog, const QString &text, int left, int top, int width, int height,
                    bool redText = false);
QLabel *addDialogLabel(QDialog *dialog, const QString &objectName, const QString &text, int left, int top, int width,
                       int height, bool redText = false);
QStatusBar *addStatusBar(QDialog *dialog, int dialogWidth, int dialogHeight);
void setProgress(QStatusBar *bar, const QString &text);

} // namespace kb::launcher
