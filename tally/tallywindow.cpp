/*
 * Builds the tally program's main window and turns button clicks into report runs. The constructor
 * lays out and connects the controls before any settings have been read. start() then checks for a
 * running instance, shows the window, runs the start-up steps and moves the resulting settings and
 * work database into members, from which it fills the month lists. A click on a report button
 * builds a report from those settings and passes it to runReport(), which runs it on the work
 * database. Reports therefore depend on start() having returned true.
 */
#include "tally/tallywindow.h"

#include "common/command.h"
#include "common/step.h"
#include "common/formparts.h"
#include "common/programstart.h"
#include "common/textentry.h"
#include "report/printworktables.h"
#include "tally/applicationtallies.h"
#include "tally/monthlists.h"
#include "tally/monthlytally.h"
#include "tally/startup.h"
#include "tally/tallylists.h"
#include "tally/summaryreports.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>

namespace kb::tally {

namespace {

// The window's size in twips, 1440 to the inch. The layout numbers below use the same unit, and
// positions inside a group box count from that box, not from the window.
const int FormWidth = 6240;
const int FormHeight = 9120;

// The default width centres a button placed at 720: 720 + 4800 leaves 720 of the 6240 free on the
// right. The parent owns the button, so callers keep the pointer only to connect it.
QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption, int left, int top,
                        int width = 4800, int height = 480)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(twipsRect(left, top, width, height));
    // In a dialog, Qt lets an auto-default button answer Enter; switched off, Enter in a field
    // cannot start a report that way.
    b->setAutoDefault(false);
    return b;
}

QGroupBox *makeGroup(QWidget *parent, const QString &name, const QString &caption, int left, int top, int width,
                     int height)
{
    auto *g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    g->setGeometry(twipsRect(left, top, width, height));
    return g;
}

} // namespace

TallyWindow::TallyWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MEIN_Frm"));
    setWindowTitle(QString::fromUtf16(TallyCaption));
    setFixedSize(twips(FormWidth), twips(FormHeight));
    buildControls();
    installApostropheFilter(this);
}

TallyWindow::~TallyWindow() = default;

