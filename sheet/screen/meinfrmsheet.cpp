// Loading, copying and deleting a sheet, and the commands on the whole sheet.
#include "sheet/screen/meinfrm.h"

#include "common/step.h"
#include "common/formparts.h"
#include "common/patient_frm.h"
#include "common/textentry.h"
#include "platform/messageservice.h"
#include "sheet/pages/formcolours.h"
#include "sheet/pages/pagecontrols.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/programvalues.h"
#include "sheet/screen/sheetseams.h"
#include "sheet/screen/sheettexts.h"
#include "storedsheet/save/sheetdigest.h"
#include "storedsheet/save/transactionmark.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace kb::sheet {

namespace {

QString idNotFoundText() { return QStringLiteral("該当する[患者ＩＤ]は登録されていません。"); }
QString idTitle() { return QStringLiteral("患者ＩＤ 不正"); }

} // namespace

// Keys of the 患者ID box. Enter loads the sheet of the typed ID, F1 loads the one picked in the
// search, F11 deletes in Delete mode, and Escape gives up the ID and goes back to 処理区分.
void MeinFrm::patientIdKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (患者ID->text().trimmed().isEmpty()) {
            MessageService::show(QStringLiteral("[患者ＩＤ]を入力してください。"), idTitle(), MsgIcon::Critical,
                                 MsgButtons::Ok, 1, this);
            selectActiveText(患者ID);
            return;
        }
        // The result goes back into the box before loadSheet runs, because loadSheet takes its ID
        // from the box and not as an argument.
        患者ID->setText(patientIdText(患者ID->text()));
        loadSheet();
        return;
    case Qt::Key_F1:
    {
        // A new sheet has nothing stored to look up, so F1 does nothing in New mode.
        if (mode() == SheetMode::New)
            return;
        // The search takes events as it ends; a close that comes then waits
        // for the load of the patient picked.
        const Step searching;
        const QString picked = Patient_Frm::pick(m_month, CurrentInstitutionId.toLongLong(), this);
        if (picked.isEmpty())
            return;
        setTextPastLimit(患者ID, picked); // the picked ID as it stands, whole
        loadSheet();
        return;
    }
    case Qt::Key_F11:
        if (mode() == SheetMode::Delete)
            deleteCommand();
        return;
    case Qt::Key_Escape:
        画面クリア();
        Cmd_検索->setEnabled(false);
        Cmd_削除->setEnabled(false);
        患者ID->clear();
        患者ID->setEnabled(false);
        // 処理区分 is enabled before it gets the focus, since Qt gives no focus to a disabled widget.
        処理区分->setEnabled(true);
        処理区分->setFocus();
        return;
    default:
        return;
    }
}

