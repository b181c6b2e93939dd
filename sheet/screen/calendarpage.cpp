#include "sheet/screen/calendarpage.h"

#include "common/eradate.h"
#include "common/formparts.h"
#include "common/textentry.h"
#include "platform/messageservice.h"
#include "sheet/days/dayrules.h"
#include "sheet/pages/formcolours.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/save/dayrows.h"
#include "sheet/save/sheetsave.h"
#include "sheet/screen/meinfrm.h"
#include "sheet/screen/pagecommands.h"
#include "sheet/screen/pagefill.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/programvalues.h"
#include "sheet/screen/sheetseams.h"
#include "sheet/screen/sheettexts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace kb::sheet {

namespace {

namespace colours = days::colours;

// The second-set rule on a day's 施術FLG.
void keepFirstTreatment(TechniqueFrm &t, int i, bool secondSet)
{
    t.setFirstTreatmentFlag(i, days::firstTreatmentFlag(t.day(i).施術FLG, secondSet));
}

// A list's shown text trimmed, "" without a selection.
QString chosenText(const QString &shown) { return shown.trimmed(); }

std::optional<QDate> firstVisitDate(SickFrm *sick)
{
    const EraDateFields f = sick->firstVisitFields();
    const auto number = [](const QString &text) { return int(leadingNumber(text)); };
    const QString text = f.era + QString::number(number(f.year)) + QLatin1Char('/') +
                         QStringLiteral("%1").arg(number(f.month), 2, 10, QLatin1Char('0')) + QLatin1Char('/') +
                         QStringLiteral("%1").arg(number(f.day), 2, 10, QLatin1Char('0'));
    if (!IsEraDate(text))
        return std::nullopt;
    return ParseEraDate(text, false);
}

// The era names of the tally month: M_年号 rows with 集計FLG<>0, by 集計FLG.
QStringList readTallyEras(Database &month)
{
    return month.firstColumnTexts(QStringLiteral("SELECT [年号名] FROM [M_年号] WHERE [集計FLG]<>0 ORDER BY [集計FLG]"));
}

} // namespace

// ---------------------------------------------------------------- host

TechniqueHost techniqueHost(MeinFrm &window)
{
    TechniqueHost host;
    host.month = QDate::fromString(CurrentMonth, QStringLiteral("yyyy/MM/dd"));
    host.hasVisitPractitioners = HasVisitPractitioners == 1;
    host.practitionerNames = PractitionerNames;
    if (window.monthDb().isOpen())
        host.tallyEras = readTallyEras(window.monthDb());
    host.ruleState = &window.ruleState();
    MeinFrm *w = &window;
    host.massage = [w] { return w->massageSheet(); };
    host.homeVisits = [w] { return w->homeVisitsOn(); };
    host.firstVisit = [w] { return firstVisitDate(w->pages().sick()); };
    host.places = &HomeVisitPlaces;
    return host;
}

// ---------------------------------------------------------------- preparation

