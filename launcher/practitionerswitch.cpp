/*
 * Reads the institutions of a month, gives each a text for the list, finds the one in use from a
 * label, and stores a new choice. The preselection compares the same text that the list shows.
 */
#include "launcher/practitionerswitch.h"

#include "common/apppaths.h"
#include "platform/profileini.h"

namespace kb::launcher {

QList<Institution> readInstitutions(Database &monthDb)
{
    QList<Institution> list;
    Statement st = monthDb.prepare(QStringLiteral("SELECT [機関ID],[施術者名] FROM [M_機関] ORDER BY [機関ID]"));
    while (st.step())
        list.append({st.integer(0), st.text(1)});
    return list;
}

QString institutionListText(const Institution &institution)
{
    if (!institution.name.isEmpty())
        return institution.name;
    return QStringLiteral("（名称未登録　機関ID %1）").arg(institution.id);
}

int preselectedInstitution(const QList<Institution> &institutions, const QString &practitionerLabel)
{
    // Skips the six characters before the name. The cut at 20 means that a shown text of 21 or
    // more characters cannot match.
    const QString wanted = practitionerLabel.mid(6, 20);
    for (int i = 0; i < institutions.size(); ++i) {
        // With equal names the lowest ID wins, as readInstitutions sorts by it.
        if (institutionListText(institutions[i]) == wanted)
            return i;
    }
    return -1;
}

bool applyInstitutionChoice(LauncherState &state, const Institution &institution)
{
    const bool written = ini::writeProfileString(QStringLiteral("PERSON"), QStringLiteral("NO"),
                                                 QString::number(institution.id), state.envIniPath);
    // Recorded for success and failure alike, before the early return.
    LastIniResult = written ? 1 : 0;
    if (!written)
        return false;
    // Changed only after the write, so state and INI file keep naming the same institution when it
    // fails.
    state.currentInstitutionId = QString::number(institution.id);
    return true;
}

} // namespace kb::launcher
