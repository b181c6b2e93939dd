#include "sheet/screen/pagecommands.h"

#include "sheet/pages/sickfrm.h"
#include "sheet/pages/techniquefrm.h"
#include "sheet/screen/meinfrm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/sheetseams.h"

namespace kb::sheet {

void runPageCommand(MeinFrm &w, SheetPage *from, int target)
{
    PageOwner &pages = w.pages();
    if (target >= PageTechnique && target < PagePrint) {
        const auto to = SheetWindow(target);
        PreparePage(w, to);
        pages.switchTo(from, to);
        if (to == SheetWindow::Sick)
            pages.sick()->focusEntry();
        return;
    }
    // A page with a status bar shows the save's progress there; the illness
    // page has none and hands the main window.
    switch (askSaveBeforePrint(w, from, from->StatusBar() ? from : nullptr)) {
    case PrintChoice::Print:
        pages.switchTo(from, SheetWindow::Print);
        return;
    case PrintChoice::SaveFailed:
        // The save has shown the failing field's page; the calendar page runs
        // its activation again.
        if (auto *calendar = qobject_cast<TechniqueFrm *>(from))
            calendar->activate();
        return;
    case PrintChoice::Cancelled:
        return;
    }
}

} // namespace kb::sheet
