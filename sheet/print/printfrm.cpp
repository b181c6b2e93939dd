/*
 * Shows the print page of the sheet and starts its documents. The constructor lays out the
 * controls, the first show runs load, and later shows only refresh the state through deriveState.
 * The document handlers end in print, which reads the sheet's windows again, checks the values,
 * gathers the ticks into DocumentChoices and calls printSheetDocument. m_state keeps what the last
 * deriveState read, both for enabling buttons and for the form styles print passes on. The receipt
 * fields belong to m_host.options: they are copied into the boxes at load and back when the page
 * is left or closed.
 */
#include "sheet/print/printfrm.h"

#include "common/apppaths.h"
#include "common/command.h"
#include "common/programstart.h"
#include "common/step.h"
#include "common/progressscope.h"
#include "common/eradate.h"
#include "common/formparts.h"
#include "common/textentry.h"
#include "platform/firstpaint.h"
#include "platform/messageservice.h"
#include "printdata/documentrequest.h"
#include "printdata/sheetvaluecheck.h"
#include "report/printworktables.h"
#include "sheet/pages/pagecontrols.h"
#include "sheet/pages/pagereads.h"
#include "sheet/pages/techniquefrm.h"
#include "sheet/print/printrequests.h"
#include "storedsheet/save/sheetchecks.h"
#include "storedsheet/save/sheetparse.h"
#include "storedsheet/valueforms.h"

#include <cmath>

#include <QButtonGroup>
#include <QDate>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>

namespace kb::sheet {

namespace {

// Sizes are in twips, the unit twipsRect takes: at 1440 to the inch the window is about 10.55 by
// 7.35 inches.
constexpr int WindowWidth = 15195;
constexpr int WindowHeight = 10590;

const QColor &navy()
{
    // The number is in blue-green-red order, so 0x800000 is blue 128 with no red or green.
    static const QColor c = bgrColor(0x800000);
    return c;
}

// Works for any widget constructed from a text and a parent, which then owns it. The object name
// matters beyond styling: print finds a faulty box by it.
template<typename T> T *named(QWidget *parent, const QString &name, const QString &text, int l, int t, int w, int h)
{
    auto *c = new T(text, parent);
    c->setObjectName(name);
    c->setGeometry(twipsRect(l, t, w, h));
    return c;
}

QGroupBox *group(QWidget *parent, const QString &caption, int l, int t, int w, int h)
{
    auto *g = new QGroupBox(caption, parent);
    g->setGeometry(twipsRect(l, t, w, h));
    return g;
}

// The pattern also matches an empty box. A validator restrains typing and pasting but not setText,
// so a stored value with other characters, such as a minus sign, can still stand in the box; that
// is why print checks the receipt fields again.
QLineEdit *digitBox(QWidget *parent, const QString &name, int l, int t, int w, int chars)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(twipsRect(l, t, w, 330));
    setCharacterLimit(e, chars);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), e));
    setImeMode(e, ImeModeDisabled);
    return e;
}

} // namespace

PrintFrm::PrintFrm(const QString &monthCaption)
    : SheetPage(QStringLiteral("Print_Frm"), QStringLiteral("印刷"), monthCaption)
{
    setGeometry(twipsRect(0, 0, WindowWidth, WindowHeight));
    build();
    setEnabled(false); // enabled as the last step of loading
    // A window of the sheet program beside its main one: its close is held
    // while a print runs, and goes back to the main window then.
    takeProgramWindow(this, nullptr, TitleBarClose::Closes);
}