void prepareCalendarPage(MeinFrm &window)
{
    TechniqueFrm *t = window.pages().technique();
    window.ruleState() = days::RuleState::Filling;
    window.setPlaceLost(false);

    const MainValues m = window.mainValues();
    const bool visits = m.Opt_往療あり;
    const bool acupuncture = m.Opt_鍼灸;
    const bool massage = m.Opt_マッサージ;
    const QString regions1 = acupuncture ? QString() : chosenText(m.マッサージ部位数);
    const QString regions2 = acupuncture ? QString() : chosenText(m.マッサージ部位数2);
    t->setHeader(m.患者ID, m.患者名, window.insuranceKindName(), joinedIllnessNames(window), acupuncture);
    t->setSheetFacts({visits, regions1, regions2});

    const int days = t->dayCount();
    QStringList remembered;
    for (int i = 0; i < days; ++i) {
        const QComboBox *list = t->day(i).前患家名;
        remembered << (list->currentIndex() >= 0 ? list->currentText() : QString());
    }

    // Captions by the treatment kind and content.
    QString captionA, captionB, captionC;
    if (massage) {
        captionA = QStringLiteral("マ");
        if (m.Chk_変右上肢 || m.Chk_変左上肢 || m.Chk_変右下肢 || m.Chk_変左下肢)
            captionB = QStringLiteral("変");
        if (!m.Opt_温罨なし)
            captionC = QStringLiteral("温");
    } else {
        const QString content = m.鍼灸施術内容CD.trimmed();
        if (content != QLatin1String("2"))
            captionA = QStringLiteral("鍼");
        if (content != QLatin1String("1"))
            captionB = QStringLiteral("灸");
        if (m.Chk_電気針 || m.Chk_電気温灸器 || m.Chk_電気光線器具)
            captionC = QStringLiteral("電");
    }

    const int w = t->boxWidth();
    const int w2 = 2 * w - 1;
    const auto withdraw = [](QAbstractButton *box) {
        box->setChecked(false);
        box->hide();
        setTextColour(box, bgrColor(colours::Unticked));
    };
    for (int i = 0; i < days; ++i) {
        const TechniqueFrm::Day &d = t->day(i);
        for (QAbstractButton *b : {d.施術A, d.施術B, d.施術C}) {
            b->setText(QString());
            b->hide();
        }
        const QRect a = TechniqueFrm::twipsGeometry(d.施術A);
        TechniqueFrm::placeTwips(d.施術A, a.left(), a.top(), w, a.height());
        const QRect b = TechniqueFrm::twipsGeometry(d.施術B);
        if (b.width() != w)
            TechniqueFrm::placeTwips(d.施術B, a.left() + w - 1, b.top(), w, b.height());
        keepFirstTreatment(*t, i, massage);
    }
    days::SheetTraits regions;
    regions.parts1 = regions1;
    regions.parts2 = regions2;
    const bool secondSet = massage && regions.secondSet();
    for (int i = 0; i < days; ++i) {
        const TechniqueFrm::Day &d = t->day(i);
        const QRect a = TechniqueFrm::twipsGeometry(d.施術A);
        if (!captionA.isEmpty()) {
            d.施術A->setText(captionA);
            d.施術A->show();
        } else {
            withdraw(d.施術A);
            const QRect b = TechniqueFrm::twipsGeometry(d.施術B);
            TechniqueFrm::placeTwips(d.施術B, a.left(), b.top(), w2, b.height());
        }
        if (!captionB.isEmpty()) {
            d.施術B->setText(captionB);
            d.施術B->show();
        } else {
            withdraw(d.施術B);
            TechniqueFrm::placeTwips(d.施術A, a.left(), a.top(), w2, a.height());
        }
        if (!captionC.isEmpty()) {
            d.施術C->setText(captionC);
            d.施術C->show();
        } else {
            withdraw(d.施術C);
        }
        const QString flg = d.施術FLG;
        if (secondSet && (flg == QLatin1String("1") || flg == QLatin1String("2")))
            d.施術A->setText(days::massageCaption(flg, regions));
        keepFirstTreatment(*t, i, secondSet);
        if (d.施術A->isChecked() || d.施術B->isChecked()) {
            const bool placed = visits && d.前患家名->currentIndex() >= 0;
            setBackColour(d.日, bgrColor(placed ? colours::LoadedWithPlace : colours::Treated));
        } else {
            d.前患家名->hide();
            t->resetVisitBox(i);
            d.施術者番号->clear();
            d.施術者番号->hide();
            remembered[i].clear();
            setBackColour(d.日, windowColour());
        }
    }

    QLabel *visitDays = t->往療日数();
    if (visits) {
        setBackColour(visitDays, bgrColor(0xFFFFFF));
        for (HomeVisitPlace &p : HomeVisitPlaces) {
            p.行 = 0;
            p.前患家名.clear();
            p.住所.clear();
            p.距離 = 0;
        }
        const QString clinic = window.clinicPlaceName();
        HomeVisitPlaces[0].前患家名 = clinic;
        HomeVisitPlaces[0].住所 = CurrentInstitution.所在地;
        HomeVisitPlaces[0].距離 = leadingNumber(m.距離_施術所);
        QList<std::pair<int, QString>> names;
        for (const VisitWorkRow &p : readVisitWorkRows(window.workDb())) {
            if (p.行 < 0 || p.行 >= HomeVisitPlaceCount)
                continue;
            HomeVisitPlace &entry = HomeVisitPlaces[size_t(p.行)];
            entry.行 = p.行;
            entry.前患家名 = p.前患家名;
            entry.住所 = p.住所;
            entry.距離 = p.距離;
            names.append({p.行, p.前患家名});
        }
        t->fillPlaceLists(clinic, names);
        for (int i = 0; i < days; ++i) {
            const TechniqueFrm::Day &d = t->day(i);
            if (!d.施術A->isChecked() && !d.施術B->isChecked())
                continue;
            d.前患家名->show();
            if (remembered[i].isEmpty())
                continue;
            const int k = d.前患家名->findText(remembered[i], Qt::MatchExactly);
            if (k >= 0) {
                d.前患家名->setCurrentIndex(k);
                setBackColour(d.日, bgrColor(colours::LoadedWithPlace));
                const HomeVisitPlace *place = t->selectedPlace(i);
                if (!place || place->距離 <= 0)
                    t->resetVisitBox(i);
                continue;
            }
            d.前患家名->setCurrentIndex(-1);
            t->resetVisitBox(i);
            MessageService::show(QStringLiteral("往療・前患家名「") + remembered[i] +
                                     QStringLiteral("」がありません\r\n（前患家名が変更されました）\r\n\r\n【") +
                                     toFullWidth(QString::number(i + 1)) + QStringLiteral("日】を確認してください"),
                                 QStringLiteral("前患家名不正"), MsgIcon::Critical, MsgButtons::Ok, 1, t);
            window.setPlaceLost(true);
        }
    } else {
        setBackColour(visitDays, bgrColor(0xE0E0E0));
        for (int i = 0; i < days; ++i) {
            t->day(i).前患家名->hide();
            t->day(i).前患家名->clear();
            t->resetVisitBox(i);
        }
    }
    t->normalGridHeight();
    window.ruleState() = days::RuleState::Open;
}

