/*
 * Builds and runs a calendar page for one month's treatments, with a cell of controls for each
 * day, tally fields and a summary grid of home visits. The constructor creates the controls once
 * and loadState() puts them in their starting state, so reload() can reuse a built page when
 * fits() agrees. Ticks and place choices pass through the day rules, which set one another's
 * boxes, show or hide the day's fields and refresh the totals. A shared rule state and a visit
 * guard decide which rules answer while others are at work. Showing or activating the page marks
 * the first visit and recounts the places.
 */
#include "sheet/pages/techniquefrm.h"

#include "common/command.h"
#include "common/captionbutton.h"
#include "common/eradate.h"
#include "common/formparts.h"
#include "common/textentry.h"
#include "storedsheet/days/daychecks.h"
#include "platform/messageservice.h"
#include "sheet/pages/formcolours.h"
#include "sheet/pages/pagecontrols.h"
#include "storedsheet/days/daylayout.h"
#include "storedsheet/days/dayrules.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableWidget>

#include <tuple>

namespace kb::sheet {

namespace {

namespace colours = days::colours;
using days::RuleState;

constexpr int CountedPlaces = 16; // entries 0-15 take part in the visit counts
// Dynamic property holding a widget's rectangle in twips, so later code can read the layout units
// back without the rounding of pixels.
constexpr char TwipsProperty[] = "twipsRect";
const days::CalendarStyle &Style = days::SheetPage;


// Read from the application palette at each call, so a changed palette is followed the next time a
// box is coloured.
QColor buttonFace() { return QApplication::palette().color(QPalette::Active, QPalette::Button); }
QColor buttonText() { return QApplication::palette().color(QPalette::Active, QPalette::ButtonText); }

const QString &unvisitedCaption()
{
    // Looked up once and kept, since each day of the month asks for it whenever its visit box is
    // reset.
    static const QString caption = days::visitGroupLook(days::VisitGroup::None).caption;
    return caption;
}

// A day's colours are set only where they differ: a palette change reaches
// every child and repaints, and most of a month's cells are as they were.
void keepBackColour(QWidget *w, const QColor &colour)
{
    // Both roles have to hold the colour already. isBrushSet() also tells a colour set on this
    // widget from one it merely inherits, which could change with the parent.
    const QPalette &p = w->palette();
    if (!w->autoFillBackground() || !p.isBrushSet(QPalette::Active, QPalette::Window) ||
        p.color(QPalette::Active, QPalette::Window) != colour || p.color(QPalette::Active, QPalette::Button) != colour)
        setBackColour(w, colour);
}

void keepTextColour(QWidget *w, const QColor &colour)
{
    // A label, a button and an edit box draw their text with different roles, so all three must
    // match before the change is skipped.
    const QPalette &p = w->palette();
    if (!p.isBrushSet(QPalette::Active, QPalette::WindowText) || p.color(QPalette::Active, QPalette::WindowText) != colour ||
        p.color(QPalette::Active, QPalette::ButtonText) != colour || p.color(QPalette::Active, QPalette::Text) != colour)
        setTextColour(w, colour);
}

// The month a page shows: its host's, or the current one where the host names none.
QDate pageMonth(const TechniqueHost &host)
{
    if (host.month.isValid())
        return host.month;
    const QDate today = QDate::currentDate();
    // Steps back to the 1st of the month: on the 17th it adds 1 - 17 = -16 days.
    return today.addDays(1 - today.day());
}

} // namespace

// The build order matters: the day cells are children of the frame, the tab order links controls
// from the header, frame and days, and loadState() touches all of them.
TechniqueFrm::TechniqueFrm(const QString &monthCaption, const TechniqueHost &host)
    : SheetPage(QStringLiteral("Technique_Frm"), QStringLiteral("施術"), monthCaption), m_host(host)
{
    // Without a flag from the host the page uses its own. m_host.ruleState then points into this
    // object, so the rules can go through the pointer in either case.
    if (!m_host.ruleState) {
        m_ownsState = true;
        m_host.ruleState = &m_ownState;
    }
    m_host.month = pageMonth(m_host);
    buildHeader();
    buildFrame();
    buildSummary();
    addPageStatusBar();
    buildDays();
    setTabOrder();

    // Taken after the controls are in place, so reload() can bring back this size after the window
    // was resized or maximised.
    m_loadSize = size();
    loadState();
}

// Tells whether reload() may take this page for another host. Anything new that the build reads
// from the host has to be compared here too, or a reused page would keep the old host's controls.
bool TechniqueFrm::fits(const TechniqueHost &host) const
{
    // What the page's build depends on: the month's cells, the box widths,
    // the legend of practitioners, the tally eras and whose flag it follows.
    const QDate month = pageMonth(host);
    // A host without a flag matches only a page that runs on its own flag; a host with one must
    // bring the very same object, not just an equal value.
    const bool sameFlag = host.ruleState ? host.ruleState == m_host.ruleState : m_ownsState;
    return month == m_host.month && host.hasVisitPractitioners == m_host.hasVisitPractitioners &&
           host.practitionerNames == m_host.practitionerNames && host.tallyEras == m_host.tallyEras && sameFlag;
}

// Reuses the built controls for another sheet. It rebuilds nothing, so the caller should have had
// true from fits() for this host first.
void TechniqueFrm::reload(const TechniqueHost &host, const QString &monthCaption)
{
    RuleState *state = m_host.ruleState;
    const QDate month = m_host.month;
    m_host = host;
    // The new host may carry a null flag or an invalid month, which the constructor had replaced.
    // The resolved values are put back over the copy so the rules never meet the raw ones.
    m_host.ruleState = state;
    m_host.month = month;
    当月度()->setText(monthCaption);
    // The window state goes back to normal before the resize, since a maximised window would not
    // simply take the stored size.
    setWindowState(Qt::WindowNoState);
    resize(m_loadSize);
    loadState();
}

void TechniqueFrm::loadState()
{
    // Everything a sheet may change on the page goes back to what the build
    // left, so that a page made ready again cannot be told from a new one.
    if (m_ownsState)
        m_ownState = RuleState::Open;
    m_visitGuard = false;
    m_sheet = {};
    m_lastPlaceRow = 0;
    for (QLabel *l : {m_patientId, m_patientName, m_insuranceKind, m_illness, m_kindCaption, m_firstMark})
        l->clear();
    m_outcome->setCurrentIndex(-1);
    m_submissions->setText(QString()); // unlike clear(), leaves nothing to undo
    setTallyMonth(m_host.month);
    for (QCheckBox *c : {m_noFirstFee, m_returned}) {
        c->setChecked(false);
        setTextColour(c, bgrColor(colours::FlagOff));
    }
    m_noFirstFee->setEnabled(false);
    for (QLabel *l : {m_treatedDays, m_visitDays}) {
        l->setText(QStringLiteral("0"));
        setBackColour(l, bgrColor(0xFFFFFF));
    }
    normalGridHeight();
    m_grid->stackUnder(m_gridToggle); // the enlarged grid was raised over everything
    // Clears what the last sheet left in the grid; the current item and the scroll position are
    // reset only after that.
    グリッド調整();
    m_grid->setCurrentItem(nullptr);
    m_grid->scrollToTop();
    if (StatusBar())
        StatusBar()->clearMessage();
    for (int i = 0; i < dayCount(); ++i)
        loadDay(i);
    // Done last, so that a page used again does not open with the focus where the last user left
    // it.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
}

// ---------------------------------------------------------------- building

void TechniqueFrm::placeTwips(QWidget *w, int left, int top, int width, int height)
{
    const QRect at(left, top, width, height);
    // Skipped only if the remembered twips and the real pixels both agree. A widget moved by other
    // means still has its old property, so the property alone would not be enough.
    if (twipsGeometry(w) == at && w->geometry() == twipsRect(left, top, width, height))
        return;
    w->setProperty(TwipsProperty, at);
    w->setGeometry(twipsRect(left, top, width, height));
}

void TechniqueFrm::placeTwips(QWidget *w, const QRect &at) { placeTwips(w, at.x(), at.y(), at.width(), at.height()); }

// Gives an empty rectangle for a widget that never went through placeTwips(), because the missing
// property converts to a default QRect.
QRect TechniqueFrm::twipsGeometry(const QWidget *w) { return w->property(TwipsProperty).toRect(); }

void TechniqueFrm::buildHeader()
{
    // The top is both the position and the key that picks the member: 990 is the patient ID, 1440
    // the name, anything else the insurance kind. A moved row needs the matching change in the
    // assignment below.
    for (const auto &[name, top] : {std::pair{u"患者ID", 990}, {u"患者名", 1440}, {u"保険種別", 1890}}) {
        const QString n = QString::fromUtf16(name);
        addDialogLabel(this, QStringLiteral("lbl_") + n, n, 240, top, 1300, 375);
        QLabel *l = addDialogLabel(this, n, QString(), 1590, top, 2700, 375);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        (top == 990 ? m_patientId : top == 1440 ? m_patientName : m_insuranceKind) = l;
    }
    addDialogLabel(this, QStringLiteral("lbl_傷病名"), QStringLiteral("傷病名"), 240, 2340, 1300, 375);
    m_illness = addDialogLabel(this, QStringLiteral("傷病名"), QString(), 1590, 2340, 2610, 735);
    m_illness->setWordWrap(true);
    m_illness->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_illness->setFrameShape(QFrame::Panel);
    m_kindCaption = addDialogLabel(this, QStringLiteral("施術別"), QString(), 2640, 1065, 1500, 375);
    m_firstMark = addDialogLabel(this, QStringLiteral("lbl_初療"), QString(), 6075, 225, 1200, 700, true);
    m_firstMark->setAlignment(Qt::AlignCenter);
    QLabel *order = addDialogLabel(this, QStringLiteral("lbl_往療順"), QString(), 4380, 1005, 2400, 2500);
    order->setFrameShape(QFrame::Box);
    order->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QString orderText;
    if (m_host.hasVisitPractitioners) {
        orderText = QStringLiteral("◆従事施術者◆\r\n  ：") + m_host.practitionerNames[0] + QStringLiteral("\r\n");
        // Entry 0 is listed above without a number, even when empty, while 1 to 8 appear only if
        // named. With names at 0 and 2 the legend reads the unnumbered line, then 2, then the
        // fixed line for 9. The array must hold nine entries.
        for (int n = 1; n <= 8; ++n)
            if (!m_host.practitionerNames[size_t(n)].isEmpty())
                orderText += QString::number(n) + QStringLiteral("：") + m_host.practitionerNames[size_t(n)] +
                             QStringLiteral("\r\n");
        orderText += QStringLiteral("9：印字しない");
    }
    order->setText(orderText);

    addDialogLabel(this, QStringLiteral("lbl_転帰"), QStringLiteral("転帰"), 240, 3075, 1300, 375);
    m_outcome = new QComboBox(this);
    m_outcome->setObjectName(QStringLiteral("転帰"));
    m_outcome->addItems({QStringLiteral("継続"), QStringLiteral("治癒"), QStringLiteral("中止"), QStringLiteral("転医")});
    m_outcome->setCurrentIndex(-1);
    placeTwips(m_outcome, 1590, 3075, 1080, 435);
    // Lets eventFilter() see the keys first: Enter moves on, Delete takes the choice away.
    m_outcome->installEventFilter(this);
}

void TechniqueFrm::buildFrame()
{
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("Frame"));
    m_frame->setFrameShape(QFrame::Box);
    placeTwips(m_frame, Style.frame);
    const char16_t *names[] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};
    for (int k = 0; k < 7; ++k) {
        const QRect r = days::weekdayHeading(k);
        QLabel *h = addDialogLabel(m_frame, QStringLiteral("lbl_%1").arg(QString::fromUtf16(names[k])),
                                   QString::fromUtf16(names[k]), r.x(), r.y(), r.width(), r.height());
        if (k == 0) {
            h->setObjectName(QStringLiteral("lbl_日曜"));
            // The Sunday and Saturday headings are kept because activate() finds a day's weekday
            // by comparing left edges with them.
            m_sundayHeading = h;
        }
        if (k == 6) {
            h->setObjectName(QStringLiteral("lbl_土曜"));
            m_saturdayHeading = h;
        }
        // Placed through placeTwips() so that twipsGeometry() can later give activate() the left
        // edge of this column.
        placeTwips(h, r);
        h->setAlignment(Qt::AlignCenter);
        setBackColour(h, bgrColor(k == 0   ? colours::SundayHeading
                                  : k == 6 ? colours::SaturdayHeading
                                           : colours::WeekdayHeading));
        setTextColour(h, bgrColor(colours::HeadingText));
    }

    addDialogLabel(m_frame, QStringLiteral("lbl_提出回数"), QStringLiteral("提出回数"), 5370, 5490, 1400, 315);
    m_submissions = new QLineEdit(m_frame);
    m_submissions->setObjectName(QStringLiteral("提出回数"));
    setCharacterLimit(m_submissions, days::SubmissionCountPlaces);
    m_submissions->setAlignment(Qt::AlignRight);
    placeTwips(m_submissions, 6825, 5460, 600, 375);
    addDialogLabel(m_frame, QStringLiteral("lbl_回目"), QStringLiteral("回目"), 7470, 5490, 600, 315);
    addDialogLabel(m_frame, QStringLiteral("lbl_集計月度"), QStringLiteral("集計月度"), 5370, 5925, 1400, 315);
    m_era = new QComboBox(m_frame);
    m_era->setObjectName(QStringLiteral("年号"));
    // The list is filled only here, which is why fits() insists on equal eras before a page is
    // used again.
    m_era->addItems(m_host.tallyEras);
    placeTwips(m_era, 6825, 5895, 900, 375);
    m_year = new QLineEdit(m_frame);
    m_year->setObjectName(QStringLiteral("年"));
    setCharacterLimit(m_year, days::TallyYearPlaces);
    m_year->setAlignment(Qt::AlignCenter);
    placeTwips(m_year, 7785, 5895, 500, 375);
    addDialogLabel(m_frame, QStringLiteral("lbl_年"), QStringLiteral("年"), 8325, 5925, 360, 315);
    m_monthNo = new QLineEdit(m_frame);
    m_monthNo->setObjectName(QStringLiteral("月"));
    setCharacterLimit(m_monthNo, days::TallyMonthPlaces);
    m_monthNo->setAlignment(Qt::AlignCenter);
    placeTwips(m_monthNo, 8745, 5895, 500, 375);
    addDialogLabel(m_frame, QStringLiteral("lbl_月分"), QStringLiteral("月分"), 9285, 5925, 600, 315);
    // Numbers, typed with the caret after the text: a full-width paste comes as half-width digits.
    for (QLineEdit *number : {m_submissions, m_year, m_monthNo})
        setTakesDigits(number);
    installSelectOnFocus({m_submissions, m_year, m_monthNo});

    m_noFirstFee = new QCheckBox(QStringLiteral("初検料なし"), m_frame);
    m_noFirstFee->setObjectName(QStringLiteral("Chk_初検料"));
    placeTwips(m_noFirstFee, 10110, 5520, 1700, 375);
    m_noFirstFee->setEnabled(false);
    m_returned = new QCheckBox(QStringLiteral("返戻"), m_frame);
    m_returned->setObjectName(QStringLiteral("Chk_返戻"));
    placeTwips(m_returned, 10110, 5910, 1700, 375);
    for (QCheckBox *c : {m_noFirstFee, m_returned}) {
        setTextColour(c, bgrColor(colours::FlagOff));
        // Tied to toggled rather than to a click, so the colour also follows when showHeader() or
        // loadState() changes the box.
        connect(c, &QCheckBox::toggled, this,
                [c](bool on) { setTextColour(c, bgrColor(on ? colours::FlagOn : colours::FlagOff)); });
    }

    m_reset = new QPushButton(QStringLiteral("リセット"), m_frame);
    m_reset->setObjectName(QStringLiteral("Cmd_リセット"));
    placeTwips(m_reset, 4410, 5685, 840, 645);
    onClick(m_reset, this, [this] { resetCalendar(); });

    // As in the header, the top picks the member: 5445 is the count of treated days, the other one
    // the visit days.
    for (const auto &[name, top] : {std::pair{u"施術日数", 5445}, {u"往療日数", 5880}}) {
        const QString n = QString::fromUtf16(name);
        addDialogLabel(m_frame, QStringLiteral("lbl_") + n, n, 12600, top + 30, 1300, 315);
        QLabel *l = addDialogLabel(m_frame, n, QStringLiteral("0"), 13920, top, 840, 375);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        setBackColour(l, bgrColor(0xFFFFFF));
        (top == 5445 ? m_treatedDays : m_visitDays) = l;
    }
    for (QWidget *w : {static_cast<QWidget *>(m_submissions), static_cast<QWidget *>(m_era),
                       static_cast<QWidget *>(m_year), static_cast<QWidget *>(m_monthNo),
                       static_cast<QWidget *>(m_noFirstFee), static_cast<QWidget *>(m_returned)})
        w->installEventFilter(this);
}