// Creates the controls and connects them, without reading stored data; values and enabled states
// come with load. The order inside matters: the handlers at the end are connected to buttons that
// must already be in m_buttons.
void PrintFrm::build()
{
    // Page bar: the four ways out and the print button that marks this window.
    struct PageButton { const char16_t *name; const char16_t *text; int left; int target; };
    // target is what leave hands to the host: -1, 0, 1 or 2 for the other pages. 9 is never handed
    // on; it only marks the button of this page.
    static const PageButton pages[] = {{u"Cmd_受療者票", u"受療者票", 7335, -1}, {u"Cmd_施術", u"施術", 8895, 0},
                                       {u"Cmd_傷病等", u"   同意書   傷病等", 10470, 1},
                                       {u"Cmd_保険証", u"   保険証   人体図", 12060, 2}, {u"Cmd_印刷", u"印刷", 13620, 9}};
    for (const PageButton &p : pages) {
        const QString name = QString::fromUtf16(p.name);
        // A button of that name may exist already; it is reused instead of laying a second one
        // over it.
        QPushButton *b = findChild<QPushButton *>(name);
        if (!b) {
            b = new QPushButton(QString::fromUtf16(p.text), this);
            b->setObjectName(name);
        }
        // Drops whatever a reused button had connected to this page, so that one click does not
        // run both an earlier action and the one set below.
        b->disconnect(this);
        b->setGeometry(twipsRect(p.left, 135, 1500, 900));
        // A click on the bar leaves the keyboard focus in the field where it was.
        b->setFocusPolicy(Qt::NoFocus);
        if (p.target == 9)
            b->setEnabled(false); // marks the current page, no action
        else
            onClick(b, this, [this, t = p.target] { leave(t); });
    }
    addDialogLabel(this, QStringLiteral("lbl_印刷"), QStringLiteral("印　刷"), 120, 700, 3000, 375);

    // Header, display only.
    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("Frame_患者名"));
    header->setGeometry(twipsRect(120, 1150, 14900, 900));
    // Disabling the frame disables its children too, so none of the boxes in it can be focused or
    // edited, while setText still works on them.
    header->setEnabled(false);
    m_id = new QLineEdit(header);
    m_id->setObjectName(QStringLiteral("患者ID"));
    setCharacterLimit(m_id, 4);
    m_id->setGeometry(twipsRect(120, 100, 700, 330));
    m_kindCaption = addDialogLabel(header, QStringLiteral("施術別"), QStringLiteral("（ﾏｯｻｰｼﾞ）"), 900, 100, 1200, 330);
    m_name = new QLineEdit(header);
    m_name->setObjectName(QStringLiteral("患者名"));
    m_name->setGeometry(twipsRect(2200, 100, 3000, 330));
    m_kind = new QLineEdit(header);
    m_kind->setObjectName(QStringLiteral("保険種別"));
    m_kind->setGeometry(twipsRect(5300, 100, 2400, 330));
    m_reimbursement = addDialogLabel(header, QStringLiteral("lbl_償還払い"), QStringLiteral("償還払い"), 7800, 100, 1300, 330);
    // The label sits in the disabled frame and is therefore painted with the Disabled colours, so
    // the red must be in that group as well. 0xC0 in blue-green-red order is red 192.
    QPalette red = m_reimbursement->palette();
    red.setColor(QPalette::WindowText, bgrColor(0xC0));
    red.setColor(QPalette::Disabled, QPalette::WindowText, bgrColor(0xC0));
    m_reimbursement->setPalette(red);
    m_reimbursement->hide();
    m_illness = new QLineEdit(header);
    m_illness->setObjectName(QStringLiteral("傷病名"));
    m_illness->setGeometry(twipsRect(120, 500, 14500, 330));

    // Single documents.
    QGroupBox *single = group(this, QStringLiteral("個別印刷"), 120, 2150, 7300, 5200);
    // Registers each button in m_buttons under its object name, the key used by the enabling, the
    // click connections and the print-all run. Looking up a misspelt name with operator[] would
    // add a null pointer there, so names must match exactly.
    const auto button = [this](QWidget *parent, const QString &name, const QString &text, int l, int t, int w = 2400) {
        QPushButton *b = named<QPushButton>(parent, name, text, l, t, w, 600);
        m_buttons.insert(name, b);
        return b;
    };
    button(single, QStringLiteral("Cmd_施術録表面"), QStringLiteral("施術録 表面"), 240, 360);
    button(single, QStringLiteral("Cmd_施術録裏面"), QStringLiteral("施術録 裏面"), 240, 1060);
    button(single, QStringLiteral("Cmd_レセプト"), QStringLiteral("レセプト"), 240, 1760);
    m_applicant = named<QCheckBox>(single, QStringLiteral("Chk_委任欄氏名"), QStringLiteral("（委任欄）申請者氏名を印字する"),
                                   480, 2420, 6600, 330);
    // Stays off until load has read the print flag that decides whether the tick is a choice at
    // all.
    m_applicant->setEnabled(false);
    button(single, QStringLiteral("Cmd_まる福"), QStringLiteral("まる福・まる障"), 240, 2800)->setEnabled(false);
    m_clinicName = named<QCheckBox>(single, QStringLiteral("Chk_施術欄施術所名"),
                                    QStringLiteral("（施術証明欄）施術所名を印字する"), 480, 3460, 6600, 330);
    m_clinicName->setEnabled(false);
    button(single, QStringLiteral("Cmd_往療内訳表"), QStringLiteral("往療内訳表"), 240, 3840)->setEnabled(false);
    button(single, QStringLiteral("Cmd_状態記入書"), QStringLiteral("状態記入書"), 240, 4540)->setEnabled(false);
    // The tops repeat those of the front page, back page, claim and まる福 buttons, so each style
    // button stands beside its document; moving one of those means changing this table too.
    static const int styleTop[4] = {360, 1060, 1760, 2800};
    // The index is the meaning: print reads 0 for the front page, 1 for the back page, 2 for the
    // claim and 3 for まる福. Only 2 and 3 are shown.
    for (int i = 0; i < 4; ++i) {
        QPushButton *b = named<QPushButton>(single, QStringLiteral("Chk_印刷様式_%1").arg(i),
                                            i < 2 ? QStringLiteral("×標準印刷") : QStringLiteral("標準印刷"), 2760,
                                            styleTop[i], 1600, 600);
        b->setCheckable(true);
        b->setVisible(i >= 2);
        onChange(b, this, [this, i](bool) { styleClicked(i); });
        m_style[std::size_t(i)] = b;
    }
    m_style[3]->setEnabled(false);

    QGroupBox *report = group(this, QStringLiteral("施術報告書"), 7560, 2150, 3600, 1500);
    button(report, QStringLiteral("Cmd_施術報告書"), QStringLiteral("施術報告書"), 240, 360)->setEnabled(false);
    m_doctor = named<QCheckBox>(report, QStringLiteral("Chk_医師名印字"), QStringLiteral("医師名を印字しない"), 240, 1020,
                                3200, 330);
    m_doctor->setEnabled(false);

    QGroupBox *all = group(this, QStringLiteral("全印刷"), 11300, 2150, 3700, 1500);
    button(all, QStringLiteral("Cmd_全印刷"), QStringLiteral("全印刷"), 240, 360, 2800);

    // Receipt.
    QGroupBox *receipt = group(this, QStringLiteral("施術明細書兼領収書 （A5またはA4サイズ）"), 7560, 3750, 7440, 3600);
    m_era = addEraList(receipt, QStringLiteral("年号"), 240, 400);
    m_year = digitBox(receipt, QStringLiteral("年"), 1200, 400, 450, 2);
    m_monthNo = digitBox(receipt, QStringLiteral("月"), 1900, 400, 450, 2);
    m_day = digitBox(receipt, QStringLiteral("日"), 2600, 400, 450, 2);
    // Wide enough for the last 日 in the IPA face.
    // The caption's spaces hold the 月 and 日 boxes, which take the clicks
    // there (a right click too, for their menu).
    addDialogLabel(receipt, QStringLiteral("lbl_年月日"), QStringLiteral("年　　　月　　　日"), 1680, 420, 1650, 330)
        ->setAttribute(Qt::WA_TransparentForMouseEvents);
    addDialogLabel(receipt, QStringLiteral("lbl_材料代"), QStringLiteral("材料代"), 240, 850, 1000, 330);
    // Six digits at most can be typed, so an amount entered here reaches 999999.
    m_material = digitBox(receipt, QStringLiteral("材料代"), 240, 1150, 1200, 6);
    addDialogLabel(receipt, QStringLiteral("lbl_その他名"), QStringLiteral("その他名"), 1600, 850, 1500, 330);
    m_otherName = new QLineEdit(receipt);
    m_otherName->setObjectName(QStringLiteral("その他名"));
    m_otherName->setGeometry(twipsRect(1600, 1150, 3000, 330));
    // The limit counts bytes, not characters: a Japanese character, two bytes in the Japanese ANSI
    // code page, uses up two.
    setAnsiByteLimit(m_otherName, SheetPrintOptions::その他名Bytes);
    addDialogLabel(receipt, QStringLiteral("lbl_その他"), QStringLiteral("その他"), 4700, 850, 1000, 330);
    m_other = digitBox(receipt, QStringLiteral("その他"), 4700, 1150, 1200, 6);
    m_remark = new QPlainTextEdit(receipt);
    m_remark->setObjectName(QStringLiteral("領収書備考"));
    m_remark->setGeometry(twipsRect(240, 1600, 6900, 800));
    // Tab moves on to the next control instead of putting a tab character into the remark.
    m_remark->setTabChangesFocus(true);
    setAnsiByteLimit(m_remark, SheetPrintOptions::備考Bytes);
    button(receipt, QStringLiteral("Cmd_領収書発行"), QStringLiteral("領収書　発行"), 240, 2700, 3000);
    button(receipt, QStringLiteral("Cmd_領収書金額なし"), QStringLiteral("領収書 （金額なし）"), 3500, 2700, 3600);

    // Co-payment statement.
    QGroupBox *statement = group(this, QStringLiteral("一部負担金明細書"), 120, 7450, 7300, 1500);
    m_wholeMonth = named<QRadioButton>(statement, QStringLiteral("Opt_一ヶ月分"), QStringLiteral("1ヶ月分"), 240, 420, 1400, 330);
    m_oneDay = named<QRadioButton>(statement, QStringLiteral("Opt_一日分"), QStringLiteral("1日分（"), 1700, 420, 1300, 330);
    // The group makes the two choices exclusive, so one of them is always set once the whole month
    // is checked below; the statement handler relies on that and asks only for the one-day button.
    auto *dayGroup = new QButtonGroup(statement);
    dayGroup->addButton(m_wholeMonth);
    dayGroup->addButton(m_oneDay);
    m_wholeMonth->setChecked(true);
    m_statementDay = digitBox(statement, QStringLiteral("明細書日付"), 3000, 400, 450, 2);
    addDialogLabel(statement, QStringLiteral("lbl_日"), QStringLiteral("日）"), 3500, 420, 500, 330);
    button(statement, QStringLiteral("Cmd_一部負担金明細書"), QStringLiteral("一部負担金明細書"), 4100, 300, 2900);
    // toggled fires for switching off too, hence the test: only choosing the one day sends the
    // focus to its day box.
    connect(m_oneDay, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_statementDay->setFocus();
    });

    // Consent form.
    QGroupBox *consent = group(this, QStringLiteral("同意書"), 7560, 7450, 7440, 1500);
    button(consent, QStringLiteral("Cmd_同意書"), QStringLiteral("同意書"), 240, 300, 2800);
    m_consentPatient = named<QCheckBox>(consent, QStringLiteral("Chk_同意書患者"), QStringLiteral("患者"), 3300, 420, 1200, 330);
    m_consentClinic = named<QCheckBox>(consent, QStringLiteral("Chk_同意書施術所"), QStringLiteral("施術所"), 4600, 420, 1400, 330);
    // Both parts of the consent form start ticked; Cmd_同意書_Click refuses to print once both are
    // cleared.
    m_consentPatient->setChecked(true);
    m_consentClinic->setChecked(true);

    addPageStatusBar();
    // Taken after addPageStatusBar has run, and kept because setStatus writes the progress of a
    // print there.
    m_status = StatusBar();

    installEnterFocusChain({m_era, m_year, m_monthNo, m_day, m_material, m_otherName, m_other, m_remark}, true);
    // The day box has a chain of its own, so Enter after the day leads to the statement's print
    // button and not into the receipt fields.
    installEnterFocusChain({m_statementDay, m_buttons.value(QStringLiteral("Cmd_一部負担金明細書"))});
    installSelectOnFocus({m_year, m_monthNo, m_day, m_material, m_otherName, m_other, m_statementDay});

    onClick(m_buttons[QStringLiteral("Cmd_施術録表面")], this, [this] { Cmd_施術録表面_Click(); });
    onClick(m_buttons[QStringLiteral("Cmd_施術録裏面")], this, [this] { Cmd_施術録裏面_Click(); });
    onClick(m_buttons[QStringLiteral("Cmd_レセプト")], this, [this] { Cmd_レセプト_Click(); });
    onClick(m_buttons[QStringLiteral("Cmd_まる福")], this, [this] { Cmd_まる福_Click(); });
    onClick(m_buttons[QStringLiteral("Cmd_施術報告書")], this, [this] { Cmd_施術報告書_Click(); });
    onClick(m_buttons[QStringLiteral("Cmd_全印刷")], this, [this] { Cmd_全印刷_Click(); });
    onClick(m_buttons[QStringLiteral("Cmd_一部負担金明細書")], this, [this] { Cmd_一部負担金明細書_Click(); });
    onClick(m_buttons[QStringLiteral("Cmd_領収書発行")], this, [this] { Cmd_領収書発行_Click(); });
    onClick(m_buttons[QStringLiteral("Cmd_領収書金額なし")], this, [this] { Cmd_領収書金額なし_Click(); });
    onClick(m_buttons[QStringLiteral("Cmd_同意書")], this, [this] { Cmd_同意書_Click(); });
    onClick(m_buttons[QStringLiteral("Cmd_往療内訳表")], this, [this] { Cmd_往療内訳表_Click(); });
    onClick(m_buttons[QStringLiteral("Cmd_状態記入書")], this, [this] { Cmd_状態記入書_Click(); });
}

