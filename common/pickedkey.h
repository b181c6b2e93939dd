#pragma once

#include <QString>

class QDialog;

namespace kb {

// The key the last search dialog picked: one text for the whole program.
// A caller empties it, shows the dialog modally, lets pending events run once
// and reads it. A dialog writes the trimmed key only on a pick (setPickedKey)
// and never reads or empties it, so a cancel leaves it as the caller set it.
QString &PickedKey();

// The dialog's half: stores the trimmed key of the picked row.
void setPickedKey(const QString &key);

// The caller's half for one dialog: empties PickedKey, runs the dialog
// modally, lets pending events run once and returns PickedKey (empty when
// nothing was picked). The dialog may delete itself on closing.
QString runPickDialog(QDialog *dialog);

} // namespace kb
