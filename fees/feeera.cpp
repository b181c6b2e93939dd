/*
 * Finds the era of a date by scanning start dates from newest to oldest and taking the first one
 * reached.
 */
#include "fees/feeera.h"

namespace kb::fees_detail {

std::optional<EraYear> eraOf(const QDate &date)
{
    struct Era
    {
        const char *name;
        QDate first;
        int offset;
    };
    // The order must stay newest first. 2019-04-30 misses 令和 and gives 平成 31.
    static const Era eras[] = {
        {"令和", QDate(2019, 5, 1), 2018},  {"平成", QDate(1989, 1, 8), 1988},
        {"昭和", QDate(1926, 12, 25), 1925}, {"大正", QDate(1912, 7, 30), 1911},
        {"明治", QDate(1868, 10, 23), 1867},
    };
    if (!date.isValid())
        return std::nullopt;
    for (const Era &e : eras) {
        if (date >= e.first)
            return EraYear{QString::fromUtf8(e.name), date.year() - e.offset};
    }
    return std::nullopt;
}

} // namespace kb::fees_detail
