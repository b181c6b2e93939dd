#pragma once

#include "sheet/pages/homevisitplace.h"
#include "sheet/pages/sheetpage.h"
#include "storedsheet/days/dayrules.h"
#include "storedsheet/days/rulestate.h"
#include "storedsheet/sheetvalue.h"

#include <QDate>
#include <QList>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QTableWidget;

namespace kb::sheet {

// What the calendar page reads from the rest of the program. The month and
// the practitioners are fixed when the page is built; the rest is read live.
struct TechniqueHost
{
    QDate month;                 // the working month's first day
    bool hasVisitPractitioners = false;
    std::array<QString, 9> practitionerNames; // 0 the institution's, 1-8 home-visit practitioners
    QStringList tallyEras;       // era names for the tally month, in their list order
    days::RuleState *ruleState = nullptr; // the main window's state of the day rules
    std::function<bool()> massage;    // a massage sheet (else acupuncture)
    std::function<bool()> homeVisits; // the sheet has home visits
    std::function<std::optional<QDate>()> firstVisit; // the first visit, when a valid date is entered
    HomeVisitPlaceTable *places = nullptr;
};

// The treatment-calendar page "施術": a cell per day of the working month, in
// which the user ticks the day's treatments, the practitioner, the place the
// practitioner came from and the visit group, with the sheet's outcome,
// submission count, tally month, flags and a summary of the visits per place.
// A tick, untick or selection made from code runs the control's rule as the
// user's would; the main window's rule state Filling silences the day rules.
class TechniqueFrm : public SheetPage
{
    Q_OBJECT
public:
    TechniqueFrm(const QString &monthCaption, const TechniqueHost &host);

    struct Day
    {
        QLabel *日 = nullptr;
        QAbstractButton *施術A = nullptr;
        QAbstractButton *施術B = nullptr;
        QAbstractButton *施術C = nullptr;
        QLineEdit *施術者番号 = nullptr;
        QComboBox *前患家名 = nullptr;
        QAbstractButton *訪問 = nullptr;
        days::TreatmentMark 施術FLG = days::TreatmentMark::None; // which first treatment
        days::VisitGroup 訪問Group = days::VisitGroup::None;    // the group the visit box shows
        UnlistedCodes unlisted; // the stored codes no choice of their box stands for, until it is chosen
    };
    int dayCount() const { return int(m_days.size()); }
    const Day &day(int i) const { return m_days[size_t(i)]; }
    // Day i as its controls and typed state hold it.
    days::DayCell cell(int i) const;
    void setFirstTreatmentFlag(int i, days::TreatmentMark mark) { m_days[size_t(i)].施術FLG = mark; }
    // Keeps day i's stored codes that no choice of their box stands for (DayCell::unlisted).
    void keepUnlistedCodes(int i, const UnlistedCodes &stored) { m_days[size_t(i)].unlisted = stored; }

    // What the day rules take from the main window, set by the preparation:
    // whether the sheet has home visits and its two region counts ("" for none).
    struct SheetFacts
    {
        bool homeVisits = false;
        QString regions1;
        QString regions2;
    };
    const SheetFacts &sheetFacts() const { return m_sheet; }
    void setSheetFacts(const SheetFacts &facts) { m_sheet = facts; }

    // The header the preparation copies from the main window and the illness page.
    void setHeader(const QString &patientId, const QString &patientName, const QString &insuranceKind,
                   const QString &illness, bool acupuncture);
    QLabel *往療日数() const { return m_visitDays; }

    QComboBox *転帰() const { return m_outcome; }
    QLineEdit *提出回数() const { return m_submissions; }
    QComboBox *年号() const { return m_era; }
    QLineEdit *年() const { return m_year; }
    QLineEdit *月() const { return m_monthNo; }
    QCheckBox *Chk_初検料() const { return m_noFirstFee; }
    QCheckBox *Chk_返戻() const { return m_returned; }
    QLabel *label(const QString &name) const; // any label of the page by name (for the tests)
    QTableWidget *MSHFlexGrid() const { return m_grid; }
    QWidget *firstField() const override;

    // The mark width of the day cells (the day library's, with or without
    // practitioner numbers), in twips.
    int boxWidth() const;
    // The twips rectangle a control of the page was last placed at.
    static QRect twipsGeometry(const QWidget *w);
    static void placeTwips(QWidget *w, int left, int top, int width, int height);
    static void placeTwips(QWidget *w, const QRect &at);

