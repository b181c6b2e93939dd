#include "launcher/listpreview.h"

#include "report/printreport.h"

namespace kb::launcher {

ReportRequest listRequest(const QString &templateName, const QString &title, const QString &outputDate,
                          const QDate &month)
{
    ReportRequest request;
    request.templateName = templateName;
    request.dataOnly = false;
    request.formulas = {{QStringLiteral("出力日付"), outputDate}};
    request.paper = ReportPaper::Template;
    request.output = ReportOutput::Preview;
    request.title = title;
    request.fileName = practiceDocumentFileName(title, month);
    request.window = QRect(10, 10, 1000, 730);
    request.zoom = 2;
    request.reducedButtons = false;
    // A value the list cannot print is named with the patient of its row.
    request.rowOwner = listedPatientOwner();
    return request;
}

} // namespace kb::launcher
