// The calendar page on its own: layout, frame keys, day rules, summary, reset.
#include "common/captionbutton.h"
#include "common/formparts.h"
#include "platform/messageservice.h"
#include "sheet/pages/formcolours.h"
#include "sheet/pages/techniquefrm.h"
#include "testsupport/layoutcheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kb::sheet {
namespace {

// Checks the calendar page through its widgets: where the cells and boxes stand, how ticks, places
// and visit groups change a day, and how counts, summary, colours and keys follow. Each test
// builds a CalendarPage, which owns the rule state, the switches and the place table and lends
// them to the page through the host, so a test changes the page's surroundings by writing a
// member. Captions and places are given before the clicks, because the rules depend on them. The
// last test writes the whole visible state as text and compares a used, reloaded page with a new
// one. Positions are compared in twips.
QRect twipsOf(const QWidget *w) { return TechniqueFrm::twipsGeometry(w); }

// A page with its host: the rule state, the sheet's kind and switch, places.
struct CalendarPage
{
    // The host holds pointers to flag and places and callbacks that capture this object, so it
    // must stay where it was built for as long as the page lives. The page is the last member and
    // is destroyed first.
    explicit CalendarPage(QDate month = QDate(2024, 10, 1), bool practitioners = true)
    {
        MessageService::reset();
        MessageService::setScripted(true);
        flag = days::RuleState::Open;
        TechniqueHost host;
        host.month = month;
        host.hasVisitPractitioners = practitioners;
        // The position in the list is the practitioner's number. The empty name at 2 is a gap: the
        // legend later shows 1 and 3 with nothing between them.
        host.practitionerNames = {QStringLiteral("本院"), QStringLiteral("一郎"), QString(), QStringLiteral("三郎")};
        host.tallyEras = {QStringLiteral("令和"), QStringLiteral("平成")};
        host.ruleState = &flag;
        // The callbacks read the members when the page calls them, so a test may change massage,
        // visits or first after construction without building another host.
        host.massage = [this] { return massage; };
        host.homeVisits = [this] { return visits; };
        host.firstVisit = [this] { return first; };
        host.places = &places;
        page = std::make_unique<TechniqueFrm>(QStringLiteral("令和6年10月"), host);
    }
    ~CalendarPage() { MessageService::reset(); }

    // The captions a preparation would give; the place lists as given.
    void setUp(const QString &a, const QString &b, const QString &c, const QString &regions1 = QString(),
               const QString &regions2 = QString())
    {
        // The value of visits is copied into the sheet facts here, so a test has to set it before
        // it calls setUp().
        page->setSheetFacts({visits, regions1, regions2});
        for (int i = 0; i < page->dayCount(); ++i) {
            const TechniqueFrm::Day &d = page->day(i);
            const QString captions[] = {a, b, c};
            QAbstractButton *boxes[] = {d.施術A, d.施術B, d.施術C};
            for (int k = 0; k < 3; ++k) {
                // An empty caption means that the sheet does not have this treatment, and the box
                // is hidden, which the sequence without an A box relies on.
                boxes[k]->setText(captions[k]);
                boxes[k]->setVisible(!captions[k].isEmpty());
            }
        }
    }
    void setPlaces(const QList<std::pair<int, QString>> &named, double clinicKm,
                   const QList<double> &km = {})
    {
        places.fill({});
        // Row 0 is the clinic and the named places go to the rows they are given, not to the next
        // free ones. With rows 2 and 5 the table has gaps, while the list counts on as items 1 and
        // 2. A place without a distance in km gets 0.
        places[0] = {0, QStringLiteral("施術所"), QStringLiteral("本町1"), Distance::ofKm(clinicKm), 0, 0};
        for (qsizetype k = 0; k < named.size(); ++k)
            places[size_t(named[k].first)] = {named[k].first, named[k].second, QStringLiteral("住所"),
                                              Distance::ofKm(k < km.size() ? km[k] : 0.0), 0, 0};
        // The list receives only numbers and names. The distances reach the page through the
        // table, so that is filled first.
        page->fillPlaceLists(QStringLiteral("施術所"), named);
    }
    // Takes the day of the month from 1, while the page counts its days from 0.
    const TechniqueFrm::Day &day(int d) const { return page->day(d - 1); }
    QString text(const QString &name) const { return page->label(name)->text(); }

