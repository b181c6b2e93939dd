#pragma once

#include "report/printreport.h"

class QWidget;

namespace kb::launcher {

// The report call of one of the two lists' previews: the template from the
// Reports folder itself, the formula 出力日付 only, no margins or paper, the
// full set of preview window options, at 10, 10, 1000 × 730 and zoom 2; its
// file named by the title and the month the list is of. A value it cannot
// print is refused naming the patient of its row (listedPatientOwner).
ReportRequest listRequest(const QString &templateName, const QString &title, const QString &outputDate,
                          const QDate &month);

} // namespace kb::launcher
