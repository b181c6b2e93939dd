/*
 * Looks up an insurance kind's flags in the month database and turns them into a Burden through
 * kindBurden.
 */
#include "storedsheet/insurancekind.h"

namespace kb::sheet {

std::optional<InsuranceKindFlags> readInsuranceKindFlags(Database &month, int kindCode)
{
    Statement st = month.prepare(QStringLiteral("SELECT [老人保健FLG],[負担なしFLG] FROM [M_保険種別] WHERE [保険種別ｺｰﾄﾞ]=?"));
    st.bind(1, kindCode);
    if (!st.step())
        return std::nullopt;
    return InsuranceKindFlags{st.integer(0) == 1, st.integer(1) == 1};
}

Burden readKindBurden(Database &month, qint64 kindCode)
{
    return kindBurden(kindCode != 0 ? readInsuranceKindFlags(month, int(kindCode)) : std::nullopt);
}

Burden KindBurdens::of(qint64 kindCode)
{
    const auto it = m_known.constFind(kindCode);
    if (it != m_known.constEnd())
        return *it;
    // Code 0 and unknown kinds are remembered too, and a later change in the master is not seen by
    // this object.
    return *m_known.insert(kindCode, readKindBurden(m_month, kindCode));
}

} // namespace kb::sheet
