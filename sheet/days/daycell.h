#pragma once

#include <QString>

#include <array>

namespace kb::days {

inline constexpr int MonthDayColumns = 31;

// One day cell of a treatment calendar as its controls hold it (the sheet's
// calendar page and the calendar program have the same cells).
struct DayCell
{
    bool 施術A = false;   // first treatment ticked
    bool 施術B = false;   // second treatment ticked
    bool 施術C = false;   // third treatment ticked
    bool 訪問 = false;    // visit box ticked
    QString 施術FLG;      // "0", "1" or "2": which first treatment
    QString 訪問Caption;  // "訪問", "訪１" … "訪４"
    QString 前患家名;     // the chosen place as shown; empty when none
    QString 施術者番号;   // one digit, or empty

    // A day counts as treated with its first or second treatment ticked.
    bool treated() const { return 施術A || 施術B; }

    friend bool operator==(const DayCell &, const DayCell &) = default;
};

// One stored day of a sheet's calendar (Null numbers read 0).
struct StoredDay
{
    int 施術 = 0;
    int 施術B = 0;
    int 温罨 = 0;
    QString 前患家名;
    int 同一算定 = 0;
    int 往療順 = 0;
};
using StoredMonth = std::array<StoredDay, MonthDayColumns>;

} // namespace kb::days
