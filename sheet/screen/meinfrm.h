#pragma once

#include "common/textentry.h"
#include "platform/database.h"
#include "sheet/pages/sheetmainwindow.h"
#include "sheet/screen/distancebox.h"
#include "sheet/screen/sheetrecords.h"
#include "sheet/screen/sheetstartup.h"
#include "sheet/screen/visittable.h"
#include "storedsheet/days/rulestate.h"
#include "storedsheet/distance.h"

#include <QHash>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QStatusBar;

namespace kb {
class WindowRegistry;
}

namespace kb::sheet {

class PageOwner;

// The modes of the main window, chosen in 処理区分 (its items in this order,
// "1：新規" to "9：終了"); None while nothing is chosen.
enum class SheetMode { None, New, Change, Delete, Copy, End };

// The main window of the patient-sheet program (caption "受療者票"): the mode
// choice, the patient ID, the header, insurance, burden, welfare and treatment
// fields, the home-visit list and the commands on the whole sheet. Its
// controls bear their names as objectName (arrays as 往療ID_0 … 往療ID_4).
// A value set from code runs the control's rule as a user's choice does.
class MeinFrm : public QWidget, public SheetMainWindow
{
    Q_OBJECT
public:
    explicit MeinFrm(QWidget *parent = nullptr);
    ~MeinFrm() override;

    // The program's start-up; false when it failed (its box was shown and
    // fatalExit() called).
    bool startUp(WindowRegistry &registry);

    // Ends the program as the exit does: pages and databases closed, the
    // window closed, ended() emitted.
    void shutdown();

    // Public operations of the window.
    void 画面クリア();
    void 往療クリア();
    void 往療表示();
    void カーソル有(int row);
    void カーソル無(int row);
    void SaveVisitRows(); // throws DbError

    // Reads the open sheet again from the month database, the edits on screen
    // given up: the ordinary load of its ID in mode 2, as Esc in 患者名 and
    // Enter in 患者ID do. A sheet that is gone by now leaves the window at the
    // ID entry with the ID, after the load's box.
    void reloadSheet();

    PageOwner &pages() { return *m_pages; }
    Database &monthDb() { return m_month; }
    Database &workDb() { return m_work; }

    // A sheet begun in mode 1 or by a copy that has not been stored yet.
    bool neverStored() const { return m_neverStored; }
    void setNeverStored(bool value) { m_neverStored = value; }

    // The digest of the sheet's stored rows as loaded or last saved, that the
    // save compares with the rows it is about to replace.
    const QByteArray &storedDigest() const { return m_storedDigest; }
    void setStoredDigest(const QByteArray &digest) { m_storedDigest = digest; }

    // The sheet as its load read it from the stored rows: the main part and
    // the calendar page's values at once, the illness and card parts as their
    // stages read them (a part without a stored row keeps its defaults).
    const SheetValue &loadedSheet() const { return m_loaded; }
    SheetValue &loadedSheet() { return m_loaded; }

    // Shows a loaded sheet's main part in the window's fields.
    void showMain(const SheetMain &main);

    // The mode chosen in 処理区分.
    SheetMode mode() const;
    bool editing() const; // the sheet area is enabled

    void setStatus(const QString &text);

    // SheetMainWindow: what the pages and the sheet's reading take from the window.
    MainValues mainValues() const override;
    bool lateElderlyKind() const override { return m_lateElderly; }
    int welfareKind() const override { return m_welfareKind; }
    QString insuranceKindName() const override;
    bool insurerNumberOpen() const override;
    QString insurerNumber() const override;
    void setInsurerNumber(const QString &number) override;

    // Cheap reads for the calendar page's rules.
    bool massageSheet() const;
    // A choice made in a coded column's box, on this window or a page
    // (watchCodedBoxes): the loaded code it showed is replaced.
    void codeChosen(const QString &box) { dropChosen(m_unlisted, box); }
    // The codes of a page's stored row that no choice stands for, kept with
    // the main row's as the page's load shows the row.
    void keepUnlisted(const UnlistedCodes &codes) { m_unlisted += codes; }
    bool homeVisitsOn() const;
    QString clinicPlaceName() const override;
    QString clinicAddress() const override;
    QString practitionerName() const override;

    // What a save's checks clear on the screen: the acupuncture choices
    // (content and electric treatments) of a massage sheet, the massage
    // choices (region counts, 温罨法 back to なし, deformity limbs) of an
    // acupuncture sheet.
    void clearAcupunctureChoices();
    void clearMassageChoices();
    // The position of the birth-date era in its list (-1 for none).
    int birthEraIndex() const;
    // The patient ID box, which a save may give a free ID.
    void setPatientId(const QString &id);

    // Whether the calendar preparation found a day whose place is no longer
    // among the home-visit places (the save then stops on the calendar).
    bool placeLost() const { return m_placeLost; }