QWidget *PrintFrm::firstField() const { return m_era; }

// ---------------------------------------------------------------- loading

void PrintFrm::showEvent(QShowEvent *event)
{
    SheetPage::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; the sheet has not been changed through another page then, so nothing is read
    // again.
    if (event->spontaneous())
        return;
    if (!m_loaded)
        load();
    else
        deriveState();
}

// Runs once, at the first show. The order counts: the month is needed by the steps below it, the
// era list must be filled before a stored era can be selected in it, and the default date may only
// fill what the stored fields left blank. The window is enabled last, so no button can be used
// with half the state read.
void PrintFrm::load()
{
    // Set before any work, so that another show event arriving during the load takes the
    // deriveState path and does not fill the era list twice.
    m_loaded = true;
    move(0, 0);
    // The print's work tables are opened behind the drawn window, not at the first print.
    // A page unloaded before that (hidden, and deleted later) may outlive the sheet
    // window whose work connection its host names: it opens nothing.
    whenFirstPainted(this, [this] {
        if (isVisible() && m_host.work)
            PrintWorkTables::makeAhead(m_host.work);
    });
    if (m_host.context)
        m_currentMonth = m_host.context().CurrentMonth;
    if (m_host.month) {
        try {
            // Adding the first item to an empty combo box makes it current. The blocker keeps that
            // from being signalled as a choice, and the index -1 afterwards returns the list to no
            // era.
            const QSignalBlocker blocker(m_era);
            for (const EraItem &e : erasByFlag(*m_host.month, QStringLiteral("使用FLG")))
                m_era->addItem(e.first, e.second);
            m_era->setCurrentIndex(-1);
        } catch (const DbError &e) {
            // The load goes on after this box: the page still opens, with an era list that may be
            // empty, which receiptDefault allows for.
            MessageService::show(printFailureText(e.message()), QStringLiteral("印刷"), MsgIcon::Critical,
                                 MsgButtons::Ok, 1, this);
        }
    }
    fillReceiptFields();
    // The windows are read once and the same snapshot serves both the default date and the derived
    // state; without a host function an empty set of windows is used.
    const SheetWindows w = m_host.windows ? m_host.windows() : SheetWindows{};
    const SheetSnapshot sheet = readSheetWindows(w);
    const SheetValue value = parseSheet(sheet);
    receiptDefault(value.technique);
    deriveState(w, sheet, value);

    // The print flags of 印字位置.INI; a set flag prints the name on every claim.
    m_applicantPrint = int(ReadMarginIni(QStringLiteral("申請者名"), QStringLiteral("PRINT"), 0));
    // Only a flag of 0 leaves the tick to the user. Any other value disables the box, and print
    // passes the flag on through the context.
    m_applicant->setEnabled(m_applicantPrint == 0);
    m_welfareClinicPrint = int(ReadMarginIni(QStringLiteral("まる福施術所名"), QStringLiteral("PRINT"), 0));
    m_clinicName->setEnabled(m_welfareClinicPrint == 0);
    setEnabled(true);
}

