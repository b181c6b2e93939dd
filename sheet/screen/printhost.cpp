/*
 * Supplies the print window with its data and its ways out. The wiring stores a factory in the
 * page owner, which runs it for each new print window; the callbacks in the resulting host go back
 * to the main window and its pages each time they are called, so they see the state of that
 * moment.
 */
#include "sheet/screen/printhost.h"

#include "common/apppaths.h"
#include "sheet/pages/insurancefrm.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/pages/techniquefrm.h"
#include "sheet/print/printfrm.h"
#include "sheet/screen/meinfrm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/programvalues.h"
#include "sheet/screen/sheetseams.h"

namespace kb::sheet {

PrintDataContext sheetPrintContext(MeinFrm &window)
{
    PrintDataContext ctx;
    ctx.CurrentMonth = CurrentMonth;
    InstitutionValues &i = ctx.CurrentInstitution;
    const InstitutionRecord &r = CurrentInstitution;
    i.機関ｺｰﾄﾞ = r.機関ｺｰﾄﾞ;
    i.施術所名 = r.施術所名;
    i.施術者名 = r.施術者名;
    i.郵便番号 = r.郵便番号;
    i.所在地 = r.所在地;
    i.電話番号 = r.電話番号;
    i.会社名1 = r.会社名1;
    i.会社名2 = r.会社名2;
    i.登録記号番号 = r.登録記号番号;
    i.免許番号鍼 = r.免許番号（鍼）;
    i.免許番号灸 = r.免許番号（灸）;
    i.免許番号ﾏｯｻｰｼﾞ = r.免許番号（ﾏｯｻｰｼﾞ）;
    // This fee and the distance below come from FeeCalc, not from the institution record, because
    // takeInstitutionRow() stores them there.
    i.施術報告書交付料 = FeeCalc.ReportFeeUnit;
    i.往療基準距離 = FeeCalc.往療基準距離;
    i.保健所登録区分 = r.保健所登録区分;
    i.最大距離 = r.最大距離;
    i.年号ｺｰﾄﾞ = r.年号ｺｰﾄﾞ;
    ctx.PractitionerNames = PractitionerNames;
    ctx.MonthRoundingMode = FeeCalc.MonthRoundingMode;
    ctx.DayRoundingMode = FeeCalc.DayRoundingMode;
    ctx.MonthConnection = &window.monthDb();
    ctx.WorkConnection = &window.workDb();
    ctx.DataFolder = appPaths().DataFolder;
    ctx.omitReceiptDate = [] { return false; };
    ctx.FeeState = FeeCalc; // the program's fee settings; the patient inputs are filled per print
    return ctx;
}

void wirePrintWindow(MeinFrm &window)
{
    MeinFrm *w = &window;
    window.pages().setPrintHost([w] {
        PrintHost host;
        host.windows = [w] {
            // The page accessors create what is missing, so asking for the windows loads the
            // calendar, illness and card pages.
            PageOwner &p = w->pages();
            return SheetWindows{w, p.technique(), p.sick(), p.insurance()};
        };
        host.context = [w] { return sheetPrintContext(*w); };
        host.month = &w->monthDb();
        host.work = &w->workDb();
        host.options = &PrintOptions;
        host.leave = [w](int target) {
            PageOwner &p = w->pages();
            // Anything that is not one of the three sheet pages, PagePrint included, leads back to
            // the main window and unloads the print window.
            if (target < PageTechnique || target >= PagePrint) {
                p.returnFromPrint(true);
                return;
            }
            const auto to = SheetWindow(target);
            // The target page is prepared and shown before the print window is unloaded. unload()
            // defers the deletion, so a print window that called this can still finish its
            // handler.
            PreparePage(*w, to);
            p.show(to);
            p.unload(SheetWindow::Print);
        };
        host.hide = [w] { w->pages().returnFromPrint(false); };
        return host;
    });
}

} // namespace kb::sheet
