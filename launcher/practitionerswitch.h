#pragma once

#include "launcher/launcherstate.h"

#include <QList>

namespace kb::launcher {

struct Institution
{
    qint64 id = 0;
    QString name; // 施術者名 as stored ("" for null)
};

// Every row of M_機関 in 機関ID order. Throws DbError when the read fails.
QList<Institution> readInstitutions(Database &monthDb);

// The text the list shows for an institution: its name, or a note with its ID
// when the name is empty.
QString institutionListText(const Institution &institution);

// The entry to preselect for the main window's practitioner label: the first
// whose shown text equals the label from its seventh character on (at most 20
// characters); -1 when none does.
int preselectedInstitution(const QList<Institution> &institutions, const QString &practitionerLabel);

// Makes the institution the one in use and writes its ID as `[PERSON] NO`.
// Returns false, leaving the state as it was, when the INI file cannot be written.
bool applyInstitutionChoice(LauncherState &state, const Institution &institution);

} // namespace kb::launcher
