#pragma once

#include "launcher/launcherstate.h"
#include "report/printreport.h"

class QWidget;

namespace kb::launcher {

// Previews one of the two lists: the template from the Reports folder itself,
// the formula 出力日付 only, no margins or paper, the full set of preview
// window options, at 10, 10, 1000 × 730 and zoom 2. Returns false when the
// report engine reported a failure (it has shown its own box).
bool previewList(const LauncherState &state, Database &workDb, const QString &templateName, const QString &title,
                 const QString &outputDate, QWidget *parent = nullptr);
// The report call of that preview, reading the hold's connection.
ReportRequest listRequest(const QString &templateName, const QString &title, const QString &outputDate);

} // namespace kb::launcher
