/*
 * Opens both databases, then fills values step by step: folder, connections, institution,
 * form-style switches, margins. A failure returns false before the later loads, so values may then
 * be only partly filled.
 */
#include "batch/tests/headlessstart.h"

#include "common/programstart.h"
#include "platform/database.h"

#include <QWidget>

#include <cstdio>

namespace kb::batch::test {

bool startWithoutWindow(QWidget &window, Database &month, Database &work, BatchValues &values)
{
    const auto noStatus = [](const QString &) {};
    const auto failed = [](const QString &text) { std::fprintf(stderr, "start: %s\n", qPrintable(text)); };
    const std::optional<SheetProgramStart> opened = openSheetProgramDatabases(&window, month, work, noStatus, failed);
    if (!opened)
        return false;
    values.CurrentMonthFolder = opened->monthFolder;
    // values keeps pointers to the caller's databases, so both must outlive it.
    values.print.MonthConnection = &month;
    values.print.WorkConnection = &work;
    if (!loadInstitution(values, opened->institutionId)) {
        std::fprintf(stderr, "start: no institution row\n");
        return false;
    }
    loadFormStyleSwitches(values);
    loadMarginSettings(values);
    return true;
}

} // namespace kb::batch::test
