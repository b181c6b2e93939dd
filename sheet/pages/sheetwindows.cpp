/*
 * Copies what the sheet's windows hold into one snapshot, leaving the part of an absent window at
 * its defaults. The main window is read first, because its values decide how the treatment flags
 * of the calendar's days are adjusted.
 */
#include "sheet/pages/sheetwindows.h"

#include "sheet/pages/insurancefrm.h"
#include "sheet/pages/pagecontrols.h"
#include "sheet/pages/sheetmainwindow.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/pages/techniquefrm.h"
#include "storedsheet/days/dayrules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace kb::sheet {

namespace {

TechniqueValues readTechnique(TechniqueFrm &page)
{
    TechniqueValues t;
    t.転帰 = page.転帰()->currentIndex();
    t.提出回数 = page.提出回数()->text();
    t.年号 = shownText(page.年号());
    t.年 = page.年()->text();
    t.月 = page.月()->text();
    t.Chk_返戻 = page.Chk_返戻()->isChecked();
    t.Chk_初検料 = page.Chk_初検料()->isChecked();
    // The index of the last day: 31 days give 30, and no days give -1.
    t.w_INDEX = page.dayCount() - 1;
    t.days.reserve(page.dayCount());
    for (int i = 0; i < page.dayCount(); ++i)
        t.days << page.cell(i);
    return t;
}

} // namespace

SheetSnapshot readSheetWindows(const SheetWindows &windows)
{
    SheetSnapshot s;
    if (const SheetMainWindow *main = sheetMainWindowOf(windows.main))
        s.main = main->mainValues();
    if (windows.technique) {
        s.technique = readTechnique(*windows.technique);
        // A second set counts only with Opt_鍼灸 off and some text in マッサージ部位数2; every day's flag is
        // then passed through the same rule.
        const bool secondSet = !s.main.Opt_鍼灸 && !s.main.マッサージ部位数2.isEmpty();
        for (DayCell &c : s.technique.days)
            c.施術FLG = days::firstTreatmentFlag(c.施術FLG, secondSet);
    }
    if (windows.sick)
        s.sick = windows.sick->values();
    if (windows.insurance)
        s.insurance = windows.insurance->values();
    return s;
}

} // namespace kb::sheet
