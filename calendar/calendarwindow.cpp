/*
 * Shows one patient's month as a calendar of day cells in which treatments and home visits are
 * ticked, priced and saved. start() opens the databases, reads the settings and builds the cells;
 * loadPatient() then clears the window and fills it from the stored sheet. From there the click
 * handlers keep a day's buttons, colours and totals in step, and both the save and the amount
 * check take their days from dayCells(). Since the buttons also signal when code sets them,
 * m_ruleState and VisitButtonBusy tell the handlers whether to act, and code that fills the window
 * has to set them first.
 */
#include "calendar/calendarwindow.h"

#include "calendar/amountcheck.h"
#include "calendar/monthsave.h"
#include "storedsheet/insurancekind.h"
#include "storedsheet/save/sheetdigest.h"
#include "storedsheet/save/sheetsave.h"

#include "common/apppaths.h"
#include "common/captionbutton.h"
#include "common/command.h"
#include "common/formparts.h"
#include "common/monthdb.h"
#include "common/progressscope.h"
#include "common/patient_frm.h"
#include "common/programstart.h"
#include "common/scriptedinput.h"
#include "common/step.h"
#include "common/textentry.h"
#include "storedsheet/days/daychecks.h"
#include "common/windowplacement.h"
#include "platform/messageservice.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTableWidget>

namespace kb::calendar {

const QString CalendarWindow::Caption = QStringLiteral("来院暦");
const QString CalendarWindow::RunningText = QStringLiteral("[来院暦]は既に開かれています。");

namespace {

const QString Idle = QStringLiteral("0");
const days::CalendarStyle &Style = days::CalendarProgram;
// The caption of a visit button at rest; clearing, resetting and losing the place all put it back.
const QString VisitOff = QStringLiteral("訪問");

// A colour as the forms give it: &H800000nn are the palette's system colours.
QColor colourOf(unsigned value)
{
    // &H80000005, for example, has the high bit set and ends in 05, so it becomes the palette's
    // Base. A system index not listed here falls back to the button colour.
    if (value & 0x80000000u) {
        const QPalette p = QApplication::palette();
        switch (value & 0xFF) {
        case 0x05: return p.color(QPalette::Base);
        case 0x12: return p.color(QPalette::ButtonText);
        case 0x08: return p.color(QPalette::WindowText);
        default: return p.color(QPalette::Button);
        }
    }
    return bgrColor(value);
}

// Sets three text roles at once, because buttons, labels and edits each draw their text with a
// different one; callers can then pass whichever kind they have.
void setFore(QWidget *w, unsigned colour)
{
    QPalette p = w->palette();
    const QColor c = colourOf(colour);
    p.setColor(QPalette::ButtonText, c);
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

void setBack(QWidget *w, unsigned colour)
{
    QPalette p = w->palette();
    const QColor c = colourOf(colour);
    p.setColor(QPalette::Button, c);
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    // Without this a plain label would not paint its background, and the day colours would not
    // show.
    w->setAutoFillBackground(true);
}

// The number colour of a day column; window text for the weekdays.
void setDayNumberColour(QLabel *day, unsigned colour)
{
    QPalette p = day->palette();
    // A colour of 0 means "none given" and takes the window text, so pure black cannot be asked
    // for here.
    p.setColor(QPalette::WindowText, colour ? bgrColor(colour) : QApplication::palette().color(QPalette::WindowText));
    day->setPalette(p);
}

// Makes a two-state button. Its toggled signal comes from setChecked in code as well as from a
// click, which is why the handlers connected to it check the rule state first.
QPushButton *markButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setAutoDefault(false);
    return b;
}

// ("施術A", 0) gives "施術A_0". The save looks up a day's box by object name to put the focus there,
// so these names matter beyond display.
QString arrayName(const char *array, int index)
{
    return QString::fromUtf8(array) + QLatin1Char('_') + QString::number(index);
}

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

void showDbError(QWidget *parent, const DbError &e)
{
    MessageService::show(QStringLiteral("データベースの読込に失敗しました。\r\n【エラー内容】") + e.message(),
                         QStringLiteral("エラー"), MsgIcon::Critical, MsgButtons::Ok, 1, parent);
}

} // namespace

CalendarWindow::CalendarWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MEIN_Frm"));
    setWindowTitle(Caption);
    // No close button: the close command belongs to 終了, and a close from the
    // window manager asks the same question (closeEvent).
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    // The day cells are not made here, since their number and position depend on the month that
    // start() reads later.
    buildWindow();
}

CalendarWindow::~CalendarWindow()
{
    // closeEvent does this too; here it covers a window destroyed without having been closed.
    Patient_Frm::unload();
}

QLabel *CalendarWindow::addLabel(QWidget *parent, const QString &name, const QString &text, int left, int top,
                                 int width, int height)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(twipsRect(left, top, width, height));
    return label;
}

