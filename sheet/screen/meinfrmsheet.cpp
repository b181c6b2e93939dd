// Loading, copying and deleting a sheet, and the commands on the whole sheet.
#include "sheet/screen/meinfrm.h"

#include "common/formparts.h"
#include "common/patient_frm.h"
#include "common/textentry.h"
#include "platform/messageservice.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/save/sheetdigest.h"
#include "sheet/save/transactionmark.h"
#include "sheet/pages/formcolours.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/programvalues.h"
#include "sheet/screen/sheetseams.h"
#include "sheet/screen/sheettexts.h"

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
        患者ID->setText(patientIdText(患者ID->text()));
        loadSheet();
        return;
    case Qt::Key_F1:
    {
        if (mode() == SheetMode::New)
            return;
        const QString picked = Patient_Frm::pick(m_month, CurrentInstitutionId.toLongLong(), this);
        if (picked.isEmpty())
            return;
        患者ID->setText(picked); // the picked ID as it stands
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
        処理区分->setEnabled(true);
        処理区分->setFocus();
        return;
    default:
        return;
    }
}

void MeinFrm::loadSheet()
{
    const QString id = 患者ID->text();
    画面クリア();
    setStatus(QStringLiteral("※※　読込準備中　※※"));
    processPending();
    m_pages->unloadAll();
    m_loaded = MainRow{};
    try {
        // Taken before the rows are read: a change stored during the load
        // then shows at the save.
        m_storedDigest = storedSheetDigest(m_month, id);
        if (!loadSheetRows(id))
            return;
    } catch (const DbError &e) {
        abandonLoad(e.message());
        return;
    }

    if (mode() == SheetMode::Delete) {
        Cmd_削除->setEnabled(true);
        setStatus(QString());
        患者ID->setEnabled(true);
        患者ID->setFocus();
        selectActiveText(患者ID);
        return;
    }
    if (mode() == SheetMode::Copy) {
        std::optional<QString> next;
        try {
            next = nextPatientId(m_month);
        } catch (const DbError &e) {
            abandonLoad(e.message());
            return;
        }
        if (!next) {
            m_pages->unloadAll();
            画面クリア();
            setStatus(QString());
            MessageService::show(patientIdExhaustedText(), idTitle(), MsgIcon::Critical, MsgButtons::Ok, 1, this);
            患者ID->setEnabled(true);
            患者ID->setFocus();
            return;
        }
        患者ID->setText(*next);
        setMode(SheetMode::New);
        m_neverStored = true;
    } else {
        m_neverStored = false;
    }
    setStatus(QString());
    openEditing();
}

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
    患者ID->setText(id);
    loadSheet();
}

