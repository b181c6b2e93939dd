/*
 * Keeps the picked key in one function-local static, emptied before a dialog runs and read after
 * it closes.
 */
#include "common/pickedkey.h"

#include "common/step.h"

#include <QDialog>
#include <QPointer>

namespace kb {

QString &PickedKey()
{
    static QString key;
    return key;
}

void setPickedKey(const QString &key)
{
    PickedKey() = key.trimmed();
}

QString runPickDialog(QDialog *dialog)
{
    PickedKey().clear();
    QPointer<QDialog> guard(dialog);
    // A null dialog is skipped.
    if (guard)
        guard->exec();
    takeStepEvents();
    return PickedKey();
}

} // namespace kb