void CalendarWindow::buildWindow()
{
    addTitleBox(this, Caption, 240, 240, 3300, 735);

    // Headings are numbered in the order they are created, so a heading inserted in the middle
    // renames those after it.
    int labelIndex = 0;
    const auto heading = [&](QWidget *parent, const QString &text, int left, int top, int width, int height) {
        return addLabel(parent, arrayName("Label", labelIndex++), text, left, top, width, height);
    };

    m_search = new QPushButton(QStringLiteral("検索 （F1）"), this);
    m_search->setObjectName(QStringLiteral("Cmd_検索"));
    m_search->setGeometry(twipsRect(3780, 210, 1395, 735));
    // The button takes the same path as F1 in the ID box.
    onClick(m_search, this, [this] { 患者ID_KeyDown(Qt::Key_F1); });

    m_monthLabel = addLabel(this, QStringLiteral("当月度"), QString(), 5250, 270, 2100, 600);
    QFont big = m_monthLabel->font();
    big.setPointSize(18);
    big.setBold(true);
    m_monthLabel->setFont(big);
    m_firstVisitLabel = addLabel(this, QStringLiteral("lbl_初療"), QString(), 7425, 315, 1200, 600);
    setFore(m_firstVisitLabel, colours::FirstVisit);

    m_batch = markButton(this, QStringLiteral("一括出力FLG"), QStringLiteral("連続印刷"));
    m_batch->setGeometry(twipsRect(8700, 230, 1200, 735));
    m_batch->setEnabled(false);
    // This also runs when a clear or a load sets the button. The handler changes the button's look
    // and, in a loaded window, moves the focus.
    connect(m_batch, &QPushButton::toggled, this, [this] { 一括出力FLG_Click(); });

    m_amount = new QPushButton(QStringLiteral("金額確認"), this);
    m_amount->setObjectName(QStringLiteral("Cmd_金額確認"));
    m_amount->setGeometry(twipsRect(9990, 230, 1200, 735));
    m_amount->setEnabled(false);
    onClick(m_amount, this, [this] { Cmd_金額確認_Click(); });

    m_save = new QPushButton(QStringLiteral("保存 （F12）"), this);
    m_save->setObjectName(QStringLiteral("Cmd_登録"));
    m_save->setGeometry(twipsRect(11520, 230, 1750, 735));
    m_save->setEnabled(false);
    onClick(m_save, this, [this] { Cmd_登録_Click(); });

    m_esc = new QPushButton(QStringLiteral("終了"), this);
    m_esc->setObjectName(QStringLiteral("Cmd_Esc"));
    m_esc->setGeometry(twipsRect(13370, 230, 1750, 735));
    onCloseClick(m_esc, this);

    heading(this, QStringLiteral("患者ID※"), 240, 1125, 1350, 430);
    m_patientId = new QLineEdit(this);
    m_patientId->setObjectName(QStringLiteral("患者ID"));
    m_patientId->setGeometry(twipsRect(1590, 1125, 945, 430));
    m_patientId->setAlignment(Qt::AlignCenter);
    setCharacterLimit(m_patientId, 4);
    setImeMode(m_patientId, ImeModeDisabled);
    // textChanged also fires when code sets the ID, so a picked or normalised ID drops the
    // previous patient's values just as typing does.
    connect(m_patientId, &QLineEdit::textChanged, this, [this] { 患者ID_Change(); });

    m_kindLabel = addLabel(this, QStringLiteral("lbl_施術別"), QString(), 2655, 1170, 1500, 375);
    heading(this, QStringLiteral("患者名"), 240, 1560, 1350, 435);
    m_nameLabel = addLabel(this, QStringLiteral("患者名"), QString(), 1590, 1560, 2595, 435);
    m_nameLabel->setFrameShape(QFrame::Box);
    heading(this, QStringLiteral("保険種別"), 240, 1995, 1350, 435);
    m_insuranceLabel = addLabel(this, QStringLiteral("保険種別"), QString(), 1590, 1995, 2595, 435);
    m_insuranceLabel->setFrameShape(QFrame::Box);
    heading(this, QStringLiteral("傷病名"), 240, 2430, 1350, 435);
    m_illnessLabel = addLabel(this, QStringLiteral("傷病名"), QString(), 1590, 2430, 2595, 1185);
    m_illnessLabel->setFrameShape(QFrame::Box);
    m_illnessLabel->setWordWrap(true);
    m_illnessLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *legendBox = new QFrame(this);
    legendBox->setObjectName(QStringLiteral("Frame_往療順"));
    legendBox->setFrameShape(QFrame::Box);
    legendBox->setGeometry(twipsRect(4275, 1050, 2460, 2565));
    m_legendLabel = addLabel(this, QStringLiteral("lbl_往療順"), QString(), 4380, 1110, 2300, 2450);
    m_legendLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_switch = new CaptionButton(QStringLiteral("拡大表示　"), this);
    m_switch->setObjectName(QStringLiteral("Cmd_表示切替"));
    m_switch->setGeometry(twipsRect(6825, 1635, 465, 1965));
    m_switch->setEnabled(false);
    onClick(m_switch, this, [this] { Cmd_表示切替_Click(); });

    m_grid = new QTableWidget(1, 6, this);
    m_grid->setObjectName(QStringLiteral("MSHFlexGrid"));
    m_grid->setGeometry(twipsRect(Style.grid.x(), Style.grid.y(), Style.grid.width(), Style.grid.height()));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("Frame"));
    m_frame->setFrameShape(QFrame::Box);
    m_frame->setGeometry(twipsRect(Style.frame.x(), Style.frame.y(), Style.frame.width(), Style.frame.height()));
    // The frame's enabled state doubles as the "patient loaded" flag that isLoaded() returns.
    // Enabling it for another reason would open the save, the amount check and the closing
    // question.
    m_frame->setEnabled(false);
    m_grid->raise(); // the enlarged grid reaches over the calendar

    static const char *weekdays[] = {"日", "月", "火", "水", "木", "金", "土"};
    for (int c = 0; c < 7; ++c) {
        // The Sunday and Saturday headings have names of their own and use up no label number; the
        // five weekdays do.
        const QString name = c == 0 ? QStringLiteral("lbl_日曜") : c == 6 ? QStringLiteral("lbl_土曜") : arrayName("Label", labelIndex++);
        const QRect r = days::weekdayHeading(c);
        QLabel *w = addLabel(m_frame, name, QString::fromUtf8(weekdays[c]), r.x(), r.y(), r.width(), r.height());
        w->setAlignment(Qt::AlignCenter);
        setBack(w, c == 0 ? colours::SundayHeading : c == 6 ? colours::SaturdayHeading : colours::WeekdayHeading);
        setFore(w, colours::HeadingText);
    }

    heading(m_frame, QStringLiteral("提出回数"), 5700, 5415, 1050, 430);
    m_count = new QLineEdit(m_frame);
    m_count->setObjectName(QStringLiteral("提出回数"));
    m_count->setGeometry(twipsRect(6765, 5415, 960, 430));
    setCharacterLimit(m_count, days::SubmissionCountPlaces);
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    heading(m_frame, QStringLiteral("回目"), 7770, 5415, 600, 430);
    heading(m_frame, QStringLiteral("集計月度"), 5700, 5850, 1050, 430);
    m_era = new QComboBox(m_frame);
    m_era->setObjectName(QStringLiteral("年号"));
    m_era->setGeometry(twipsRect(6765, 5850, 945, 430));
    m_year = new QLineEdit(m_frame);
    m_year->setObjectName(QStringLiteral("年"));
    m_year->setGeometry(twipsRect(7725, 5850, 600, 430));
    setCharacterLimit(m_year, days::TallyYearPlaces);
    m_year->setAlignment(Qt::AlignCenter);
    heading(m_frame, QStringLiteral("年"), 8340, 5850, 330, 430);
    m_monthField = new QLineEdit(m_frame);
    m_monthField->setObjectName(QStringLiteral("月"));
    m_monthField->setGeometry(twipsRect(8685, 5850, 600, 430));
    setCharacterLimit(m_monthField, days::TallyMonthPlaces);
    m_monthField->setAlignment(Qt::AlignCenter);
    heading(m_frame, QStringLiteral("月分"), 9300, 5850, 600, 430);
    for (QLineEdit *e : {m_count, m_year, m_monthField})
        setImeMode(e, ImeModeDisabled);

    m_chkFirst = new QCheckBox(QStringLiteral("初検料なし"), m_frame);
    m_chkFirst->setObjectName(QStringLiteral("Chk_初検料"));
    m_chkFirst->setGeometry(twipsRect(10095, 5490, 1800, 375));
    m_chkFirst->setEnabled(false);
    m_chkReturn = new QCheckBox(QStringLiteral("返戻"), m_frame);
    m_chkReturn->setObjectName(QStringLiteral("Chk_返戻"));
    m_chkReturn->setGeometry(twipsRect(10095, 5865, 1800, 375));
    for (QCheckBox *box : {m_chkFirst, m_chkReturn}) {
        setFore(box, colours::FlagOff);
        connect(box, &QCheckBox::toggled, this, [this, box] { flagBox_Click(box); });
    }

    m_reset = new QPushButton(QStringLiteral("リセット"), m_frame);
    m_reset->setObjectName(QStringLiteral("Cmd_リセット"));
    m_reset->setGeometry(twipsRect(4380, 5640, 1200, 600));
    m_reset->setAutoDefault(false);
    onClick(m_reset, this, [this] { Cmd_リセット_Click(); });

    heading(m_frame, QStringLiteral("施術日数"), 12700, 5385, 1200, 375);
    m_treatedDays = addLabel(m_frame, QStringLiteral("施術日数"), QString(), 13920, 5385, 600, 375);
    m_treatedDays->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    heading(m_frame, QStringLiteral("日"), 14550, 5385, 300, 375);
    heading(m_frame, QStringLiteral("往療日数"), 12700, 5820, 1200, 375);
    m_visitDays = addLabel(m_frame, QStringLiteral("往療日数"), QString(), 13920, 5820, 600, 375);
    m_visitDays->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    heading(m_frame, QStringLiteral("日"), 14550, 5820, 300, 375);

    m_status = addStatusBar(this, 15210, 10590);
    setWholeSize(this, sheetWindowWhole(), sheetWindowLeastInside());
    installApostropheFilter(this);
    installSelectOnFocus({m_patientId, m_count, m_year, m_monthField});
    installEnterFocusChain({m_count, m_era, m_year, m_monthField, m_chkFirst, m_chkReturn});
    グリッド調整();
}