// Loads the sheet whose ID stands in 患者ID. The rows are read by loadSheetRows, and then the mode
// decides how it ends: Delete waits for the delete command, Copy turns the loaded sheet into a new
// one under the next ID, and otherwise the stored sheet is opened for editing. A DbError from the
// reads ends in abandonLoad.
void MeinFrm::loadSheet()
{
    // The load lets the window draw between its reads, and so may take the
    // program's close: the close waits until the load has ended, since the
    // close ends the connections the load reads through.
    const Step loading;
    // Held in a local for the whole load, so that the digest and the rows are read for the same ID
    // although events are processed in between.
    const QString id = 患者ID->text();
    画面クリア();
    setStatus(QStringLiteral("※※　読込準備中　※※"));
    processPending();
    m_pages->unloadAll();
    // Emptied before the first read, so that a load that stops early leaves no values of the sheet
    // shown before.
    m_loaded = SheetValue{};
    try {
        // Taken before the rows are read: a change stored during the load
        // then shows at the save.
        m_storedDigest = storedSheetDigest(m_month, id);
        // On false, loadSheetRows has already told the person or had their answer, and has cleared
        // the status, so nothing is left to do here.
        if (!loadSheetRows(id))
            return;
    } catch (const DbError &e) {
        abandonLoad(e.message());
        return;
    }

    if (mode() == SheetMode::Delete) {
        Cmd_削除->setEnabled(true);
        setStatus(QString());
        // loadSheetRows disabled the box. It must be enabled again here, because deleteCommand
        // does nothing while it is disabled.
        患者ID->setEnabled(true);
        患者ID->setFocus();
        selectActiveText(患者ID);
        return;
    }
    // The source sheet is fully loaded by now. Only its ID and the mode change, so what is on
    // screen becomes the content of the new sheet.
    if (mode() == SheetMode::Copy) {
        std::optional<QString> next;
        try {
            next = nextPatientId(m_month);
        } catch (const DbError &e) {
            abandonLoad(e.message());
            return;
        }
        // No ID is left for the copy. The loaded source is taken off the screen again, so that it
        // cannot be edited under its own ID by mistake.
        if (!next) {
            m_pages->unloadAll();
            画面クリア();
            setStatus(QString());
            MessageService::show(patientIdExhaustedText(), idTitle(), MsgIcon::Critical, MsgButtons::Ok, 1, this);
            患者ID->setEnabled(true);
            患者ID->setFocus();
            return;
        }
        setTextPastLimit(患者ID, *next);
        setMode(SheetMode::New);
        // Set for a copy, whose new ID has no stored sheet yet, and cleared for a sheet that was
        // read under its own ID.
        m_neverStored = true;
    } else {
        m_neverStored = false;
    }
    setStatus(QString());
    openEditing();
    // Comes last because it reads the loaded work table and the clinic distance box, and returns
    // at once if that box is disabled.
    namePlacesBeyondLimits();
}

// Loads the sheet on screen afresh from storage, always in Change mode. The ID is read before
// leaveSheet and put back after it, since loadSheet reads it from the box.
void MeinFrm::reloadSheet()
{
    const QString id = 患者ID->text();
    // A stored sheet is read again to be changed, also one stored as a new
    // sheet or a copy that stayed open after its save before printing.
    if (mode() != SheetMode::Change)
        setMode(SheetMode::Change);
    show();
    activateWindow();
    leaveSheet();
    setTextPastLimit(患者ID, id);
    loadSheet();
}

// Reads the rows of one sheet and shows them. It returns false when the ID is not stored or the
// person declines a sheet of another institution; both happen before anything of the sheet is
// shown. A DbError is not caught here but passes to loadSheet.
bool MeinFrm::loadSheetRows(const QString &id)
{
    setStatus(QStringLiteral("※※　受療者票 読込中　※※"));
    processPending();
    const std::optional<MainRow> found = readMainRow(m_month, id);
    if (!found) {
        setStatus(QString());
        MessageService::show(idNotFoundText(), idTitle(), MsgIcon::Critical, MsgButtons::Ok, 1, this);
        // The box is still enabled at this point, so the wrong ID is selected for typing over.
        selectActiveText(患者ID);
        return false;
    }
    const MainRow &r = *found;
    // The stored number is turned into text for the comparison, because CurrentInstitutionId is
    // held as text.
    if (QString::number(r.機関ID) != CurrentInstitutionId) {
        const MsgResult answer = MessageService::show(
            QStringLiteral("この患者は、違う施術者の患者です。\r\n患者情報の読込を続行しますか？"),
            QStringLiteral("機関ID"), MsgIcon::Question, MsgButtons::YesNo, 2, this);
        if (answer != MsgResult::Yes) {
            setStatus(QString());
            selectActiveText(患者ID);
            return false;
        }
    }
    // Disabled only after both ways of refusing are past, so a refused load leaves the ID open to
    // correction. If a later read fails, abandonLoad enables it again.
    患者ID->setEnabled(false);
    processPending();

    m_loaded.main = storedMain(r);
    m_loaded.technique = storedTechnique(r);
    showMain(m_loaded.main);

    m_loaded.printOptions = r.printOptions;
    // The stored options also replace the program-wide PrintOptions, so they stay in force after
    // this load returns.
    PrintOptions = r.printOptions;
    // Must run before the loop below, which writes the sheet's own places into the table that is
    // reset here.
    resetHomeVisitPlaces(r.施術所距離, r.施術所特別地域FLG);

    // The home-visit places: W_往療 rebuilt with them, the place table filled.
    setStatus(QStringLiteral("※※　受療者票（往療） 読込中　※※"));
    processPending();
    const QList<VisitRow> places = readVisitPlaces(m_month, id);
    // The work table receives the full list that was read. The row filter below applies to
    // HomeVisitPlaces alone.
    loadVisitTable(m_work, places);
    for (const VisitRow &p : places) {
        // Row 0 is the clinic's own entry; rows outside the table are not places.
        if (p.行 < 1 || p.行 >= HomeVisitPlaceCount)
            continue;
        HomeVisitPlaces[size_t(p.行)] = {p.行, p.前患家名, p.住所, p.距離, 0, p.特別地域FLG};
    }
    // Needs the work table filled, because it shows the rows read back from there at the position
    // of the scroll bar.
    往療表示();

    // Deleting needs only the main values on screen, among them the name that deleteCommand
    // checks, so the remaining stages are skipped.
    if (mode() == SheetMode::Delete)
        return true;
    for (LoadStage stage : {LoadStage::Illness, LoadStage::Calendar, LoadStage::Card, LoadStage::BodyChart}) {
        // The status is set and events are processed before each stage, so the person sees which
        // part is being read while the read holds the window.
        setStatus(loadStageStatusText(stage));
        processPending();
        runLoadStage(stage, *this, id);
    }
    return true;
}