void PrintFrm::fillReceiptFields()
{
    // Without stored options the boxes keep their blank state, and copyReceiptFields has nowhere
    // to write to either.
    if (!m_host.options)
        return;
    const SheetPrintOptions &o = *m_host.options;
    // Whole, past the places a person types: leaving the page copies them back.
    setTextPastLimit(m_year, o.領収書（年）);
    setTextPastLimit(m_monthNo, o.領収書（月）);
    setTextPastLimit(m_day, o.領収書（日）);
    setTextPastLimit(m_material, o.領収書（材料代）);
    setTextPastLimit(m_other, o.領収書（その他）);
    m_otherName->setText(o.領収書（その他名）);
    setStoredPlainText(m_remark, o.領収書（備考）);
    // No box of the window shows it: kept as stored, never taken for another form.
    m_receiptForm = o.領収書（形式）;
    // Code 0 means that no era is stored, and the list stays as it is. A code missing from the
    // list makes findData return -1, which shows no era; receiptOptions then keeps the stored
    // code.
    const qint64 era = parseReceipt(o).eraCode;
    if (era != 0) {
        const int at = m_era->findData(QString::number(era));
        m_era->setCurrentIndex(at);
    }
    // Only a stored 1 ticks the box; any other number shows it clear, and leaving the page writes
    // 0 for it.
    m_applicant->setChecked(o.委任欄氏名FLG == 1);
    m_clinicName->setChecked(o.福祉施術所名FLG == 1);
}