    days::RuleState flag = days::RuleState::Open;
    bool massage = true;
    bool visits = false;
    std::optional<QDate> first;
    HomeVisitPlaceTable places;
    std::unique_ptr<TechniqueFrm> page;
};

TEST(CalendarLayout, CellsFollowTheMonthsFirstWeekday)
{
    // The 1st stands behind blanks empty cells, so day d has cell index blanks + d - 1; the column
    // is the remainder by 7 and the row the quotient. For June 2024 the 30th has index 6 + 29 =
    // 35, which is column 0, row 5, at x 180 and y 570 + 5 * 945 = 5295.
    struct Case { QDate month; int days; int blanks; int lastDay; QPoint lastAt; };
    const Case cases[] = {
        {QDate(2024, 9, 1), 30, 0, 30, QPoint(180 + 1 * 2085, 570 + 4 * 945)},  // 1st a Sunday
        {QDate(2024, 6, 1), 30, 6, 30, QPoint(180, 5295)},                     // 1st a Saturday
        {QDate(2024, 3, 1), 31, 5, 31, QPoint(180, 570 + 5 * 945)},            // 31 days from a Friday: a sixth row
        {QDate(2026, 2, 1), 28, 0, 28, QPoint(180 + 6 * 2085, 570 + 3 * 945)}, // four full rows
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.month.toString(Qt::ISODate).toStdString());
        CalendarPage p(c.month);
        EXPECT_EQ(p.page->dayCount(), c.days);
        EXPECT_EQ(twipsOf(p.day(c.lastDay).日).topLeft(), c.lastAt);
        for (int k = 0; k < 7; ++k) {
            // The empty cells before the 1st are labels named from 日_90 upwards, clear of the
            // numbers of real days. Only as many as the month needs may exist, so findChild() must
            // give null for the rest.
            QLabel *blank = p.page->findChild<QLabel *>(QStringLiteral("日_%1").arg(90 + k));
            EXPECT_EQ(blank != nullptr, k < c.blanks) << k;
            if (blank) {
                EXPECT_EQ(twipsOf(blank).topLeft(), QPoint(180 + k * 2085, 570));
            }
        }
        // Sunday red, Saturday blue, by column.
        const int sunday = (7 - c.blanks) % 7; // index of the first Sunday
        // With 5 blanks (7 - 5) % 7 = 2 is the 3rd of the month, a Sunday; with 0 blanks the
        // remainder turns 7 into 0, the 1st itself. Six days later is the Saturday of the same
        // row. The colours have red in the low byte, so 0x0000C0 is red.
        EXPECT_EQ(textColour(p.page->day(sunday).日), bgrColor(0x0000C0));
        EXPECT_EQ(textColour(p.page->day(sunday + 6).日), bgrColor(0xC00000));
    }
}

TEST(CalendarLayout, BoxWidthsWithAndWithoutPractitioners)
{
    for (bool practitioners : {true, false}) {
        CalendarPage p(QDate(2024, 9, 1), practitioners);
        // Without the practitioner box each treatment box takes up the freed room, 480 wide and
        // not 375, with 15 between the boxes in both cases.
        const int w = practitioners ? 375 : 480;
        EXPECT_EQ(p.page->boxWidth(), w);
        const TechniqueFrm::Day &d = p.day(2); // column 1, row 0: x0 2265, y0 570
        EXPECT_EQ(twipsOf(d.施術A), QRect(2265 + 570, 645, w, 420));
        EXPECT_EQ(twipsOf(d.施術B).left(), 2265 + 570 + w + 15);
        // Box C ends at 2265 + 570 + 2 * 390 + 375 = 3990 with practitioners, 15 before the number
        // box at 2265 + 1740 = 4005.
        EXPECT_EQ(twipsOf(d.施術C).left() + w, 2265 + 570 + 2 * (w + 15) + w);
        EXPECT_EQ(twipsOf(d.施術者番号).topLeft(), QPoint(2265 + 1740, 645));
        EXPECT_EQ(twipsOf(d.前患家名).topLeft(), QPoint(2265 + 60, 1095));
        EXPECT_EQ(twipsOf(d.訪問).topLeft(), QPoint(2265 + 1380, 1095));
        EXPECT_EQ(p.text(QStringLiteral("lbl_往療順")).isEmpty(), !practitioners);
    }
    CalendarPage without(QDate(2024, 9, 1), false);
    // right() is the last unit inside the rectangle, hence the + 1. Without practitioners C ends
    // at 570 + 2 * 495 + 480 = 2040 from the left of the cell.
    EXPECT_EQ(twipsOf(without.day(1).施術C).right() + 1, 180 + 2040);
    CalendarPage with;
    // Number 0 is printed as a blank, the unnamed number 2 gets no line, and 9 is added though no
    // name in the host stands for it.
    EXPECT_EQ(with.text(QStringLiteral("lbl_往療順")),
              QStringLiteral("◆従事施術者◆\r\n  ：本院\r\n1：一郎\r\n3：三郎\r\n9：印字しない"));
}

