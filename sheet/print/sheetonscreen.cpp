/*
 * Joins the windows, parsed as for a save, with the few main-window values only the print needs.
 */
#include "sheet/print/sheetonscreen.h"

#include "sheet/pages/sheetmainwindow.h"
#include "storedsheet/save/sheetparse.h"
#include "storedsheet/save/sheetsave.h"

namespace kb::sheet {

ShownTexts readShownTexts(const QWidget *main)
{
    ShownTexts x;
    // Without a main window the defaults stay: no old-age kind, no welfare kind, empty texts.
    if (const SheetMainWindow *m = sheetMainWindowOf(main)) {
        x.lateElderly = m->lateElderlyKind();
        x.welfareKind = m->welfareKind();
        x.前患家名_施術所 = m->clinicPlaceName();
        x.住所_施術所 = m->clinicAddress();
        x.施術者名 = m->practitionerName();
    }
    return x;
}

ShownValues parseShown(const ShownTexts &texts)
{
    return {texts.lateElderly, texts.welfareKind != 0, texts.前患家名_施術所,
            texts.住所_施術所, texts.施術者名};
}

SheetOnScreen sheetOnScreen(const SheetSnapshot &sheet, const ShownTexts &shown)
{
    SheetOnScreen s;
    // Assigns the SheetValue base only; shown is filled separately on the next line.
    static_cast<SheetValue &>(s) = parseSheet(sheet);
    s.shown = parseShown(shown);
    return s;
}

SheetOnScreen readSheetOnScreen(const SheetWindows &windows, Database &work)
{
    SheetSnapshot read = readSheetWindows(windows);
    // Must precede the parse, which sees nothing but the snapshot.
    read.visitRows = readVisitWorkRows(work);
    return sheetOnScreen(read, readShownTexts(windows.main));
}

} // namespace kb::sheet
