#pragma once

#include <QString>

#include <functional>

class QWidget;

// The entry points of the sheet program that the pages, the save and the print
// window fill in. Each has a default that does the least its callers need; a
// later part of the program (or a test) replaces it with set...().
namespace kb::sheet {

class MeinFrm;
class SheetPage;
enum class SheetWindow;

// Checks and stores the sheet on screen: 0 when it was saved, -1 when not
// (the save has then shown its own message). A result of 0 also clears the
// window's never-stored mark. The default is the sheet's own save
// (saveSheetOnScreen, savesheet.h); tests may put another in its place.
// `caller` is the window the save was asked from, whose status bar shows the
// save's progress: a page with a status bar, or (nullptr) the main window.
int SaveSheet(MeinFrm &window, SheetPage *caller = nullptr);
using SaveSheetFunction = std::function<int(MeinFrm &)>;
void setSaveSheet(SaveSheetFunction function); // an empty function restores the default
// The save's progress text, written into the status bar of the window the
// running save was asked from (the main window's outside a save); an empty
// text clears it.
void showSaveProgress(MeinFrm &window, const QString &text);

// The question before printing, asked by the main window and by the pages
// (title "保存", Yes/No/Cancel, question icon, over `asker`). Yes runs
// SaveSheet for `caller` (see SaveSheet). Says whether the print window is to
// be shown.
enum class PrintChoice { Print, Cancelled, SaveFailed };
PrintChoice askSaveBeforePrint(MeinFrm &window, QWidget *asker, SheetPage *caller = nullptr);

// Brings a page up to date with the main window before it is shown. Defaults:
// the calendar page's own preparation (calendarpage.h) and those of the
// illness and card pages (pagefill.h).
using PrepareFunction = std::function<void(MeinFrm &)>;
void PrepareTechniqueForm(MeinFrm &window);
void PrepareSickForm(MeinFrm &window);
void PrepareInsuranceForm(MeinFrm &window);
void setPrepareTechniqueForm(PrepareFunction function);
void setPrepareSickForm(PrepareFunction function);
void setPrepareInsuranceForm(PrepareFunction function);
// The preparation of one of the three pages (none for the print window).
void PreparePage(MeinFrm &window, SheetWindow which);

// The four page stages of a sheet load, run in this order after the home-visit
// stage for the patient whose ID the window shows. Defaults: the calendar
// stage (calendarpage.h) and the illness, card and chart stages (pagefill.h). A stage
// reports a database failure by throwing DbError; the load then stops.
enum class LoadStage { Illness, Calendar, Card, BodyChart };
using LoadStageFunction = std::function<void(MeinFrm &, const QString &patientId)>;
void runLoadStage(LoadStage stage, MeinFrm &window, const QString &patientId);
void setLoadStage(LoadStage stage, LoadStageFunction function);
QString loadStageStatusText(LoadStage stage);

} // namespace kb::sheet