TEST(CalendarLayout, DayNumbersStandWholeBesideTheMarks)
{
    for (bool practitioners : {true, false}) {
        SCOPED_TRACE(practitioners);
        CalendarPage p(QDate(2024, 10, 1), practitioners);
        p.setUp(QStringLiteral("マ"), QStringLiteral("変"), QStringLiteral("温"));
        p.page->show();
        for (int n = 1; n <= 31; ++n) {
            const TechniqueFrm::Day &d = p.day(n);
            ASSERT_TRUE(d.日->isVisible());
            EXPECT_EQ(d.日->text(), QString::number(n));
            const std::optional<QRect> number = test::captionRect(d.日);
            // An ASSERT, because the rectangle is dereferenced in the next checks and a label
            // without text gives none.
            ASSERT_TRUE(number);
            EXPECT_TRUE(d.日->contentsRect().contains(*number)) << n;
            // The text rectangle is relative to its label. It is moved by the label's position so
            // that it can be compared with the geometry of the boxes, which is relative to their
            // parent.
            const QRect inFrame = number->translated(d.日->pos());
            for (QWidget *box : {static_cast<QWidget *>(d.施術A), static_cast<QWidget *>(d.施術B),
                                 static_cast<QWidget *>(d.施術C), static_cast<QWidget *>(d.施術者番号)})
                EXPECT_FALSE(box->geometry().intersects(inFrame))
                    << n << " " << qPrintable(box->objectName()) << " number ends at x " << inFrame.right();
        }
        // Nothing over another control's caption, no caption cut (the kind
        // "（ﾏｯｻｰｼﾞ）" stands inside the ID box by design, clear of the ID).
        p.page->label(QStringLiteral("患者ID"))->setText(QStringLiteral("0001"));
        p.page->label(QStringLiteral("施術別"))->setText(QStringLiteral("（ﾏｯｻｰｼﾞ）"));
        EXPECT_EQ(test::layoutReport(p.page.get()), std::string());
    }
}

TEST(CalendarLayout, TheGridSwitchReadsUpright)
{
    CalendarPage p;
    p.page->show();
    auto *button = p.page->findChild<CaptionButton *>(QStringLiteral("Cmd_表示切替"));
    ASSERT_NE(button, nullptr);
    // Each pass ends with a toggle, so the second one meets the other caption. Both captions carry
    // a full-width space at the end, which the comparison includes.
    for (const QString &caption : {QStringLiteral("拡大表示　"), QStringLiteral("縮小表示　")}) {
        EXPECT_EQ(button->text(), caption);
        EXPECT_TRUE(test::captionFits(button)) << qPrintable(caption);
        // One character a line.
        const QFontMetrics fm = button->fontMetrics();
        // Narrower than two characters means that no line holds more than one, and a height of
        // four lines leaves room for the four visible characters.
        EXPECT_LT(button->captionRect().width(), fm.horizontalAdvance(caption.left(2)));
        EXPECT_GE(button->captionRect().height(), 4 * fm.height());
        p.page->toggleGridHeight();
    }
}

TEST(CalendarLayout, TabOrderRunsThroughTheDaysAndTheTallyMonth)
{
    CalendarPage p;
    p.setUp(QStringLiteral("マ"), QStringLiteral("変"), QStringLiteral("温"));
    const TechniqueFrm::Day &d1 = p.day(1);
    const QList<QWidget *> expected = {d1.施術A, d1.施術B, d1.施術C, d1.施術者番号, d1.前患家名, d1.訪問,
                                       p.day(2).施術A};
    // The walk starts at 転帰, the field before the first day. nextInFocusChain() also lists hidden
    // widgets, so the practitioner, place and visit boxes are found although day 1 has no tick and
    // the page is not shown.
    QWidget *w = p.page->転帰();
    for (QWidget *next : expected) {
        w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus || w->parentWidget() == next) // skip the lists' inner parts
            w = w->nextInFocusChain();
        EXPECT_EQ(w, next) << qPrintable(next->objectName()) << " got " << qPrintable(w->objectName());
    }
    // The era list holds the tally eras; the working month is selected.
    EXPECT_EQ(p.page->年号()->currentText(), QStringLiteral("令和"));
    // October 2024 is month 10 of 令和 6.
    EXPECT_EQ(p.page->年()->text(), QStringLiteral("6"));
    EXPECT_EQ(p.page->月()->text(), QStringLiteral("10"));
    // January 1980 belongs to neither of the two eras in the host, so the list must stay without a
    // choice and not fall back to the first.
    CalendarPage unlisted(QDate(1980, 1, 1));
    EXPECT_EQ(unlisted.page->年号()->currentIndex(), -1);
}

