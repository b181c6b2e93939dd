#pragma once

#include "report/printworktables.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace kb {

class Database;

// From October 2024 a treatment with a home visit is charged on the claim's
// lines of treatment and visit (施術・訪問, the 訪問施術料). The old claim and
// welfare forms have no such line: printed on them, the fee would be in the
// form's 合計 and on none of its lines. A month up to September 2024 has no
// such fee on its claims, and no other form to print them on.

// The claim rows a form is about to print: the rows of one 保険制度 (a claim
// group of the batch), of the welfare kinds from..to (a welfare group), or,
// with neither, every row (the one patient of the sheet or of 個別印刷).
struct ClaimRowSelection
{
    std::optional<QString> 保険制度;
    std::optional<std::pair<int, int>> welfareKinds;
};

// The patients, "0001 山田太郎" in the order of their IDs, of the selected
// claim rows of the work tables whose treatment lines charge a home visit.
// Throws DbError.
QStringList patientsWithVisitFees(Database &work, const ClaimRowSelection &rows);

// Whether the claim and welfare forms printed are the old ones while the
// month has new ones: ﾚｾﾌﾟﾄ様式 0 in a month from October 2024.
bool oldFormInNewFormMonth(int ﾚｾﾌﾟﾄ様式, const QString &processingMonth);

// What is said instead of printing: the fee, that the old `form` ("レセプト",
// "まる福") has no line for it and that the new one holds it, where the form
// is chosen, and the patients (the first ten, then how many more). Titled
// `title`, or the old form's name ("レセプト（旧様式）") when it is empty.
PrintMessage visitFeesOffOldFormMessage(const QString &form, const QStringList &patients,
                                        const QString &title = QString());

// The whole check of one print: its message when the old form is printed in
// a month that has the new one and a selected row charges a home visit;
// nullopt otherwise, with nothing read. Throws DbError.
std::optional<PrintMessage> oldFormRefusal(Database &work, int ﾚｾﾌﾟﾄ様式, const QString &processingMonth,
                                           const QString &form, const ClaimRowSelection &rows = {});

} // namespace kb