// Creates the day cells once, after the settings are known, because both the month and the mark
// width come from them. The cells start with their boxes hidden; a load shows those the sheet
// uses.
void CalendarWindow::buildDays()
{
    const int w = markWidth();
    m_layout = layoutMonth(m_settings.currentMonthDate, w);
    QFont dayFont = font();
    dayFont.setPointSizeF(days::DayNumberPointSize);
    dayFont.setBold(true);
    for (int n = 0; n < m_layout.days; ++n) {
        const DayGeometry &g = m_layout.cells[n];
        Day d;
        d.day = new QLabel(QString::number(n + 1), m_frame);
        d.day->setObjectName(arrayName("日", n));
        d.day->setGeometry(twipsRect(g.day.x(), g.day.y(), g.day.width(), g.day.height()));
        d.day->setFrameShape(QFrame::Box);
        d.day->setIndent(0); // the framed label's own indent would push the number under the marks
        d.day->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        d.day->setFont(dayFont);
        d.day->setAutoFillBackground(true);
        setDayNumberColour(d.day, g.numberColour);
        // Built after the window is shown, so each shows itself.
        d.day->show();
        const auto mark = [&](const char *array, const QRect &r) {
            QPushButton *b = markButton(m_frame, arrayName(array, n), QString());
            b->setGeometry(twipsRect(r.x(), r.y(), r.width(), r.height()));
            setBack(b, colours::ButtonFace);
            setFore(b, colours::Unticked);
            // Which marks a patient has depends on the sheet, so they stay hidden until
            // readIntoWindow gives them captions.
            b->hide();
            return b;
        };
        d.a = mark("施術A", g.markA);
        d.b = mark("施術B", g.markB);
        d.c = mark("施術C", g.markC);
        d.number = new QLineEdit(m_frame);
        d.number->setObjectName(arrayName("施術者番号", n));
        d.number->setGeometry(twipsRect(g.number.x(), g.number.y(), g.number.width(), g.number.height()));
        setCharacterLimit(d.number, days::PractitionerNumberPlaces);
        // A digit typed or pasted (Ctrl+V as the menu's 貼り付け), nothing else.
        d.number->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), d.number));
        QFont bold = d.number->font();
        bold.setBold(true);
        d.number->setFont(bold);
        // A stored number past its one place (1.5, 12) shows whole in the narrow box.
        keepWholeTextInView(d.number);
        setImeMode(d.number, ImeModeDisabled);
        d.number->hide();
        d.place = new QComboBox(m_frame);
        d.place->setObjectName(arrayName("前患家名", n));
        d.place->setGeometry(twipsRect(g.place.x(), g.place.y(), g.place.width(), g.place.height()));
        d.place->hide();
        d.visit = mark("訪問", g.visit);
        d.visit->setText(VisitOff);
        // The day index is captured by value, so each connection keeps the number of its own cell.
        connect(d.a, &QPushButton::toggled, this, [this, n] { 施術A_Click(n); });
        connect(d.b, &QPushButton::toggled, this, [this, n] { 施術B_Click(n); });
        connect(d.c, &QPushButton::toggled, this, [this, n] { 施術C_Click(n); });
        connect(d.visit, &QPushButton::toggled, this, [this, n] { 訪問_Click(n); });
        // The signal comes from a change of index, including one made by code; choosing the entry
        // already shown does not run the handler.
        connect(d.place, &QComboBox::currentIndexChanged, this, [this, n] { 前患家名_Click(n); });
        m_days.append(d);
    }
    for (int k = 0; k < m_layout.blankCells.size(); ++k) {
        const QRect &r = m_layout.blankCells[k];
        auto *blank = new QLabel(m_frame);
        // Blank cells share the 日 name with the days and are numbered from FirstBlankCellIndex.
        blank->setObjectName(arrayName("日", FirstBlankCellIndex + k));
        blank->setGeometry(twipsRect(r.x(), r.y(), r.width(), r.height()));
        blank->show();
        m_blankCells.append(blank);
    }
    QList<QWidget *> numbers;
    for (const Day &d : m_days)
        numbers.append(d.number);
    installSelectOnFocus(numbers);
    // Has to come after the cells are made: the filter goes on the widgets that exist now, and one
    // created later would not pass its keys through handleKey.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    setTabChain();
}

// Sets the order that Tab follows, and Enter too, since handleKey moves on with focusNextChild. Qt
// passes over hidden and disabled boxes, so the whole chain can be set once for all kinds of
// sheet.
void CalendarWindow::setTabChain()
{
    QList<QWidget *> chain = {m_patientId, m_search};
    for (const Day &d : m_days)
        chain << d.a << d.b << d.c << d.number << d.place << d.visit;
    chain << m_count << m_era << m_year << m_monthField << m_chkFirst << m_chkReturn;
    for (int k = 1; k < chain.size(); ++k)
        setTabOrder(chain[k - 1], chain[k]);
}

// Used for the first layout, for clearing and for loading alike, so a mark that a load has widened
// returns to the width it was built with.
int CalendarWindow::markWidth() const
{
    return m_settings.HasVisitPractitioners == 1 ? MarkWidthWithNumbers : MarkWidthPlain;
}

// Worked out from m_sheet at each call, so the answer follows the loaded patient; after a clear it
// describes an empty sheet.
SheetTraits CalendarWindow::traits() const
{
    return sheetTraits(m_sheet, m_settings.HasVisitPractitioners == 1);
}

void CalendarWindow::showProgress(const QString &text)
{
    setProgress(m_status, text);
}

// Returns false whatever happens, so that start() can report a failure and leave in one statement.
bool CalendarWindow::failStartup(const QString &text)
{
    failProgramStart(text, QStringLiteral("エラー"), this);
    return false;
}

// Brings the program up step by step and returns false as soon as one step fails. The order
// matters: the window is shown before the databases are opened so that the progress texts can be
// seen, and the day cells come after the settings they are laid out from.
bool CalendarWindow::start()
{
    // Before anything of the window is shown: a start that may not go on says so alone.
    if (!announceSingleInstance(m_registry, {Caption, RunningText}))
        return false;
    takeProgramWindow(this, &m_registry, TitleBarClose::Closes);
    for (QLabel *label : {m_kindLabel, m_firstVisitLabel, m_legendLabel})
        label->clear();
    move(0, 0);
    show();
    takeStepEvents();

    if (!requireApplicationPath())
        return false;
    showProgress(QStringLiteral("※※　INIファイル（DATA SOURCE） 読み込み中　※※"));
    const std::optional<QString> monthFolder = readMonthFolderSetting();
    if (!monthFolder)
        return false;
    const std::optional<QString> institution = readInstitutionIdSetting();
    if (!institution)
        return false;
    try {
        showProgress(QStringLiteral("※※　データベース接続中　※※"));
        openMonthDatabase(m_month, *monthFolder);
        showProgress(QStringLiteral("※※　ワークデータベース接続中　※※"));
        openWorkDatabase(m_work);
    } catch (const DbError &e) {
        return failStartup(e.message());
    }
    showProgress(QStringLiteral("※※ レコードセット オープン中 ※※"));


    try {
        showProgress(QStringLiteral("※※ 管理マスタ・機関ID 設定中 ※※"));
        const std::optional<QVariantMap> row = selectCurrentInstitution(m_month, institution->toLongLong());
        showProgress(QStringLiteral("※※ 管理マスタ・施術情報 取得中 ※※"));
        // A missing row and a row whose month is not a date are handled alike: without a month
        // there is no calendar to build.
        const std::optional<CalendarSettings> settings = row ? settingsFromInstitution(*row) : std::nullopt;
        if (!settings) {
            showControlRowFault(BracketStyle::Square);
            fatalExit();
            return false;
        }
        m_settings = *settings;
        m_monthLabel->setText(monthLabelText(m_settings.currentMonthDate));
        m_legendLabel->setText(practitionerLegend(m_settings.PractitionerNames));
        m_era->addItems(readTallyEras(m_month));
        // Filling an empty combo box selects its first entry; this puts it back to no choice.
        m_era->setCurrentIndex(-1);
    } catch (const DbError &e) {
        return failStartup(e.message());
    }
    // Has to follow the assignment of m_settings above, which would otherwise put the default of 1
    // back.
    m_settings.MonthRoundingMode = readMonthRoundingMode();
    buildDays();
    showProgress(QString());
    activateWindow();
    m_patientId->setFocus(Qt::OtherFocusReason);
    startScriptedInput();
    return true;
}

// Brings the grid back to its headings and one blank row. FillVisitGrid counts on that blank row,
// so the two are called in this order. The second column is hidden but still filled.
void CalendarWindow::グリッド調整()
{
    m_grid->setRowCount(1);
    m_grid->setColumnCount(days::VisitSummaryColumns);
    m_grid->clearContents();
    m_grid->setHorizontalHeaderLabels(days::visitSummaryHeadings());
    for (int c = 0; c < days::VisitSummaryColumns; ++c) {
        if (QTableWidgetItem *h = m_grid->horizontalHeaderItem(c))
            h->setTextAlignment(Qt::AlignCenter);
    }
    for (int c = 0; c < days::VisitSummaryColumns; ++c)
        m_grid->setColumnWidth(c, twips(days::VisitSummaryWidths[c]));
    m_grid->setColumnHidden(1, true);
}