TEST(CalendarFrame, KeysOnThePage)
{
    CalendarPage p;
    p.page->show();
    QApplication::setActiveWindow(p.page.get());
    QSignalSpy back(p.page.get(), &SheetPage::backRequested);
    QSignalSpy pages(p.page.get(), &SheetPage::pageRequested);
    QLineEdit *count = p.page->提出回数();
    count->setFocus();
    // Three keys that must not ask for a page: the calendar's own key, F12, and F7 with Ctrl added
    // to Shift. Only plain Shift+F7 below does, and it asks for the illness page.
    QTest::keyClick(count, Qt::Key_F6, Qt::ShiftModifier);  // its own page
    QTest::keyClick(count, Qt::Key_F12);
    QTest::keyClick(count, Qt::Key_F7, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(pages.count(), 0);
    QTest::keyClick(count, Qt::Key_F7, Qt::ShiftModifier);
    // An ASSERT, because the next line reads the first recorded signal.
    ASSERT_EQ(pages.count(), 1);
    EXPECT_EQ(pages.at(0).at(0).toInt(), int(PageSick));
    // The apostrophe is dropped while the digits around it are kept.
    QTest::keyClicks(count, QStringLiteral("1'2"));
    EXPECT_EQ(count->text(), QStringLiteral("12"));
    QTest::keyClick(count, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), p.page->転帰());
    // Alt+F4 is turned into a request to go back, which the owner has to answer; the page neither
    // closes nor hides itself.
    QTest::keyClick(p.page->転帰(), Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(back.count(), 1);
    EXPECT_TRUE(p.page->isVisible()); // nothing closed
    EXPECT_FALSE(p.page->pageButton(PageTechnique)->isEnabled());
}

// A click sequence on day 1 and what the day shows after it.
struct Sequence
{
    const char *name;
    bool massage;
    QStringList captions; // A, B, C ("" hides the box)
    QString regions2;     // second region set ("" none)
    QStringList clicks;   // boxes clicked in order: "A", "B", "C"
    QString ticks;        // A, B, C as 0/1
    QString flag;         // 施術FLG
    QString captionA;
    bool treated;
};

// Every sequence starts on a new page and clicks day 1 only, so the expected day count is 1 or 0.
// The flag follows box A, not the day: with 鍼 off and 灸 on it is 0 although the day still counts
// as treated.
TEST(CalendarDayRules, ClickSequences)
{
    const QString m = QStringLiteral("マ"), h = QStringLiteral("変"), o = QStringLiteral("温");
    const QString n = QStringLiteral("鍼"), q = QStringLiteral("灸"), e = QStringLiteral("電");
    // With two region sets A goes through three states: flag 1 with the caption ３ from the first
    // set, flag 2 with ２ from the second while the ticks stay, then off with マ back. Without a
    // second set the caption never changes, although the first set is given as 3 in all rows.
    const Sequence cases[] = {
        {"one set alternates", true, {m, h, o}, {}, {"A"}, "111", "1", m, true},
        {"one set back off", true, {m, h, o}, {}, {"A", "A"}, "000", "0", m, false},
        {"two sets: first", true, {m, h, o}, "2", {"A"}, "111", "1", QStringLiteral("３"), true},
        {"two sets: second", true, {m, h, o}, "2", {"A", "A"}, "111", "2", QStringLiteral("２"), true},
        {"two sets: off", true, {m, h, o}, "2", {"A", "A", "A"}, "000", "0", m, false},
        {"変 ticks マ and 温", true, {m, h, o}, {}, {"B"}, "111", "1", m, true},
        {"unticking 変 keeps マ", true, {m, h, o}, {}, {"A", "B"}, "101", "1", m, true},
        {"温 alone is undone", true, {m, h, o}, {}, {"C"}, "000", "0", m, false},
        {"灸 ticks 鍼 and 電", false, {n, q, e}, {}, {"B"}, "111", "1", n, true},
        {"鍼 off keeps 灸", false, {n, q, e}, {}, {"B", "A"}, "011", "0", n, true},
        {"灸 off too clears", false, {n, q, e}, {}, {"B", "A", "B"}, "000", "0", n, false},
        {"moxibustion only", false, {"", q, e}, {}, {"B"}, "011", "0", "", true},
        {"電 alone is undone", false, {n, q, e}, {}, {"C"}, "000", "0", n, false},
    };
    for (const Sequence &c : cases) {
        SCOPED_TRACE(c.name);
        CalendarPage p;
        p.massage = c.massage;
        p.setUp(c.captions[0], c.captions[1], c.captions[2], QStringLiteral("3"), c.regions2);
        const TechniqueFrm::Day &d = p.day(1);
        // click() toggles the box and runs the connected rules before it returns, so each click
        // sees the finished result of the one before, and the page need not be shown.
        for (const QString &box : c.clicks)
            (box == QLatin1String("A") ? d.施術A : box == QLatin1String("B") ? d.施術B : d.施術C)->click();
        const QString ticks = QString::number(d.施術A->isChecked()) + QString::number(d.施術B->isChecked()) +
                              QString::number(d.施術C->isChecked());
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(QString::number(days::storedCode(d.施術FLG)), c.flag);
        EXPECT_EQ(d.施術A->text(), c.captionA);
        EXPECT_EQ(p.text(QStringLiteral("施術日数")), c.treated ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_EQ(backColour(d.日), c.treated ? bgrColor(0x90EE90) : windowColour());
        EXPECT_EQ(textColour(d.施術A), bgrColor(d.施術A->isChecked() ? 0x008000 : 0x404040));
        EXPECT_EQ(textColour(d.施術B), bgrColor(d.施術B->isChecked() ? 0x0040C0 : 0x404040));
        EXPECT_EQ(textColour(d.施術C), bgrColor(d.施術C->isChecked() ? 0x800080 : 0x404040));
        // The rules must leave the state Open when they are done. If Filling remained, later
        // clicks would no longer be followed, as the next test shows.
        EXPECT_EQ(p.flag, days::RuleState::Open);
        // isHidden() tells whether this box was hidden itself. isVisible() would be false for
        // every box, because the page is not shown in this test.
        EXPECT_EQ(!d.施術者番号->isHidden(), c.treated);
    }
}

TEST(CalendarDayRules, SilencedWhileCodeFillsTheCalendar)
{
    CalendarPage p;
    p.setUp(QStringLiteral("マ"), QStringLiteral("変"), QStringLiteral("温"));
    // Set after setUp() and left in place during the click. The box receives the click, but the
    // second box, the day's flag and the count must not follow.
    p.flag = days::RuleState::Filling;
    p.day(1).施術A->click();
    EXPECT_FALSE(p.day(1).施術B->isChecked());
    EXPECT_EQ(p.day(1).施術FLG, days::TreatmentMark::None);
    EXPECT_EQ(p.text(QStringLiteral("施術日数")), QStringLiteral("0"));
}

TEST(CalendarPlaces, DistanceDecidesTheVisitBox)
{
    CalendarPage p;
    p.visits = true;
    p.setUp(QStringLiteral("マ"), QString(), QString());
    // Only rows 2 and 5 are named: the items stand for rows 0, 2 and 5.
    p.setPlaces({{2, QStringLiteral("北")}, {5, QStringLiteral("南")}}, 0.0, {1.5, 0.0});
    const TechniqueFrm::Day &d = p.day(1);
    // The first tick chooses item 0, the clinic. At distance 0 the day gets the place colour but
    // no visit box.
    d.施術A->click(); // the clinic at distance 0
    EXPECT_EQ(d.前患家名->currentIndex(), 0);
    EXPECT_TRUE(d.訪問->isHidden());
    EXPECT_EQ(backColour(d.日), bgrColor(0x8CE6F0));
    // A place at a distance above 0 shows the visit box, already ticked and in the first group.
    d.前患家名->setCurrentIndex(1); // 北, row 2 at 1.5
    EXPECT_FALSE(d.訪問->isHidden());
    EXPECT_TRUE(d.訪問->isChecked());
    EXPECT_EQ(d.訪問->text(), QStringLiteral("訪１"));
    EXPECT_EQ(backColour(d.訪問), bgrColor(0xFFFF80));
    // Back to a distance of 0. Tick and caption are put back as well as the box being hidden, so
    // no old group waits to reappear.
    d.前患家名->setCurrentIndex(2); // 南, row 5 at 0
    EXPECT_TRUE(d.訪問->isHidden());
    EXPECT_FALSE(d.訪問->isChecked());
    EXPECT_EQ(d.訪問->text(), QStringLiteral("訪問"));

    // The clinic at 2.5: the first tick starts the day as 訪１; the cycle.
    CalendarPage far;
    far.visits = true;
    far.setUp(QStringLiteral("マ"), QString(), QString());
    far.setPlaces({}, 2.5);
    const TechniqueFrm::Day &f = far.day(3);
    f.施術A->click();
    EXPECT_EQ(f.訪問->text(), QStringLiteral("訪１"));
    // The day starts at 訪１, so the first click gives 訪２; after 訪４ comes the unticked 訪問 and then
    // 訪１ again.
    const char16_t *cycle[] = {u"訪２", u"訪３", u"訪４", u"訪問", u"訪１"};
    const unsigned colours[] = {0xD1CE00, 0xFFBF00, 0xFF901E, 0, 0xFFFF80};
    for (int k = 0; k < 5; ++k) {
        f.訪問->click();
        EXPECT_EQ(f.訪問->text(), QString::fromUtf16(cycle[k]));
        EXPECT_EQ(f.訪問->isChecked(), k != 3);
        // For k from 0 to 4 this gives 2, 3, 4, 0, 1, where 0 is no group and matches the unticked
        // 訪問. The colour is not compared at that step.
        EXPECT_EQ(f.訪問Group, days::VisitGroup((k + 2) % 5)); // the group the caption shows
        if (k != 3) {
            EXPECT_EQ(backColour(f.訪問), bgrColor(colours[k]));
        }
    }
    EXPECT_EQ(far.text(QStringLiteral("往療日数")), QStringLiteral("1"));
    // Delete in the list: a plain treatment day again.
    f.前患家名->setFocus();
    // Delete removes the place and everything that hangs on it, the visit box, the group and the
    // visit count, while the treatment itself stays and still counts.
    QTest::keyClick(f.前患家名, Qt::Key_Delete);
    EXPECT_EQ(f.前患家名->currentIndex(), -1);
    EXPECT_TRUE(f.訪問->isHidden());
    EXPECT_EQ(f.訪問Group, days::VisitGroup::None);
    EXPECT_EQ(backColour(f.日), bgrColor(0x90EE90));
    EXPECT_EQ(far.text(QStringLiteral("往療日数")), QStringLiteral("0"));
    EXPECT_EQ(far.text(QStringLiteral("施術日数")), QStringLiteral("1"));
}

TEST(CalendarSummary, VisitsPerPlace)
{
    CalendarPage p;
    p.visits = true;
    p.setUp(QStringLiteral("マ"), QString(), QString());
    // The clinic is 2.0 away and the rows 3 and 16 are 0.5 and 1.0, so every ticked day below
    // counts as a visit.
    p.setPlaces({{3, QStringLiteral("三番")}, {16, QStringLiteral("十六番")}}, 2.0, {0.5, 1.0});
    EXPECT_EQ(p.page->summaryRowCount(), 2); // heading and one empty row
    EXPECT_EQ(p.page->summaryText(1, 2), QString());
    EXPECT_EQ(p.page->summaryText(0, 5), QStringLiteral("回数"));
    p.day(1).施術A->click();           // clinic
    p.day(2).施術A->click();
    p.day(2).前患家名->setCurrentIndex(1); // row 3
    p.day(3).施術A->click();
    p.day(3).前患家名->setCurrentIndex(2); // row 16: counted, never listed
    EXPECT_EQ(p.text(QStringLiteral("往療日数")), QStringLiteral("3"));
    // Three visits but only two places in the grid: the total includes row 16, the list does not.
    // An ASSERT, because the cells of both rows are read next.
    ASSERT_EQ(p.page->summaryRowCount(), 3);
    // The columns are a running number, the row in the place table, name, address, distance and
    // number of visits. The second line therefore reads 2 and 3: second in the grid, row 3 of the
    // table.
    const QStringList first = {"1", "0", "施術所", "本町1", "2.0", "1"};
    const QStringList second = {"2", "3", "三番", "住所", "0.5", "1"};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(p.page->summaryText(1, c), first[c]);
        EXPECT_EQ(p.page->summaryText(2, c), second[c]);
    }

    // Reset: No changes nothing; Yes clears the ticked days only.
    MessageService::queueAnswer(MsgResult::No);
    p.page->resetCalendar();
    EXPECT_TRUE(p.day(1).施術A->isChecked());
    MessageService::queueAnswer(MsgResult::Yes);
    p.page->resetCalendar();
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("リセット"));
    EXPECT_EQ(MessageService::lastShown().defaultButton, 2);
    for (int d = 1; d <= 3; ++d) {
        EXPECT_FALSE(p.day(d).施術A->isChecked());
        EXPECT_TRUE(p.day(d).前患家名->isHidden());
        // A cleared day is painted white, while day 4, which had no tick, keeps the window colour.
        // The difference shows that the reset wrote only to ticked days.
        EXPECT_EQ(backColour(p.day(d).日), bgrColor(0xFFFFFF));
    }
    EXPECT_EQ(backColour(p.day(4).日), windowColour());
    EXPECT_EQ(p.page->summaryRowCount(), 2);
    EXPECT_EQ(p.text(QStringLiteral("施術日数")), QStringLiteral("0"));
    EXPECT_EQ(p.flag, days::RuleState::Open);

    p.page->toggleGridHeight();
    // At 15 twips to a pixel 7850 is not a whole number of pixels (523.33), so this check needs
    // twipsGeometry() to give back the twips as they were set.
    EXPECT_EQ(TechniqueFrm::twipsGeometry(p.page->MSHFlexGrid()).height(), 7850);
    EXPECT_EQ(p.page->findChild<QAbstractButton *>(QStringLiteral("Cmd_表示切替"))->text(),
              QStringLiteral("縮小表示　"));
}