// ---------------------------------------------------------------- loading

void loadCalendarStage(MeinFrm &window, const QString &patientId)
{
    window.ruleState() = days::RuleState::Filling;
    TechniqueFrm *t = window.pages().technique();
    const int days = t->dayCount();

    const QString clinic = window.clinicPlaceName();
    QList<std::pair<int, QString>> names;
    QStringList items = {clinic};
    QList<int> rows = {0};
    for (const VisitWorkRow &p : readVisitWorkRows(window.workDb())) {
        names.append({p.行, p.前患家名});
        items << p.前患家名;
        rows << p.行;
    }
    t->fillPlaceLists(clinic, names);
    const days::PlaceDistance distance = [&rows](int item) {
        const int row = rows.value(item, -1);
        return row >= 0 && row < HomeVisitPlaceCount ? HomeVisitPlaces[size_t(row)].距離 : 0.0;
    };

    days::SheetTraits traits;
    const MainValues m = window.mainValues();
    traits.homeVisits = m.Opt_往療あり;
    traits.parts1 = chosenText(m.マッサージ部位数);
    traits.parts2 = chosenText(m.マッサージ部位数2);
    traits.staffNumbers = HasVisitPractitioners == 1;
    const std::optional<StoredMonth> stored = readStoredDays(window.monthDb(), patientId);
    for (int i = 0; stored && i < days; ++i) {
        const days::LoadedDay v = days::loadedDay((*stored)[size_t(i)], traits, items, distance);
        if (!v.treated)
            continue;
        const TechniqueFrm::Day &d = t->day(i);
        if (v.markA) {
            d.施術A->setChecked(true);
            setTextColour(d.施術A, bgrColor(colours::MarkA));
            t->setFirstTreatmentFlag(i, v.施術FLG);
        }
        if (v.markB) {
            d.施術B->setChecked(true);
            setTextColour(d.施術B, bgrColor(colours::MarkB));
        }
        if (v.markC) {
            d.施術C->setChecked(true);
            setTextColour(d.施術C, bgrColor(colours::MarkC));
        }
        if (!v.captionA.isEmpty())
            d.施術A->setText(v.captionA);
        if (v.placeVisible) {
            d.前患家名->show();
            if (v.placeIndex >= 0) {
                d.前患家名->setCurrentIndex(v.placeIndex);
                setBackColour(d.日, bgrColor(colours::LoadedWithPlace));
            }
        }
        if (v.visitVisible) {
            d.訪問->show();
            if (v.visitGroup >= 1 && v.visitGroup <= 4) {
                t->showVisitGroup(i, v.visitGroup);
            } else if (v.visitTicked) {
                d.訪問->setChecked(true);
                setTextColour(d.訪問, QApplication::palette().color(QPalette::ButtonText));
            }
        }
        if (v.numberVisible) {
            d.施術者番号->show();
            if (!v.numberText.isEmpty())
                d.施術者番号->setText(v.numberText);
        }
    }
    window.ruleState() = days::RuleState::Open;

    t->showHeader(window.loadedSheet().technique);
}

// ---------------------------------------------------------------- wiring

void wireSheetPages(MeinFrm &window)
{
    MeinFrm *w = &window;
    window.pages().setTechniqueHost([w] { return techniqueHost(*w); });
    QObject::connect(&window.pages(), &PageOwner::pageRequested, &window,
                     [w](SheetPage *from, int target) { runPageCommand(*w, from, target); });
}

} // namespace kb::sheet