// Adds the visit rows below the blank row left by グリッド調整 and then removes the blank one: two
// places take the row count from 1 to 3 and back to 2. With no places the blank row stays, so the
// grid is not left without rows.
void CalendarWindow::FillVisitGrid()
{
    const QList<QStringList> rows = visitGridRows(m_places, m_placeCount);
    QFont rowFont(ipaFontFamily(QStringLiteral("ＭＳ Ｐ明朝")), 14);
    for (const QStringList &cells : rows) {
        const int r = m_grid->rowCount();
        m_grid->insertRow(r);
        for (int c = 0; c < 6; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(c >= 4 ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
            if (c == 0 || c >= 4)
                item->setFont(rowFont);
            m_grid->setItem(r, c, item);
        }
        m_grid->setCurrentCell(r, 0);
    }
    if (!rows.isEmpty())
        m_grid->removeRow(0);
}

// Returns the window to the state in which it waits for a patient. The ID itself is left in its
// box, because loadPatient clears the window first and reads the ID from there afterwards. The
// name, insurance and illness labels are left to 患者ID_Change.
void CalendarWindow::画面クリア()
{
    // Filling keeps the day handlers quiet while the boxes are unticked below. Otherwise they
    // would recolour and recount a calendar that is half cleared.
    m_ruleState = days::RuleState::Filling;
    // Disabled first, so that unticking 連続印刷 further down does not let its handler move the focus
    // to a mark.
    m_frame->setEnabled(false);
    const int w = markWidth();
    for (int n = 0; n < m_days.size(); ++n) {
        Day &d = m_days[n];
        const DayGeometry &g = m_layout.cells[n];
        setBack(d.day, colours::Cleared);
        for (QWidget *c : {static_cast<QWidget *>(d.a), static_cast<QWidget *>(d.b), static_cast<QWidget *>(d.c),
                           static_cast<QWidget *>(d.place), static_cast<QWidget *>(d.visit),
                           static_cast<QWidget *>(d.number)})
            c->hide();
        for (QPushButton *b : {d.a, d.b, d.c, d.visit}) {
            b->setChecked(false);
            setFore(b, colours::Unticked);
        }
        d.place->setCurrentIndex(-1);
        d.a->setText(QString());
        d.b->setText(QString());
        d.c->setText(QString());
        d.visit->setText(VisitOff);
        d.group = days::VisitGroup::None;
        setBack(d.visit, colours::ButtonFace);
        d.number->clear();
        d.mark = days::TreatmentMark::None;
        d.unlisted.clear();
        // A load may have widened a mark whose neighbour has no caption.
        d.a->setGeometry(twipsRect(g.markA.x(), g.markA.y(), w, g.markA.height()));
        d.b->setGeometry(twipsRect(g.markB.x(), g.markB.y(), w, g.markB.height()));
        QFont f = d.day->font();
        // The underline is set by a load on the day of the first visit, so it serves to find the
        // day whose number colour has to be put back.
        if (f.underline()) {
            f.setUnderline(false);
            d.day->setFont(f);
            setDayNumberColour(d.day, g.numberColour);
        }
    }
    グリッド調整();
    // The height and the caption are reset together because Cmd_表示切替_Click tells the grid's state
    // from its height.
    m_grid->setFixedHeight(twips(Style.grid.height()));
    m_switch->setText(QStringLiteral("拡大表示　"));
    m_count->clear();
    m_era->setCurrentIndex(-1);
    m_year->clear();
    m_monthField->clear();
    m_chkFirst->setChecked(false);
    m_chkFirst->setEnabled(false);
    m_chkReturn->setChecked(false);
    m_treatedDays->clear();
    m_visitDays->clear();
    m_batch->setChecked(false);
    m_sheet = LoadedSheet();
    // The cells are at rest now, so the handlers may listen again. A load that goes on from here
    // sets Filling once more before it fills the cells.
    m_ruleState = days::RuleState::Open;
    m_search->setEnabled(true);
    for (QWidget *c : {static_cast<QWidget *>(m_switch), static_cast<QWidget *>(m_batch),
                       static_cast<QWidget *>(m_amount), static_cast<QWidget *>(m_save),
                       static_cast<QWidget *>(m_grid), static_cast<QWidget *>(m_frame)})
        c->setEnabled(false);
    // The box has to be enabled before it is given the focus; a disabled widget does not take it.
    m_patientId->setEnabled(true);
    m_patientId->setFocus(Qt::OtherFocusReason);
}

// A changed ID no longer belongs to the loaded sheet, so the sheet's values and the labels showing
// them go at once and are not left standing beside another patient's ID.
void CalendarWindow::患者ID_Change()
{
    m_sheet = LoadedSheet();
    for (QLabel *label : {m_nameLabel, m_insuranceLabel, m_illnessLabel, m_kindLabel, m_firstVisitLabel})
        label->clear();
}

// Handles the two keys that bring in a patient: Enter loads the typed ID, F1 opens the patient
// search. Other keys do nothing here.
void CalendarWindow::患者ID_KeyDown(int key)
{
    if (isEnter(key)) {
        if (m_patientId->text().trimmed().isEmpty()) {
            MessageService::show(QStringLiteral("[患者ＩＤ]を入力してください。"), QStringLiteral("患者ＩＤ 不正"),
                                 MsgIcon::Critical, MsgButtons::Ok, 1, this);
            selectActiveText(m_patientId);
            return;
        }
        // The normalised form is written back because loadPatient takes the ID from the box and
        // not as an argument.
        m_patientId->setText(normalizedPatientId(m_patientId->text()));
        loadPatient();
    } else if (key == Qt::Key_F1) {
        const QString picked = Patient_Frm::pick(m_month, m_settings.CurrentInstitutionId.toLongLong(), this);
        // A search left without a choice changes nothing in the window.
        if (picked.isEmpty())
            return;
        setTextPastLimit(m_patientId, picked);
        loadPatient();
    }
}

// Reads one patient into the window. The window is cleared first, so when the ID is unknown or the
// user declines another practitioner's patient, it is left empty and ready for another ID. The
// controls are enabled only once the reading has succeeded.
void CalendarWindow::loadPatient()
{
    // The load lets the window draw: a close that comes then waits for it,
    // since the close ends the connections the load reads through.
    const Step loading;
    画面クリア();
    try {
        const QString id = m_patientId->text();
        showProgress(QStringLiteral("※※　受療者票 読込中　※※"));
        // If another program changes the sheet between this line and the reads below, the digest
        // belongs to the older state, and the save notices the difference instead of overwriting
        // the change.
        m_storedDigest = sheet::storedSheetDigest(m_month, id); // before the reads: see the save
        const std::optional<SheetRow> sheet = readSheetRow(m_month, id);
        if (!sheet) {
            showProgress(QString());
            MessageService::show(QStringLiteral("該当する[患者ＩＤ]は登録されていません。"),
                                 QStringLiteral("患者ＩＤ 不正"), MsgIcon::Critical, MsgButtons::Ok, 1, this);
            selectActiveText(m_patientId);
            return;
        }
        // A patient of another institution may be loaded, but only after a question whose preset
        // answer is No.
        if (sheet->values.value(QStringLiteral("機関ID")).toLongLong() != m_settings.CurrentInstitutionId.toLongLong()) {
            const MsgResult answer = MessageService::show(
                QStringLiteral("この患者は、違う施術者の患者です。\r\n患者情報の読込を続行しますか？"),
                QStringLiteral("機関ID"), MsgIcon::Question, MsgButtons::YesNo, 2, this);
            if (answer != MsgResult::Yes) {
                showProgress(QString());
                selectActiveText(m_patientId);
                return;
            }
        }
        // Disabled before waiting events are taken, so a key among them cannot change the ID that
        // readIntoWindow is about to use.
        m_patientId->setEnabled(false);
        takeStepEvents();
        // From here until the state is Open again, ticking the boxes does not start their
        // handlers; readIntoWindow and applyLoadedDay set colours and captions themselves.
        m_ruleState = days::RuleState::Filling;
        readIntoWindow(*sheet);
    } catch (const DbError &e) {
        showProgress(QString());
        // Drops what had been read before the failure, puts the rule state back to Open and
        // enables the ID box again.
        画面クリア();
        showDbError(this, e);
        return;
    }
    m_ruleState = days::RuleState::Open;
    // The handlers were quiet during the fill, so the visit counts, the visit days and the grid
    // are worked out once here. The index -1 stands for no particular day and skips the part about
    // a changed place. It has to run after the state is Open, or it would return at once.
    前患家名_Click(-1);
    showProgress(QString());
    m_patientId->setEnabled(false);
    m_search->setEnabled(false);
    // Enabling the frame is what makes isLoaded() true, and it also lets the first mark take the
    // focus below.
    for (QWidget *c : {static_cast<QWidget *>(m_switch), static_cast<QWidget *>(m_amount),
                       static_cast<QWidget *>(m_batch), static_cast<QWidget *>(m_save),
                       static_cast<QWidget *>(m_grid), static_cast<QWidget *>(m_frame)})
        c->setEnabled(true);
    focusFirstMark();
}

// Fills a cleared window from the sheet's row and the tables beside it. It expects the rule state
// Filling and lets a DbError pass to loadPatient. m_sheet comes first, because the mark captions
// and the traits used for the days are derived from it.
void CalendarWindow::readIntoWindow(const SheetRow &row)
{
    const QVariantMap &sheet = row.values;
    const QString id = m_patientId->text();
    m_sheet = sheetValues(sheet);
    // The stored burden is combined with that of the insurance kind; a sheet without an insurance
    // code asks for kind 0.
    m_sheet.burden = sheet::storedBurden(sheet.value(QStringLiteral("負担割合")),
                                         sheet::readKindBurden(m_month, m_sheet.insuranceCode.value_or(0)));
    m_nameLabel->setText(m_sheet.patientName);
    m_insuranceLabel->setText(m_sheet.insuranceName);
    m_kindLabel->setText(kindCaption(m_sheet.kind));

    const TallyMonth tally = tallyMonthFields(dateFromStored(sheet.value(QStringLiteral("集計月度")).toString()));
    // An era that is not among the offered ones is not found, which gives -1 and leaves the box
    // without a choice.
    m_era->setCurrentIndex(tally.era.isEmpty() ? -1 : m_era->findText(tally.era));
    // Stored values show whole, past the places a person types: the save
    // refuses one it cannot take instead of storing what a cut left of it.
    setTextPastLimit(m_year, tally.year);
    setTextPastLimit(m_monthField, tally.month);
    setTextPastLimit(m_count, storedNumberText(sheet.value(QStringLiteral("レセプト回数"))));
    // Only the value 1 ticks a box. NULL, 0 or another number leaves it unticked, as the clear
    // before the load left it.
    const auto isOne = [&](const char *column) { return sheet.value(QString::fromUtf8(column)).toLongLong() == 1; };
    if (isOne("返戻FLG"))
        m_chkReturn->setChecked(true);
    if (isOne("初検料FLG"))
        m_chkFirst->setChecked(true);
    if (isOne("一括出力FLG"))
        m_batch->setChecked(true);

    // Home-visit places: entry k of VisitPlaces is item k of every day's list.
    VisitPlace clinic;
    clinic.address = m_settings.ClinicAddress;
    clinic.distance = row.clinicDistance;
    clinic.specialArea = row.clinicSpecialArea;
    const QList<VisitPlace> stored = readStoredPlaces(m_month, id);
    m_places = visitPlaceTable(clinic, stored);
    m_placeCount = placesInTable(stored);
    QStringList items;
    // The upper bound is included: a m_placeCount of 3 gives four entries, 0 to 3. The index in a
    // day's list is used directly as the index in m_places, so the two must keep the same order.
    for (int k = 0; k <= m_placeCount; ++k)
        items.append(m_places[std::size_t(k)].name);
    const MarkCaptions captions = markCaptions(m_sheet);
    const int w = markWidth();
    for (Day &d : m_days) {
        // Emptying and refilling the list changes the current index several times. With the state
        // at Filling these signals have no effect, and -1 at the end leaves the day without a
        // place.
        d.place->clear();
        d.place->addItems(items);
        d.place->setCurrentIndex(-1);
        for (auto [mark, caption] : {std::pair{d.a, captions.a}, std::pair{d.b, captions.b}, std::pair{d.c, captions.c}}) {
            mark->setText(caption);
            // A mark without a caption does not belong to this sheet. From here on the handlers
            // use isHidden() to ask whether the sheet has the mark.
            mark->setHidden(caption.isEmpty());
        }
        // The remaining mark takes the room of both. When A is missing, B also moves to A's
        // position; when B is missing, A only grows. 画面クリア undoes this before the next load.
        if (captions.a.isEmpty())
            d.b->setGeometry(d.a->x(), d.a->y(), twips(2 * w - 1), d.b->height());
        if (captions.b.isEmpty())
            d.a->resize(twips(2 * w - 1), d.a->height());
    }

    showProgress(QStringLiteral("※※　受療者票（施術） 読込中　※※"));
    int treated = 0;
    // A patient without a row of stored days keeps the cleared cells and shows 0 treated days.
    if (const std::optional<StoredMonth> days = readStoredDays(m_month, id)) {
        const SheetTraits t = traits();
        for (int i = 0; i < m_days.size(); ++i) {
            const LoadedDay v = loadedDay((*days)[std::size_t(i)], t, items, m_places);
            if (v.treated)
                ++treated;
            applyLoadedDay(i, v);
            // Codes that none of this sheet's boxes stands for are kept with the day. dayCells()
            // hands them back to the save, unless the user's choice in the day drops them first.
            m_days[i].unlisted = (*days)[std::size_t(i)].unlisted;
        }
    }
    m_treatedDays->setText(QString::number(treated));

    showProgress(QStringLiteral("※※　受療者票（傷病等） 読込中　※※"));
    if (const std::optional<QVariantMap> illness = readIllnessRow(m_month, id)) {
        takeIllness(m_sheet, *illness);
        m_illnessLabel->setText(m_sheet.illnessNames);
    }
    if (const std::optional<int> day = firstVisitDayInMonth(m_sheet.firstVisit, m_settings.currentMonthDate)) {
        m_firstVisitLabel->setText(firstVisitCaption(*day));
        // The box for leaving out the first-visit fee can be used only when the first visit falls
        // in this month; otherwise it stays disabled, even if the stored flag ticked it.
        m_chkFirst->setEnabled(true);
        // The day counts from 1 and the cells from 0, so day 15 is cell 14. The check keeps the
        // index within the cells.
        if (*day - 1 < m_days.size()) {
            QLabel *label = m_days[*day - 1].day;
            setDayNumberColour(label, colours::FirstVisit);
            QFont f = label->font();
            f.setUnderline(true);
            label->setFont(f);
        }
    }

    showProgress(QStringLiteral("※※　人体図 読込中　※※"));
    if (const std::optional<QVariantMap> chart = readBodyChart(m_month, id))
        takeBodyChart(m_sheet, *chart);
}

// Puts one stored day into its cell. An untreated day is left as the clear made it. Because the
// handlers are quiet during a load, each tick is followed here by the colour its handler would
// have set.
void CalendarWindow::applyLoadedDay(int i, const LoadedDay &v)
{
    if (!v.treated)
        return;
    Day &d = m_days[i];
    setBack(d.day, v.dayBack);
    if (v.markA) {
        d.a->setChecked(true);
        setFore(d.a, colours::MarkA);
    }
    d.mark = v.施術FLG;
    if (v.markB) {
        d.b->setChecked(true);
        setFore(d.b, colours::MarkB);
    }
    if (v.markC) {
        d.c->setChecked(true);
        setFore(d.c, colours::MarkC);
    }
    // Without a caption of its own, the day keeps the one the sheet gave to its A mark.
    if (!v.captionA.isEmpty())
        d.a->setText(v.captionA);
    if (v.placeVisible) {
        d.place->show();
        d.place->setCurrentIndex(v.placeIndex);
    }
    if (v.visitVisible) {
        d.visit->show();
        // A visit button can be shown without being ticked; it then keeps the caption and colours
        // of its rest state.
        if (v.visitTicked) {
            d.visit->setChecked(true);
            setFore(d.visit, colours::ButtonText);
            d.visit->setText(v.visitCaption);
            d.group = v.visitGroup;
            setBack(d.visit, v.visitBack);
        }
    }
    if (v.numberVisible) {
        d.number->show();
        if (!v.numberText.isEmpty())
            setTextPastLimit(d.number, v.numberText);
    }
}

// Day 1's A mark, or its B mark on a sheet that has no A. Before the cells are built the result is
// null, which callers have to allow for.
QPushButton *CalendarWindow::firstMark() const
{
    if (m_days.isEmpty())
        return nullptr;
    return m_days[0].a->isHidden() ? m_days[0].b : m_days[0].a;
}

void CalendarWindow::focusFirstMark()
{
    if (QPushButton *mark = firstMark())
        mark->setFocus(Qt::OtherFocusReason);
}

// Follows the frame, which a successful load enables and 画面クリア disables.
bool CalendarWindow::isLoaded() const { return m_frame->isEnabled(); }

QString CalendarWindow::patientId() const { return m_patientId->text(); }

// --- day handlers ---

void CalendarWindow::dayOn(int i)
{
    // Shows the boxes that go with a treated day; both mark handlers come here after a tick.
    Day &d = m_days[i];
    if (m_settings.HasVisitPractitioners == 1)
        d.number->show();
    setBack(d.day, colours::Treated);
    if (traits().homeVisits) {
        // The first place is chosen only when the list was hidden, so a place already picked is
        // not replaced. Choosing it signals 前患家名_Click, which decides about the visit button.
        if (d.place->isHidden()) {
            d.place->show();
            d.place->setCurrentIndex(0);
        }
        if (d.place->currentIndex() >= 0)
            setBack(d.day, colours::TreatedWithPlace);
    }
}

// Takes back what dayOn showed once the day has no treatment left. The visit button is not touched
// here: taking the place away signals 前患家名_Click, which hides and resets it.
void CalendarWindow::emptyDay(int i)
{
    Day &d = m_days[i];
    d.c->setChecked(false);
    d.number->clear();
    d.number->hide();
    d.place->setCurrentIndex(-1);
    d.place->hide();
    d.mark = days::TreatmentMark::None;
    setBack(d.day, colours::WindowBack);
}

// A day with A, B or both counts once; the C mark does not count.
void CalendarWindow::recountTreatedDays()
{
    int count = 0;
    for (const Day &d : m_days)
        count += (d.a->isChecked() || d.b->isChecked()) ? 1 : 0;
    m_treatedDays->setText(QString::number(count));
}

// Runs after the A mark has changed and brings the rest of the day into line: B and C follow a
// tick, the number and place boxes appear, and the day is emptied when no treatment is left.
void CalendarWindow::施術A_Click(int i)
{
    if (!days::marksListen(m_ruleState))
        return;
    // Marks this handler as running while it sets the neighbouring boxes, so that their signals do
    // not lead back into the mark rules.
    m_ruleState = days::RuleState::MarkRunning;
    Day &d = m_days[i];
    // A choice in the mark replaces a stored 施術 no mark stood for, and the
    // codes of the day's boxes this sheet does not show.
    days::dropWithFirstMark(d.unlisted, [&d](const QString &control) {
        const QWidget *box = control == u"施術B" ? d.b : control == u"施術C" ? d.c : control == u"訪問" ? d.visit : d.a;
        return !box->isHidden();
    });
    const SheetTraits t = traits();
    // On a massage sheet a click moves to the next step of a cycle instead of switching between on
    // and off. Qt has already toggled the button by now, so the step, worked out from d.mark,
    // overrides that state. Filling is set so that this setChecked does not start the handler
    // again.
    if (t.massage) {
        m_ruleState = days::RuleState::Filling;
        const MassageStep step = massageCycle(d.mark, t);
        d.a->setChecked(step.ticked);
        d.a->setText(step.caption);
        d.mark = step.mark;
        m_ruleState = days::RuleState::MarkRunning;
    } else {
        // On the other sheets the toggled state is itself the user's choice.
        d.mark = d.a->isChecked() ? days::TreatmentMark::FirstSet : days::TreatmentMark::None;
    }
    if (d.a->isChecked()) {
        setFore(d.a, colours::MarkA);
        // Ticking A brings B along where the sheet has it. B's colour is set here as well, because
        // its own handler is held back by the running state.
        if (!d.b->isHidden() && !d.b->isChecked()) {
            d.b->setChecked(true);
            setFore(d.b, colours::MarkB);
        }
        if (!d.c->isHidden() && !d.c->isChecked())
            d.c->setChecked(true);
        dayOn(i);
    } else {
        setFore(d.a, colours::Unticked);
        // On a massage sheet B cannot stay without A. On the others B may stand alone, so the day
        // is emptied only if B is off too.
        if (t.massage) {
            d.b->setChecked(false);
            setFore(d.b, colours::Unticked);
        }
        if (!d.b->isChecked())
            emptyDay(i);
    }
    m_ruleState = days::RuleState::Open;
    recountTreatedDays();
}

// The counterpart for the B mark. Where A has to be ticked along with B, it ticks A and returns,
// leaving the boxes, colours and recount to 施術A_Click.
void CalendarWindow::施術B_Click(int i)
{
    if (!days::marksListen(m_ruleState))
        return;
    Day &d = m_days[i];
    dropChosen(d.unlisted, QStringLiteral("施術B"));
    const SheetTraits t = traits();
    if (d.b->isChecked()) {
        setFore(d.b, colours::MarkB);
        // If A is already ticked, the day is complete and only B's colour had to change.
        if (t.massage) {
            if (!d.a->isChecked())
                d.a->setChecked(true);
            return;
        }
        // A is hidden on a sheet without it; the code below then does for B what A's handler would
        // have done.
        if (!d.a->isHidden() && !d.a->isChecked()) {
            d.a->setChecked(true);
            return;
        }
        if (!d.c->isHidden() && !d.c->isChecked())
            d.c->setChecked(true);
        dayOn(i);
        recountTreatedDays();
        return;
    }
    setFore(d.b, colours::Unticked);
    // On a massage sheet the day is kept when B goes, since A carries the treatment. Elsewhere the
    // day is emptied once both are off.
    if (!t.massage && !d.a->isChecked())
        emptyDay(i);
    recountTreatedDays();
}

// C is an addition to a treatment and cannot stand alone in a day.
void CalendarWindow::施術C_Click(int i)
{
    if (!days::cellListens(m_ruleState))
        return;
    Day &d = m_days[i];
    dropChosen(d.unlisted, QStringLiteral("温罨"));
    if (!d.c->isChecked()) {
        setFore(d.c, colours::Unticked);
        return;
    }
    // Unticking C here signals this same handler again; that inner call takes the branch above and
    // sets the unticked colour.
    if (!d.a->isChecked() && !d.b->isChecked())
        d.c->setChecked(false);
    else
        setFore(d.c, colours::MarkC);
}

// Acts on a changed place in two parts. With a day index it first decides about that day's visit
// button; then, for any index, it recolours the treated days and rebuilds the visit counts and the
// grid. loadPatient passes -1 to get the second part alone.
void CalendarWindow::前患家名_Click(int index)
{
    if (!days::cellListens(m_ruleState))
        return;
    if (index >= 0) {
        Day &d = m_days[index];
        // The place decides the visit box: a stored 同一算定 it showed goes with the choice.
        dropChosen(d.unlisted, QStringLiteral("同一算定"));
        const int item = d.place->currentIndex();
        // A place at a distance above zero makes the day a home visit. If the button was off,
        // ticking it signals 訪問_Click, which sets group, caption and colours; if it was on
        // already, its group is kept. No place, or one without a distance, takes the visit away.
        if (item >= 0 && item < VisitPlaceEntries && m_places[std::size_t(item)].distance.isPositive()) {
            d.visit->setChecked(true);
            d.visit->show();
        } else {
            // Keeps the untick below from reaching 訪問_Click, which would take it for a click and
            // move the group one step on.
            VisitButtonBusy = 1;
            d.visit->hide();
            d.visit->setChecked(false);
            d.visit->setText(VisitOff);
            d.group = days::VisitGroup::None;
            setFore(d.visit, colours::Unticked);
            setBack(d.visit, colours::ButtonFace);
            VisitButtonBusy = 0;
        }
    }
    const bool homeVisits = traits().homeVisits;
    QStringList chosen;
    for (Day &d : m_days) {
        // Days without A or B neither count as visits nor change colour here.
        if (!d.a->isChecked() && !d.b->isChecked())
            continue;
        setBack(d.day, colours::Treated);
        if (homeVisits && d.place->currentIndex() >= 0) {
            setBack(d.day, colours::TreatedWithPlace);
            chosen.append(d.place->currentText());
        }
    }
    // The list holds one name per day with a place, so a place chosen on three days appears three
    // times. The counts go into m_places, from which FillVisitGrid builds its rows, and the list's
    // length is the number of visit days.
    countVisits(m_places, chosen, m_placeCount);
    m_visitDays->setText(QString::number(chosen.size()));
    グリッド調整();
    FillVisitGrid();
}

// Moves the day's visit to the next step of its cycle. The step comes from d.group and not from
// the button, whose state Qt has already toggled, and then sets the tick itself.
void CalendarWindow::訪問_Click(int i)
{
    if (!days::cellListens(m_ruleState) || VisitButtonBusy == 1)
        return;
    // Without this the setChecked below could signal this handler again and skip a step of the
    // cycle.
    VisitButtonBusy = 1;
    Day &d = m_days[i];
    dropChosen(d.unlisted, QStringLiteral("同一算定"));
    const VisitStep step = visitCycle(d.group);
    d.group = step.group;
    d.visit->setText(step.caption);
    setBack(d.visit, step.back);
    d.visit->setChecked(step.ticked);
    setFore(d.visit, step.ticked ? colours::ButtonText : colours::Unticked);
    VisitButtonBusy = 0;
}

void CalendarWindow::一括出力FLG_Click()
{
    QFont f = m_batch->font();
    f.setBold(m_batch->isChecked());
    m_batch->setFont(f);
    QPalette p = m_batch->palette();
    p.setColor(QPalette::ButtonText, m_batch->isChecked() ? bgrColor(colours::FlagOn) : QColor(Qt::black));
    m_batch->setPalette(p);
    // The focus goes back to the calendar only in a loaded window, so a clear or a load that sets
    // this button does not move it.
    if (!m_days.isEmpty() && !m_days[0].a->isHidden() && m_frame->isEnabled())
        m_days[0].a->setFocus(Qt::OtherFocusReason);
}

void CalendarWindow::flagBox_Click(QCheckBox *box)
{
    setFore(box, box->isChecked() ? colours::FlagOn : colours::FlagOff);
}

// Empties the calendar on the screen after a question whose preset answer is No. Nothing is
// written: the stored month changes only with a later save. The patient, the tally month and the
// flag boxes keep their values.
void CalendarWindow::Cmd_リセット_Click()
{
    if (MessageService::show(QStringLiteral("カレンダーをリセットします。よろしいですか？"), QStringLiteral("リセット"),
                             MsgIcon::Question, MsgButtons::YesNo, 2, this)
        != MsgResult::Yes)
        return;
    // The handlers are held back, so colours, captions, hidden boxes and totals all have to be put
    // right by hand below.
    m_ruleState = days::RuleState::Filling;
    const bool massage = traits().massage;
    for (Day &d : m_days) {
        if (d.a->isChecked() || d.b->isChecked() || d.c->isChecked()) {
            setBack(d.day, colours::Cleared);
            for (QPushButton *b : {d.a, d.b, d.c, d.visit})
                b->setChecked(false);
            d.visit->hide();
            d.visit->setText(VisitOff);
            d.group = days::VisitGroup::None;
            d.place->hide();
            d.place->setCurrentIndex(-1);
            d.number->clear();
            d.number->hide();
            // The massage cycle changes A's caption, so it has to return to the starting one.
            // Marks on other sheets keep their captions.
            if (massage)
                d.a->setText(QStringLiteral("マ"));
            for (QPushButton *b : {d.a, d.b, d.c, d.visit})
                setFore(b, colours::Unticked);
            setBack(d.visit, colours::ButtonFace);
        }
        // Outside the condition on purpose: a day without a tick can still hold a stored code that
        // no box shows, and it has to go as well, or the next save would hand it on.
        d.mark = days::TreatmentMark::None;
        d.unlisted.clear();
    }
    グリッド調整();
    // The grid was just emptied; the counts behind it have to match.
    for (VisitPlace &p : m_places)
        p.count = 0;
    m_treatedDays->setText(Idle);
    m_visitDays->setText(Idle);
    m_ruleState = days::RuleState::Open;
}

void CalendarWindow::Cmd_表示切替_Click()
{
    // The grid's own height tells whether it is enlarged. There is no separate flag, so code that
    // changes the height has to set the caption too.
    if (m_grid->height() != twips(Style.grid.height())) {
        m_grid->setFixedHeight(twips(Style.grid.height()));
        m_switch->setText(QStringLiteral("拡大表示　"));
    } else {
        m_grid->setFixedHeight(twips(Style.gridEnlarged));
        m_switch->setText(QStringLiteral("縮小表示　"));
    }
}

// Takes a copy of all the save needs, with the digest from the time of the load, so that the
// checks and the write work on the same values.
MonthSaveInput CalendarWindow::saveInput() const
{
    MonthSaveInput in;
    in.patientId = patientId();
    in.cells = dayCells();
    in.wIndex = wIndex();
    in.header = headerFields();
    in.sheet = m_sheet;
    in.currentMonth = m_settings.currentMonthDate;
    in.practitionerNames = m_settings.PractitionerNames;
    in.loadedDigest = m_storedDigest;
    return in;
}

// Saves in three steps: confirm, check, write. A failed check puts the focus on the box concerned
// and leaves the edits as they are; the window is cleared only after the rows have been written.
void CalendarWindow::Cmd_登録_Click()
{
    // Without a loaded patient there is nothing to save.
    if (!isLoaded())
        return;
    if (MessageService::show(QStringLiteral("この患者データを保存します。よろしいですか？"), QStringLiteral("保存"),
                             MsgIcon::Question, MsgButtons::YesNo, 1, this)
        != MsgResult::Yes)
        return;
    ProgressScope progress([this](const QString &text) { showProgress(text); });
    progress(checkingStatusText());
    // Read after the question was answered. The same copy goes to the checks and to the write, so
    // what is stored is what was checked.
    const MonthSaveInput in = saveInput();
    const SaveCheckResult checked = runSaveChecks(in);
    if (!checked.passed) {
        progress.clear();
        QWidget *target = nullptr;
        // Translates the place of the fault into a control. A target that stays null leaves the
        // focus where it is.
        switch (checked.focus) {
        case SaveFocus::提出回数: target = m_count; break;
        case SaveFocus::年: target = m_year; break;
        case SaveFocus::Chk_返戻: target = m_chkReturn; break;
        case SaveFocus::施術A: target = m_days.value(checked.dayIndex).a; break;
        case SaveFocus::施術者番号: target = m_days.value(checked.dayIndex).number; break;
        case SaveFocus::DayBox:
            // A box this sheet does not show is reached through the day's first mark.
            target = findChild<QWidget *>(checked.dayBox);
            if (!target || target->isHidden())
                target = m_days.value(checked.dayIndex).a;
            break;
        case SaveFocus::FirstMark: target = firstMark(); break;
        case SaveFocus::None: break;
        }
        if (target)
            target->setFocus(Qt::OtherFocusReason);
        return;
    }
    bool changed = false;
    const QString error =
        saveMonthRows(m_month, in, checked,
                      {m_settings.CurrentInstitutionId.toInt(), m_settings.currentEraCode()},
                      progress.sink(), &changed);
    progress.clear();
    // Looked at before the error text: a month that changed since the load calls for a question,
    // not an error message. If the user answers No, the edits stay in the window.
    if (changed) {
        // The edits are given up only when the user asks for the month to be read again.
        if (MessageService::show(sheet::changedElsewhereQuestionText(), sheet::changedElsewhereTitle(), MsgIcon::Exclamation,
                                 MsgButtons::YesNo, 2, this)
            == MsgResult::Yes)
            loadPatient();
        return;
    }
    if (!error.isEmpty()) {
        MessageService::show(sheet::saveErrorText(error), QStringLiteral("エラー"), MsgIcon::Exclamation,
                             MsgButtons::Ok, 1, this);
        return;
    }
    // Clears the saved patient and puts the focus back in the ID box for the next one.
    画面クリア();
}

void CalendarWindow::Cmd_金額確認_Click()
{
    if (!isLoaded())
        return;
    // Prices what the window shows now, including edits not yet saved. An empty result means there
    // is nothing more to report here.
    const QString error = runAmountCheck(m_month, amountCheckInput(), [this](const QString &text) { showProgress(text); }, this);
    if (!error.isEmpty())
        MessageService::show(QStringLiteral("金額確認ができませんでした。\r\n【エラー内容】") + error,
                             QStringLiteral("金額確認"), MsgIcon::Exclamation, MsgButtons::Ok, 1, this);
}

// Mixes two sources: the sheet is as the load read it, while the days and the first-visit box are
// taken from the screen.
AmountCheckInput CalendarWindow::amountCheckInput() const
{
    AmountCheckInput in;
    in.patientId = patientId();
    in.sheet = m_sheet;
    in.cells = dayCells();
    in.初検料なし = m_chkFirst->isChecked();
    in.places = m_places;
    in.currentMonth = m_settings.currentMonthDate;
    in.reportFeeUnit = m_settings.ReportFeeUnit;
    in.往療基準距離 = m_settings.往療基準距離;
    in.monthRoundingMode = m_settings.MonthRoundingMode;
    return in;
}

// One entry per day of the month, in order, so an index in the list is also the index of the cell.
// The save checks use this to name the day that needs attention.
QList<sheet::DayCell> CalendarWindow::dayCells() const
{
    QList<sheet::DayCell> cells;
    for (const Day &d : m_days) {
        sheet::DayCell c;
        c.施術A = d.a->isChecked();
        c.施術B = d.b->isChecked();
        c.施術C = d.c->isChecked();
        c.訪問 = d.visit->isChecked();
        c.施術FLG = d.mark;
        c.訪問Group = d.group;
        // Without a choice the name is an empty text.
        c.前患家名 = d.place->currentIndex() >= 0 ? d.place->currentText() : QString();
        c.施術者番号 = d.number->text();
        c.unlisted = d.unlisted;
        cells.append(c);
    }
    return cells;
}

// Hands over the header as typed; nothing is converted or checked here. An era without a choice is
// given as index -1 with an empty name.
HeaderFields CalendarWindow::headerFields() const
{
    HeaderFields h;
    h.提出回数 = m_count->text();
    h.eraIndex = m_era->currentIndex();
    h.era = h.eraIndex >= 0 ? m_era->currentText() : QString();
    h.年 = m_year->text();
    h.月 = m_monthField->text();
    h.初検料なし = m_chkFirst->isChecked();
    h.返戻 = m_chkReturn->isChecked();
    h.一括出力 = m_batch->isChecked();
    return h;
}

// --- keys and closing ---

CalendarWindow::DayControl CalendarWindow::dayControlOf(const QWidget *w) const
{
    // Searches the cells for the widget. One that belongs to no day gives the default result,
    // whose part handleKey tests as None.
    for (int i = 0; i < m_days.size(); ++i) {
        const Day &d = m_days[i];
        const std::pair<const QWidget *, DayPart> parts[] = {{d.a, DayPart::A},         {d.b, DayPart::B},
                                                             {d.c, DayPart::C},         {d.number, DayPart::Number},
                                                             {d.place, DayPart::Place}, {d.visit, DayPart::Visit}};
        for (const auto &[control, part] : parts) {
            if (control == w)
                return {i, part};
        }
    }
    return {};
}

// Decides on a key before the widget itself gets it. True means the key is used up; false lets the
// widget handle it as usual.
bool CalendarWindow::handleKey(QWidget *watched, QKeyEvent *event)
{
    const int key = event->key();
    const bool loaded = isLoaded();
    // The window sees every key first.
    if (loaded && key == Qt::Key_F12) {
        runCommand([this] { Cmd_登録_Click(); });
        return true;
    }
    // Moves the focus only. The branches below ask which widget received the key, so they still
    // work from the place the user came from.
    if (loaded && key == Qt::Key_Escape)
        focusFirstMark();

    const DayControl day = dayControlOf(watched);
    const int index = day.index;

    if (watched == m_patientId && (isEnter(key) || key == Qt::Key_F1)) {
        runCommand([this, key] { 患者ID_KeyDown(key); });
        return true;
    }
    if (key == Qt::Key_Escape) {
        // Escape goes back one stage at a time. From the A mark of day 12 it leads to day 1;
        // pressed again there it clears the window, without a question and without saving. Day 1's
        // B mark leads to A first, or clears at once where A is hidden.
        if (watched == m_esc) {
            if (m_patientId->isEnabled())
                m_patientId->setFocus(Qt::OtherFocusReason);
            else
                focusFirstMark();
        } else if (watched == m_search) {
            m_patientId->setFocus(Qt::OtherFocusReason);
        } else if (day.part == DayPart::A) {
            if (index != 0)
                m_days[0].a->setFocus(Qt::OtherFocusReason);
            else
                画面クリア();
        } else if (day.part == DayPart::B && index == 0) {
            if (!m_days[0].a->isHidden())
                m_days[0].a->setFocus(Qt::OtherFocusReason);
            else
                画面クリア();
        }
        return true;
    }
    // The keys below belong to the day cells; the other fields keep their normal handling.
    if (day.part == DayPart::None)
        return false;
    if (isEnter(key)) {
        // Follows the order set in setTabChain.
        focusNextChild();
        return true;
    }
    if (day.part == DayPart::Place && key == Qt::Key_Delete) {
        // Taking the choice away signals 前患家名_Click, which removes the visit button and renews the
        // counts.
        m_days[index].place->setCurrentIndex(-1);
        return true;
    }
    return false;
}

bool CalendarWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        // The open list of a combo box is a window of its own, so its keys do not come through
        // here and the list can be used normally.
        if (auto *w = qobject_cast<QWidget *>(watched); w && w->window() == this)
            return handleKey(w, static_cast<QKeyEvent *>(event));
    }
    return QWidget::eventFilter(watched, event);
}

