#include "sheet/print/sheetonscreen.h"

#include "sheet/pages/sheetmain.h"
#include "sheet/save/sheetsave.h"

namespace kb::sheet {

ShownTexts readShownTexts(const QWidget *main)
{
    ShownTexts x;
    const auto t = [main](const char *name) { return controlText(main, QString::fromUtf8(name)); };
    if (const SheetMain *m = sheetMainOf(main)) {
        x.老保FLG = m->lateElderlyKind() ? QStringLiteral("1") : QStringLiteral("0");
        x.まる福FLG = QString::number(m->welfareKind());
    }
    x.前患家名_施術所 = t("前患家名_施術所");
    x.住所_施術所 = t("住所_施術所");
    x.施術者名 = t("施術者名");
    return x;
}

SheetOnScreen readSheetOnScreen(const SheetWindows &windows, Database &work)
{
    SheetOnScreen s;
    static_cast<SheetSnapshot &>(s) = readSheetWindows(windows);
    s.shown = readShownTexts(windows.main);
    s.visitRows = readVisitWorkRows(work);
    return s;
}

} // namespace kb::sheet
