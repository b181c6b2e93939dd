#pragma once

#include "platform/database.h"
#include "storedsheet/storedsheet.h"

#include <QHash>

#include <optional>

// The one read of an insurance kind's flags from M_保険種別, apart from the
// pure decoders of storedsheet.h, which take the kind's burden from here.
namespace kb::sheet {

// nullopt for a kind the master does not hold. Throws DbError.
std::optional<InsuranceKindFlags> readInsuranceKindFlags(Database &month, int kindCode);
// The burden a sheet of the kind takes when its stored 負担割合 stands for
// none (kindBurden); code 0, no kind, is not looked up. Throws DbError.
Burden readKindBurden(Database &month, qint64 kindCode);

// The kinds' burdens of a month database, each kind read once: for the
// readers of many sheets (the print data, the tally).
class KindBurdens
{
public:
    explicit KindBurdens(Database &month) : m_month(month) {}
    Burden of(qint64 kindCode);

private:
    Database &m_month;
    QHash<qint64, Burden> m_known;
};

} // namespace kb::sheet
