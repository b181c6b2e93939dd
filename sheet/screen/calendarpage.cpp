/*
 * Fills the calendar page from the stored days, brings it into line with the main window's current
 * choices, and connects the sheet pages to the window. The preparation has two halves:
 * pageMarks(), pagePlaces() and prepareCalendar() work out from plain values what each day keeps,
 * and prepareCalendarPage() reads the window, calls them and applies the result to the boxes.
 * Loading and preparing both hold the window's rule state at Filling while they change boxes and
 * set it to Open afterwards. They share the table HomeVisitPlaces, indexed by row number with the
 * clinic at 0: the preparation refills it, and loading takes distances from it.
 */
#include "sheet/screen/calendarpage.h"

#include "common/eradate.h"
#include "common/formparts.h"
#include "common/textentry.h"
#include "platform/messageservice.h"
#include "sheet/pages/formcolours.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/screen/meinfrm.h"
#include "sheet/screen/pagecommands.h"
#include "sheet/screen/pagefill.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/programvalues.h"
#include "sheet/screen/sheetseams.h"
#include "sheet/screen/sheettexts.h"
#include "storedsheet/days/dayrules.h"
#include "storedsheet/save/dayrows.h"
#include "storedsheet/save/sheetparse.h"
#include "storedsheet/save/sheetsave.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace kb::sheet {

namespace {

namespace colours = days::colours;

// A region count as the marks show it, "" without one.
QString regionsText(const std::optional<qint64> &count) { return count ? QString::number(*count) : QString(); }

// Rebuilds the date as text from the four fields and gives no date when IsEraDate() refuses that
// text.
std::optional<QDate> firstVisitDate(SickFrm *sick)
{
    const EraDateFields f = sick->firstVisitFields();
    const auto number = [](const QString &text) { return int(leadingNumber(text)); };
    // The year stays unpadded while month and day get two digits: 5, 4 and 1 become 5/04/01 after
    // the era.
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
    // The month, the names and the eras are values as of this call. The massage, homeVisits and
    // firstVisit functions ask the window each time, so they follow edits made later.
    TechniqueHost host;
    host.month = QDate::fromString(CurrentMonth, QStringLiteral("yyyy/MM/dd"));
    host.hasVisitPractitioners = HasVisitPractitioners == 1;
    host.practitionerNames = PractitionerNames;
    // Without an open month database the list of eras is not filled.
    if (window.monthDb().isOpen())
        host.tallyEras = readTallyEras(window.monthDb());
    host.ruleState = &window.ruleState();
    // The functions outlive this call and hold this pointer, so the window must live at least as
    // long as the host.
    MeinFrm *w = &window;
    host.massage = [w] { return w->massageSheet(); };
    host.homeVisits = [w] { return w->homeVisitsOn(); };
    host.firstVisit = [w] { return firstVisitDate(w->pages().sick()); };
    // The address of the shared table is passed, so the host also sees what a later preparation
    // puts there.
    host.places = &HomeVisitPlaces;
    return host;
}

// ---------------------------------------------------------------- preparation

PageMarks pageMarks(const SheetMain &m)
{
    // The marks depend only on whether some electric device is used, so the three ticks are joined
    // into one.
    return dayMarks(m.kind, m.変形徒手, m.hot, m.鍼灸施術内容CD, m.Chk_電気針 || m.Chk_電気温灸器 || m.Chk_電気光線器具);
}

// The clinic is first in the result, followed by the named places in row order. The rows come by
// value, so sorting them leaves the caller's list alone.
QList<PagePlace> pagePlaces(const PagePlace &clinic, QList<VisitWorkRow> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const VisitWorkRow &x, const VisitWorkRow &y) { return x.行 < y.行; });
    QList<PagePlace> places = {clinic};
    for (const VisitWorkRow &r : rows) {
        // prepareCalendarPage() uses the row number as an index into HomeVisitPlaces, so rows
        // outside the table must not get through.
        if (!r.前患家名.isEmpty() && r.行 >= 0 && r.行 < HomeVisitPlaceCount)
            places.append({r.行, r.前患家名, r.住所, r.距離});
    }
    return places;
}

