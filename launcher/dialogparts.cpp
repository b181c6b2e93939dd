/*
 * Builds the title box, labels and status bar that the launcher's dialogs place by hand. Each
 * widget is created as a child of the dialog, which therefore owns and deletes it; the returned
 * pointer is only for further changes.
 */
#include "launcher/dialogparts.h"

#include "launcher/formhelpers.h"

#include <QDialog>
#include <QLabel>
#include <QStatusBar>

namespace kb::launcher {

QLabel *addTitleBox(QDialog *dialog, const QString &text, int left, int top, int width, int height, bool redText)
{
    auto *label = new QLabel(text, dialog);
    label->setObjectName(QStringLiteral("lbl_タイトル"));
    label->setGeometry(twipsRect(left, top, width, height));
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Raised);
    label->setLineWidth(2);
    QFont font = label->font();
    font.setPointSize(14);
    font.setBold(true);
    label->setFont(font);
    // Only the colour is set by the style sheet, so the size and weight set above still apply.
    if (redText)
        label->setStyleSheet(QStringLiteral("QLabel { color: #ff0000; }"));
    return label;
}

QLabel *addDialogLabel(QDialog *dialog, const QString &objectName, const QString &text, int left, int top, int width,
                       int height, bool redText)
{
    auto *label = new QLabel(text, dialog);
    label->setObjectName(objectName);
    label->setGeometry(twipsRect(left, top, width, height));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (redText)
        label->setStyleSheet(QStringLiteral("QLabel { color: #ff0000; }"));
    return label;
}

QStatusBar *addStatusBar(QDialog *dialog, int dialogWidth, int dialogHeight)
{
    // A QDialog has no place of its own for a status bar, so it is positioned by hand along the
    // bottom edge. The height of 22 is in pixels, not twips: in a dialog 348 pixels high the bar
    // starts at 326.
    auto *bar = new QStatusBar(dialog);
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    bar->setGeometry(0, twips(dialogHeight) - 22, twips(dialogWidth), 22);
    return bar;
}

void setProgress(QStatusBar *bar, const QString &text)
{
    // A message is shown without a timeout, so it stays until the next call replaces or clears it.
    if (text.isEmpty())
        bar->clearMessage();
    else
        bar->showMessage(text);
}

} // namespace kb::launcher
