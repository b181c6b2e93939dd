/*
 * Goes through the receipt rows of the work database in patient order and compares each with the
 * patient's stored sheet in the month database. The sheet's receipt boxes are checked first, then
 * the welfare patient's share, and the first fault ends the search.
 */
#include "printdata/receiptcheck.h"

#include "platform/database.h"
#include "printdata/sheetvaluecheck.h"
#include "storedsheet/save/sheetchecks.h"
#include "storedsheet/sheetprintoptions.h"

namespace kb {

using sheet::BoxFault;

std::optional<PrintMessage> receiptRefusal(Database &month, Database &work, bool withDate)
{
    // The amount the receipt charges of a welfare patient is the claim's own
    // share, as Q_一括出力（領収書）合計額 takes it.
    Statement receipts = work.prepare(QStringLiteral(
        "SELECT r.患者ID, "
        "(SELECT CASE WHEN IFNULL(c.まる福種別, 0) <> 0 AND typeof(c.施術総料金) IN ('integer', 'real') "
        "AND c.施術総料金 <> 0 THEN c.自己負担額 END FROM [R_レセプト] c WHERE c.患者ID = r.患者ID LIMIT 1) "
        "FROM [R_レセプト（領収書）] r ORDER BY r.患者ID"));
    Statement stored = month.prepare(QStringLiteral(
        "SELECT 患者名, 領収書（年号）, 領収書（年）, 領収書（月）, 領収書（日）, 領収書（材料代）, 領収書（その他） "
        "FROM E_受療者票 WHERE 患者ID = ? LIMIT 1"));
    const QString receipt = QStringLiteral("領収書");
    while (receipts.step()) {
        const QString id = receipts.text(0);
        stored.reset();
        stored.bind(1, id);
        // A receipt whose patient has no row in E_受療者票 is passed over, its share included.
        if (!stored.step())
            continue;
        const QString patient = printedPatient(id, stored.text(0));
        sheet::SheetPrintOptions options;
        if (withDate) {
            options.領収書（年号） = stored.text(1);
            options.領収書（年） = stored.text(2);
            options.領収書（月） = stored.text(3);
            options.領収書（日） = stored.text(4);
        }
        options.領収書（材料代） = stored.text(5);
        options.領収書（その他） = stored.text(6);
        if (const std::optional<BoxFault> fault = sheet::receiptFault(options))
            return sheetValueRefusal(patient, *fault, receipt);
        // Null means there is no share to check: no claim row, まる福種別 0 or Null, a 施術総料金 that is
        // zero or not a number, or no stored 自己負担額. A share of 0 or 500 passes; -1 or 100.5 is
        // refused.
        if (!receipts.isNull(1)) {
            const Money share = receipts.money(1);
            if (share < Money() || share.hasFraction())
                return sheetValueRefusal(patient, BoxFault{QStringLiteral("自己負担額"), receipts.text(1)}, receipt);
        }
    }
    return std::nullopt;
}

} // namespace kb