// Makes a checkable day button named after its field and day index, such as 施術A_0 for the 1st. The
// rule is connected by the caller, since each kind of box has its own.
QAbstractButton *TechniqueFrm::makeBox(QWidget *parent, const QString &name, int i, double pointSize)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QStringLiteral("%1_%2").arg(name).arg(i));
    b->setCheckable(true);
    QFont f = b->font();
    f.setBold(true);
    f.setPointSizeF(pointSize);
    b->setFont(f);
    b->installEventFilter(this);
    return b;
}

// Creates the controls of each day and connects their rules, but leaves positions, captions and
// visibility to loadDay(). The number of days is settled here for the life of the page, so a page
// serves one month only.
void TechniqueFrm::buildDays()
{
    const days::MonthLayout layout = days::layoutMonth(m_host.month, boxWidth(), Style);
    m_days.resize(size_t(layout.days));
    for (int i = 0; i < layout.days; ++i) {
        Day &d = m_days[size_t(i)];
        // Day indexes start at 0 while the label shows the date, so index 0 is the 1st and index
        // 30 the 31st.
        d.日 = new QLabel(QString::number(i + 1), m_frame);
        d.日->setObjectName(QStringLiteral("日_%1").arg(i));
        d.日->setFrameShape(QFrame::Box);
        d.日->setIndent(0); // the framed label's own indent would push the number under the marks
        d.日->setAlignment(Qt::AlignLeft | Qt::AlignTop);

        d.施術A = makeBox(m_frame, QStringLiteral("施術A"), i, 14.25);
        d.施術B = makeBox(m_frame, QStringLiteral("施術B"), i, 14.25);
        d.施術C = makeBox(m_frame, QStringLiteral("施術C"), i, 14.25);

        d.施術者番号 = new QLineEdit(m_frame);
        d.施術者番号->setObjectName(QStringLiteral("施術者番号_%1").arg(i));
        setCharacterLimit(d.施術者番号, days::PractitionerNumberPlaces);
        d.施術者番号->setAlignment(Qt::AlignCenter);
        // Allows nothing or a single digit while typing. A validator does not hold back setText(),
        // so a longer stored number can still be put in the box. The edit box is its parent and
        // deletes it.
        d.施術者番号->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), d.施術者番号));
        setImeMode(d.施術者番号, ImeModeDisabled);
        // A stored number past its one place (1.5, 12) shows whole in the narrow box.
        keepWholeTextInView(d.施術者番号);
        d.施術者番号->installEventFilter(this);

        d.前患家名 = new QComboBox(m_frame);
        d.前患家名->setObjectName(QStringLiteral("前患家名_%1").arg(i));
        d.前患家名->installEventFilter(this);

        d.訪問 = makeBox(m_frame, QStringLiteral("訪問"), i, 9);

        // The lambdas hold the day's index instead of a reference to its Day, so they look the
        // cell up in m_days each time they run.
        onChange(d.施術A, this, [this, i](bool) { firstTreatment(i); });
        onChange(d.施術B, this, [this, i](bool) { secondTreatment(i); });
        onChange(d.施術C, this, [this, i](bool) { thirdTreatment(i); });
        onChange(d.訪問, this, [this, i](bool) { visitBox(i); });
        // This signal also comes when code changes the index, so showTreatedDay(), clearDay() and
        // the Delete key reach placeHandling() just as a user's choice does. Code that must not
        // trigger it has to block the signal or set a state in which cells do not listen.
        connect(d.前患家名, &QComboBox::currentIndexChanged, this, [this, i] { placeHandling(i); });
    }
    // Blank cells stand before the 1st; none follow the last day.
    for (int k = 0; k < layout.blankCells.size(); ++k) {
        auto *blank = new QLabel(m_frame);
        blank->setObjectName(QStringLiteral("日_%1").arg(days::FirstBlankCellIndex + k));
        placeTwips(blank, layout.blankCells[k]);
        setBackColour(blank, palette().color(QPalette::Window));
    }
}