void TallyWindow::buildControls()
{
    addTitleBox(this, QStringLiteral("集　計　表"), 240, 120, FormWidth - 480, 600);
    m_currentMonth = addDialogLabel(this, QStringLiteral("当月度"), QString(), 240, 840, 2400, 300);

    QPushButton *monthly = makeButton(this, QStringLiteral("Cmd_集計表"), QStringLiteral("集計表"), 720, 1200);
    QPushButton *perPatient =
        makeButton(this, QStringLiteral("Cmd_患者別"), QStringLiteral("集計表（患者別）"), 720, 1740);
    QPushButton *daily = makeButton(this, QStringLiteral("Cmd_日別"), QStringLiteral("集計表（日別）"), 720, 2280);
    addDialogLabel(this, QStringLiteral("lbl_提出用"), QStringLiteral("【岬野県 提出用】"), 720, 2820, 4800, 270, true);
    QPushButton *summaryList = makeButton(this, QStringLiteral("Cmd_総括表"), QStringLiteral("総括表"), 720, 3090);

    // FormWidth - 480 keeps a margin of 240 on both sides: 240 + 5760 ends at 6000 of 6240.
    QGroupBox *annual = makeGroup(this, QStringLiteral("Frame_年間集計"), QStringLiteral("年間集計"), 240, 3720,
                                  FormWidth - 480, 1920);
    addDialogLabel(annual, QStringLiteral("lbl_開始月度"), QStringLiteral("開始月度"), 240, 300, 1080, 330);
    m_startMonths = new QComboBox(annual);
    m_startMonths->setObjectName(QStringLiteral("comb_月度名"));
    m_startMonths->setEditable(false);
    m_startMonths->setGeometry(twipsRect(1320, 300, 2160, 330));
    // The two radio buttons exclude each other because they share the group box as parent; moving
    // one to another parent would break that.
    m_byMonth = new QRadioButton(QStringLiteral("月別"), annual);
    m_byMonth->setObjectName(QStringLiteral("opt_年間月別"));
    m_byMonth->setGeometry(twipsRect(3720, 300, 900, 330));
    m_byMonth->setChecked(true);
    m_byPatient = new QRadioButton(QStringLiteral("患者別"), annual);
    m_byPatient->setObjectName(QStringLiteral("opt_年間患者別"));
    m_byPatient->setGeometry(twipsRect(4620, 300, 1000, 330));
    m_patientNameLabel = addDialogLabel(annual, QStringLiteral("lbl_患者名"), QStringLiteral("患者名"), 240, 780, 1080, 330);
    m_patientName = new QLineEdit(annual);
    m_patientName->setObjectName(QStringLiteral("患者名"));
    m_patientName->setGeometry(twipsRect(1320, 780, 3000, 330));
    m_patientName->setAutoFillBackground(true);
    // Called directly because 月別 was checked before its toggled signal was connected, so no
    // handler has run to grey the name box.
    setPatientNameEnabled(false);
    QPushButton *annualButton =
        makeButton(annual, QStringLiteral("Cmb_年間集計"), QStringLiteral("年間集計表"), 480, 1260, 4800, 480);
    installSelectOnFocus({m_patientName});
    // Enter in the name box moves to the run button; the run needs its click.
    installEnterFocusChain({m_patientName, annualButton});
    // A switch fires toggled on both buttons, once with true and once with false; each handler
    // acts only on true. The name box must be enabled before it is given the focus, since a
    // disabled widget does not accept it.
    connect(m_byPatient, &QRadioButton::toggled, this, [this](bool chosen) {
        if (chosen) {
            setPatientNameEnabled(true);
            m_patientName->setFocus(Qt::OtherFocusReason);
        }
    });
    connect(m_byMonth, &QRadioButton::toggled, this, [this](bool chosen) {
        if (chosen)
            setPatientNameEnabled(false);
    });

    QGroupBox *nhi = makeGroup(this, QStringLiteral("Frame_国保連合"), QStringLiteral("国保連合 申請集計表"), 240,
                               5760, FormWidth - 480, 1860);
    QPushButton *lateElderly =
        makeButton(nhi, QStringLiteral("Cmd_後高"), QStringLiteral("後高・申請集計表"), 480, 300);
    addDialogLabel(nhi, QStringLiteral("lbl_岬野県のみ"), QStringLiteral("【岬野県のみ】"), 480, 800, 4800, 270, true);
    QPushButton *nhiApplication =
        makeButton(nhi, QStringLiteral("Cmd_国保"), QStringLiteral("国保・申請集計表"), 480, 1070, 2340);
    // Shares a row with the button before it: 480 + 2340 ends at 2820, a gap of 120 follows, and
    // 2940 + 2340 ends at 5280, level with the full-width button above.
    QPushButton *federation =
        makeButton(nhi, QStringLiteral("Cmd_国保連合"), QStringLiteral("国保連合・総集計表"), 2940, 1070, 2340);

    // Narrower than the other groups to leave room for the exit button: the box ends at 240 + 3960
    // = 4200, and the button runs from 4440 to 6000.
    QGroupBox *other = makeGroup(this, QStringLiteral("Frame_その他"), QStringLiteral("その他"), 240, 7680,
                                 FormWidth - 2280, 900);
    QPushButton *sheet1 = makeButton(other, QStringLiteral("Cmd_総括票1"), QStringLiteral("総括票（Ⅰ）"), 240, 300, 1560);
    QPushButton *sheet2 = makeButton(other, QStringLiteral("Cmd_総括票2"), QStringLiteral("総括票（Ⅱ）"), 1980, 300, 1560);

    QPushButton *exit = makeButton(this, QStringLiteral("Cmd_Esc"), QStringLiteral("終了"), FormWidth - 1800, 7980, 1560);

    // Stays hidden and so gets no geometry; start() fills it with the month folders a run visits.
    m_visitMonths = new QComboBox(this);
    m_visitMonths->setObjectName(QStringLiteral("年月"));
    m_visitMonths->setVisible(false);

    m_status = addStatusBar(this, FormWidth, FormHeight);

    // The handlers capture the window and read m_settings at the click, so they see the values
    // start() moves in after these connections are made.
    onClick(monthly, this, [this] { runReport(monthlyTallyReport(m_settings)); });
    onClick(perPatient, this, [this] { runReport(perPatientTallyReport(m_settings)); });
    onClick(daily, this, [this] { runReport(dailyTallyReport(m_settings)); });
    // The list position goes along with its label; it matches the index in StartMonths, and is -1
    // with an empty text when the list is empty. The name is passed even when 月別 is chosen,
    // because greying the box keeps its text, so the flag before it tells which form is wanted.
    onClick(annualButton, this, [this] {
        runReport(annualTallyReport(m_settings, {m_startMonths->currentIndex(), m_startMonths->currentText(),
                                                 m_byPatient->isChecked(), m_patientName->text()}));
    });
    onClick(lateElderly, this, [this] { runReport(lateElderlyApplicationReport(m_settings)); });
    onClick(nhiApplication, this, [this] { runReport(nhiApplicationReport(m_settings)); });
    onClick(federation, this, [this] { runReport(federationTotalsReport(m_settings)); });
    onClick(summaryList, this, [this] { runReport(summaryListReport(m_settings)); });
    onClick(sheet1, this, [this] { runReport(summarySheet1Report(m_settings)); });
    onClick(sheet2, this, [this] { runReport(summarySheet2Report(m_settings)); });
    onCloseClick(exit, this);
}