// Receives keys that reach the window itself. No day cell is involved then, so of the keys above
// only F12 and Escape have an effect.
void CalendarWindow::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(this, event))
        QWidget::keyPressEvent(event);
}

// Asks first when a patient is loaded, then gives up everything the window holds. An answer other
// than Yes ignores the close and leaves the window and its connections untouched.
void CalendarWindow::closeEvent(QCloseEvent *event)
{
    // The launcher's quit request closes without a question and saves nothing.
    if (!m_ending && !quitRequested(this) && isLoaded()) {
        const MsgResult answer = MessageService::show(
            QStringLiteral("入力中に終了ボタンが押されました。\r\nこのまま[来院暦入力]を終了してもよろしいですか？"),
            QStringLiteral("終了"), MsgIcon::Exclamation, MsgButtons::YesNo, 2, this);
        if (answer != MsgResult::Yes) {
            event->ignore();
            return;
        }
    }
    // Set before the clean-up, so a further close does not ask again.
    m_ending = true;
    Patient_Frm::unload();
    m_registry.withdraw();
    m_month.close();
    m_work.close();
    event->accept();
    // Sent last, when the registry entry is withdrawn and both databases are closed, so a receiver
    // finds the program's resources already released.
    emit ended();
}

} // namespace kb::calendar