// A day's cell as the build leaves it: its number in the colour of its
// weekday, the boxes hidden and unticked with the massage captions, no
// practitioner, an empty place list, the visit box off.
void TechniqueFrm::loadDay(int i)
{
    Day &d = m_days[size_t(i)];
    const days::DayGeometry g = days::dayGeometry(m_host.month, i, boxWidth(), Style);
    // Built from the page font without the underline activate() gives the day of the first visit,
    // so a mark left by the last sheet differs here and is removed.
    QFont dayFont = font();
    dayFont.setBold(true);
    dayFont.setPointSizeF(days::DayNumberPointSize);
    if (d.日->font() != dayFont)
        d.日->setFont(dayFont);
    placeTwips(d.日, g.day);
    keepBackColour(d.日, windowColour());
    // A number colour of 0 means the day has none of its own and takes the window's text colour.
    keepTextColour(d.日, g.numberColour ? bgrColor(g.numberColour) : windowTextColour());

    const std::tuple<QAbstractButton *, const char16_t *, QRect> boxes[] = {
        {d.施術A, u"マ", g.markA}, {d.施術B, u"変", g.markB}, {d.施術C, u"温", g.markC}};
    for (const auto &[b, caption, at] : boxes) {
        b->setText(QString::fromUtf16(caption));
        placeTwips(b, at);
    }
    placeTwips(d.訪問, g.visit);
    d.訪問->setText(unvisitedCaption());
    for (QAbstractButton *b : {d.施術A, d.施術B, d.施術C, d.訪問}) {
        b->hide();
        b->setChecked(false);
        keepBackColour(b, buttonFace());
        keepTextColour(b, bgrColor(colours::Unticked));
    }

    d.施術者番号->setText(QString()); // unlike clear(), leaves nothing to undo
    placeTwips(d.施術者番号, g.number);
    d.施術者番号->hide();
    {
        // Emptying the list changes its index, which would otherwise start placeHandling() in the
        // middle of a half-reset month.
        const QSignalBlocker quiet(d.前患家名);
        d.前患家名->clear();
    }
    placeTwips(d.前患家名, g.place);
    d.前患家名->hide();
    d.施術FLG = days::TreatmentMark::None;
    d.訪問Group = days::VisitGroup::None;
    // Stored codes the cell could not show belong to the last sheet and must not be handed out by
    // cell() for the next one.
    d.unlisted.clear();
}