// Returns false when the instance check refuses, with nothing shown, or when the start-up yields
// no result, by which time the window is already visible. Only a return of true leaves the
// settings and work database filled.
bool TallyWindow::start(WindowRegistry &registry)
{
    // Before anything of the window is shown: a start that may not go on says so alone.
    if (!announceSingleInstance(registry, {QString::fromUtf16(TallyCaption), QString::fromUtf16(TallyRunningText)}))
        return false;
    takeProgramWindow(this, &registry, TitleBarClose::Closes);
    move(0, 0);
    show();
    takeStepEvents(); // let the window paint before the long steps

    std::optional<TallyStartup> startup =
        runTallyStartup([this](const QString &text) { setStatus(text); });
    if (!startup)
        return false;
    m_settings = std::move(startup->settings);
    // Moved into the member before the timer below is set, as that passes the member's address on
    // and the local result ends with this function.
    m_workDb = std::move(startup->workDb);

    m_currentMonth->setText(monthLabelText(m_settings.CurrentMonth));
    m_visitMonths->clear();
    m_visitMonths->addItems(m_settings.VisitMonths);
    m_startMonths->clear();
    // Added in the order of StartMonths, newest first, so entry 0, selected below, is the latest
    // month.
    for (const QDate &month : m_settings.StartMonths)
        m_startMonths->addItem(startMonthLabel(month));
    if (m_startMonths->count() > 0)
        m_startMonths->setCurrentIndex(0);
    // The reports' work tables are opened once the window is ready, not at the first click.
    QTimer::singleShot(0, this, [this] { PrintWorkTables::makeAhead(&m_workDb); });
    return true;
}

void TallyWindow::setPatientNameEnabled(bool enabled)
{
    // Enabled: the system's window colour; disabled: grey. The text stays.
    const QColor base = enabled ? QApplication::palette(m_patientName).color(QPalette::Active, QPalette::Base)
                                : bgrColor(0xE0E0E0);
    // The same colour goes into all three groups because Qt paints a disabled widget from the
    // Disabled group and an inactive window from Inactive; setting Active alone would lose the
    // grey. The enabled colour comes from the application's palette, since the box's own may still
    // hold the grey of an earlier call.
    QPalette palette = m_patientName->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, base);
    m_patientName->setPalette(palette);
    m_patientName->setEnabled(enabled);
    m_patientNameLabel->setEnabled(enabled);
}

void TallyWindow::setStatus(const QString &text)
{
    setProgress(m_status, text);
}

// The report may be a temporary built in the click handler: it lives until this call returns, so
// no reference to it may be kept beyond that. The result of the latest run replaces the previous
// one in m_lastRun.
void TallyWindow::runReport(const TallyReport &report)
{
    m_lastRun = runTallyReport(m_settings, m_workDb, report, [this](const QString &text) { setStatus(text); }, this);
}

} // namespace kb::tally
