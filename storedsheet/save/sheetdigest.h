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

// Whether the patient's stored rows differ from those `loadedDigest` was taken
// of (storedSheetDigest() when the sheet was loaded or last saved): another
// program has stored or deleted the sheet since. An empty digest was never
// taken and is never found changed. Throws DbError.
bool storedSheetChanged(Database &month, const QString &patientId, const QByteArray &loadedDigest);

// The box of a save that found the sheet changed by another program since it
// was loaded and wrote nothing; the edits stay on screen. The windows raise it
// (title changedElsewhereTitle(), exclamation icon).
QString changedElsewhereText();
QString changedElsewhereTitle();
// The question the windows ask after such a refusal (same title, No
// preselected): Yes reads the sheet again, No keeps the edits on screen.
QString changedElsewhereQuestionText();
// The box of a delete refused for the same reason.
QString changedElsewhereDeleteText();

} // namespace kb::sheet