    // Changes a box's tick from code; when it changes, the box's rule runs.
    void setTicked(QAbstractButton *box, bool ticked);

    // The day rules (i = day - 1) and the place handling for no day (i = -1).
    void firstTreatment(int i);
    void secondTreatment(int i);
    void showTreatedDay(const Day &d);
    void thirdTreatment(int i);
    void placeHandling(int i);
    void visitBox(int i);
    // The place an item of a day's place list stands for (its 行 read from
    // the item), nullptr without a selection.
    const HomeVisitPlace *selectedPlace(int i) const;

    // Counters, summary and reset.
    void countTreatmentDays();
    void グリッド調整();
    void resetCalendar(); // asks first
    void toggleGridHeight();
    // Summary as the grid's rows are counted with the heading as row 0.
    int summaryRowCount() const;
    QString summaryText(int row, int column) const;

    // The tally month shown: era, era year, month; an invalid date, or one
    // whose era is not listed, leaves the era unselected (and an invalid
    // date leaves year and month empty).
    void setTallyMonth(const QDate &date);
    // Shows a loaded sheet's 転帰, tally month, submission count and flags.
    void showHeader(const SheetTechnique &technique);
    // Fills every day's place list: the clinic (row 0), then the named places.
    void fillPlaceLists(const QString &clinicName, const QList<std::pair<int, QString>> &places);
    // Resets a visit box to "訪問", unticked, hidden, in the unticked colour.
    void resetVisitBox(int i);
    // Shows a group on a day's visit box, ticked in the group's colour; no
    // group shows it unticked as "訪問".
    void showVisitGroup(int i, days::VisitGroup group);
    // The summary grid back to its normal height.
    void normalGridHeight();

    // Runs each time the page becomes active.
    void activate();

    // Whether the page, as built, serves a host: the same month, practitioners,
    // tally eras and control flag. Such a page is made ready for another
    // sheet by reload() instead of being built again.
    bool fits(const TechniqueHost &host) const;
    // Every control back to the state the build left it in, for the host
    // (which fits()) and the month caption given.
    void reload(const TechniqueHost &host, const QString &monthCaption);

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void buildHeader();
    void buildFrame();
    void buildDays();
    void loadState();
    void loadDay(int i);
    void buildSummary();
    void setTabOrder();
    void clearDay(int i);
    void fillHomeVisitGrid();
    bool treatmentDay(int i) const;
    days::RuleState state() const;
    void setState(days::RuleState state);
    days::SheetTraits traits() const;
    bool massage() const { return m_host.massage && m_host.massage(); }
    bool homeVisits() const { return m_host.homeVisits && m_host.homeVisits(); }
    QAbstractButton *makeBox(QWidget *parent, const QString &name, int i, double pointSize);

    TechniqueHost m_host;
    days::RuleState m_ownState = days::RuleState::Open; // stands in for the main window's when none is given
    bool m_ownsState = false;
    bool m_visitGuard = false;
    QFrame *m_frame = nullptr;
    std::vector<Day> m_days;
    QComboBox *m_outcome = nullptr;
    QLineEdit *m_submissions = nullptr;
    QComboBox *m_era = nullptr;
    QLineEdit *m_year = nullptr;
    QLineEdit *m_monthNo = nullptr;
    QCheckBox *m_noFirstFee = nullptr;
    QCheckBox *m_returned = nullptr;
    QTableWidget *m_grid = nullptr;
    QPushButton *m_gridToggle = nullptr;
    QPushButton *m_reset = nullptr;
    QSize m_loadSize;
    SheetFacts m_sheet;
    int m_lastPlaceRow = 0; // the last row of W_往療 the place lists offer
    QLabel *m_patientId = nullptr;
    QLabel *m_patientName = nullptr;
    QLabel *m_insuranceKind = nullptr;
    QLabel *m_illness = nullptr;
    QLabel *m_kindCaption = nullptr; // 施術別
    QLabel *m_firstMark = nullptr;   // lbl_初療
    QLabel *m_sundayHeading = nullptr;
    QLabel *m_saturdayHeading = nullptr;
    QLabel *m_treatedDays = nullptr; // 施術日数
    QLabel *m_visitDays = nullptr;   // 往療日数
};

} // namespace kb::sheet