// Proposes the last treated day of the month as the receipt date. With the month 2024/05/01 and
// the 20th as last treated day, the boxes get year 6 (of Reiwa), month 5 and day 20.
void PrintFrm::receiptDefault(const SheetTechnique &technique)
{
    // One part other than 0 is enough to keep the whole date, so a partly filled date is never
    // mixed with the proposal.
    if (wholeNumberOf(m_year->text()) != 0 || wholeNumberOf(m_monthNo->text()) != 0
        || wholeNumberOf(m_day->text()) != 0)
        return;
    const std::optional<int> day = lastTreatedDay(treatedDays(technique));
    // A month without a treated day gives no proposal, and the date boxes stay as they were.
    if (!day)
        return;
    const QString &month = m_currentMonth;
    // Takes the first entry of the list, or no era when the list could not be filled.
    m_era->setCurrentIndex(m_era->count() > 0 ? 0 : -1);
    m_year->setText(FormatEra(month, QStringLiteral("e")).value_or(QString()));
    m_monthNo->setText(QString::number(dateFromStored(month).month()));
    m_day->setText(QString::number(*day));
}

// Reads the windows afresh for a page that is shown again, since the sheet can have changed on
// other pages meanwhile; load calls the other overload with the snapshot it already has.
void PrintFrm::deriveState()
{
    const SheetWindows w = m_host.windows ? m_host.windows() : SheetWindows{};
    const SheetSnapshot sheet = readSheetWindows(w);
    deriveState(w, sheet, parseSheet(sheet));
}

// Brings the header, buttons and captions in line with the sheet and the databases. It runs at
// every show by the program, so it must not undo what the user chose: the style ticks are taken
// from the state only the first time, apart from the claim's, which is cleared when the claim has
// no form.
void PrintFrm::deriveState(const SheetWindows &w, const SheetSnapshot &sheet, const SheetValue &value)
{
    // The header shows the windows' texts as they are.
    m_id->setText(sheet.main.患者ID);
    m_name->setText(sheet.main.患者名);
    m_kind->setText(sheet.main.保険種別);
    m_kindCaption->setText(value.main.acupuncture() ? QStringLiteral("（鍼灸）") : QStringLiteral("（ﾏｯｻｰｼﾞ）"));
    // The separator is added only between two texts: 腰痛症 and 五十肩 give 腰痛症、五十肩, while either one
    // alone appears without it.
    QString illness = sheet.sick.傷病名;
    const QString other = sheet.sick.傷病名その他.trimmed();
    if (!illness.trimmed().isEmpty() && !other.isEmpty())
        illness += QStringLiteral("、");
    m_illness->setText(illness + other);

    // The welfare part comes from the texts shown on the main window, parsed separately from the
    // sheet value. The month has to be added by hand before the state is read.
    PrintLoadInputs in = printLoadInputs(value, parseShown(readShownTexts(w.main)).welfare);
    in.currentMonth = m_currentMonth;
    try {
        if (m_host.month && m_host.work)
            m_state = readPrintLoadState(*m_host.month, *m_host.work, in);
    } catch (const DbError &e) {
        // Falls back to a default state, so that the buttons and styles do not go on showing what
        // was read for an earlier state of the sheet.
        m_state = PrintLoadState{};
        MessageService::show(printFailureText(e.message()), QStringLiteral("印刷"), MsgIcon::Critical, MsgButtons::Ok,
                             1, this);
    }
    m_buttons[QStringLiteral("Cmd_レセプト")]->setEnabled(m_state.claimHasForm);
    m_style[2]->setEnabled(m_state.claimHasForm);
    m_reimbursement->setVisible(m_state.reimbursement());
    m_buttons[QStringLiteral("Cmd_まる福")]->setEnabled(m_state.welfare);
    m_style[3]->setEnabled(m_state.welfare);
    QPushButton *breakdown = m_buttons[QStringLiteral("Cmd_往療内訳表")];
    breakdown->setEnabled(m_state.breakdown);
    // The strike-out is set on a copy of the button's font and handed back, as font() gives no
    // access to the font in use. It is independent of whether the button is enabled.
    QFont struck = breakdown->font();
    struck.setStrikeOut(m_state.breakdownStruck);
    breakdown->setFont(struck);

    // The styles read at the first load tick their boxes; later the user's ticks stay.
    if (!m_stylesRead) {
        m_stylesRead = true;
        m_style[2]->setChecked(m_state.claimStyleTicked);
        m_style[3]->setChecked(m_state.welfareStyleTicked);
    }
    // From the state, not the box: while the load runs the whole window is
    // disabled, and so would every box read through it.
    if (!m_state.claimHasForm)
        m_style[2]->setChecked(false);
    // Setting a check state that a button already has signals nothing, so the captions are painted
    // here regardless of whether a tick changed.
    for (int i = 0; i < 4; ++i)
        paintStyle(i);

    // An old month outweighs the style setting: the claim is marked 旧様式 in such a month even when
    // claimStyle is not 0. The まる福 caption depends on the month alone, the consent form's on its
    // own style alone.
    const bool oldMonth = isOldStyleMonth(m_currentMonth);
    m_buttons[QStringLiteral("Cmd_レセプト")]->setText(m_state.claimStyle == 0 || oldMonth ? QStringLiteral("レセプト【旧様式】")
                                                                                          : QStringLiteral("レセプト"));
    m_buttons[QStringLiteral("Cmd_まる福")]->setText(oldMonth ? QStringLiteral("まる福・まる障【旧様式】")
                                                              : QStringLiteral("まる福・まる障"));
    m_buttons[QStringLiteral("Cmd_同意書")]->setText(m_state.consentStyle == 0 ? QStringLiteral("同意書 【旧様式】")
                                                                               : QStringLiteral("同意書"));
    m_buttons[QStringLiteral("Cmd_施術報告書")]->setEnabled(m_state.report);
    m_doctor->setEnabled(m_state.report);
    m_buttons[QStringLiteral("Cmd_状態記入書")]->setEnabled(m_state.conditionStatement);
}