void TechniqueFrm::buildSummary()
{
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("MSHFlexGrid"));
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The grid and its toggle take no focus, so Enter and Tab pass from field to field without
    // stopping at the summary.
    m_grid->setFocusPolicy(Qt::NoFocus);
    placeTwips(m_grid, Style.grid);
    m_gridToggle = new CaptionButton(QStringLiteral("拡大表示　"), this);
    m_gridToggle->setObjectName(QStringLiteral("Cmd_表示切替"));
    m_gridToggle->setFocusPolicy(Qt::NoFocus);
    placeTwips(m_gridToggle, 6840, 1575, 465, 1965);
    onClick(m_gridToggle, this, [this] { toggleGridHeight(); });
}

// Links the fields pair by pair: the outcome, then day after day, then the tally fields. Qt passes
// over hidden or disabled ones, so the boxes of an untreated day need no special handling. It must
// run after buildDays().
void TechniqueFrm::setTabOrder()
{
    QList<QWidget *> order {m_outcome};
    for (const Day &d : m_days)
        order << d.施術A << d.施術B << d.施術C << d.施術者番号 << d.前患家名 << d.訪問;
    order << m_submissions << m_era << m_year << m_monthNo << m_noFirstFee << m_returned;
    for (qsizetype k = 1; k < order.size(); ++k)
        QWidget::setTabOrder(order[k - 1], order[k]);
}

// Finds a label by its objectName, at any depth under the page; null when no label bears the name.
QLabel *TechniqueFrm::label(const QString &name) const { return findChild<QLabel *>(name); }

// Has to follow reload(), which clears these labels.
void TechniqueFrm::setHeader(const QString &patientId, const QString &patientName, const QString &insuranceKind,
                             const QString &illness, bool acupuncture)
{
    m_patientId->setText(patientId);
    m_patientName->setText(patientName);
    m_insuranceKind->setText(insuranceKind);
    m_kindCaption->setText(treatmentKindCaption(acupuncture));
    m_illness->setText(illness);
}

QWidget *TechniqueFrm::firstField() const { return m_outcome; }