TEST(CalendarHeader, FirstVisitMarkEnterAndFlags)
{
    CalendarPage p;
    p.first = QDate(2024, 10, 15);
    // The page asks for the first visit when it is activated, so the call has to be repeated below
    // after the date has changed.
    p.page->activate();
    EXPECT_EQ(p.text(QStringLiteral("lbl_初療")), QStringLiteral("初療\r\n（15日）"));
    EXPECT_TRUE(p.day(15).日->font().underline());
    EXPECT_EQ(textColour(p.day(15).日), bgrColor(0xC000C0));
    EXPECT_TRUE(p.page->Chk_初検料()->isEnabled());
    // A first visit in another month must undo the whole mark. The 15th of October 2024 is a
    // Tuesday, so its colour returns to the plain text colour and not to a weekend one.
    p.first = QDate(2024, 9, 15);
    p.page->activate();
    EXPECT_TRUE(p.text(QStringLiteral("lbl_初療")).isEmpty());
    EXPECT_FALSE(p.day(15).日->font().underline());
    EXPECT_EQ(textColour(p.day(15).日), windowTextColour());
    EXPECT_FALSE(p.page->Chk_初検料()->isEnabled());

    p.page->Chk_返戻()->setChecked(true);
    EXPECT_EQ(textColour(p.page->Chk_返戻()), bgrColor(0x0000C0));
    p.page->Chk_返戻()->setChecked(false);
    EXPECT_EQ(textColour(p.page->Chk_返戻()), bgrColor(0x800000));

    // Enter in 転帰 when the 1st's first box is hidden goes on to its next box.
    p.massage = false;
    // Only 灸 has a caption, so boxes A and C are hidden on every day and B is the first one that
    // can take the focus.
    p.setUp(QString(), QStringLiteral("灸"), QString());
    p.page->show();
    QApplication::setActiveWindow(p.page.get());
    p.page->転帰()->setFocus();
    QTest::keyClick(p.page->転帰(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), p.day(1).施術B);
    p.page->月()->setFocus();
    // 初検料 is still closed from the second activate() above, where the first visit lay in
    // September.
    QTest::keyClick(p.page->月(), Qt::Key_Return); // 初検料 disabled
    EXPECT_EQ(QApplication::focusWidget(), p.page->Chk_返戻());
    // Only a digit goes into the practitioner box.
    QLineEdit *number = p.day(1).施術者番号;
    // The practitioner box is hidden on a day without treatment and is shown by hand so that the
    // keys can be tried.
    number->show();
    QTest::keyClicks(number, QStringLiteral("a7"));
    EXPECT_EQ(number->text(), QStringLiteral("7"));
}