// Makes the caption and colour follow the tick: navy データ印刷 when checked, black 標準印刷 when not.
// Buttons 0 and 1 are hidden and keep the caption they were built with.
void PrintFrm::paintStyle(int i)
{
    QPushButton *b = m_style[std::size_t(i)];
    if (i < 2)
        return;
    QPalette p = b->palette();
    if (b->isChecked()) {
        b->setText(QStringLiteral("データ印刷"));
        p.setColor(QPalette::ButtonText, navy());
    } else {
        b->setText(QStringLiteral("標準印刷"));
        p.setColor(QPalette::ButtonText, Qt::black);
    }
    b->setPalette(p);
}

void PrintFrm::styleClicked(int i)
{
    paintStyle(i);
    QPushButton *all = m_buttons[QStringLiteral("Cmd_全印刷")];
    // A disabled button cannot take the focus. isEnabled also covers the window, so a change of
    // tick during load, while the page is still disabled, moves no focus.
    if (all->isEnabled())
        all->setFocus();
}

// ---------------------------------------------------------------- leaving

SheetPrintOptions PrintFrm::receiptOptions() const
{
    // Collects the boxes into a new value without touching the host's options. Storing the page
    // and checking or printing the receipt all go through here, so they work from the same texts.
    SheetPrintOptions o;
    o.領収書（年号） = listCode(m_era);
    // A stored code its list has no era of shows none and stays as stored:
    // the print refuses it, and leaving the page keeps it, until an era is chosen.
    if (m_era->currentIndex() < 0 && m_host.options && parseReceipt(*m_host.options).eraCode != 0)
        o.領収書（年号） = trimmedText(m_host.options->領収書（年号）);
    o.領収書（年） = trimmedText(m_year->text());
    o.領収書（月） = trimmedText(m_monthNo->text());
    o.領収書（日） = trimmedText(m_day->text());
    o.領収書（材料代） = trimmedText(m_material->text());
    o.領収書（その他） = trimmedText(m_other->text());
    o.領収書（その他名） = trimmedText(m_otherName->text());
    o.領収書（備考） = trimmedText(storedPlainText(m_remark));
    o.領収書（形式） = m_receiptForm;
    // The ticks are stored as 1 and 0, the form fillReceiptFields reads back, and a disabled box
    // is stored by its tick all the same.
    o.委任欄氏名FLG = m_applicant->isChecked() ? 1 : 0;
    o.福祉施術所名FLG = m_clinicName->isChecked() ? 1 : 0;
    return o;
}

// Replaces the host's options as a whole. A field added to SheetPrintOptions must therefore be set
// in receiptOptions too, or it would fall back to its default whenever the page is left.
void PrintFrm::copyReceiptFields()
{
    if (m_host.options)
        *m_host.options = receiptOptions();
}

void PrintFrm::leave(int target)
{
    // Copied before the host is called, so the options are already up to date when its leave runs;
    // hideToMain keeps the same order.
    copyReceiptFields();
    if (m_host.leave)
        m_host.leave(target);
}

void PrintFrm::hideToMain()
{
    copyReceiptFields();
    if (m_host.hide)
        m_host.hide();
    else
        hide();
}