    // The screen row of the visit list the cursor is on, -1 for none.
    int currentRow() const;
    // Whether a row's ID was typed since its last look-up (Enter looks it up).
    bool visitIdTyped(int row) const { return m_idTyped[size_t(row)]; }
    void setPlaceLost(bool lost) { m_placeLost = lost; }

    // Whether the calendar page's day rules run; the window's fills of the
    // page silence them.
    days::RuleState &ruleState() { return m_ruleState; }

signals:
    void ended();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    using KeyRule = std::function<bool(QKeyEvent *)>; // true: the key is consumed

    void buildWindow();
    void buildHeader();
    void buildInsurance();
    void buildTreatment();
    void buildHomeVisit();
    void buildCommands();
    void connectRules();
    void connectKeys();
    void fillLists(const MasterLists &lists);

    // Modes and states.
    void startMode();
    void beginNewSheet();
    void leaveSheet();      // Esc in 患者名
    void toIdle();
    void openEditing();
    void patientIdKey(QKeyEvent *event);
    // The selection of a box the focus entered, by its input-method mode.
    void queueSelectOnEntry(QWidget *box);
    void loadSheet();
    bool loadSheetRows(const QString &id);
    void abandonLoad(const QString &engineText);
    void deleteCommand();
    void exitCommand();
    void setMode(SheetMode mode);

    // Commands.
    bool sheetCheck();
    void pageCommand(int which);
    void printCommand();
    void saveCommand();

    // Field rules.
    void ageRule();
    void insuranceKindRule();
    void welfareRule();
    void selfPayRule();
    void treatmentKindRule(bool massage);
    void homeVisitSwitch(bool on);
    void batchFlagRule();
    void prefectureRule();
    void insurerNumberRule();
    void insurerLookup();
    void municipalityEnter();
    void welfareLookup();
    void welfareKey(QKeyEvent *event);
    void insurerKey(QKeyEvent *event);

    // Home-visit block.
    void scrollChanged();
    void insertRow();
    void deleteRow();
    void idSearch();
    void visitIdKey(int row, QKeyEvent *event);
    bool visitIdLookup(int row);
    void rowDistanceRule(int row);
    void clinicDistanceRule();
    // What a paste, a drop or an input method brought into a distance box
    // (row -1: the clinic's), read whole: shown as its tenth and held to the
    // box's limits as a typed figure is, or refused whole.
    void distanceBrought(int row, const QString &brought);
    // Names, in one box, the loaded sheet's clinic when it lies beyond
    // 最大距離 and every place that lies beyond 最大距離 or the clinic's
    // distance: the load keeps them as stored, and the save refuses them
    // until they are changed.
    void namePlacesBeyondLimits();
    bool moveInColumn(QList<QWidget *> column, int row, int step, bool upFromTopToClinic = false);
    void paintClinicRow(bool current);
    QList<QWidget *> column(int which) const;
    int listPosition(int row) const;  // the list position a screen row shows
    bool writeBackVisitRows();        // SaveVisitRows with its failure shown
    void showDbError(const QString &engineText);
    // The row command's transaction (visittable.h) and the rows it leaves on
    // screen; on a failure the rows stay as they are, the person is told what
    // `failed` (a Japanese sentence) and why, and nullopt comes back.
    std::optional<ShiftedVisitWindow> shiftVisitWindow(VisitShift shift, int p, int first, const QString &failed);
    void fillVisitRows(const QList<VisitRow> &rows);
    std::array<VisibleVisitRow, VisibleVisitRows> visibleVisitRows() const;

    void setEnabledColour(QWidget *w, bool enabled);
    void focusSelected(std::initializer_list<QRadioButton *> options);
    void selectCode(QComboBox *names, int code);
    void selectRegions(QComboBox *list, int count);
    void processPending();
    void releaseAll(); // pages, search dialog and databases, at the end

    Database m_month;
    Database m_work;
    PageOwner *m_pages = nullptr;
    SheetValue m_loaded;
    bool m_neverStored = false;
    QByteArray m_storedDigest;
    QHash<QObject *, KeyRule> m_keyRules;
    bool m_lateElderly = false; // the insurance kind is an old-age one
    int m_welfareKind = 0;      // まる福's position, 0 for none
    // The loaded sheet's codes that no choice of their box stands for
    // (SheetMain::unlisted), kept so that the save and a print name them;
    // each goes once a choice is made in its box.
    UnlistedCodes m_unlisted;
    bool m_placeLost = false;
    int m_visitRow = -1;        // the screen row of the visit list the cursor is on, -1 for none
    FocusMoves m_focusMoves{this};
    std::array<bool, VisibleVisitRows> m_idTyped{}; // a row's ID was typed and is looked up on Enter
    // A shown row's stored 特別地域FLG its box does not stand for, as stored,
    // until the box is clicked (VisibleVisitRow::特地Unlisted).
    std::array<QString, VisibleVisitRows> m_placeFlagUnlisted{};

