#include "sheet/screen/savesheet.h"

#include "platform/messageservice.h"
#include "sheet/pages/insurancefrm.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/pages/techniquefrm.h"
#include "sheet/save/sheetchecks.h"
#include "sheet/save/sheetsave.h"
#include "sheet/screen/meinfrm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/programvalues.h"
#include "sheet/screen/sheetrecords.h"
#include "sheet/screen/sheetseams.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace kb::sheet {

namespace {

// The text a control shows: a list without a selection shows "" unless it
// can be typed into.
QString textOf(const QWidget *w)
{
    if (!w)
        return {};
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    if (auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentIndex() < 0 && !c->isEditable() ? QString() : c->currentText();
    if (auto *p = qobject_cast<const QPlainTextEdit *>(w))
        return p->toPlainText();
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    return {};
}

// Reads the controls of one window by name.
struct Reader
{
    const QWidget *window;
    QWidget *at(const QString &name) const { return window->findChild<QWidget *>(name); }
    QString text(const QString &name) const { return textOf(at(name)); }
    bool on(const QString &name) const
    {
        auto *b = qobject_cast<QAbstractButton *>(at(name));
        return b && b->isChecked();
    }
    int index(const QString &name) const
    {
        auto *c = qobject_cast<QComboBox *>(at(name));
        return c ? c->currentIndex() : -1;
    }
    bool enabled(const QString &name) const
    {
        QWidget *w = at(name);
        return w && w->isEnabled();
    }
    // An era date's selector (as shown), its code twin and its boxes; the day
    // only where the date has one.
    void date(const QString &prefix, QString &era, QString &code, QString &year, QString &month, QString *day) const
    {
        era = text(prefix + QStringLiteral("年号"));
        code = text(prefix + QStringLiteral("年号CD"));
        year = text(prefix + QStringLiteral("年"));
        month = text(prefix + QStringLiteral("月"));
        if (day)
            *day = text(prefix + QStringLiteral("日"));
    }
};

MainValues readMain(const MeinFrm &window)
{
    const Reader r{&window};
    MainValues m;
    m.患者ID = r.text(QStringLiteral("患者ID"));
    m.患者名 = r.text(QStringLiteral("患者名"));
    m.カナ = r.text(QStringLiteral("カナ"));
    m.Opt_男性 = r.on(QStringLiteral("Opt_男性"));
    m.Opt_女性 = r.on(QStringLiteral("Opt_女性"));
    m.年号 = r.text(QStringLiteral("年号"));
    m.年号CD = r.text(QStringLiteral("年号CD"));
    m.年 = r.text(QStringLiteral("年"));
    m.月 = r.text(QStringLiteral("月"));
    m.日 = r.text(QStringLiteral("日"));
    m.続柄 = r.text(QStringLiteral("続柄"));
    m.保険種別 = r.text(QStringLiteral("保険種別"));
    m.保険種別CD = r.text(QStringLiteral("保険種別CD"));
    m.Opt_負担1割 = r.on(QStringLiteral("Opt_負担1割"));
    m.Opt_負担老2割 = r.on(QStringLiteral("Opt_負担老2割"));
    m.Opt_負担老3割 = r.on(QStringLiteral("Opt_負担老3割"));
    m.Opt_負担3割 = r.on(QStringLiteral("Opt_負担3割"));
    m.Opt_負担2割 = r.on(QStringLiteral("Opt_負担2割"));
    m.Opt_負担なし = r.on(QStringLiteral("Opt_負担なし"));
    m.都道府県名 = r.text(QStringLiteral("都道府県名"));
    m.市町村名 = r.text(QStringLiteral("市町村名"));
    m.保険者番号 = r.text(QStringLiteral("保険者番号"));
    m.まる福 = r.index(QStringLiteral("まる福"));
    m.福祉番号 = r.text(QStringLiteral("福祉番号"));
    m.福祉番号_市町村名 = r.text(QStringLiteral("福祉番号_市町村名"));
    m.まる福_受給者番号 = r.text(QStringLiteral("まる福_受給者番号"));
    m.Opt_自己負担1割 = r.on(QStringLiteral("Opt_自己負担1割"));
    m.Opt_自己負担額 = r.on(QStringLiteral("Opt_自己負担額"));
    m.Opt_自己負担なし = r.on(QStringLiteral("Opt_自己負担なし"));
    m.自己負担額 = r.text(QStringLiteral("自己負担額"));
    m.Opt_マッサージ = r.on(QStringLiteral("Opt_マッサージ"));
    m.Opt_鍼灸 = r.on(QStringLiteral("Opt_鍼灸"));
    m.マッサージ部位数 = r.text(QStringLiteral("マッサージ部位数"));
    m.マッサージ部位数2 = r.text(QStringLiteral("マッサージ部位数2"));
    m.Chk_変右上肢 = r.on(QStringLiteral("Chk_変右上肢"));
    m.Chk_変左上肢 = r.on(QStringLiteral("Chk_変左上肢"));
    m.Chk_変右下肢 = r.on(QStringLiteral("Chk_変右下肢"));
    m.Chk_変左下肢 = r.on(QStringLiteral("Chk_変左下肢"));
    m.鍼灸施術内容 = r.index(QStringLiteral("鍼灸施術内容"));
    m.鍼灸施術内容CD = r.text(QStringLiteral("鍼灸施術内容CD"));
    m.Opt_温罨なし = r.on(QStringLiteral("Opt_温罨なし"));
    m.Opt_温罨法 = r.on(QStringLiteral("Opt_温罨法"));
    m.Opt_温罨電光器 = r.on(QStringLiteral("Opt_温罨電光器"));
    m.Chk_電気針 = r.on(QStringLiteral("Chk_電気針"));
    m.Chk_電気温灸器 = r.on(QStringLiteral("Chk_電気温灸器"));
    m.Chk_電気光線器具 = r.on(QStringLiteral("Chk_電気光線器具"));
    m.Opt_往療あり = r.on(QStringLiteral("Opt_往療あり"));
    m.Opt_往療なし = r.on(QStringLiteral("Opt_往療なし"));
    m.往療理由 = r.text(QStringLiteral("往療理由"));
    m.Chk_往療理由1 = r.on(QStringLiteral("Chk_往療理由1"));
    m.Chk_往療理由2 = r.on(QStringLiteral("Chk_往療理由2"));
    m.Chk_往療理由3 = r.on(QStringLiteral("Chk_往療理由3"));
    m.要介護度 = r.text(QStringLiteral("要介護度"));
    m.距離_施術所 = r.text(QStringLiteral("距離_施術所"));
    m.Chk_特地_施術所 = r.on(QStringLiteral("Chk_特地_施術所"));
    m.一括出力FLG = r.on(QStringLiteral("一括出力FLG"));
    m.Chk_世帯主でない本人 = r.on(QStringLiteral("Chk_世帯主でない本人"));
    m.福祉番号Enabled = r.enabled(QStringLiteral("福祉番号"));
    m.まる福_受給者番号Enabled = r.enabled(QStringLiteral("まる福_受給者番号"));
    m.距離_施術所Enabled = r.enabled(QStringLiteral("距離_施術所"));
    return m;
}

TechniqueValues readTechnique(TechniqueFrm &page)
{
    TechniqueValues t;
    t.転帰 = page.転帰()->currentIndex();
    t.提出回数 = page.提出回数()->text();
    t.年号 = textOf(page.年号());
    t.年 = page.年()->text();
    t.月 = page.月()->text();
    t.Chk_返戻 = page.Chk_返戻()->isChecked();
    t.Chk_初検料 = page.Chk_初検料()->isChecked();
    t.w_INDEX = page.dayCount() - 1;
    t.days.reserve(page.dayCount());
    for (int i = 0; i < page.dayCount(); ++i) {
        const TechniqueFrm::Day &d = page.day(i);
        DayCell c;
        c.施術A = d.施術A->isChecked();
        c.施術B = d.施術B->isChecked();
        c.施術C = d.施術C->isChecked();
        c.訪問 = d.訪問->isChecked();
        c.施術FLG = d.施術FLG->text();
        c.訪問Caption = d.訪問->text();
        c.前患家名 = textOf(d.前患家名);
        c.施術者番号 = d.施術者番号->text();
        t.days << c;
    }
    return t;
}

SickValues readSick(const SickFrm &page)
{
    const Reader r{&page};
    SickValues s;
    s.傷病名 = r.text(QStringLiteral("傷病名"));
    s.傷病名その他 = r.text(QStringLiteral("傷病名その他"));
    s.主要症状 = r.text(QStringLiteral("主要症状"));
    s.その経過 = r.text(QStringLiteral("その経過"));
    s.発病原因 = r.index(QStringLiteral("発病原因"));
    s.業務上その他 = r.text(QStringLiteral("業務上その他"));
    s.発病原因理由 = r.text(QStringLiteral("発病原因理由"));
    s.レセプト摘要 = r.text(QStringLiteral("レセプト摘要"));
    s.既往症 = r.text(QStringLiteral("既往症"));
    s.症状 = r.text(QStringLiteral("症状"));
    s.経過等1 = r.text(QStringLiteral("経過等1"));
    s.施術経過所見 = r.text(QStringLiteral("施術経過所見"));
    s.施術録備考 = r.text(QStringLiteral("施術録備考"));
    s.発病年号 = r.text(QStringLiteral("発病年号"));
    s.発病年 = r.text(QStringLiteral("発病年"));
    s.発病月 = r.text(QStringLiteral("発病月"));
    s.発病日 = r.text(QStringLiteral("発病日"));
    r.date(QStringLiteral("初療"), s.初療年号, s.初療年号CD, s.初療年, s.初療月, &s.初療日);
    s.同意医師名 = r.text(QStringLiteral("同意医師名"));
    s.同意医師カナ = r.text(QStringLiteral("同意医師カナ"));
    s.同意医師病院名 = r.text(QStringLiteral("同意医師病院名"));
    s.同意医師所在地 = r.text(QStringLiteral("同意医師所在地"));
    s.同意医師電話番号 = r.text(QStringLiteral("同意医師電話番号"));
    r.date(QStringLiteral("同意"), s.同意年号, s.同意年号CD, s.同意年, s.同意月, &s.同意日);
    r.date(QStringLiteral("同意加療期間_自"), s.同意加療期間_自年号, s.同意加療期間_自年号CD, s.同意加療期間_自年,
         s.同意加療期間_自月, &s.同意加療期間_自日);
    r.date(QStringLiteral("同意加療期間_至"), s.同意加療期間_至年号, s.同意加療期間_至年号CD, s.同意加療期間_至年,
         s.同意加療期間_至月, &s.同意加療期間_至日);
    s.傷病名付記 = r.text(QStringLiteral("傷病名付記"));
    s.Chk_交付 = r.on(QStringLiteral("Chk_交付"));
    r.date(QStringLiteral("交付"), s.交付年号, s.交付年号CD, s.交付年, s.交付月, &s.交付日);
    r.date(QStringLiteral("前回交付"), s.前回交付年号, s.前回交付年号CD, s.前回交付年, s.前回交付月, nullptr);
    s.施術報告書内容 = r.text(QStringLiteral("施術報告書内容"));
    s.施術報告書経過 = r.text(QStringLiteral("施術報告書経過"));
    s.施術報告書特記 = r.text(QStringLiteral("施術報告書特記"));
    s.状態記入書 = r.text(QStringLiteral("状態記入書"));
    s.施術報告書平均 = r.text(QStringLiteral("施術報告書平均"));
    return s;
}

InsuranceValues readInsurance(const InsuranceFrm &page)
{
    const Reader r{&page};
    InsuranceValues c;
    c.被保険者証記号 = r.text(QStringLiteral("被保険者証記号"));
    c.被保険者証番号 = r.text(QStringLiteral("被保険者証番号"));
    c.被保険者名 = r.text(QStringLiteral("被保険者名"));
    c.被保険者カナ = r.text(QStringLiteral("被保険者カナ"));
    c.Opt_男性 = r.on(QStringLiteral("Opt_男性"));
    c.Opt_女性 = r.on(QStringLiteral("Opt_女性"));
    r.date(QString(), c.年号, c.年号CD, c.年, c.月, &c.日);
    c.郵便番号 = r.text(QStringLiteral("郵便番号"));
    c.住所 = r.text(QStringLiteral("住所"));
    c.住所カナ = r.text(QStringLiteral("住所カナ"));
    c.電話番号 = r.text(QStringLiteral("電話番号"));
    r.date(QStringLiteral("資格取得"), c.資格取得年号, c.資格取得年号CD, c.資格取得年, c.資格取得月, &c.資格取得日);
    r.date(QStringLiteral("有効期限"), c.有効期限年号, c.有効期限年号CD, c.有効期限年, c.有効期限月, &c.有効期限日);
    c.事業所の名称 = r.text(QStringLiteral("事業所の名称"));
    c.事業所の所在地 = r.text(QStringLiteral("事業所の所在地"));
    c.保険者番号 = r.text(QStringLiteral("保険者番号"));
    c.保険者名 = r.text(QStringLiteral("保険者名"));
    c.保険者所在地 = r.text(QStringLiteral("保険者所在地"));
    c.患者住所 = r.text(QStringLiteral("患者住所"));
    c.患者住所カナ = r.text(QStringLiteral("患者住所カナ"));
    c.患者電話番号 = r.text(QStringLiteral("患者電話番号"));
    c.患者郵便番号 = r.text(QStringLiteral("患者郵便番号"));
    const auto &names = bodyRegionNames();
    for (size_t i = 0; i < names.size(); ++i) {
        c.人体図[i] = r.on(QStringLiteral("Chk_") + names[i]);
        c.人体図2[i] = r.on(QStringLiteral("Chk_") + names[i] + QLatin1Char('2'));
    }
    return c;
}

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
        return f.day < page->dayCount() ? page->day(f.day).施術者番号 : nullptr;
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

void applyToScreen(MeinFrm &window, const CheckEffects &e)
{
    auto untick = [&](const QString &name) {
        if (auto *b = window.findChild<QAbstractButton *>(name))
            b->setChecked(false);
    };
    auto unselect = [&](const QString &name) {
        if (auto *c = window.findChild<QComboBox *>(name))
            c->setCurrentIndex(-1);
    };
    if (e.clearAcupuncture) {
        unselect(QStringLiteral("鍼灸施術内容"));
        unselect(QStringLiteral("鍼灸施術内容CD"));
        for (const char *name : {"Chk_電気針", "Chk_電気温灸器", "Chk_電気光線器具"})
            untick(QString::fromUtf8(name));
    }
    if (e.clearMassage) {
        unselect(QStringLiteral("マッサージ部位数"));
        unselect(QStringLiteral("マッサージ部位数2"));
        if (auto *none = window.findChild<QAbstractButton *>(QStringLiteral("Opt_温罨なし")))
            none->setChecked(true);
        for (const char *name : {"Chk_変右上肢", "Chk_変左上肢", "Chk_変右下肢", "Chk_変左下肢"})
            untick(QString::fromUtf8(name));
    }
    if (e.untickFirstFee)
        window.pages().technique()->Chk_初検料()->setChecked(false);
}

// Without a second region count the second body chart holds nothing: its
// boxes are unticked on the page before the sheet is stored.
void untickSecondChart(MeinFrm &window)
{
    if (!textOf(window.findChild<QWidget *>(QStringLiteral("マッサージ部位数2"))).isEmpty())
        return;
    InsuranceFrm *card = window.pages().insurance();
    for (const QString &name : bodyRegionNames()) {
        if (auto *b = card->findChild<QAbstractButton *>(QStringLiteral("Chk_") + name + QLatin1Char('2')))
            b->setChecked(false);
    }
}

void takeNextFreeId(MeinFrm &window)
{
    try {
        if (const std::optional<QString> id = nextPatientId(window.monthDb())) {
            window.control<QLineEdit>(QStringLiteral("患者ID"))->setText(*id);
            return;
        }
        MessageService::show(patientIdExhaustedText(), QStringLiteral("患者ＩＤ 不正"), MsgIcon::Critical, MsgButtons::Ok,
                             1, activeSheetWindow(window));
    } catch (const DbError &e) {
        showEngineError(window, e.message());
    }
}

} // namespace

SheetSnapshot readSheetSnapshot(MeinFrm &window)
{
    SheetSnapshot s;
    s.main = readMain(window);
    s.technique = readTechnique(*window.pages().technique());
    s.sick = readSick(*window.pages().sick());
    s.insurance = readInsurance(*window.pages().insurance());
    s.visitRows = readVisitWorkRows(window.workDb(), false);
    s.printOptions = PrintOptions;
    s.CurrentInstitutionId = CurrentInstitutionId;
    s.CurrentMonth = CurrentMonth;
    s.PractitionerNames = PractitionerNames;
    s.CurrentEraCode = CurrentInstitution.年号ｺｰﾄﾞ;
    s.neverStored = window.neverStored();
    s.loadedDigest = window.storedDigest();
    s.today = QDate::currentDate();
    return s;
}

int saveSheetOnScreen(MeinFrm &window)
{
    SheetSnapshot sheet;
    try {
        window.SaveVisitRows();
        sheet = readSheetSnapshot(window);
    } catch (const DbError &e) {
        showEngineError(window, e.message());
        showSaveProgress(window, QString());
        return -1;
    }
    const CheckAsker ask = [&window](const CheckMessage &m) {
        return MessageService::show(m.text, m.title, m.icon, MsgButtons::YesNo, 2, activeSheetWindow(window))
               == MsgResult::Yes;
    };
    CheckedValues values;
    // Runs one stage: its changes reach the screen and the snapshot whatever
    // the outcome; false after a failure.
    auto stage = [&](int number, const std::function<StageOutcome()> &check) {
        showSaveProgress(window, stageStatusText(number));
        const StageOutcome out = check();
        applyToScreen(window, out.effects);
        applyEffects(sheet, out.effects);
        if (!out.failure)
            return true;
        fail(window, *out.failure);
        return false;
    };
    if (!stage(1, [&] { return checkVisitPlaces(sheet); }) || !stage(2, [&] { return checkMainSheet(sheet, values); })
        || !stage(3, [&] { return checkIllness(sheet, values, ask); }) || !stage(4, [&] { return checkCard(sheet); })
        || !stage(5, [&] { return checkCalendar(sheet, values, ask); }))
        return -1;

    // The calendar preparation checks every day's place against the places of
    // now and reports a lost one itself.
    PrepareTechniqueForm(window);
    const auto *error = window.findChild<QLabel *>(QStringLiteral("施術エラーFLG"));
    if (error && error->text() == QStringLiteral("1"))
        return fail(window, CheckFailure{5, std::nullopt, CheckWindow::Technique, QString()}, true);

    if (const std::optional<SheetPrintOptions> receipt = receiptDefault(sheet, values.lastTreatedDay))
        PrintOptions = *receipt;
    untickSecondChart(window);

    // The preparation may have changed the calendar (boxes no longer offered),
    // so the rows are built from the screen as it stands now.
    SheetSnapshot stored;
    try {
        stored = readSheetSnapshot(window);
    } catch (const DbError &e) {
        showEngineError(window, e.message());
        showSaveProgress(window, QString());
        return -1;
    }
    stored.technique.集計月度 = values.tallyMonth;
    const SaveOutcome outcome = saveSheetRows(window.monthDb(), stored, [&window](const QString &text) {
        showSaveProgress(window, text);
    });
    if (outcome.failure == SaveFailure::PatientIdTaken)
        takeNextFreeId(window);
    if (outcome.result == 0)
        window.setStoredDigest(outcome.storedDigest); // a further save replaces what this one stored
    return outcome.result;
}

} // namespace kb::sheet