// Brings the window back to entering an ID after a failed read: pages unloaded, boxes cleared,
// delete button off. The ID box is enabled before it gets the focus, as the load may have disabled
// it.
void MeinFrm::abandonLoad(const QString &engineText)
{
    m_pages->unloadAll();
    画面クリア();
    setStatus(QString());
    MessageService::show(QStringLiteral("受療者票を読み込めませんでした。\r【エラー内容】") + engineText,
                         QStringLiteral("エラー"), MsgIcon::Exclamation, MsgButtons::Ok, 1, this);
    Cmd_削除->setEnabled(false);
    患者ID->setEnabled(true);
    患者ID->setFocus();
}

// Deletes the loaded sheet after a question, using the digest taken at the load to notice a change
// made elsewhere since. If nothing is deleted, the screen stays as it is; after a deletion the
// window returns to 処理区分.
void MeinFrm::deleteCommand()
{
    // The load disables 患者ID while it reads a found sheet and processes events, so a delete
    // command that arrives then ends here.
    if (!患者ID->isEnabled() || mode() != SheetMode::Delete)
        return;
    const MsgResult answer = MessageService::show(QStringLiteral("この患者データを削除します。よろしいですか？"),
                                                  QStringLiteral("削除"), MsgIcon::Question, MsgButtons::YesNo, 2, this);
    if (answer != MsgResult::Yes)
        return;
    // A blank name is taken to mean that no sheet is loaded for the ID in the box.
    if (患者名->text().trimmed().isEmpty()) {
        MessageService::show(QStringLiteral("[患者ＩＤ]を確認してください。"), QStringLiteral("患者ＩＤ　不正"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        return;
    }
    const Step deleting; // it shows its steps, as the load does
    // Tells a sheet changed elsewhere apart from a database error. It is tested before the failure
    // text, so that case gets its own message.
    bool changed = false;
    const std::optional<QString> failure = deleteSheet(
        m_month, 患者ID->text(),
        [this](const QString &t) {
            setStatus(t);
            processPending();
        },
        TransactionOpen, m_storedDigest, &changed);
    if (changed) {
        MessageService::show(changedElsewhereDeleteText(), changedElsewhereTitle(), MsgIcon::Exclamation,
                             MsgButtons::Ok, 1, this);
        return;
    }
    if (failure) {
        showDbError(*failure);
        return;
    }
    画面クリア();
    Cmd_検索->setEnabled(false);
    患者ID->clear();
    患者ID->setEnabled(false);
    Cmd_削除->setEnabled(false);
    処理区分->setEnabled(true);
    処理区分->setFocus();
}

// Puts the stored main values into the boxes. It relies on 画面クリア having run first, as loadSheet
// does: several values are set only when present, and otherwise the box keeps its cleared state.
void MeinFrm::showMain(const SheetMain &m)
{
    // The fields in the order of the rules they fire: a later field overrides
    // what an earlier field's rule chose.
    患者名->setText(m.患者名);
    カナ->setText(m.カナ.shown);
    (m.massage() ? Opt_マッサージ : Opt_鍼灸)->setChecked(true);
    if (m.sex == Sex::Female)
        Opt_女性->setChecked(true);
    // Code 0 means that no era is stored, so the list is left without a selection made here. 保険種別
    // and 鍼灸施術内容 follow the same rule.
    if (m.生年月日.eraCode != 0)
        selectCode(年号, int(m.生年月日.eraCode));
    showStoredNumber(年, m.生年月日.year, m.生年月日.yearShown);
    showStoredNumber(月, m.生年月日.month, m.生年月日.monthShown);
    showStoredNumber(日, m.生年月日.day, m.生年月日.dayShown);
    続柄->setEditText(m.続柄.shown);
    if (m.保険種別CD != 0)
        selectCode(保険種別, int(m.保険種別CD));
    switch (m.burden) {
    case Burden::OneTenth: Opt_負担1割->setChecked(true); break;
    case Burden::ElderlyThreeTenths: Opt_負担老3割->setChecked(true); break;
    case Burden::ThreeTenths: Opt_負担3割->setChecked(true); break;
    case Burden::TwoTenths: Opt_負担2割->setChecked(true); break;
    case Burden::ElderlyTwoTenths: Opt_負担老2割->setChecked(true); break;
    case Burden::NoBurden: Opt_負担なし->setChecked(true); break;
    case Burden::None: break;
    }
    都道府県名->setText(m.都道府県名.shown);
    市町村名->setText(m.市町村名.shown);
    // A stored index at or past the end of the list shows as no choice. With 4 entries, 3 is
    // selected and 4 gives -1.
    まる福->setCurrentIndex(m.まる福 < まる福->count() ? m.まる福 : -1);
    setTextPastLimit(福祉番号, m.福祉番号.shown);
    福祉番号_市町村名->setText(m.福祉番号_市町村名.shown);
    まる福_受給者番号->setText(m.まる福_受給者番号.shown);
    (m.selfPay == WelfareSelfPay::OneTenth ? Opt_自己負担1割
     : m.selfPay == WelfareSelfPay::Amount ? Opt_自己負担額
                                           : Opt_自己負担なし)
        ->setChecked(true);
    setTextPastLimit(自己負担額, m.自己負担額Shown);
    if (m.鍼灸施術内容CD != 0)
        selectCode(鍼灸施術内容, int(m.鍼灸施術内容CD));
    // The stored electric treatments show, and are saved again, whatever the content.
    Chk_電[0]->setChecked(m.Chk_電気針);
    Chk_電[1]->setChecked(m.Chk_電気温灸器);
    Chk_電[2]->setChecked(m.Chk_電気光線器具);
    selectRegions(マッサージ部位数, int(m.マッサージ部位数.value_or(0)));
    selectRegions(マッサージ部位数2, int(m.マッサージ部位数2.value_or(0)));
    (m.hot == HotCompress::HotPack            ? Opt_温罨法
     : m.hot == HotCompress::HotPackWithLight ? Opt_温罨電光器
                                              : Opt_温罨なし)
        ->setChecked(true);
    for (size_t i = 0; i < Chk_変.size(); ++i)
        Chk_変[i]->setChecked(m.変形徒手[i]);
    if (m.homeVisit == HomeVisit::Yes)
        Opt_往療あり->setChecked(true);
    往療理由->setEditText(m.往療理由.shown);
    setTextPastLimit(要介護度, m.要介護度);
    for (size_t i = 0; i < Chk_往療理由.size(); ++i)
        Chk_往療理由[i]->setChecked(m.往療理由Chk[i]);
    // A stored distance the box does not take shows whole, for the save to name.
    setTextPastLimit(距離_施術所, m.距離_施術所Shown.isEmpty() ? m.距離_施術所.text() : m.距離_施術所Shown);
    Chk_特地_施術所->setChecked(m.Chk_特地_施術所);
    一括出力FLG->setChecked(m.一括出力FLG);
    // Kept after the boxes are set: what the load chose in them is no choice of a person's.
    m_unlisted = m.unlisted;
}

// ---------------------------------------------------------------- commands

bool MeinFrm::writeBackVisitRows()
{
    try {
        SaveVisitRows();
        return true;
    } catch (const DbError &e) {
        showDbError(e.message());
        return false;
    }
}

// Runs checkSheet on what the boxes show. On a failure it shows the message, puts the focus in the
// field to correct and returns false.
bool MeinFrm::sheetCheck()
{
    SheetCheckInput in;
    in.acupuncture = !Opt_マッサージ->isChecked();
    in.contentIndex = 鍼灸施術内容->currentIndex();
    // The text counts only with an entry selected, because an editable combo box returns typed
    // text even at index -1.
    in.regions = マッサージ部位数->currentIndex() < 0 ? QString() : マッサージ部位数->currentText();
    in.regions2 = マッサージ部位数2->currentIndex() < 0 ? QString() : マッサージ部位数2->currentText();
    in.limbs = int(std::count_if(Chk_変.begin(), Chk_変.end(), [](QCheckBox *c) { return c->isChecked(); }));
    in.monthNumber = currentMonthNumber();
    const std::optional<SheetCheckFailure> failure = checkSheet(in);
    if (!failure)
        return true;
    MessageService::show(failure->text, failure->title, MsgIcon::Critical, MsgButtons::Ok, 1, this);
    (failure->field == CheckField::鍼灸施術内容 ? 鍼灸施術内容 : マッサージ部位数)->setFocus();
    return false;
}

// Opens a page by number: 0 technique, 1 sick, 3 print, and otherwise insurance. The page opens
// only if the sheet is being edited, passes the check and has its visit rows written back.
void MeinFrm::pageCommand(int which)
{
    if (which == 3) {
        printCommand();
        return;
    }
    if (!editing() || !sheetCheck())
        return;
    // Places typed in the visible rows exist only in the boxes until this call, so it comes before
    // the page is prepared.
    if (!writeBackVisitRows())
        return;
    const SheetWindow page = which == 0 ? SheetWindow::Technique : which == 1 ? SheetWindow::Sick : SheetWindow::Insurance;
    PreparePage(*this, page);
    m_pages->show(page);
    if (page == SheetWindow::Sick)
        m_pages->sick()->focusEntry();
}

void MeinFrm::printCommand()
{
    if (!editing() || !sheetCheck())
        return;
    if (!writeBackVisitRows())
        return;
    // The answer decides: anything but Print opens no print page.
    if (askSaveBeforePrint(*this, this) == PrintChoice::Print)
        m_pages->show(SheetWindow::Print);
}

void MeinFrm::saveCommand()
{
    if (!editing())
        return;
    const MsgResult answer = MessageService::show(QStringLiteral("この患者データを保存します。よろしいですか？"),
                                                  QStringLiteral("保存"), MsgIcon::Question, MsgButtons::YesNo, 1, this);
    if (answer != MsgResult::Yes)
        return;
    const Step saving; // it shows its steps, as the load does
    processPending();
    // -1 means that the sheet was not saved. It then stays open with its entries, and only a
    // finished save unloads the pages and clears the boxes.
    if (SaveSheet(*this) == -1)
        return;
    m_pages->unloadAll();
    画面クリア();
    toIdle();
}

} // namespace kb::sheet