// Gathers a day as it stands on the page. The treatment mark and the visit group are copied beside
// the ticks, because a tick alone does not tell which step of its cycle a box has reached.
days::DayCell TechniqueFrm::cell(int i) const
{
    const Day &d = m_days[size_t(i)];
    days::DayCell c;
    c.施術A = d.施術A->isChecked();
    c.施術B = d.施術B->isChecked();
    c.施術C = d.施術C->isChecked();
    c.訪問 = d.訪問->isChecked();
    c.施術FLG = d.施術FLG;
    c.訪問Group = d.訪問Group;
    c.前患家名 = shownText(d.前患家名);
    c.施術者番号 = d.施術者番号->text();
    c.unlisted = d.unlisted;
    return c;
}

int TechniqueFrm::boxWidth() const
{
    // The same width is used when the month is laid out and when each cell is placed. It hangs on
    // this flag alone, so fits() compares the flag.
    return m_host.hasVisitPractitioners ? days::MarkWidthWithNumbers : days::MarkWidthPlain;
}

// ---------------------------------------------------------------- day rules

RuleState TechniqueFrm::state() const { return *m_host.ruleState; }
// Writes through the pointer, so with a flag from the host the change is seen by everything else
// that shares it.
void TechniqueFrm::setState(RuleState state) { *m_host.ruleState = state; }

days::SheetTraits TechniqueFrm::traits() const
{
    // Put together afresh at each call, so a change to the sheet's data counts from the next tick
    // on.
    days::SheetTraits t;
    t.massage = massage();
    t.parts1 = m_sheet.regions1;
    t.parts2 = m_sheet.regions2;
    t.homeVisits = homeVisits();
    t.staffNumbers = m_host.hasVisitPractitioners;
    return t;
}

// Ticks a box from code and runs the rule that belongs to it. A box already in the wanted state is
// left alone, which ends the mutual calls: 施術B ticks 施術A, whose rule then finds 施術B ticked and
// does not come back to it.
void TechniqueFrm::setTicked(QAbstractButton *box, bool ticked)
{
    if (box->isChecked() == ticked)
        return;
    box->setChecked(ticked);
    // The box does not know its day, so the days are searched for it; the first match runs one
    // rule and ends the search.
    for (int i = 0; i < dayCount(); ++i) {
        const Day &d = m_days[size_t(i)];
        if (box == d.施術A)
            firstTreatment(i);
        else if (box == d.施術B)
            secondTreatment(i);
        else if (box == d.施術C)
            thirdTreatment(i);
        else if (box == d.訪問)
            visitBox(i);
        else
            continue;
        return;
    }
}

bool TechniqueFrm::treatmentDay(int i) const
{
    const Day &d = m_days[size_t(i)];
    return d.施術A->isChecked() || d.施術B->isChecked();
}

// Settles the day's mark first, then brings the companion boxes into line, then shows the day as
// treated or clears it, and last recounts. secondTreatment() relies on this whole chain when it
// ticks 施術A.
void TechniqueFrm::firstTreatment(int i)
{
    if (!days::marksListen(state()))
        return;
    // From here on every path has to reach the return to Open at the end. An early return would
    // leave the state behind and the rules that ask for it would stop answering.
    setState(RuleState::MarkRunning);
    Day &d = m_days[size_t(i)];
    // A choice in the mark replaces a stored 施術 no mark stood for, and the
    // codes of the day's boxes this sheet does not show.
    days::dropWithFirstMark(d.unlisted, [&d](const QString &control) {
        // Names other than these three fall to 施術A. isHidden() asks about the box itself, so the
        // answer holds while the page is not on screen, when isVisible() would be false for all of
        // them.
        const QWidget *box = control == u"施術B" ? d.施術B : control == u"施術C" ? d.施術C : control == u"訪問" ? d.訪問 : d.施術A;
        return !box->isHidden();
    });
    if (massage()) {
        setState(RuleState::Filling);
        const days::SheetTraits t = traits();
        // The next step comes from the stored mark, not from the box. The click has already
        // flipped the tick, so the step may have to set it again, as when one ticked step follows
        // another.
        const days::MassageStep step = days::massageCycle(d.施術FLG, t);
        d.施術A->setChecked(step.ticked);
        // Ticked for a sheet without a second set, the mark keeps its caption.
        if (!step.ticked || t.secondSet())
            d.施術A->setText(step.caption);
        d.施術FLG = step.mark;
        // Unlike the calendar program's, this page's first mark lets the
        // second mark's rule run for the tick it makes.
        setState(RuleState::Open);
    } else {
        // A sheet of the other kind has no cycle: the mark simply follows the tick.
        d.施術FLG = d.施術A->isChecked() ? days::TreatmentMark::FirstSet : days::TreatmentMark::None;
    }
    if (d.施術A->isChecked()) {
        setTextColour(d.施術A, bgrColor(colours::MarkA));
        if (!d.施術B->isHidden() && !d.施術B->isChecked()) {
            setTicked(d.施術B, true);
            // Coloured here as well, since the second mark's rule may return before it sets a
            // colour, depending on the rule state.
            setTextColour(d.施術B, bgrColor(colours::MarkB));
        }
        if (!d.施術C->isHidden() && !d.施術C->isChecked())
            setTicked(d.施術C, true);
        showTreatedDay(d);
    } else {
        setTextColour(d.施術A, bgrColor(colours::Unticked));
        // On a massage sheet the second mark cannot stand without the first and goes with it. On
        // the other kind it may stay, and then the day remains treated and is not cleared.
        if (massage()) {
            setTicked(d.施術B, false);
            setTextColour(d.施術B, bgrColor(colours::Unticked));
        }
        if (!d.施術B->isChecked())
            clearDay(i);
    }
    setState(RuleState::Open);
    countTreatmentDays();
}

// A treated day shows its practitioner number and its colour, and on a sheet
// with home visits its place list (the first place chosen when it appears).
void TechniqueFrm::showTreatedDay(const Day &d)
{
    if (m_host.hasVisitPractitioners)
        d.施術者番号->show();
    setBackColour(d.日, bgrColor(colours::Treated));
    if (!homeVisits())
        return;
    // A hidden list means the day has only now become treated. On a day already treated the list
    // is showing, so a further tick keeps the place the user chose. Moving the index from -1 to 0
    // also signals placeHandling(), which sees to the visit box.
    if (d.前患家名->isHidden()) {
        d.前患家名->show();
        d.前患家名->setCurrentIndex(d.前患家名->count() > 0 ? 0 : -1);
    }
    if (d.前患家名->currentIndex() >= 0)
        setBackColour(d.日, bgrColor(colours::TreatedWithPlace));
}

