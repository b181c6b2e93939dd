#pragma once

#include "platform/database.h"

#include <QByteArray>
#include <QString>

namespace kb::sheet {

// What a program remembers of a patient's sheet when it loads it, so that its
// save can tell whether another program has stored the sheet since: a digest
// of the patient's rows of the seven sheet tables, every column included, the
// rows of a table taken in any order. A patient without rows has a digest too
// (that of no rows). Throws DbError.
QByteArray storedSheetDigest(Database &month, const QString &patientId);

// The box of a save that found the sheet changed by another program since it
// was loaded and wrote nothing; the edits stay on screen.
QString changedElsewhereText();
QString changedElsewhereTitle();
// The box of a delete refused for the same reason.
QString changedElsewhereDeleteText();

// Shows the box of a refused save (the delete's text when `deleting`) through
// the message service, above `parent`.
void showChangedElsewhere(QWidget *parent = nullptr, bool deleting = false);

} // namespace kb::sheet
