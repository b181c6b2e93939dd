#include "sheet/print/sheetonscreen.h"

#include "common/textentry.h"
#include "sheet/save/sheetsave.h"

#include <QAbstractButton>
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

} // namespace

QString controlText(const QWidget *window, const QString &name)
{
    QWidget *w = find(window, name);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        return storedPlainText(p);
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    return QString();
}

bool controlTicked(const QWidget *window, const QString &name)
{
    auto *b = qobject_cast<QAbstractButton *>(find(window, name));
    return b && b->isChecked();
}

int controlIndex(const QWidget *window, const QString &name)
{
    auto *c = qobject_cast<QComboBox *>(find(window, name));
    return c ? c->currentIndex() : -1;
}

SheetOnScreen readSheetOnScreen(const SheetWindows &windows, Database &work)
{
    SheetOnScreen s;
    const auto text = [](const QWidget *w) { return [w](const char *name) { return controlText(w, QString::fromUtf8(name)); }; };
    const auto tick = [](const QWidget *w) { return [w](const char *name) { return controlTicked(w, QString::fromUtf8(name)); }; };

    {
        const auto t = text(windows.main);
        const auto k = tick(windows.main);
        MainValues &m = s.main;
        m.患者ID = t("患者ID");
        m.患者名 = t("患者名");
        m.カナ = t("カナ");
        m.Opt_男性 = k("Opt_男性");
        m.Opt_女性 = k("Opt_女性");
        m.年号CD = t("年号CD");
        m.年 = t("年");
        m.月 = t("月");
        m.日 = t("日");
        m.続柄 = t("続柄");
        m.保険種別 = t("保険種別");
        m.保険種別CD = t("保険種別CD");
        m.Opt_負担1割 = k("Opt_負担1割");
        m.Opt_負担老2割 = k("Opt_負担老2割");
        m.Opt_負担老3割 = k("Opt_負担老3割");
        m.Opt_負担3割 = k("Opt_負担3割");
        m.Opt_負担2割 = k("Opt_負担2割");
        m.Opt_負担なし = k("Opt_負担なし");
        m.都道府県名 = t("都道府県名");
        m.市町村名 = t("市町村名");
        m.保険者番号 = t("保険者番号");
        m.まる福 = controlIndex(windows.main, QStringLiteral("まる福"));
        m.福祉番号 = t("福祉番号");
        m.福祉番号_市町村名 = t("福祉番号_市町村名");
        m.まる福_受給者番号 = t("まる福_受給者番号");
        m.Opt_自己負担1割 = k("Opt_自己負担1割");
        m.Opt_自己負担額 = k("Opt_自己負担額");
        m.Opt_自己負担なし = k("Opt_自己負担なし");
        m.自己負担額 = t("自己負担額");
        m.Opt_マッサージ = k("Opt_マッサージ");
        m.Opt_鍼灸 = k("Opt_鍼灸");
        m.マッサージ部位数 = controlIndex(windows.main, QStringLiteral("マッサージ部位数")) < 0 ? QString() : t("マッサージ部位数");
        m.マッサージ部位数2 = controlIndex(windows.main, QStringLiteral("マッサージ部位数2")) < 0 ? QString() : t("マッサージ部位数2");
        m.Chk_変右上肢 = k("Chk_変右上肢");
        m.Chk_変左上肢 = k("Chk_変左上肢");
        m.Chk_変右下肢 = k("Chk_変右下肢");
        m.Chk_変左下肢 = k("Chk_変左下肢");
        m.鍼灸施術内容CD = t("鍼灸施術内容CD");
        m.Opt_温罨なし = k("Opt_温罨なし");
        m.Opt_温罨法 = k("Opt_温罨法");
        m.Opt_温罨電光器 = k("Opt_温罨電光器");
        m.Chk_電気針 = k("Chk_電気針");
        m.Chk_電気温灸器 = k("Chk_電気温灸器");
        m.Chk_電気光線器具 = k("Chk_電気光線器具");
        m.Opt_往療あり = k("Opt_往療あり");
        m.Opt_往療なし = k("Opt_往療なし");
        m.往療理由 = t("往療理由");
        m.Chk_往療理由1 = k("Chk_往療理由1");
        m.Chk_往療理由2 = k("Chk_往療理由2");
        m.Chk_往療理由3 = k("Chk_往療理由3");
        m.要介護度 = t("要介護度");
        m.距離_施術所 = t("距離_施術所");
        m.Chk_特地_施術所 = k("Chk_特地_施術所");
        m.Chk_世帯主でない本人 = k("Chk_世帯主でない本人");

        ShownTexts &x = s.shown;
        x.年号 = t("年号");
        x.老保FLG = t("老保FLG");
        x.まる福FLG = t("まる福FLG");
        x.前患家名_施術所 = t("前患家名_施術所");
        x.住所_施術所 = t("住所_施術所");
        x.施術者名 = t("施術者名");
        x.鍼灸施術内容 = controlIndex(windows.main, QStringLiteral("鍼灸施術内容"));
    }
    {
        const auto t = text(windows.technique);
        TechniqueValues &c = s.technique;
        c.転帰 = controlIndex(windows.technique, QStringLiteral("転帰"));
        c.提出回数 = t("提出回数");
        c.Chk_初検料 = controlTicked(windows.technique, QStringLiteral("Chk_初検料"));
        const QString index = t("w_INDEX");
        c.w_INDEX = index.isEmpty() ? -1 : index.toInt();
        for (int i = 0; i <= c.w_INDEX && i < MonthDayColumns; ++i) {
            const auto day = [i](const char *name) { return QString::fromUtf8(name) + QLatin1Char('_') + QString::number(i); };
            if (!find(windows.technique, day("施術A")))
                break;
            DayCell d;
            d.施術A = controlTicked(windows.technique, day("施術A"));
            d.施術B = controlTicked(windows.technique, day("施術B"));
            d.施術C = controlTicked(windows.technique, day("施術C"));
            d.訪問 = controlTicked(windows.technique, day("訪問"));
            d.施術FLG = controlText(windows.technique, day("施術FLG"));
            d.訪問Caption = controlText(windows.technique, day("訪問"));
            d.前患家名 = controlIndex(windows.technique, day("前患家名")) < 0 ? QString()
                                                                               : controlText(windows.technique, day("前患家名"));
            d.施術者番号 = controlText(windows.technique, day("施術者番号"));
            c.days.append(d);
        }
    }
    {
        const auto t = text(windows.sick);
        SickValues &k = s.sick;
        k.傷病名 = t("傷病名");
        k.傷病名その他 = t("傷病名その他");
        k.主要症状 = t("主要症状");
        k.その経過 = t("その経過");
        k.発病原因 = controlIndex(windows.sick, QStringLiteral("発病原因"));
        k.業務上その他 = t("業務上その他");
        k.発病原因理由 = t("発病原因理由");
        k.レセプト摘要 = t("レセプト摘要");
        k.既往症 = t("既往症");
        k.症状 = t("症状");
        k.経過等1 = t("経過等1");
        k.施術経過所見 = t("施術経過所見");
        k.施術録備考 = t("施術録備考");
        k.発病年号 = t("発病年号");
        k.発病年 = t("発病年");
        k.発病月 = t("発病月");
        k.発病日 = t("発病日");
        k.初療年号CD = t("初療年号CD");
        k.初療年 = t("初療年");
        k.初療月 = t("初療月");
        k.初療日 = t("初療日");
        k.同意医師名 = t("同意医師名");
        k.同意医師カナ = t("同意医師カナ");
        k.同意医師病院名 = t("同意医師病院名");
        k.同意医師所在地 = t("同意医師所在地");
        k.同意医師電話番号 = t("同意医師電話番号");
        k.同意年号CD = t("同意年号CD");
        k.同意年 = t("同意年");
        k.同意月 = t("同意月");
        k.同意日 = t("同意日");
        k.同意加療期間_自年号CD = t("同意加療期間_自年号CD");
        k.同意加療期間_自年 = t("同意加療期間_自年");
        k.同意加療期間_自月 = t("同意加療期間_自月");
        k.同意加療期間_自日 = t("同意加療期間_自日");
        k.同意加療期間_至年号CD = t("同意加療期間_至年号CD");
        k.同意加療期間_至年 = t("同意加療期間_至年");
        k.同意加療期間_至月 = t("同意加療期間_至月");
        k.同意加療期間_至日 = t("同意加療期間_至日");
        k.傷病名付記 = t("傷病名付記");
        k.Chk_交付 = controlTicked(windows.sick, QStringLiteral("Chk_交付"));
        k.交付年号CD = t("交付年号CD");
        k.交付年 = t("交付年");
        k.交付月 = t("交付月");
        k.交付日 = t("交付日");
        k.前回交付年号CD = t("前回交付年号CD");
        k.前回交付年 = t("前回交付年");
        k.前回交付月 = t("前回交付月");
        k.施術報告書内容 = t("施術報告書内容");
        k.施術報告書経過 = t("施術報告書経過");
        k.施術報告書特記 = t("施術報告書特記");
        k.状態記入書 = t("状態記入書");
        k.施術報告書平均 = t("施術報告書平均");

        ShownTexts &x = s.shown;
        x.初療年号 = t("初療年号");
        x.同意年号 = t("同意年号");
        x.同意加療期間_自年号 = t("同意加療期間_自年号");
        x.同意加療期間_至年号 = t("同意加療期間_至年号");
        x.交付年号 = t("交付年号");
    }
    {
        const auto t = text(windows.insurance);
        const auto k = tick(windows.insurance);
        InsuranceValues &c = s.insurance;
        c.被保険者証記号 = t("被保険者証記号");
        c.被保険者証番号 = t("被保険者証番号");
        c.被保険者名 = t("被保険者名");
        c.被保険者カナ = t("被保険者カナ");
        c.Opt_男性 = k("Opt_男性");
        c.Opt_女性 = k("Opt_女性");
        c.年号CD = t("年号CD");
        c.年 = t("年");
        c.月 = t("月");
        c.日 = t("日");
        c.郵便番号 = t("郵便番号");
        c.住所 = t("住所");
        c.住所カナ = t("住所カナ");
        c.電話番号 = t("電話番号");
        c.資格取得年号CD = t("資格取得年号CD");
        c.資格取得年 = t("資格取得年");
        c.資格取得月 = t("資格取得月");
        c.資格取得日 = t("資格取得日");
        c.有効期限年号CD = t("有効期限年号CD");
        c.有効期限年 = t("有効期限年");
        c.有効期限月 = t("有効期限月");
        c.有効期限日 = t("有効期限日");
        c.事業所の名称 = t("事業所の名称");
        c.事業所の所在地 = t("事業所の所在地");
        c.保険者番号 = t("保険者番号");
        c.保険者名 = t("保険者名");
        c.保険者所在地 = t("保険者所在地");
        c.患者住所 = t("患者住所");
        c.患者住所カナ = t("患者住所カナ");
        c.患者電話番号 = t("患者電話番号");
        c.患者郵便番号 = t("患者郵便番号");
        for (int i = 0; i < BodyRegionCount; ++i) {
            const QString box = QStringLiteral("Chk_") + bodyRegionNames()[std::size_t(i)];
            c.人体図[std::size_t(i)] = controlTicked(windows.insurance, box);
            c.人体図2[std::size_t(i)] = controlTicked(windows.insurance, box + QLatin1Char('2'));
        }
        s.shown.資格取得年号 = t("資格取得年号");
        s.shown.有効期限年号 = t("有効期限年号");
    }

    s.visitRows = readVisitWorkRows(work);
    return s;
}

} // namespace kb::sheet