bool MeinFrm::loadSheetRows(const QString &id)
{
    setStatus(QStringLiteral("※※　受療者票 読込中　※※"));
    processPending();
    const std::optional<MainRow> found = readMainRow(m_month, id);
    if (!found) {
        setStatus(QString());
        MessageService::show(idNotFoundText(), idTitle(), MsgIcon::Critical, MsgButtons::Ok, 1, this);
        selectActiveText(患者ID);
        return false;
    }
    const MainRow &r = *found;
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
    患者ID->setEnabled(false);
    processPending();

    // The fields in the order of the rules they fire: a later field overrides
    // what an earlier field's rule chose.
    患者名->setText(r.患者名);
    カナ->setText(r.ﾌﾘｶﾞﾅ);
    (r.施術種別 == 0 ? Opt_マッサージ : Opt_鍼灸)->setChecked(true);
    if (r.性別 == 1)
        Opt_女性->setChecked(true);
    if (r.生年月日（年号） != 0)
        selectCode(年号, r.生年月日（年号）);
    if (r.生年月日（年） != 0)
        年->setText(QString::number(r.生年月日（年）));
    if (r.生年月日（月） != 0)
        月->setText(QString::number(r.生年月日（月）));
    if (r.生年月日（日） != 0)
        日->setText(QString::number(r.生年月日（日）));
    続柄->setEditText(r.続柄);
    if (r.保険種別ｺｰﾄﾞ != 0)
        selectCode(保険種別, r.保険種別ｺｰﾄﾞ);
    switch (r.負担割合) {
    case 0: Opt_負担1割->setChecked(true); break;
    case 1: Opt_負担老3割->setChecked(true); break;
    case 2: Opt_負担3割->setChecked(true); break;
    case 3: Opt_負担2割->setChecked(true); break;
    case 4: Opt_負担老2割->setChecked(true); break;
    case 9: Opt_負担なし->setChecked(true); break;
    default: break;
    }
    都道府県名->setText(r.老保都道府県名);
    市町村名->setText(r.老保市町村名);
    まる福->setCurrentIndex(r.まる福種別 >= 0 && r.まる福種別 < まる福->count() ? r.まる福種別 : -1);
    福祉番号->setText(r.福祉番号);
    福祉番号_市町村名->setText(r.福祉市町村名);
    まる福_受給者番号->setText(r.受給者番号);
    (r.自己負担 == 1 ? Opt_自己負担1割 : r.自己負担 == 2 ? Opt_自己負担額 : Opt_自己負担なし)->setChecked(true);
    自己負担額->setText(r.自己負担額);
    if (r.鍼灸施術内容ｺｰﾄﾞ != 0) {
        selectCode(鍼灸施術内容, r.鍼灸施術内容ｺｰﾄﾞ);
        for (int i = 0; i < 3; ++i)
            Chk_電[size_t(i)]->setChecked(r.鍼灸電療.mid(i, 1) == QLatin1String("1"));
    }
    selectRegions(マッサージ部位数, r.ﾏｯｻｰｼﾞ部位数);
    selectRegions(マッサージ部位数2, r.ﾏｯｻｰｼﾞ部位数2);
    (r.温罨法等 == 1 ? Opt_温罨法 : r.温罨法等 == 2 ? Opt_温罨電光器 : Opt_温罨なし)->setChecked(true);
    Chk_変[0]->setChecked(r.変形徒手右上肢 == 1);
    Chk_変[1]->setChecked(r.変形徒手左上肢 == 1);
    Chk_変[2]->setChecked(r.変形徒手右下肢 == 1);
    Chk_変[3]->setChecked(r.変形徒手左下肢 == 1);
    if (r.往療種別 == 1)
        Opt_往療あり->setChecked(true);
    往療理由->setEditText(r.往療理由);
    要介護度->setText(r.要介護度);
    Chk_往療理由[0]->setChecked(r.往療理由1 == 1);
    Chk_往療理由[1]->setChecked(r.往療理由2 == 1);
    Chk_往療理由[2]->setChecked(r.往療理由3 == 1);
    距離_施術所->setText(formatDistance(r.施術所距離));
    Chk_特地_施術所->setChecked(r.施術所特別地域FLG == 1);
    一括出力FLG->setChecked(r.一括出力FLG == 1);

    m_loaded = r;
    PrintOptions = r.printOptions;
    resetHomeVisitPlaces(r.施術所距離, r.施術所特別地域FLG);

    // The home-visit places: W_往療 rebuilt with them, the place table filled.
    setStatus(QStringLiteral("※※　受療者票（往療） 読込中　※※"));
    processPending();
    const QList<VisitRow> places = readVisitPlaces(m_month, id);
    loadVisitTable(m_work, places);
    for (const VisitRow &p : places) {
        // Row 0 is the clinic's own entry; rows outside the table are not places.
        if (p.行 < 1 || p.行 >= HomeVisitPlaceCount)
            continue;
        HomeVisitPlaces[size_t(p.行)] = {p.行, p.前患家名, p.住所, p.距離, 0, p.特別地域FLG};
    }
    往療表示();

    if (mode() == SheetMode::Delete)
        return true;
    for (LoadStage stage : {LoadStage::Illness, LoadStage::Calendar, LoadStage::Card, LoadStage::BodyChart}) {
        setStatus(loadStageStatusText(stage));
        processPending();
        runLoadStage(stage, *this, id);
    }
    return true;
}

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

void MeinFrm::deleteCommand()
{
    if (!患者ID->isEnabled() || mode() != SheetMode::Delete)
        return;
    const MsgResult answer = MessageService::show(QStringLiteral("この患者データを削除します。よろしいですか？"),
                                                  QStringLiteral("削除"), MsgIcon::Question, MsgButtons::YesNo, 2, this);
    if (answer != MsgResult::Yes)
        return;
    if (患者名->text().trimmed().isEmpty()) {
        MessageService::show(QStringLiteral("[患者ＩＤ]を確認してください。"), QStringLiteral("患者ＩＤ　不正"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        return;
    }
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

bool MeinFrm::sheetCheck()
{
    SheetCheckInput in;
    in.acupuncture = !Opt_マッサージ->isChecked();
    in.contentIndex = 鍼灸施術内容->currentIndex();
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

void MeinFrm::pageCommand(int which)
{
    if (which == 3) {
        printCommand();
        return;
    }
    if (!editing() || !sheetCheck())
        return;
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
    processPending();
    if (SaveSheet(*this) == -1)
        return;
    m_pages->unloadAll();
    画面クリア();
    toIdle();
}

} // namespace kb::sheet