// Handles the page's function keys before the watched widget sees them; returning true ends the
// event there. The tests run from the specific combinations to the general one at the end, so
// moving that one up would swallow Alt+F4 and plain Escape.
bool PrintFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Keys on the numeric pad carry an extra modifier; without removing it they would not
        // compare equal to the plain combinations below.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const int k = key->key();
        if (k >= Qt::Key_F5 && k <= Qt::Key_F9 && mods == Qt::ShiftModifier) {
            // Shift+F5 to Shift+F8 give leave(-1), 0, 1 and 2, the same targets as the page bar.
            // Shift+F9 stands for this page itself, so it is taken without any action.
            if (k != Qt::Key_F9)
                runCommand([this, k] { leave(k - Qt::Key_F6); });
            return true;
        }
        if (k == Qt::Key_F4 && mods == Qt::AltModifier) {
            close(); // held as the window system's close is, while a print runs
            return true;
        }
        if (k == Qt::Key_Escape && mods == Qt::NoModifier) {
            m_era->setFocus();
            return true;
        }
        // Also stops plain F4, which would otherwise open the list of a focused combo box, and
        // plain F5.
        if (k == Qt::Key_F5 || k == Qt::Key_F4 || k == Qt::Key_Escape)
            return true; // with other modifiers: nothing
    }
    return QWidget::eventFilter(watched, event);
}

void PrintFrm::closeEvent(QCloseEvent *event)
{
    // No close command: every close goes back to the main window, Alt+F4 and
    // the window system's alike. While a print runs the window stays: the
    // print stops before its next document, and the close comes here once it
    // has stopped (takeProgramWindow).
    event->ignore();
    hideToMain();
}

// ---------------------------------------------------------------- documents

void PrintFrm::setStatus(const QString &text) { setProgress(m_status, text); }

// The common path of the document buttons. lead is a status text shown before the work starts, or
// empty. Returns true when the preview opened; the same result stays in m_lastPrinted, because the
// click handlers return nothing and the print-all run has to learn it.
bool PrintFrm::print(SheetDocument document, const QString &lead)
{
    const Step printing;
    // The status line is the print's until it ends, however it ends.
    ProgressScope progress([this](const QString &text) { setStatus(text); });
    if (!lead.isEmpty())
        progress(lead);
    // Reset before the first way out, so that a refusal below cannot be mistaken for the success
    // of the document before it.
    m_lastPrinted = false;
    if (!m_host.context || !m_host.work)
        return false;
    // The context is asked for anew at each print and kept as a local copy; the two flags read at
    // load and the progress sink are added to that copy.
    PrintDataContext ctx = m_host.context();
    ctx.ApplicantNamePrint = m_applicantPrint;
    ctx.WelfareClinicNamePrint = m_welfareClinicPrint;
    ctx.showProgress = progress.sink();
    SheetOnScreen sheet;
    try {
        // The sheet is read at the moment of printing and not taken from the last deriveState, so
        // the document shows what the windows hold now.
        sheet = readSheetOnScreen(m_host.windows(), *m_host.work);
    } catch (const DbError &e) {
        progress.clear();
        MessageService::show(printFailureText(e.message()), QStringLiteral("印刷"), MsgIcon::Critical, MsgButtons::Ok,
                             1, this);
        return false;
    }
    // A receipt box holding what the receipt cannot print as it stands (a
    // value stored elsewhere: a negative amount, a 13th month, an era code of
    // no era) is named with the patient, as every print path names it, and
    // never printed as something else.
    if (document == SheetDocument::Receipt) {
        if (const std::optional<BoxFault> fault = receiptFault(receiptOptions())) {
            progress.clear();
            const PrintMessage refused = sheetValueRefusal(printedPatient(sheet.main.患者ID.trimmed, sheet.main.患者名),
                                                           *fault, QStringLiteral("領収書"));
            MessageService::show(refused.text, refused.title, refused.icon, MsgButtons::Ok, 1, this);
            // The fault names its box by object name, so the names given in build decide whether
            // the focus can go to the faulty field; an unknown name just leaves the focus where it
            // is.
            if (auto *box = findChild<QWidget *>(fault->box))
                box->setFocus();
            return false;
        }
    }
    // Every document but the consent form charges the sheet: a まる福 amount
    // no box takes would be charged as it stands, a day's stored code no box
    // stands for as the choice its box shows. The check every print path
    // makes, here of the sheet on screen.
    if (document != SheetDocument::Consent) {
        // Unlike the receipt check, this moves no focus, since what it refuses lies in the sheet's
        // values and not in a box of this page.
        const SheetTechnique &t = sheet.technique;
        if (const std::optional<PrintMessage> refused =
                chargedValueRefusal(sheet.main, sheet.visitRows, days::unlistedDayCode(t.days, t.w_INDEX + 1))) {
            progress.clear();
            MessageService::show(refused->text, refused->title, refused->icon, MsgButtons::Ok, 1, this);
            return false;
        }
    }
    DocumentChoices c;
    // The order follows PrintWindowValues: insurance system, applicant's name, clinic's name. The
    // styles here and below come from m_state, so they are those of the last time the page was
    // shown.
    c.window = {m_state.insuranceSystem, m_applicant->isChecked(), m_clinicName->isChecked()};
    c.frontDataOnly = m_style[0]->isChecked();
    c.backDataOnly = m_style[1]->isChecked();
    c.claimDataOnly = m_style[2]->isChecked();
    c.welfareDataOnly = m_style[3]->isChecked();
    c.claimStyle = m_state.claimStyle;
    c.doctorHidden = m_doctor->isChecked();
    // Holds {0, 0}, the whole month, except while the co-payment handler is printing.
    c.statementMode = m_statementChoice.first;
    c.statementDay = m_statementChoice.second;
    // The era goes along twice: as the name shown in the list and, inside the parsed fields, as
    // its code. With no era selected the name is empty.
    c.receipt = {m_era->currentText(), parseReceipt(receiptOptions())};
    c.consentPatient = m_consentPatient->isChecked();
    c.consentClinic = m_consentClinic->isChecked();
    c.consentStyle = m_state.consentStyle;
    m_lastPrinted = printSheetDocument(document, ctx, sheet, c, progress.sink(), this);
    return m_lastPrinted;
}

