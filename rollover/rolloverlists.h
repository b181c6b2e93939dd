#pragma once

#include "rollover/monthresets.h"

class QWidget;

namespace kb::rollover {

// The consent-expiry list, then the age-milestone list, of the two months after
// latestMonth, over every institution of the new month database: each filled
// into its work table, then either the no-data box or the question whether to
// print it; on Yes it is printed straight to the default printer. Returns an
// empty text, or what failed when a print failed (the report engine has shown
// its own box). Throws DbError when a statement fails.
QString makeRollOverLists(Database &monthDb, Database &workDb, const QDate &latestMonth, const ProgressFn &progress,
                          const CheckpointFn &checkpoint, QWidget *parent = nullptr);

} // namespace kb::rollover