// Everything a person or the program can see of a page: each control's kind,
// place, visibility, state, captions, items, colours and font, in stacking
// order, and the summary grid's cells.
QStringList pageState(TechniqueFrm &page)
{
    QStringList out;
    // Reads the Active colour group, so the text does not change with the window being in front or
    // not.
    const auto colours = [](const QWidget *w) {
        QStringList c;
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText,
                                         QPalette::Base, QPalette::Text})
            c << w->palette().color(QPalette::Active, role).name();
        return c.join(u',') + (w->autoFillBackground() ? QStringLiteral(" filled") : QString());
    };
    // A std::function held by reference, because the lambda calls itself for the children. It is
    // used only while pageState() runs.
    std::function<void(QWidget *, int)> walk = [&](QWidget *w, int depth) {
        // isHidden() records the control's own state and stays meaningful while the page is
        // hidden, which is how the reload test takes its texts.
        QString line = QStringLiteral("%1%2 %3 [%4,%5 %6x%7] %8%9 %10 %11")
                           .arg(QString(depth, u' '), QString::fromLatin1(w->metaObject()->className()), w->objectName())
                           .arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())
                           .arg(w->isHidden() ? QStringLiteral("hidden") : QStringLiteral("shown"),
                                w->isEnabled() ? QString() : QStringLiteral(" disabled"), colours(w),
                                w->font().toString());
        if (auto *l = qobject_cast<QLabel *>(w))
            line += QStringLiteral(" text=") + l->text();
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            line += QStringLiteral(" text=%1 checked=%2").arg(b->text()).arg(b->isChecked());
        // The undo state is written too: setText() clears the history while typed keys leave one,
        // so a field that was emptied but can still bring back a former entry is told from a new
        // one.
        if (auto *e = qobject_cast<QLineEdit *>(w))
            line += QStringLiteral(" text=%1 undo=%2").arg(e->text()).arg(e->isUndoAvailable());
        if (auto *c = qobject_cast<QComboBox *>(w)) {
            QStringList items;
            for (int k = 0; k < c->count(); ++k)
                items << c->itemText(k) + u'=' + c->itemData(k).toString();
            line += QStringLiteral(" items=%1 current=%2").arg(items.join(u'|')).arg(c->currentIndex());
        }
        // A cell without an item is written as a hyphen, which keeps it apart from a cell with an
        // empty text.
        if (auto *t = qobject_cast<QTableWidget *>(w)) {
            line += QStringLiteral(" rows=%1 current=%2").arg(t->rowCount()).arg(t->currentRow());
            for (int r = 0; r < t->rowCount(); ++r)
                for (int c = 0; c < t->columnCount(); ++c)
                    line += u' ' + (t->item(r, c) ? t->item(r, c)->text() : QStringLiteral("-"));
        }
        out << line;
        if (qobject_cast<QAbstractScrollArea *>(w) || qobject_cast<QComboBox *>(w))
            return; // their parts follow from what the line above says
        // Children come in stacking order, so a control that was raised or lowered changes the
        // order of the lines. Dialogs and popups are windows of their own and are left out.
        for (QObject *child : w->children())
            if (auto *cw = qobject_cast<QWidget *>(child); cw && !cw->isWindow())
                walk(cw, depth + 1);
    };
    walk(&page, 0);
    // The typed state beside the controls.
    const TechniqueFrm::SheetFacts &facts = page.sheetFacts();
    out << QStringLiteral("facts=%1 %2 %3").arg(facts.homeVisits).arg(facts.regions1, facts.regions2);
    for (int i = 0; i < page.dayCount(); ++i)
        out << QStringLiteral("施術FLG_%1=%2 訪問Group=%3")
                   .arg(i)
                   .arg(days::storedCode(page.day(i).施術FLG))
                   .arg(days::storedCode(page.day(i).訪問Group));
    // The page remembers its focus widget while hidden, so a focus left over from use would show
    // here.
    out << QStringLiteral("focus=") + (page.focusWidget() ? page.focusWidget()->objectName() : QString());
    return out;
}