void PrintFrm::Cmd_施術録表面_Click() { print(SheetDocument::FrontPage); }
void PrintFrm::Cmd_施術録裏面_Click() { print(SheetDocument::BackPage); }
void PrintFrm::Cmd_レセプト_Click() { print(SheetDocument::Claim); }
void PrintFrm::Cmd_まる福_Click() { print(SheetDocument::Welfare); }
void PrintFrm::Cmd_施術報告書_Click() { print(SheetDocument::TreatmentReport); }

// Checks the day before anything is printed, then passes the choice to print through
// m_statementChoice, as print itself has no parameter for it.
void PrintFrm::Cmd_一部負担金明細書_Click()
{
    const int mode = m_oneDay->isChecked() ? 1 : 0;
    // The day as a number rounded to the nearest whole one; 0 for no number.
    bool numeric = false;
    // "07" gives 7. An empty box is no number and gives 0, which is refused below when one day was
    // chosen.
    const double typed = m_statementDay->text().trimmed().toDouble(&numeric);
    const int day = numeric ? int(std::lround(typed)) : 0;
    if (mode == 1) {
        const QDate month = QDate::fromString(m_currentMonth, QStringLiteral("yyyy/MM/dd"));
        // The day must exist in the sheet's own month: in February 2024 the 29th passes and the
        // 30th is refused. For the whole month the box is not checked at all.
        if (day == 0 || !QDate(month.year(), month.month(), day).isValid()) {
            MessageService::show(QStringLiteral("[日付]を確認してください。"), QStringLiteral("日付 不正"),
                                 MsgIcon::Critical, MsgButtons::Ok, 1, this);
            m_statementDay->setFocus();
            return;
        }
    }
    m_statementChoice = {mode, day};
    print(SheetDocument::Copayment, QStringLiteral("※※　明細データ 作成中　※※"));
    // Put back to the whole month after the print, whether it succeeded or not, because print
    // copies this pair into the choices of every document.
    m_statementChoice = {0, 0};
}

void PrintFrm::Cmd_領収書発行_Click() { print(SheetDocument::Receipt); }
void PrintFrm::Cmd_領収書金額なし_Click() { print(SheetDocument::ReceiptWithoutAmounts); }

void PrintFrm::Cmd_同意書_Click()
{
    // With neither part ticked there would be nothing to print on the form, so the handler stops
    // before print is entered.
    if (!m_consentPatient->isChecked() && !m_consentClinic->isChecked()) {
        MessageService::show(QStringLiteral("印刷する項目を選択してください。"), QStringLiteral("同意書"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        return;
    }
    print(SheetDocument::Consent);
}

void PrintFrm::Cmd_往療内訳表_Click()
{
    print(SheetDocument::VisitBreakdown, QStringLiteral("※※　明細データ 作成中　※※"));
}

void PrintFrm::Cmd_状態記入書_Click() { print(SheetDocument::ConditionStatement); }

// Prints six documents in a fixed order, from the condition statement to the front page. The
// treatment report, the co-payment statement, the receipts and the consent form are not among them
// and have to be printed by their own buttons.
void PrintFrm::Cmd_全印刷_Click()
{
    // Each document only while its button is enabled at that moment; a document
    // that could not be built (its one message shown) ends the run.
    const std::pair<const char16_t *, void (PrintFrm::*)()> steps[] = {
        {u"Cmd_状態記入書", &PrintFrm::Cmd_状態記入書_Click},
        {u"Cmd_往療内訳表", &PrintFrm::Cmd_往療内訳表_Click},
        {u"Cmd_まる福", &PrintFrm::Cmd_まる福_Click},
        {u"Cmd_レセプト", &PrintFrm::Cmd_レセプト_Click},
        {u"Cmd_施術録裏面", &PrintFrm::Cmd_施術録裏面_Click},
        {u"Cmd_施術録表面", &PrintFrm::Cmd_施術録表面_Click},
    };
    // Spans the whole run, around the Step that each print makes for itself, so the run counts as
    // one piece of work between documents too.
    const Step printing;
    for (const auto &[name, handler] : steps) {
        if (Step::closeAsked())
            return;
        // A disabled document is passed over without ending the run; the names in the table must
        // equal the keys under which build registered the buttons.
        if (!m_buttons[QString::fromUtf16(name)]->isEnabled())
            continue;
        (this->*handler)();
        // The handlers return nothing, so the result is read from the member print has just set. A
        // refused value stops the run here as a failed build does.
        if (!m_lastPrinted)
            return;
        // The preview just shown draws, and a close that came meanwhile is
        // held now: the run stops before its next document.
        takeStepEvents({StepTakeAllMs, {}});
    }
}

} // namespace kb::sheet
