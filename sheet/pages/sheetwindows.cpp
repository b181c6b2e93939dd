#include "sheet/pages/sheetwindows.h"

#include "common/textentry.h"
#include "sheet/days/dayrules.h"
#include "sheet/pages/insurancefrm.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/pages/techniquefrm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace kb::sheet {

namespace {

QWidget *find(const QWidget *window, const QString &name)
{
    if (!window)
        return nullptr;
    if (window->objectName() == name)
        return const_cast<QWidget *>(window);
    return window->findChild<QWidget *>(name);
}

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

MainValues readMain(const QWidget &window)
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

SickValues readSick(const QWidget &page)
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

InsuranceValues readInsurance(const QWidget &page)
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

} // namespace

QString controlText(const QWidget *window, const QString &name)
{
    QWidget *w = find(window, name);
    if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        return storedPlainText(p);
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    return textOf(w);
}

SheetSnapshot readSheetWindows(const SheetWindows &windows)
{
    SheetSnapshot s;
    if (windows.main)
        s.main = readMain(*windows.main);
    if (windows.technique) {
        s.technique = readTechnique(*windows.technique);
        const bool secondSet = !s.main.Opt_鍼灸 && !s.main.マッサージ部位数2.isEmpty();
        for (DayCell &c : s.technique.days)
            c.施術FLG = days::firstTreatmentFlag(c.施術FLG, secondSet);
    }
    if (windows.sick)
        s.sick = readSick(*windows.sick);
    if (windows.insurance)
        s.insurance = readInsurance(*windows.insurance);
    return s;
}

} // namespace kb::sheet
