#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace kb::fees_detail {

// Era name and era year of a date (明治 to 令和), as the statements print them;
// nullopt for a date before 明治 or an invalid one.
struct EraYear
{
    QString name;
    int year = 0;
};
std::optional<EraYear> eraOf(const QDate &date);

} // namespace kb::fees_detail