// Makes sure the first mark goes along where the sheet shows it, and lets firstTreatment() do the
// rest of the work in that case.
void TechniqueFrm::secondTreatment(int i)
{
    if (!days::marksListen(state()))
        return;
    Day &d = m_days[size_t(i)];
    dropChosen(d.unlisted, QStringLiteral("施術B"));
    if (d.施術B->isChecked()) {
        setTextColour(d.施術B, bgrColor(colours::MarkB));
        if (massage()) {
            // With 施術A already ticked the day was counted before, and otherwise its rule counts,
            // so nothing is left to do on a massage sheet.
            if (!d.施術A->isChecked())
                setTicked(d.施術A, true);
            return;
        }
        // firstTreatment() ticks 施術C, shows the day and counts, so this rule stops after the call
        // instead of doing it twice.
        if (!d.施術A->isHidden() && !d.施術A->isChecked()) {
            setTicked(d.施術A, true);
            return;
        }
        if (!d.施術C->isHidden() && !d.施術C->isChecked())
            setTicked(d.施術C, true);
        showTreatedDay(d);
    } else {
        setTextColour(d.施術B, bgrColor(colours::Unticked));
        // The day is cleared only when neither mark is left. On a massage sheet the clearing
        // belongs to the first mark's rule.
        if (!massage() && !d.施術A->isChecked())
            clearDay(i);
    }
    countTreatmentDays();
}

// Treats 施術C as a companion only. Ticked alone, it is unticked through setTicked(), which enters
// this rule again and sets the unticked colour. It does no counting, as treatmentDay() ignores
// this box.
void TechniqueFrm::thirdTreatment(int i)
{
    if (!days::cellListens(state()))
        return;
    Day &d = m_days[size_t(i)];
    dropChosen(d.unlisted, QStringLiteral("温罨"));
    if (!d.施術C->isChecked())
        setTextColour(d.施術C, bgrColor(colours::Unticked));
    else if (d.施術A->isChecked() || d.施術B->isChecked())
        setTextColour(d.施術C, bgrColor(colours::MarkC));
    else
        setTicked(d.施術C, false); // never kept without a first or second treatment
}

void TechniqueFrm::clearDay(int i)
{
    Day &d = m_days[size_t(i)];
    setTicked(d.施術C, false);
    d.施術者番号->clear();
    d.施術者番号->hide();
    // Dropping the index signals placeHandling(), if the rule state lets the cell listen, and that
    // is what resets the visit box; nothing else in this method does.
    d.前患家名->setCurrentIndex(-1);
    d.前患家名->hide();
    d.施術FLG = days::TreatmentMark::None;
    setBackColour(d.日, windowColour());
}

// Gives the chosen entry in the host's own table, or null when no place is chosen, the host has no
// table or the row lies outside it.
const HomeVisitPlace *TechniqueFrm::selectedPlace(int i) const
{
    const QComboBox *list = m_days[size_t(i)].前患家名;
    const int k = list->currentIndex();
    if (k < 0 || !m_host.places)
        return nullptr;
    // The item carries the row in the table, which can differ from its position in the list. With
    // the clinic at 0 and places of rows 1 and 3, the third item stands for row 3.
    const int row = list->itemData(k).toInt();
    if (row < 0 || row >= HomeVisitPlaceCount)
        return nullptr;
    return &(*m_host.places)[size_t(row)];
}

void TechniqueFrm::resetVisitBox(int i)
{
    Day &d = m_days[size_t(i)];
    d.訪問Group = days::VisitGroup::None;
    // The old guard is put back rather than simply cleared, so a caller that already holds it
    // stays protected after this returns. Meanwhile visitBox() does not take the unticking for a
    // step in its cycle.
    const bool guard = m_visitGuard;
    m_visitGuard = true;
    d.訪問->hide();
    d.訪問->setChecked(false);
    d.訪問->setText(unvisitedCaption());
    setTextColour(d.訪問, bgrColor(colours::Unticked));
    setBackColour(d.訪問, buttonFace());
    m_visitGuard = guard;
}

// Handles a new place on day i, then works out the visit counts and the grid for the whole month.
// A negative i, as activate() passes, skips the single day and only recounts.
void TechniqueFrm::placeHandling(int i)
{
    if (!days::cellListens(state()))
        return;
    if (i >= 0) {
        Day &d = m_days[size_t(i)];
        // The place decides the visit box: a stored 同一算定 it showed goes with the choice.
        dropChosen(d.unlisted, QStringLiteral("同一算定"));
        const HomeVisitPlace *place = selectedPlace(i);
        if (place && place->距離.isPositive()) {
            // The tick runs visitBox(), which moves the group on from None. If the box is ticked
            // already nothing happens, so changing from one distant place to another keeps the
            // group the user had set.
            setTicked(d.訪問, true);
            d.訪問->show();
        } else {
            resetVisitBox(i);
        }
    }
    int visits = 0;
    if (m_host.places) {
        // The counts start again from zero on each run, so repeated calls do not add up.
        for (int k = 0; k < CountedPlaces; ++k)
            (*m_host.places)[size_t(k)].回数 = 0;
    }
    const bool on = m_sheet.homeVisits;
    for (int k = 0; k < dayCount(); ++k) {
        if (!treatmentDay(k))
            continue;
        const Day &d = m_days[size_t(k)];
        setBackColour(d.日, bgrColor(colours::Treated));
        // A place counts only on a treated day of a sheet with home visits. Three such days with
        // row 2 chosen give that entry 3 and add 3 to the total. A row of 16 or more adds to the
        // total but to no entry.
        if (on && d.前患家名->currentIndex() >= 0) {
            setBackColour(d.日, bgrColor(colours::TreatedWithPlace));
            ++visits;
            const int row = d.前患家名->currentData().toInt();
            if (m_host.places && row >= 0 && row < CountedPlaces)
                ++(*m_host.places)[size_t(row)].回数;
        }
    }
    m_visitDays->setText(QString::number(visits));
    // The grid has to be back at its single empty row before it is filled, because the filling
    // appends rows.
    グリッド調整();
    fillHomeVisitGrid();
}

