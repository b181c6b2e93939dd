#pragma once

#include "calendar/amountcheck.h"
#include "calendar/calendarlayout.h"
#include "calendar/calendarsettings.h"
#include "calendar/dayrules.h"
#include "calendar/sheetloader.h"
#include "platform/database.h"
#include "platform/windowregistry.h"
#include "storedsheet/days/rulestate.h"
#include "storedsheet/save/dayrows.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;

namespace kb::calendar {

struct MonthSaveInput;

// The month's header fields as they stand on screen.
struct HeaderFields
{
    QString 提出回数;
    int eraIndex = -1;  // item of 年号; -1 none
    QString era;        // its text
    QString 年;
    QString 月;
    bool 初検料なし = false; // Chk_初検料
    bool 返戻 = false;       // Chk_返戻
    bool 一括出力 = false;   // 一括出力FLG
};

// MEIN_Frm "来院暦": one patient's month as a calendar of day cells. The
// start-up builds the cells of the current month; a load (Enter or F1 in
// 患者ID, the search button) fills them from the stored sheet; the day
// handlers keep marks, places, visit groups, counts and the home-visit grid
// consistent. Reads and rules live in the library (sheetloader, dayrules,
// calendarlayout); this class moves their results into the controls.
class CalendarWindow : public QWidget
{
    Q_OBJECT

public:
    static const QString Caption;
    static const QString RunningText; // the box that refuses a second copy

    explicit CalendarWindow(QWidget *parent = nullptr);
    ~CalendarWindow() override;

    // The start-up. Returns false when the program ends: a failure (after its
    // box, through fatalExit()) or a second instance (the window is closed).
    bool start();

    // Back to the state without a patient (the ID text and patient labels stay).
    void 画面クリア();
    // The home-visit grid emptied: the heading and one blank row.
    void グリッド調整();
    // Enter (Qt::Key_Return/Key_Enter) or F1 in 患者ID: takes the ID and loads the month.
    void 患者ID_KeyDown(int key);
    // A change of a day's place; index -1 only recounts and rebuilds the grid.
    void 前患家名_Click(int index);
    // The save and the amount check (Cmd_登録, F12; Cmd_金額確認).
    void Cmd_登録_Click();
    void Cmd_金額確認_Click();

    // --- what the save and the amount check read ---
    bool isLoaded() const;                 // the calendar frame is enabled
    QString patientId() const;
    const CalendarSettings &settings() const { return m_settings; }
    const MonthLayout &layout() const { return m_layout; }
    int wIndex() const { return m_layout.wIndex; }
    // The patient's sheet as the last load read it (empty before a load and
    // after a change of the ID).
    const LoadedSheet &loadedSheet() const { return m_sheet; }
    // Whether the day rules run, or code that fills the cells silences them.
    days::RuleState ruleState() const { return m_ruleState; }
    const VisitPlaceTable &visitPlaces() const { return m_places; }
    // How many stored places the day lists offer after the clinic.
    int placeCount() const { return m_placeCount; }
    // The day cells of the month (index 0 is day 1) as the controls hold them.
    QList<sheet::DayCell> dayCells() const;
    HeaderFields headerFields() const;
    // The save's view of the window.
    MonthSaveInput saveInput() const;
    // What the amount check prices: the loaded sheet and the month on screen.
    AmountCheckInput amountCheckInput() const;
    Database &monthDb() { return m_month; }
    Database &workDb() { return m_work; }
    // Status-bar progress text ("" clears it); the text paints at once.
    void showProgress(const QString &text);

signals:
    // The window has closed for good; the program ends.
    void ended();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Day
    {
        QLabel *day = nullptr;
        QPushButton *a = nullptr;
        QPushButton *b = nullptr;
        QPushButton *c = nullptr;
        QLineEdit *number = nullptr;
        QComboBox *place = nullptr;
        QPushButton *visit = nullptr;
        days::TreatmentMark mark = days::TreatmentMark::None; // which first treatment
        days::VisitGroup group = days::VisitGroup::None;      // the group the visit box shows
        UnlistedCodes unlisted; // the stored codes no choice of their box stands for, until it is clicked
    };

    // Which control of a day cell a widget is.
    enum class DayPart { None, A, B, C, Number, Place, Visit };
    struct DayControl
    {
        int index = -1;
        DayPart part = DayPart::None;
    };
    DayControl dayControlOf(const QWidget *w) const;

    void buildWindow();
    void buildDays();
    void setTabChain();
    QLabel *addLabel(QWidget *parent, const QString &name, const QString &text, int left, int top, int width,
                     int height);
    SheetTraits traits() const;
    bool failStartup(const QString &text);
    void loadPatient();
    void readIntoWindow(const SheetRow &row);
    void applyLoadedDay(int i, const LoadedDay &v);
    void focusFirstMark();
    QPushButton *firstMark() const;
    int markWidth() const;

    void 施術A_Click(int i);
    void 施術B_Click(int i);
    void 施術C_Click(int i);
    void 訪問_Click(int i);
    void 一括出力FLG_Click();
    void flagBox_Click(QCheckBox *box);
    void Cmd_リセット_Click();
    void Cmd_表示切替_Click();
    void 患者ID_Change();
    void dayOn(int i);
    void emptyDay(int i);
    void recountTreatedDays();
    void FillVisitGrid();
    bool handleKey(QWidget *watched, QKeyEvent *event);

    Database m_month;
    Database m_work;
    WindowRegistry m_registry;
    CalendarSettings m_settings;
    MonthLayout m_layout;
    VisitPlaceTable m_places{};
    int m_placeCount = 0;
    days::RuleState m_ruleState = days::RuleState::Open;
    int VisitButtonBusy = 0;
    LoadedSheet m_sheet;
    QByteArray m_storedDigest; // the loaded sheet's stored rows, checked by the save
    bool m_ending = false;

    QList<Day> m_days;
    QList<QLabel *> m_blankCells;
    QStatusBar *m_status = nullptr;
    QFrame *m_frame = nullptr;
    QLineEdit *m_patientId = nullptr;
    QPushButton *m_search = nullptr;
    QPushButton *m_batch = nullptr;
    QPushButton *m_amount = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_esc = nullptr;
    QPushButton *m_switch = nullptr;
    QPushButton *m_reset = nullptr;
    QTableWidget *m_grid = nullptr;
    QLineEdit *m_count = nullptr;
    QComboBox *m_era = nullptr;
    QLineEdit *m_year = nullptr;
    QLineEdit *m_monthField = nullptr;
    QCheckBox *m_chkFirst = nullptr;
    QCheckBox *m_chkReturn = nullptr;
    QLabel *m_monthLabel = nullptr;      // 当月度
    QLabel *m_firstVisitLabel = nullptr; // lbl_初療
    QLabel *m_kindLabel = nullptr;       // lbl_施術別
    QLabel *m_nameLabel = nullptr;       // 患者名
    QLabel *m_insuranceLabel = nullptr;  // 保険種別
    QLabel *m_illnessLabel = nullptr;    // 傷病名
    QLabel *m_legendLabel = nullptr;     // lbl_往療順
    QLabel *m_treatedDays = nullptr;     // 施術日数
    QLabel *m_visitDays = nullptr;       // 往療日数
};

} // namespace kb::calendar
