#pragma once

#include "batch/batchvalues.h"
#include "report/printreport.h"

#include <QString>

#include <functional>

class QWidget;

namespace kb::batch {

// Drops the receipts whose total (負担額 + その他額 of
// Q_一括出力（領収書）合計額) is 0 or less from R_レセプト（領収書）; the claim
// rows stay. Returns the number of receipts left. Throws DbError (nothing
// dropped then).
int dropZeroReceipts(Database &workDb);

// PrintReceiptBatch: every batch patient's receipt in one report, previewed
// (zoom 2) or, for the mode "印刷", printed on the default printer. With
// dropZero the zero receipts are left out. No receipt left gives
// "領収書の印刷データがありません。" and no job. A builder's or a read's error
// shows one message. Returns true when the report opened or was printed.
bool PrintReceiptBatch(BatchValues &values, const QString &mode, bool dropZero, QWidget *parent,
                       const std::function<void(const QString &)> &progress = {});

} // namespace kb::batch