// Returns one entry per cell in the same order, so the caller can index it by day. For example, a
// day with only 施術B ticked on a sheet that has no B mark loses the tick, counts as untreated, and
// with it loses its place, practitioner number and visit.
QList<PreparedDay> prepareCalendar(const SheetMain &m, const QList<days::DayCell> &cells, const QList<PagePlace> &places)
{
    const PageMarks marks = pageMarks(m);
    const bool secondSet = m.massage() && m.マッサージ部位数2.has_value();
    const bool visits = m.homeVisit == HomeVisit::Yes;
    // Clears the visit in the cell and sets visitReset, which tells the page to reset the box on
    // screen as well.
    const auto dropVisit = [](PreparedDay &p) {
        p.visitReset = true;
        p.cell.訪問 = false;
        p.cell.訪問Group = days::VisitGroup::None;
    };
    QList<PreparedDay> prepared;
    prepared.reserve(cells.size());
    for (const days::DayCell &cell : cells) {
        PreparedDay p;
        p.cell = cell;
        days::DayCell &c = p.cell;
        // A tick survives only while the sheet still has a mark for it. This must come before the
        // treated() test, which judges the day by what is left.
        c.施術A = c.施術A && !marks.a.isEmpty();
        c.施術B = c.施術B && !marks.b.isEmpty();
        c.施術C = c.施術C && !marks.c.isEmpty();
        c.施術FLG = days::firstTreatmentFlag(c.施術FLG, secondSet);
        if (!c.treated()) {
            p.cleared = true;
            c.前患家名.clear();
            c.施術者番号.clear();
            dropVisit(p);
        }
        // Without home visits even a treated day loses its place and its visit.
        if (!visits) {
            c.前患家名.clear();
            dropVisit(p);
        } else if (!p.cleared && !c.前患家名.isEmpty()) {
            // Days know their place by name only, so the match is by exact name and the first
            // place of that name counts.
            const auto place = std::find_if(places.begin(), places.end(),
                                            [&c](const PagePlace &x) { return x.name == c.前患家名; });
            if (place == places.end()) {
                // The old name is kept for the message to the user before the cell is emptied.
                p.lostPlace = c.前患家名;
                c.前患家名.clear();
                dropVisit(p);
            } else if (!place->distance.isPositive()) {
                // A place without a positive distance stays on the day, but no visit can be
                // counted for it.
                dropVisit(p);
            }
        }
        prepared.append(p);
    }
    return prepared;
}