TEST(CalendarReload, AUsedPageMadeReadyAgainCannotBeToldFromANewOne)
{
    CalendarPage fresh;
    CalendarPage used;
    for (TechniqueFrm *page : {fresh.page.get(), used.page.get()}) {
        page->show(); // style sheets reach the palettes once shown
        page->hide();
    }
    const QStringList before = pageState(*fresh.page);
    // Two new pages must give the same text first; otherwise a difference after the reload would
    // say nothing about the reload.
    ASSERT_EQ(pageState(*used.page).join(u'\n').toStdString(), before.join(u'\n').toStdString());

    // A sheet's worth of use: captions, ticks in both sets, places and visit
    // groups, the first-visit mark, typed fields, the big grid, the header.
    used.visits = true;
    used.first = QDate(2024, 10, 3);
    used.setUp(QStringLiteral("マ"), QStringLiteral("変"), QStringLiteral("温"), QStringLiteral("3"),
               QStringLiteral("2"));
    used.setPlaces({{2, QStringLiteral("北")}, {5, QStringLiteral("南")}}, 1.0, {1.5, 2.5});
    used.page->show();
    used.day(3).施術A->click();
    used.day(3).施術A->click(); // the second set
    used.day(4).施術B->click();
    used.day(4).前患家名->setCurrentIndex(1);
    // The index counts from 0, so 3 is day 4, which has just been given a place 1.5 away.
    used.page->showVisitGroup(3, days::VisitGroup::Group2);
    used.day(4).施術者番号->setFocus();
    QTest::keyClicks(used.day(4).施術者番号, QStringLiteral("3"));
    TechniqueFrm::placeTwips(used.day(5).施術A, 2000, 700, 799, 420); // a preparation's two-wide box
    used.page->activate();
    used.page->転帰()->setCurrentIndex(2);
    used.page->提出回数()->setText(QStringLiteral("4"));
    // April 2019 is month 4 of 平成 31, so era, year and month all move away from the working month.
    used.page->setTallyMonth(QDate(2019, 4, 1));
    used.page->Chk_返戻()->setChecked(true);
    used.page->Chk_初検料()->setChecked(true);
    used.page->toggleGridHeight();
    used.page->setHeader(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), true);
    setBackColour(used.page->label(QStringLiteral("往療日数")), bgrColor(0xE0E0E0));
    used.page->StatusBar()->showMessage(QStringLiteral("保存中"));
    used.flag = days::RuleState::Open;
    // Hidden again, as both pages were when the first texts were taken, so that the comparison is
    // between like states.
    used.page->hide();
    // Makes sure that the use above left traces. Without this the equality at the end could hold
    // for a page that was never changed.
    ASSERT_NE(pageState(*used.page).join(u'\n').toStdString(), before.join(u'\n').toStdString());

    // The callbacks and the place table are left unset, and fits() must still accept the host, so
    // they have no say in whether a page can be used again.
    TechniqueHost host;
    host.month = QDate(2024, 10, 1);
    host.hasVisitPractitioners = true;
    host.practitionerNames = {QStringLiteral("本院"), QStringLiteral("一郎"), QString(), QStringLiteral("三郎")};
    host.tallyEras = {QStringLiteral("令和"), QStringLiteral("平成")};
    // The address must be the one the page was built with; the last change below puts in a null
    // pointer, and fits() has to refuse it.
    host.ruleState = &used.flag;
    ASSERT_TRUE(used.page->fits(host));
    used.page->reload(host, QStringLiteral("令和6年10月"));
    const QStringList after = pageState(*used.page);
    // Compared line by line so that a failure names the one control that differs. The loop ends at
    // the shorter list, and the size check after it catches controls that were added or lost.
    for (qsizetype k = 0; k < std::min(before.size(), after.size()); ++k)
        EXPECT_EQ(after[k].toStdString(), before[k].toStdString());
    EXPECT_EQ(after.size(), before.size());

    // Another month, other practitioners or another flag need a new page.
    for (auto change : std::initializer_list<std::function<void(TechniqueHost &)>>{
             [](TechniqueHost &h) { h.month = QDate(2024, 11, 1); },
             [](TechniqueHost &h) { h.hasVisitPractitioners = false; },
             [](TechniqueHost &h) { h.practitionerNames[1] = QStringLiteral("次郎"); },
             [](TechniqueHost &h) { h.tallyEras.removeLast(); },
             [](TechniqueHost &h) { h.ruleState = nullptr; }}) {
        // Each change is made to its own copy of the accepted host, so exactly one field differs
        // when fits() refuses it.
        TechniqueHost other = host;
        change(other);
        EXPECT_FALSE(used.page->fits(other));
    }
}

} // namespace
} // namespace kb::sheet
