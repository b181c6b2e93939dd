/*
 * Routes the save, the page preparations and the load stages through replaceable functions: a slot
 * that has been set is called, an empty one falls back to the built-in function. The slots and the
 * page that asked for the running save are static, so they are shared by the whole program.
 * SaveSheet notes that page, and the progress texts sent during the save find their status bar
 * through it.
 */
#include "sheet/screen/sheetseams.h"

#include "common/step.h"
#include "common/formparts.h"
#include "platform/messageservice.h"
#include "sheet/pages/sheetpage.h"
#include "sheet/screen/calendarpage.h"
#include "sheet/screen/meinfrm.h"
#include "sheet/screen/pagefill.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/savesheet.h"

#include <QPointer>

#include <array>

namespace kb::sheet {

namespace {

// The QPointer turns null when the page is destroyed during a save; showSaveProgress then writes
// to the main window.
QPointer<SheetPage> &saveCaller()
{
    static QPointer<SheetPage> caller;
    return caller;
}

SaveSheetFunction &saveFunction()
{
    static SaveSheetFunction f;
    return f;
}

// Slots 0, 1 and 2 are the technique, sick and insurance pages, the order runPrepare, the setters
// and the SheetWindow values share.
std::array<PrepareFunction, 3> &prepareFunctions()
{
    static std::array<PrepareFunction, 3> f;
    return f;
}

std::array<LoadStageFunction, 4> &stageFunctions()
{
    static std::array<LoadStageFunction, 4> f;
    return f;
}

void runPrepare(size_t i, MeinFrm &window)
{
    if (prepareFunctions()[i])
        prepareFunctions()[i](window);
    else if (i == 0)
        prepareCalendarPage(window);
    else if (i == 1)
        prepareSickPage(window);
    else if (i == 2)
        prepareInsurancePage(window);
}

} // namespace

// Returns the save's result unchanged. A caller of nullptr sends the progress texts to the main
// window.
int SaveSheet(MeinFrm &window, SheetPage *caller)
{
    // A box of the save takes events while it waits: the program's close
    // that comes then waits for the save, which writes through the window's
    // connections.
    const Step saving;
    // The caller of the running save, for its progress texts, until the save
    // ends however it ends.
    struct CallerScope
    {
        // Initialised before the constructor's body runs, so it holds the previous caller. The
        // destructor puts that one back, which keeps a nested save from losing the outer save's
        // page.
        QPointer<SheetPage> outer = saveCaller();
        explicit CallerScope(SheetPage *caller) { saveCaller() = caller; }
        ~CallerScope() { saveCaller() = outer; }
    } scope(caller);
    const int result = saveFunction() ? saveFunction()(window) : saveSheetOnScreen(window);
    // The flag changes only after a successful save, because the save itself reads it through the
    // sheet snapshot. After a refusal the sheet still counts as never stored.
    if (result == 0)
        window.setNeverStored(false);
    return result;
}

void showSaveProgress(MeinFrm &window, const QString &text)
{
    SheetPage *caller = saveCaller();
    if (caller && caller->StatusBar())
        setProgress(caller->StatusBar(), text);
    else
        window.setStatus(text);
}

void setSaveSheet(SaveSheetFunction function) { saveFunction() = std::move(function); }

PrintChoice askSaveBeforePrint(MeinFrm &window, QWidget *asker, SheetPage *caller)
{
    const MsgResult answer = MessageService::show(
        QStringLiteral("印刷前に、この患者データを保存しますか？\r\n\r\n"
                       "[はい]で保存、[いいえ]で保存しない、[キャンセル]で印刷中止します。"),
        QStringLiteral("保存"), MsgIcon::Question, MsgButtons::YesNoCancel, 1, asker);
    if (answer == MsgResult::Cancel)
        return PrintChoice::Cancelled;
    // The save runs only on Yes, and only -1 stops the printing; No goes straight on to print what
    // is there.
    if (answer == MsgResult::Yes && SaveSheet(window, caller) == -1)
        return PrintChoice::SaveFailed;
    return PrintChoice::Print;
}

void PrepareTechniqueForm(MeinFrm &window) { runPrepare(0, window); }
void PrepareSickForm(MeinFrm &window) { runPrepare(1, window); }
void PrepareInsuranceForm(MeinFrm &window) { runPrepare(2, window); }
void PreparePage(MeinFrm &window, SheetWindow which)
{
    // The three pages are numbered as their preparations.
    if (which != SheetWindow::Print)
        runPrepare(size_t(which), window);
}
// Passing an empty function brings the built-in preparation back, since runPrepare tests the slot
// before calling it.
void setPrepareTechniqueForm(PrepareFunction function) { prepareFunctions()[0] = std::move(function); }
void setPrepareSickForm(PrepareFunction function) { prepareFunctions()[1] = std::move(function); }
void setPrepareInsuranceForm(PrepareFunction function) { prepareFunctions()[2] = std::move(function); }

void runLoadStage(LoadStage stage, MeinFrm &window, const QString &patientId)
{
    // The stage's enum value is the index, so LoadStage must stay within the four slots.
    const LoadStageFunction &f = stageFunctions()[size_t(stage)];
    if (f)
        f(window, patientId);
    else if (stage == LoadStage::Illness)
        loadIllnessStage(window, patientId);
    else if (stage == LoadStage::Calendar)
        loadCalendarStage(window, patientId);
    else if (stage == LoadStage::Card)
        loadCardStage(window, patientId);
    else if (stage == LoadStage::BodyChart)
        loadBodyChartStage(window, patientId);
}

void setLoadStage(LoadStage stage, LoadStageFunction function)
{
    stageFunctions()[size_t(stage)] = std::move(function);
}

QString loadStageStatusText(LoadStage stage)
{
    switch (stage) {
    case LoadStage::Illness: return QStringLiteral("※※　受療者票（傷病等） 読込中　※※");
    case LoadStage::Calendar: return QStringLiteral("※※　受療者票（施術） 読込中　※※");
    case LoadStage::Card: return QStringLiteral("※※　受療者票（保険証） 読込中　※※");
    // The last stage leaves the switch for the return below, so every path returns a text.
    case LoadStage::BodyChart: break;
    }
    return QStringLiteral("※※　受療者票（人体図） 読込中　※※");
}

} // namespace kb::sheet