// Moves the visit box one step through its groups at each click. The guard keeps the ticks set
// along the way from counting as further clicks.
void TechniqueFrm::visitBox(int i)
{
    if (!days::cellListens(state()) || m_visitGuard)
        return;
    m_visitGuard = true;
    dropChosen(m_days[size_t(i)].unlisted, QStringLiteral("同一算定"));
    showVisitGroup(i, days::visitCycle(m_days[size_t(i)].訪問Group).group);
    m_visitGuard = false;
}

// Gives the box the caption, tick and colours of a group. The tick comes from the group's look and
// not from the click, so a box the user has just unticked can end up ticked again in the next
// group.
void TechniqueFrm::showVisitGroup(int i, days::VisitGroup group)
{
    Day &d = m_days[size_t(i)];
    const days::VisitStep look = days::visitGroupLook(group);
    const bool guard = m_visitGuard;
    m_visitGuard = true;
    d.訪問Group = look.group;
    d.訪問->setText(look.caption);
    d.訪問->setChecked(look.ticked);
    setBackColour(d.訪問, look.ticked ? bgrColor(look.back) : buttonFace());
    setTextColour(d.訪問, look.ticked ? buttonText() : bgrColor(colours::Unticked));
    m_visitGuard = guard;
}

// Changes only the height and takes the rest from the remembered rectangle; the caption goes along
// so that it offers enlarging again.
void TechniqueFrm::normalGridHeight()
{
    const QRect g = twipsGeometry(m_grid);
    placeTwips(m_grid, g.left(), g.top(), g.width(), Style.grid.height());
    m_gridToggle->setText(QStringLiteral("拡大表示　"));
}

void TechniqueFrm::countTreatmentDays()
{
    int n = 0;
    // A day with both first and second marks counts once, and a third mark by itself does not
    // count.
    for (int i = 0; i < dayCount(); ++i)
        n += treatmentDay(i) ? 1 : 0;
    m_treatedDays->setText(QString::number(n));
}

// ---------------------------------------------------------------- summary

void TechniqueFrm::グリッド調整()
{
    // clear() also drops the heading items but keeps the number of rows, so the headings and the
    // row count are both set again below.
    m_grid->clear();
    m_grid->setColumnCount(days::VisitSummaryColumns);
    m_grid->setRowCount(1); // the heading stands apart; one empty data row remains
    m_grid->setHorizontalHeaderLabels(days::visitSummaryHeadings());
    for (int c = 0; c < days::VisitSummaryColumns; ++c)
        m_grid->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignCenter);
    for (int c = 0; c < days::VisitSummaryColumns; ++c) {
        m_grid->setColumnWidth(c, twips(days::VisitSummaryWidths[c]));
        // A width of 0 in the table stands for a hidden column; its texts can still be read
        // through summaryText().
        m_grid->setColumnHidden(c, days::VisitSummaryWidths[c] == 0);
    }
}

