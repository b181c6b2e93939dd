#include "sheet/screen/savesheet.h"

#include "common/progressscope.h"
#include "common/storedentry.h"
#include "platform/messageservice.h"
#include "sheet/pages/insurancefrm.h"
#include "sheet/pages/sheetwindows.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/pages/techniquefrm.h"
#include "sheet/screen/calendarpage.h"
#include "sheet/screen/meinfrm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/programvalues.h"
#include "sheet/screen/sheetrecords.h"
#include "sheet/screen/sheetseams.h"
#include "sheet/screen/sheettexts.h"
#include "storedsheet/save/sheetchecks.h"
#include "storedsheet/save/sheetdigest.h"
#include "storedsheet/save/sheetparse.h"
#include "storedsheet/save/sheetsave.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

namespace kb::sheet {

namespace {

// ---------------------------------------------------------------- the frame

QWidget *activeSheetWindow(MeinFrm &window)
{
    QWidget *active = QApplication::activeWindow();
    return active ? active : &window;
}

void showEngineError(MeinFrm &window, const QString &engineText)
{
    MessageService::show(saveErrorText(engineText), QStringLiteral("エラー"), MsgIcon::Exclamation, MsgButtons::Ok, 1,
                         activeSheetWindow(window));
}

SheetWindow pageOf(CheckWindow w)
{
    switch (w) {
    case CheckWindow::Technique: return SheetWindow::Technique;
    case CheckWindow::Sick: return SheetWindow::Sick;
    case CheckWindow::Insurance:
    case CheckWindow::Main: break;
    }
    return SheetWindow::Insurance;
}

// Shows the window of the field and hides the other three sheet windows; a
// page never opened is created for it, as every use of a page does.
void showOnly(MeinFrm &window, CheckWindow w)
{
    PageOwner &pages = window.pages();
    const SheetWindow all[] = {SheetWindow::Technique, SheetWindow::Sick, SheetWindow::Insurance};
    if (w == CheckWindow::Main) {
        window.show();
        window.activateWindow();
    } else {
        pages.show(pageOf(w));
    }
    for (SheetWindow p : all) {
        if (w == CheckWindow::Main || p != pageOf(w))
            pages.page(p)->hide();
    }
}

QWidget *fieldOf(MeinFrm &window, const CheckFailure &f)
{
    if (f.field.isEmpty())
        return nullptr;
    if (f.window == CheckWindow::Main)
        return window.findChild<QWidget *>(f.field);
    if (f.window == CheckWindow::Technique && f.day >= 0) {
        TechniqueFrm *page = window.pages().technique();
        if (f.day >= page->dayCount())
            return nullptr;
        const TechniqueFrm::Day &day = page->day(f.day);
        if (f.field == QStringLiteral("施術者番号"))
            return day.施術者番号;
        // A day's box this sheet does not show is reached through the day's first mark.
        QWidget *box = page->findChild<QWidget *>(f.field);
        return box && !box->isHidden() ? box : day.施術A;
    }
    return window.pages().page(pageOf(f.window))->findChild<QWidget *>(f.field);
}

int fail(MeinFrm &window, const CheckFailure &f, bool prepared = false)
{
    if (f.box)
        MessageService::show(f.box->text, f.box->title, MsgIcon::Critical, MsgButtons::Ok, 1, activeSheetWindow(window));
    if (!prepared && f.window != CheckWindow::Main)
        PreparePage(window, pageOf(f.window));
    showOnly(window, f.window);
    // A field the page keeps hidden or disabled cannot take the focus: none gets it.
    QWidget *field = fieldOf(window, f);
    QWidget *top = field ? field->window() : nullptr;
    if (field && field->isEnabled() && field->isVisibleTo(top))
        field->setFocus();
    showSaveProgress(window, QString());
    return -1;
}

// The first box of the window a stage checks that holds a value set from
// code (a stored one) past what the box takes from a person, refused under
// the stage's heading with its value named; the box's limit is the one its
// set-up gave it (common/storedentry.h).
std::optional<CheckFailure> boxPastLimitFailure(MeinFrm &window, int stage, CheckWindow which)
{
    QWidget *root = which == CheckWindow::Main ? static_cast<QWidget *>(&window) : window.pages().page(pageOf(which));
    const std::optional<BoxPastLimit> past = firstBoxPastLimit(root);
    if (!past)
        return std::nullopt;
    // The line edit of an editable list is found by its list's name.
    QWidget *named = past->box->objectName().isEmpty() ? past->box->parentWidget() : past->box;
    const QString text = stageHeading(stage) + QStringLiteral("\r\n\r\n") + pastLimitText(*past);
    return CheckFailure{stage, CheckMessage{text, pastLimitTitle(*past)}, which, named->objectName()};
}

void applyToScreen(MeinFrm &window, const CheckEffects &e)
{
    if (e.clearAcupuncture)
        window.clearAcupunctureChoices();
    if (e.clearMassage)
        window.clearMassageChoices();
    if (e.untickFirstFee)
        window.pages().technique()->Chk_初検料()->setChecked(false);
}

// The calendar as the page's preparation has just left it: its days taken
// from the same rules, on the value.
void keepPreparedCalendar(MeinFrm &window, SheetValue &sheet)
{
    const QList<PagePlace> places =
        pagePlaces({0, window.clinicPlaceName(), CurrentInstitution.所在地, sheet.main.距離_施術所}, sheet.visitRows);
    QList<DayCell> cells;
    cells.reserve(sheet.technique.days.size());
    for (const PreparedDay &day : prepareCalendar(sheet.main, sheet.technique.days, places))
        cells << day.cell;
    setTechniqueDays(sheet.technique, cells);
}

// Without a second region count the second body chart holds nothing: its
// boxes are unticked on the page and in the value before the sheet is stored.
void untickSecondChart(MeinFrm &window, SheetValue &sheet)
{
    if (hasSecondChart(sheet.main.kind, sheet.main.マッサージ部位数2.value_or(0)))
        return;
    window.pages().insurance()->untickSecondChart();
    sheet.card.人体図2 = {};
    // A stored code of the set goes with it, as a stored tick does.
    for (const CodedColumn &column : codedColumns()) {
        if (column.secondChart)
            window.codeChosen(column.box);
    }
}

// A never-stored sheet whose ID another sheet took meanwhile: the next free
// ID, as a new sheet would be given, once the user agrees to it; nullopt when
// the user keeps the sheet open as it is, or no ID is left.
std::optional<QString> agreedNextFreeId(MeinFrm &window)
{
    std::optional<QString> next;
    try {
        next = nextPatientId(window.monthDb());
    } catch (const DbError &e) {
        showEngineError(window, e.message());
        return std::nullopt;
    }
    if (!next) {
        MessageService::show(patientIdExhaustedText(), QStringLiteral("患者ＩＤ 不正"), MsgIcon::Critical, MsgButtons::Ok,
                             1, activeSheetWindow(window));
        return std::nullopt;
    }
    const MsgResult answer = MessageService::show(nextFreeIdQuestionText(*next), nextFreeIdQuestionTitle(),
                                                  MsgIcon::Question, MsgButtons::YesNo, 2, activeSheetWindow(window));
    if (answer != MsgResult::Yes)
        return std::nullopt;
    return next;
}

// The stored sheet changed under the open one: the edits are given up only when
// the user asks for the sheet to be read again. The reading waits until the
// save and the command that ran it have ended, since it replaces the pages.
void offerReload(MeinFrm &window)
{
    const MsgResult answer = MessageService::show(changedElsewhereQuestionText(), changedElsewhereTitle(), MsgIcon::Exclamation,
                                                  MsgButtons::YesNo, 2, activeSheetWindow(window));
    if (answer == MsgResult::Yes)
        QMetaObject::invokeMethod(&window, [&window] { window.reloadSheet(); }, Qt::QueuedConnection);
}

// Stores the checked sheet. The save shows no box: a refusal's is shown here.
SaveOutcome storeSheet(MeinFrm &window, const SheetValue &sheet, const StatusSink &progress)
{
    SaveOutcome outcome = saveSheetRows(window.monthDb(), sheet, progress);
    if (outcome.failure == SaveFailure::PatientIdTaken)
        MessageService::show(patientIdTakenText(sheet.main.患者ID.trimmed), QStringLiteral("患者ＩＤ 不正"),
                             MsgIcon::Critical);
    else if (outcome.failure == SaveFailure::DatabaseError)
        MessageService::show(saveErrorText(outcome.engineText), QStringLiteral("エラー"), MsgIcon::Exclamation);
    return outcome;
}

} // namespace

SheetSnapshot readSheetSnapshot(MeinFrm &window)
{
    PageOwner &pages = window.pages();
    SheetSnapshot s = readSheetWindows({&window, pages.technique(), pages.sick(), pages.insurance()});
    s.visitRows = readVisitWorkRows(window.workDb(), false);
    s.printOptions = PrintOptions;
    s.CurrentInstitutionId = CurrentInstitutionId;
    s.CurrentMonth = CurrentMonth;
    s.PractitionerNames = PractitionerNames;
    s.CurrentEraCode = CurrentInstitution.年号ｺｰﾄﾞ;
    s.最大距離 = CurrentInstitution.最大距離;
    s.neverStored = window.neverStored();
    s.loadedDigest = window.storedDigest();
    s.today = QDate::currentDate();
    return s;
}

int saveSheetOnScreen(MeinFrm &window)
{
    ProgressScope progress([&window](const QString &text) { showSaveProgress(window, text); });
    SheetValue sheet;
    try {
        window.SaveVisitRows();
        sheet = parseSheet(readSheetSnapshot(window));
    } catch (const DbError &e) {
        progress.clear();
        showEngineError(window, e.message());
        return -1;
    }
    const CheckAsker ask = [&window](const CheckMessage &m) {
        return MessageService::show(m.text, m.title, m.icon, MsgButtons::YesNo, 2, activeSheetWindow(window))
               == MsgResult::Yes;
    };
    CheckedValues values;
    // Runs one stage: its changes reach the screen and the value whatever the
    // outcome; false after a failure.
    auto stage = [&](int number, const std::function<StageOutcome()> &check) {
        progress(stageStatusText(number));
        const StageOutcome out = check();
        applyToScreen(window, out.effects);
        applyEffects(sheet, out.effects);
        if (!out.failure)
            return true;
        fail(window, *out.failure);
        return false;
    };
    // After a window's own checks, a box of it holding a stored value past
    // what the box takes, named with its value.
    auto boxes = [&](int number, CheckWindow which) {
        return stage(number, [&] { return StageOutcome{boxPastLimitFailure(window, number, which), {}}; });
    };
    if (!stage(1, [&] { return checkVisitPlaces(sheet); }) || !stage(2, [&] { return checkMainSheet(sheet, values); })
        || !boxes(2, CheckWindow::Main) || !stage(3, [&] { return checkIllness(sheet, values, ask); })
        || !boxes(3, CheckWindow::Sick) || !stage(4, [&] { return checkCard(sheet); })
        || !boxes(4, CheckWindow::Insurance) || !stage(5, [&] { return checkCalendar(sheet, values, ask); })
        || !boxes(5, CheckWindow::Technique) || !stage(5, [&] { return checkReceipt(sheet); }))
        return -1;

    // The calendar preparation checks every day's place against the places of
    // now and reports a lost one itself. It may change the calendar (boxes no
    // longer offered): the value takes the days as it leaves them.
    PrepareTechniqueForm(window);
    if (window.placeLost())
        return fail(window, CheckFailure{5, std::nullopt, CheckWindow::Technique, QString()}, true);
    keepPreparedCalendar(window, sheet);

    if (const std::optional<SheetPrintOptions> receipt = receiptDefault(sheet, values.lastTreatedDay)) {
        PrintOptions = *receipt;
        sheet.printOptions = *receipt;
        sheet.receipt = parseReceipt(*receipt);
    }
    untickSecondChart(window, sheet);

    sheet.technique.集計月度 = values.tallyMonth;
    SaveOutcome outcome = storeSheet(window, sheet, progress.sink());
    while (outcome.failure == SaveFailure::PatientIdTaken) {
        const std::optional<QString> next = agreedNextFreeId(window);
        if (!next)
            return -1;
        window.setPatientId(*next);
        sheet.main.患者ID = sheetText(*next);
        outcome = storeSheet(window, sheet, progress.sink());
    }
    if (outcome.failure == SaveFailure::ChangedElsewhere)
        offerReload(window);
    if (outcome.result == 0)
        window.setStoredDigest(outcome.storedDigest); // a further save replaces what this one stored
    return outcome.result;
}

} // namespace kb::sheet