    QStatusBar *StatusBar = nullptr;
    QLabel *当月度 = nullptr;
    QLabel *施術者名 = nullptr;
    QComboBox *処理区分 = nullptr;
    QLineEdit *患者ID = nullptr;
    QPushButton *Cmd_検索 = nullptr;
    QPushButton *Cmd_受療者票 = nullptr;
    QPushButton *Cmd_施術 = nullptr;
    QPushButton *Cmd_傷病等 = nullptr;
    QPushButton *Cmd_保険証 = nullptr;
    QPushButton *Cmd_印刷 = nullptr;
    std::array<QLabel *, 5> Lab_F{};
    QPushButton *Cmd_削除 = nullptr;
    QPushButton *Cmd_登録 = nullptr;
    QPushButton *Cmd_Esc = nullptr;
    QFrame *Frame = nullptr;
    days::RuleState m_ruleState = days::RuleState::Open;

    QLineEdit *患者名 = nullptr;
    QLineEdit *カナ = nullptr;
    QRadioButton *Opt_男性 = nullptr;
    QRadioButton *Opt_女性 = nullptr;
    QComboBox *年号 = nullptr;
    QLineEdit *年 = nullptr;
    QLineEdit *月 = nullptr;
    QLineEdit *日 = nullptr;
    QLabel *年齢 = nullptr;
    QComboBox *続柄 = nullptr;
    QComboBox *保険種別 = nullptr;
    QLineEdit *都道府県名 = nullptr;
    QLineEdit *保険者番号 = nullptr;
    QPushButton *Cmd_保険者番号検索 = nullptr;
    QLineEdit *市町村名 = nullptr;
    QRadioButton *Opt_負担1割 = nullptr;
    QRadioButton *Opt_負担老2割 = nullptr;
    QRadioButton *Opt_負担老3割 = nullptr;
    QRadioButton *Opt_負担2割 = nullptr;
    QRadioButton *Opt_負担3割 = nullptr;
    QRadioButton *Opt_負担なし = nullptr;
    QComboBox *まる福 = nullptr;
    QLineEdit *福祉番号 = nullptr;
    QPushButton *Cmd_福祉番号検索 = nullptr;
    QLineEdit *福祉番号_市町村名 = nullptr;
    QLineEdit *まる福_受給者番号 = nullptr;
    QRadioButton *Opt_自己負担1割 = nullptr;
    QRadioButton *Opt_自己負担額 = nullptr;
    QRadioButton *Opt_自己負担なし = nullptr;
    QLineEdit *自己負担額 = nullptr;

    QRadioButton *Opt_マッサージ = nullptr;
    QRadioButton *Opt_鍼灸 = nullptr;
    QComboBox *マッサージ部位数 = nullptr;
    QComboBox *マッサージ部位数2 = nullptr;
    QComboBox *鍼灸施術内容 = nullptr;
    QRadioButton *Opt_温罨法 = nullptr;
    QRadioButton *Opt_温罨電光器 = nullptr;
    QRadioButton *Opt_温罨なし = nullptr;
    std::array<QCheckBox *, 4> Chk_変{}; // 右上肢, 左上肢, 右下肢, 左下肢
    std::array<QCheckBox *, 3> Chk_電{}; // 電気針, 電気温灸器, 電気光線器具
    QPushButton *一括出力FLG = nullptr;

    QRadioButton *Opt_往療あり = nullptr;
    QRadioButton *Opt_往療なし = nullptr;
    std::array<QCheckBox *, 3> Chk_往療理由{};
    QComboBox *往療理由 = nullptr;
    QLineEdit *要介護度 = nullptr;
    QLabel *施術所行 = nullptr;
    QLabel *往療ID_施術所 = nullptr;
    QLabel *前患家名_施術所 = nullptr;
    QLabel *住所_施術所 = nullptr;
    QLineEdit *距離_施術所 = nullptr;
    QLabel *特地lbl_施術所 = nullptr;
    QCheckBox *Chk_特地_施術所 = nullptr;
    std::array<QLabel *, VisibleVisitRows> 行{};
    std::array<QLineEdit *, VisibleVisitRows> 往療ID{};
    std::array<QLineEdit *, VisibleVisitRows> 前患家名{};
    std::array<QLineEdit *, VisibleVisitRows> 住所{};
    std::array<QLineEdit *, VisibleVisitRows> 距離{};
    std::array<QLabel *, VisibleVisitRows> 特地lbl{};
    std::array<QCheckBox *, VisibleVisitRows> Chk_特地{};
    QScrollBar *VScroll = nullptr;
    QPushButton *Cmd_ID検索 = nullptr;
    QPushButton *Cmd_行挿入 = nullptr;
    QPushButton *Cmd_行削除 = nullptr;
};

} // namespace kb::sheet