void prepareCalendarPage(MeinFrm &window)
{
    TechniqueFrm *t = window.pages().technique();
    // Stays at Filling until the last line. A return added in between would have to set it back to
    // Open.
    window.ruleState() = days::RuleState::Filling;
    // Cleared first, so that afterwards the flag speaks for this preparation alone.
    window.setPlaceLost(false);

    const MainValues shown = window.mainValues();
    const SheetMain m = parseMain(shown);
    const bool visits = m.homeVisit == HomeVisit::Yes;
    const bool acupuncture = m.acupuncture();
    const bool massage = m.massage();
    // An acupuncture sheet has no region counts, even if the boxes still hold some.
    const QString regions1 = acupuncture ? QString() : regionsText(m.マッサージ部位数);
    const QString regions2 = acupuncture ? QString() : regionsText(m.マッサージ部位数2);
    t->setHeader(shown.患者ID, shown.患者名, window.insuranceKindName(), joinedIllnessNames(window), acupuncture);
    t->setSheetFacts({visits, regions1, regions2});

    const int days = t->dayCount();
    QList<days::DayCell> cells;
    cells.reserve(days);
    // The days are read before any box is touched, because the loops below hide, untick and
    // recaption the boxes.
    for (int i = 0; i < days; ++i)
        cells << t->cell(i);
    QList<PagePlace> places;
    if (visits) {
        places = pagePlaces({0, window.clinicPlaceName(), CurrentInstitution.所在地, m.距離_施術所},
                            readVisitWorkRows(window.workDb()));
        // All entries are emptied first, so a place that has since been removed does not linger in
        // a row that is not filled again. Without home visits the table is left as it was.
        for (HomeVisitPlace &p : HomeVisitPlaces) {
            p.行 = 0;
            p.前患家名.clear();
            p.住所.clear();
            p.距離 = Distance();
        }
        for (const PagePlace &p : places) {
            HomeVisitPlace &entry = HomeVisitPlaces[size_t(p.row)];
            entry.行 = p.row;
            entry.前患家名 = p.name;
            entry.住所 = p.address;
            entry.距離 = p.distance;
        }
    }
    const QList<PreparedDay> prepared = prepareCalendar(m, cells, places);
    const PageMarks marks = pageMarks(m);

    const int w = t->boxWidth();
    // Neighbouring boxes share one unit of border, so the pair is one short of twice the width:
    // with w = 300, B starts 299 right of A and both together span 599.
    const int w2 = 2 * w - 1;
    const auto withdraw = [](QAbstractButton *box) {
        box->setChecked(false);
        box->hide();
        setTextColour(box, bgrColor(colours::Unticked));
    };
    // Undoes an earlier preparation, which may have widened a box: each A and B gets its single
    // width back before the marks decide again.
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
    }
    days::SheetTraits regions;
    regions.parts1 = regions1;
    regions.parts2 = regions2;
    for (int i = 0; i < days; ++i) {
        const TechniqueFrm::Day &d = t->day(i);
        const PreparedDay &p = prepared[i];
        const QRect a = TechniqueFrm::twipsGeometry(d.施術A);
        if (!marks.a.isEmpty()) {
            d.施術A->setText(marks.a);
            d.施術A->show();
        } else {
            withdraw(d.施術A);
            const QRect b = TechniqueFrm::twipsGeometry(d.施術B);
            // B takes over the place of the missing A, starting at A's left edge and covering both
            // widths. A is widened in the same way when B is missing.
            TechniqueFrm::placeTwips(d.施術B, a.left(), b.top(), w2, b.height());
        }
        if (!marks.b.isEmpty()) {
            d.施術B->setText(marks.b);
            d.施術B->show();
        } else {
            withdraw(d.施術B);
            TechniqueFrm::placeTwips(d.施術A, a.left(), a.top(), w2, a.height());
        }
        if (!marks.c.isEmpty()) {
            d.施術C->setText(marks.c);
            d.施術C->show();
        } else {
            withdraw(d.施術C);
        }
        t->setFirstTreatmentFlag(i, p.cell.施術FLG);
        // Comes after the plain mark was set above and replaces it: with a second set of regions,
        // the caption depends on the day's first-treatment flag.
        if (massage && regions.secondSet() && p.cell.施術FLG != days::TreatmentMark::None)
            d.施術A->setText(days::massageCaption(p.cell.施術FLG, regions));
        if (!p.cleared) {
            const bool placed = visits && d.前患家名->currentIndex() >= 0;
            setBackColour(d.日, bgrColor(placed ? colours::LoadedWithPlace : colours::Treated));
        } else {
            // An untreated day shows neither place nor visit nor practitioner number, and its day
            // label goes back to the window colour.
            d.前患家名->hide();
            t->resetVisitBox(i);
            d.施術者番号->clear();
            d.施術者番号->hide();
            setBackColour(d.日, windowColour());
        }
    }

    QLabel *visitDays = t->往療日数();
    if (visits) {
        setBackColour(visitDays, bgrColor(0xFFFFFF));
        QList<std::pair<int, QString>> names;
        // The clinic is the first place and is handed over separately, so it is skipped here.
        for (const PagePlace &p : places.mid(1))
            names.append({p.row, p.name});
        // The lists are refilled before the loop selects in them. The selection is made by name,
        // since a place may now stand at another position.
        t->fillPlaceLists(places.first().name, names);
        for (int i = 0; i < days; ++i) {
            const TechniqueFrm::Day &d = t->day(i);
            const PreparedDay &p = prepared[i];
            if (p.cleared)
                continue;
            d.前患家名->show();
            // The list stays visible with nothing selected, so the user can choose a new place.
            // There is one message for each such day, and the window's flag records that it
            // happened.
            if (!p.lostPlace.isEmpty()) {
                d.前患家名->setCurrentIndex(-1);
                t->resetVisitBox(i);
                MessageService::show(QStringLiteral("往療・前患家名「") + p.lostPlace +
                                         QStringLiteral("」がありません\r\n（前患家名が変更されました）\r\n\r\n【") +
                                         toFullWidth(QString::number(i + 1)) + QStringLiteral("日】を確認してください"),
                                     QStringLiteral("前患家名不正"), MsgIcon::Critical, MsgButtons::Ok, 1, t);
                window.setPlaceLost(true);
                continue;
            }
            if (p.cell.前患家名.isEmpty())
                continue;
            d.前患家名->setCurrentIndex(d.前患家名->findText(p.cell.前患家名, Qt::MatchExactly));
            setBackColour(d.日, bgrColor(colours::LoadedWithPlace));
            // Here the place is still known but has no positive distance: the selection stays and
            // only the visit goes.
            if (p.visitReset)
                t->resetVisitBox(i);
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
    // items and rows run in parallel: the same position holds a place's name and its row number,
    // beginning with the clinic and row 0.
    QStringList items = {clinic};
    QList<int> rows = {0};
    for (const VisitWorkRow &p : readVisitWorkRows(window.workDb())) {
        names.append({p.行, p.前患家名});
        items << p.前患家名;
        rows << p.行;
    }
    t->fillPlaceLists(clinic, names);
    // Turns a list position into a row and looks up its distance in the shared table. With places
    // in rows 1 and 3, position 2 leads to row 3. A position outside the list gives -1 and so an
    // empty Distance. The function refers to the local rows and must not be kept beyond this call.
    const days::PlaceDistance distance = [&rows](int item) {
        const int row = rows.value(item, -1);
        return row >= 0 && row < HomeVisitPlaceCount ? HomeVisitPlaces[size_t(row)].距離 : Distance();
    };

    days::SheetTraits traits;
    const SheetMain m = parseMain(window.mainValues());
    traits.homeVisits = m.homeVisit == HomeVisit::Yes;
    traits.parts1 = regionsText(m.マッサージ部位数);
    traits.parts2 = regionsText(m.マッサージ部位数2);
    traits.staffNumbers = HasVisitPractitioners == 1;
    const std::optional<StoredMonth> stored = readStoredDays(window.monthDb(), patientId);
    // Without stored days the loop does not run, but the place lists and the header are filled all
    // the same.
    for (int i = 0; stored && i < days; ++i) {
        const days::LoadedDay v = days::loadedDay((*stored)[size_t(i)], traits, items, distance);
        // Done before the treated test, so the unlisted codes of an untreated day are handed on
        // too.
        t->keepUnlistedCodes(i, (*stored)[size_t(i)].unlisted);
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
            // A visit group takes precedence; the plain tick is set only when there is none.
            if (v.visitGroup != days::VisitGroup::None) {
                t->showVisitGroup(i, v.visitGroup);
            } else if (v.visitTicked) {
                d.訪問->setChecked(true);
                setTextColour(d.訪問, QApplication::palette().color(QPalette::ButtonText));
            }
        }
        if (v.numberVisible) {
            d.施術者番号->show();
            if (!v.numberText.isEmpty())
                setTextPastLimit(d.施術者番号, v.numberText);
        }
    }
    window.ruleState() = days::RuleState::Open;

    // The header comes from the loaded sheet and not from the days.
    t->showHeader(window.loadedSheet().technique);
}

// ---------------------------------------------------------------- wiring

void wireSheetPages(MeinFrm &window)
{
    MeinFrm *w = &window;
    // The pages get a function instead of a finished host, so each call builds one from the values
    // of that moment. It holds a plain pointer, so the window must still exist whenever it is
    // called.
    window.pages().setTechniqueHost([w] { return techniqueHost(*w); });
    // With the window as context object, Qt drops the connection when the window is destroyed.
    QObject::connect(&window.pages(), &PageOwner::pageRequested, &window,
                     [w](SheetPage *from, int target) { runPageCommand(*w, from, target); });
}

} // namespace kb::sheet