void TechniqueFrm::fillHomeVisitGrid()
{
    if (!m_host.places)
        return;
    // Goes no further than the last listed place, and never past index 15, the last entry that is
    // counted.
    const int last = std::min(m_lastPlaceRow, CountedPlaces - 1);
    QFont numbers(ipaFontFamily(QStringLiteral("ＭＳ Ｐ明朝")));
    numbers.setPointSize(14);
    int n = 0;
    for (int k = 0; k <= last; ++k) {
        const HomeVisitPlace &p = (*m_host.places)[size_t(k)];
        if (p.回数 == 0)
            continue;
        // Numbers only the places that were visited: with counts of 3, 0 and 2 in the first three
        // entries the grid shows two rows, numbered 1 and 2.
        ++n;
        const int r = m_grid->rowCount();
        m_grid->insertRow(r);
        const QStringList texts = days::visitSummaryRow(n, p.行, p.前患家名, p.住所, p.距離, p.回数);
        for (int c = 0; c < 6; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            item->setTextAlignment((c >= 4 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            if (c == 0 || c >= 4)
                item->setFont(numbers);
            m_grid->setItem(r, c, item);
        }
    }
    // The empty row from グリッド調整() goes once real rows stand below it. Two places make three rows,
    // then two; with no visits the empty row stays.
    if (m_grid->rowCount() > 1)
        m_grid->removeRow(0);
}

// The grid's own rows start below the heading, which the callers count as row 0.
int TechniqueFrm::summaryRowCount() const { return m_grid->rowCount() + 1; }

// Row 0 is the heading and row 1 the grid's first row. A cell or heading without an item reads as
// an empty string.
QString TechniqueFrm::summaryText(int row, int column) const
{
    if (row == 0)
        return m_grid->horizontalHeaderItem(column) ? m_grid->horizontalHeaderItem(column)->text() : QString();
    const QTableWidgetItem *item = m_grid->item(row - 1, column);
    return item ? item->text() : QString();
}

void TechniqueFrm::toggleGridHeight()
{
    const QRect g = twipsGeometry(m_grid);
    // Whether the grid is enlarged is read from its height and not kept in a flag, so this and
    // normalGridHeight() cannot disagree.
    const bool normal = g.height() == Style.grid.height();
    placeTwips(m_grid, g.left(), g.top(), g.width(), normal ? Style.gridEnlarged : Style.grid.height());
    m_gridToggle->setText(normal ? QStringLiteral("縮小表示　") : QStringLiteral("拡大表示　"));
    // The enlarged grid reaches over other controls and has to lie on top of them.
    if (normal)
        m_grid->raise();
}

void TechniqueFrm::resetCalendar()
{
    if (MessageService::show(QStringLiteral("カレンダーをリセットします。よろしいですか？"), QStringLiteral("リセット"),
                             MsgIcon::Question, MsgButtons::YesNo, 2, this) != MsgResult::Yes)
        return;
    // Filling marks the changes below as made by code, not by the user. The loop therefore resets
    // each field by hand instead of leaving it to clearDay(), and the totals are set at the end.
    setState(RuleState::Filling);
    const bool massageSheet = massage();
    for (int i = 0; i < dayCount(); ++i) {
        Day &d = m_days[size_t(i)];
        // Days without a mark keep their colour; the cleared colour shows which days the reset has
        // emptied.
        if (!d.施術A->isChecked() && !d.施術B->isChecked() && !d.施術C->isChecked())
            continue;
        setBackColour(d.日, bgrColor(colours::Cleared));
        for (QAbstractButton *b : {d.施術A, d.施術B, d.施術C, d.訪問})
            b->setChecked(false);
        d.訪問->hide();
        d.訪問->setText(unvisitedCaption());
        d.訪問Group = days::VisitGroup::None;
        d.前患家名->hide();
        d.前患家名->setCurrentIndex(-1);
        d.施術者番号->hide();
        d.施術者番号->clear();
        d.施術FLG = days::TreatmentMark::None;
        if (massageSheet)
            d.施術A->setText(QStringLiteral("マ"));
        for (QAbstractButton *b : {d.施術A, d.施術B, d.施術C, d.訪問})
            setTextColour(b, bgrColor(colours::Unticked));
        setBackColour(d.訪問, buttonFace());
    }
    // Runs over all days, since one skipped above for having no ticks may still hold stored codes
    // that no box shows.
    for (Day &d : m_days) {
        d.施術FLG = days::TreatmentMark::None;
        d.unlisted.clear();
    }
    // Leaves the single empty row, as no visits remain to be listed.
    グリッド調整();
    m_treatedDays->setText(QStringLiteral("0"));
    m_visitDays->setText(QStringLiteral("0"));
    setState(RuleState::Open);
}

// ---------------------------------------------------------------- header

void TechniqueFrm::showHeader(const SheetTechnique &t)
{
    m_outcome->setCurrentIndex(t.転帰);
    setTallyMonth(t.集計月度);
    // A text kept for the count takes precedence over the number; without one, a count of 3 shows
    // as "3".
    showWhole(m_submissions, t.提出回数Shown.isEmpty() ? QString::number(t.提出回数) : t.提出回数Shown);
    m_returned->setChecked(t.Chk_返戻);
    m_noFirstFee->setChecked(t.Chk_初検料);
}

// Splits a date into era, year and month. May 2024 gives 令和, 6 and 5. An invalid date empties all
// three fields.
void TechniqueFrm::setTallyMonth(const QDate &date)
{
    if (!date.isValid()) {
        m_era->setCurrentIndex(-1);
        m_year->clear();
        m_monthNo->clear();
        return;
    }
    const QString era = FormatEra(date, QStringLiteral("ggg")).value_or(QString());
    // findText() gives -1 for an era the host did not list, which leaves the box without a choice.
    m_era->setCurrentIndex(era.isEmpty() ? -1 : m_era->findText(era));
    showWhole(m_year, FormatEra(date, QStringLiteral("e")).value_or(QString()));
    showWhole(m_monthNo, QString::number(date.month()));
}

// Gives each day the same list, with the clinic first as row 0. The items carry their table rows,
// which selectedPlace() and the counting read back.
void TechniqueFrm::fillPlaceLists(const QString &clinicName, const QList<std::pair<int, QString>> &places)
{
    int last = 0;
    for (const Day &d : m_days) {
        d.前患家名->clear();
        d.前患家名->addItem(clinicName, 0);
        for (const auto &[row, name] : places)
            d.前患家名->addItem(name, row);
        // A QComboBox selects the first item added to an empty list, so the choice is taken back;
        // showTreatedDay() picks the first place once the day is treated.
        d.前患家名->setCurrentIndex(-1);
    }
    for (const auto &p : places)
        last = p.first;
    m_lastPlaceRow = last;
}

// ---------------------------------------------------------------- activation and keys

void TechniqueFrm::activate()
{
    // Runs each time the page is shown or activated, so it first undoes the earlier first-visit
    // mark and then sets it anew. Running it twice gives the same result.
    countTreatmentDays();
    m_firstMark->clear();
    m_noFirstFee->setEnabled(false);
    const int sundayLeft = twipsGeometry(m_sundayHeading).left();
    const int saturdayLeft = twipsGeometry(m_saturdayHeading).left();
    for (const Day &d : m_days) {
        // The underline is what records the marked day. Only such a day needs its weekday colour
        // back, and its column tells which colour that is.
        if (!d.日->font().underline())
            continue;
        QFont f = d.日->font();
        f.setUnderline(false);
        d.日->setFont(f);
        const int left = twipsGeometry(d.日).left();
        setTextColour(d.日, left == sundayLeft     ? bgrColor(colours::SundayNumber)
                            : left == saturdayLeft ? bgrColor(colours::SaturdayNumber)
                                                   : windowTextColour());
    }
    // Asked again at each activation, so a first-visit date changed in the meantime is picked up.
    // The callback may be absent or give no date.
    const std::optional<QDate> first = m_host.firstVisit ? m_host.firstVisit() : std::nullopt;
    if (first && first->year() == m_host.month.year() && first->month() == m_host.month.month()) {
        m_firstMark->setText(QStringLiteral("初療\r\n（%1日）").arg(first->day()));
        // The day of the month is one ahead of the index: the 12th is m_days[11]. The check of
        // year and month before it makes sure the index exists.
        const Day &d = m_days[size_t(first->day() - 1)];
        setTextColour(d.日, bgrColor(colours::FirstVisit));
        QFont f = d.日->font();
        f.setUnderline(true);
        d.日->setFont(f);
        m_noFirstFee->setEnabled(true);
    }
    placeHandling(-1);
}

bool TechniqueFrm::event(QEvent *e)
{
    // Showing the page makes it the active window; the window system may say
    // so later, or not at all for a page shown while another program is active.
    // Its word may also come after the page was hidden again, or unloaded and
    // kept for the next sheet: a hidden page is not active.
    if ((e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) && isVisible())
        activate();
    return SheetPage::event(e);
}

bool TechniqueFrm::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() != QEvent::KeyPress)
        return SheetPage::eventFilter(watched, e);
    auto *key = static_cast<QKeyEvent *>(e);
    // Enter on the number pad carries the keypad modifier, so that one is ignored; with Shift,
    // Ctrl or Alt the key goes on to the field as usual.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Enter moves on to the next field in the tab order that can take the focus.
        focusNextChild();
        // Taking the key here keeps the focused field from acting on Enter as well.
        return true;
    }
    if (key->key() == Qt::Key_Delete) {
        if (watched == m_outcome) {
            m_outcome->setCurrentIndex(-1);
            return true;
        }
        // This reaches the place lists of the days, where losing the choice also runs
        // placeHandling(). The era list is left out, so Delete does not empty it.
        if (auto *list = qobject_cast<QComboBox *>(watched); list && list != m_era) {
            list->setCurrentIndex(-1);
            return true;
        }
    }
    return SheetPage::eventFilter(watched, e);
}

} // namespace kb::sheet
