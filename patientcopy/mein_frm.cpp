/*
 * Copies one patient's data from the current month's database into that of another month. start()
 * comes first: it opens the databases, finds the current month and fills the list of target
 * months. An ID that is typed or picked in the search goes through lookUp(), which fills the
 * source labels, and a change of the ID text empties them again, so copy() can take a filled name
 * as the sign of a finished lookup. copy() then opens the target month, settles which ID to use
 * there and leaves the transfer to copySheet(). Closing the window closes both databases.
 */
#include "patientcopy/mein_frm.h"

#include "common/apppaths.h"
#include "common/command.h"
#include "common/formparts.h"
#include "common/monthdb.h"
#include "common/patient_frm.h"
#include "common/patientpager.h"
#include "common/programstart.h"
#include "common/scriptedinput.h"
#include "common/step.h"
#include "common/textentry.h"
#include "common/windowplacement.h"
#include "patientcopy/patientcopy.h"
#include "platform/messageservice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

namespace kb::patientcopy {

const QString MEIN_Frm::Caption = QStringLiteral("受療者データ複写");
const QString MEIN_Frm::RunningText = QStringLiteral("『受療者複写』は既に開かれています。");

namespace {

// Colours are written with blue in the high byte and red in the low one: 0x00800000 is #000080,
// and 0x00804000 below is #004080.
constexpr unsigned Navy = 0x00800000;
constexpr unsigned HeadingBack = 0x00804000;
// The leading asterisk is more than decoration: copy() refuses a choice that starts with one,
// which keeps the current month from being its own target.
const QString CurrentMonthItem = QStringLiteral("**月度を選択**");
const QString InputErrorTitle = QStringLiteral("入力エラー");

// Gives the "#rrggbb" form that style sheets take, so 0x00C0FFFF becomes #ffffc0.
QString colour(unsigned bgr) { return bgrColor(bgr).name(); }

// A size of 0 keeps the size the widget has. Bold is set on each call, so a later call without it
// takes bold away again.
void setFace(QWidget *w, const char *face, int points = 0, bool bold = false)
{
    QFont f = w->font();
    f.setFamily(ipaFontFamily(QString::fromUtf8(face)));
    if (points > 0)
        f.setPointSize(points);
    f.setBold(bold);
    w->setFont(f);
}

// The place is relative to the parent, so a label inside a frame is measured from the corner of
// that frame.
QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, const QRect &place)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    setFace(label, "ＭＳ Ｐゴシック");
    return label;
}

// The headings share one column: 330 + 1700 = 2030 twips, just past the 2025 where the fields
// beside them begin, so the borders meet.
QLabel *heading(QWidget *parent, const QString &name, const QString &text, int top)
{
    QLabel *label = makeLabel(parent, name, text, twipsRect(330, top, 1700, 450));
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Box);
    label->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; }").arg(colour(HeadingBack)));
    return label;
}

// Starts empty; lookUp() writes the text and clearSource() takes it away. setFace() runs a second
// time here because makeLabel() has already set the font without bold.
QLabel *valueLabel(QWidget *parent, const QString &name, const QRect &place, bool bold = false)
{
    QLabel *label = makeLabel(parent, name, QString(), place);
    label->setFrameShape(QFrame::Box);
    label->setStyleSheet(QStringLiteral("QLabel { background: white; }"));
    setFace(label, "ＭＳ Ｐゴシック", 0, bold);
    return label;
}

QGroupBox *frame(QWidget *parent, const QString &name, const QString &title, const QRect &place)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(name);
    box->setGeometry(place);
    // The selector limits the colour to the group box and its title; the labels inside keep their
    // own colours.
    box->setStyleSheet(QStringLiteral("QGroupBox { color: %1; }").arg(colour(Navy)));
    setFace(box, "ＭＳ Ｐゴシック");
    return box;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &text, const QRect &place)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(place);
    setFace(b, "ＭＳ Ｐゴシック");
    return b;
}

} // namespace

// The date is taken once, when the window is built, and goes to copySheet() later. A window left
// open past midnight goes on using the day it was opened.
MEIN_Frm::MEIN_Frm(QWidget *parent) : QWidget(parent), m_today(QDate::currentDate())
{
    setObjectName(QStringLiteral("MEIN_Frm"));
    setWindowTitle(Caption);
    buildWindow();
    installApostropheFilter(this);
}

// closeEvent() unloads the search window too. This call serves a window destroyed without being
// closed, as after a failed start, so unload() has to bear being called twice.
MEIN_Frm::~MEIN_Frm()
{
    Patient_Frm::unload();
}

void MEIN_Frm::buildWindow()
{

    // The title panel over its shadow.
    for (const auto &[name, left, top, fill] :
         {std::tuple{"Shape_3", 450, 330, 0x00808080u}, std::tuple{"Shape_2", 375, 240, 0x00C0FFFFu}}) {
        // Later siblings lie on top of earlier ones, so the shadow is made first, then the panel,
        // then the title. The shadow stands 75 twips to the right of the panel and 90 below it.
        auto *shape = new QFrame(this);
        shape->setObjectName(QString::fromUtf8(name));
        shape->setGeometry(twipsRect(left, top, 3750, 600));
        shape->setStyleSheet(QStringLiteral("QFrame { background: %1; border: 1px solid %2; }")
                                 .arg(colour(fill), colour(0x00404040)));
    }
    QLabel *title = makeLabel(this, QStringLiteral("Label_29"), QStringLiteral("受療者データ 複写"),
                              twipsRect(585, 330, 3345, 420));
    title->setAlignment(Qt::AlignCenter);
    setFace(title, "ＭＳ Ｐゴシック", 14, true);
    title->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(colour(Navy)));

    // Wide enough for "[ 12月分 ]" in its large face, short of 終了.
    m_当月度 = makeLabel(this, QStringLiteral("当月度"), QString(), twipsRect(4290, 375, 2340, 495));
    setFace(m_当月度, "ＭＳ Ｐゴシック", 24);
    m_当月度->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(colour(Navy)));

    m_esc = button(this, QStringLiteral("Cmd_Esc"), QStringLiteral("終了"), twipsRect(6690, 240, 1600, 700));
    onCloseClick(m_esc, this);

    // The source.
    QGroupBox *source = frame(this, QStringLiteral("Frame_個別印刷"), QStringLiteral("コピー元"),
                              twipsRect(375, 1410, 6975, 2850));
    heading(source, QStringLiteral("Label_12"), QStringLiteral("患者ID※"), 600);
    heading(source, QStringLiteral("Label_13"), QStringLiteral("患者名"), 1050);
    heading(source, QStringLiteral("Label_15"), QStringLiteral("保険種別"), 1500);
    heading(source, QStringLiteral("Label_14"), QStringLiteral("傷病名"), 1950);
    m_id = new QLineEdit(source);
    m_id->setObjectName(QStringLiteral("患者ID"));
    m_id->setGeometry(twipsRect(2025, 600, 945, 450));
    setCharacterLimit(m_id, 4);
    m_id->setAlignment(Qt::AlignCenter);
    setFace(m_id, "ＭＳ Ｐ明朝");
    setImeMode(m_id, ImeModeDisabled);
    installSelectOnFocus({m_id});
    m_id->installEventFilter(this);
    // This also runs when code sets the text. enterId() and search() therefore set the ID first
    // and look it up afterwards; the other way round the fresh labels would be emptied.
    connect(m_id, &QLineEdit::textChanged, this, [this] { clearSource(); });
    QPushButton *find = button(source, QStringLiteral("Cmd_検索"), QStringLiteral("検索 （F1）"),
                               twipsRect(3225, 330, 1400, 690));
    // Takes the focus by a click but is no stop for Tab; the keyboard reaches the search with F1
    // from the ID box.
    find->setFocusPolicy(Qt::ClickFocus);
    onClick(find, this, [this] { search(); });
    m_name = valueLabel(source, QStringLiteral("患者名"), twipsRect(2025, 1050, 2600, 450), true);
    m_insurance = valueLabel(source, QStringLiteral("保険種別"), twipsRect(2025, 1500, 2600, 450));
    m_kind = makeLabel(source, QStringLiteral("施術別"), QStringLiteral("（マッサージ）"), twipsRect(4755, 1590, 1740, 285));
    m_kind->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFace(m_kind, "ＭＳ Ｐゴシック", 0, true);
    m_kind->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(colour(Navy)));
    m_illness = valueLabel(source, QStringLiteral("傷病名"), twipsRect(2025, 1950, 4650, 450));

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setGeometry(twipsRect(2490, 4320, 1785, 1170));
    picture->setAlignment(Qt::AlignCenter);
    picture->setText(QStringLiteral("▼"));
    setFace(picture, "ＭＳ Ｐゴシック", 36, true);
    picture->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(colour(Navy)));

    // The target.
    QGroupBox *target = frame(this, QStringLiteral("Frame1"), QStringLiteral("コピー先"), twipsRect(375, 5460, 6975, 2400));
    heading(target, QStringLiteral("Label_7"), QStringLiteral("月度"), 600);
    m_months = new QComboBox(target);
    m_months->setObjectName(QStringLiteral("月度"));
    m_months->setGeometry(twipsRect(2025, 600, 2800, 435));
    m_months->setEditable(false);
    setFace(m_months, "ＭＳ ゴシック");
    m_months->installEventFilter(this);
    m_run = button(target, QStringLiteral("Cmd_実行"), QStringLiteral("コピー実行"), twipsRect(4950, 435, 1700, 690));
    onClick(m_run, this, [this] { copy(); });
    const struct { const char *name, *text; int left, top; } help[] = {
        {"Label_1", "※現在の月度から、前後１年間分がリスト表示されます。", 180, 1230},
        {"Label_3", "更に先のへ移動するには、目的の月度がリスト表示されるまで", 180, 1530},
        {"Label_4", "先の月度への切替を繰り替えて下さい。", 180, 1845},
        {"Label_2", "（過去への切替も同様です）", 4020, 1860},
    };
    for (const auto &h : help) {
        // 6975 is the width of the frame around it: each line runs from its own left edge to 60
        // twips short of the right border, so the two numbers change together.
        QLabel *l = makeLabel(target, QString::fromUtf8(h.name), QString::fromUtf8(h.text),
                              QRect(twips(h.left), twips(h.top), twips(6975 - h.left - 60), twips(300)));
        QFont f = l->font();
        f.setPointSize(9);
        l->setFont(f);
    }

    m_status = addStatusBar(this, 8475, 8715);
    setWholeSize(this, QSize(twips(8475), twips(8715)));

    // Tab follows the work: the ID, the target month, the copy button, then the exit.
    setTabOrder(m_id, m_months);
    setTabOrder(m_months, m_run);
    setTabOrder(m_run, m_esc);
}

// An empty text clears the display. Once copy() has shown its first message, it clears it on each
// of its ways out.
void MEIN_Frm::showProgress(const QString &text)
{
    setProgress(m_status, text);
}

void MEIN_Frm::failStartup(const QString &text)
{
    failProgramStart(text, Caption, this);
}

void MEIN_Frm::showDbError(const QString &engineText)
{
    showUpdateErrorBox(engineText, this);
}

// The order matters: the single-instance check comes before the window is taken over, and the
// databases are open before the month is read from them. On false the caller must not enter the
// event loop; main() then returns 1.
bool MEIN_Frm::start()
{
    // Before anything of the window is shown: a start that may not go on says so alone.
    if (!announceSingleInstance(m_registry, {Caption, RunningText}))
        return false;
    takeProgramWindow(this, &m_registry, TitleBarClose::Closes);
    // Progress and engine errors come back through the two lambdas, each with its own display. An
    // empty result ends the start with no further message from here.
    const std::optional<SheetProgramStart> opened = openSheetProgramDatabases(
        this, m_month, m_work, [this](const QString &text) { showProgress(text); },
        [this](const QString &engineText) { failStartup(engineText); });
    if (!opened)
        return false;
    m_institutionId = opened->institutionId;
    showProgress(QStringLiteral("※※ レコードセット オープン中 ※※"));

    try {
        showProgress(QStringLiteral("※※ 管理マスタ・施術情報 取得中 ※※"));
        const std::optional<QVariantMap> row = selectCurrentInstitution(m_month, m_institutionId);
        // A missing row and a row without a usable 月度 both end as an invalid date, so the one
        // check below covers both.
        const QDate month = row ? row->value(QStringLiteral("月度")).toDate() : QDate();
        if (!month.isValid()) {
            showControlRowFault(BracketStyle::Corner);
            fatalExit();
            // Needed in case fatalExit() comes back to its caller: the lines below count on a
            // valid month.
            return false;
        }
        // The day is set to 1 because the loop below compares whole dates: a stored 17th of May
        // would otherwise not equal an entry for the 1st.
        m_currentMonth = QDate(month.year(), month.month(), 1);
        m_当月度->setText(monthLabelText(m_currentMonth));

        showProgress(QStringLiteral("※※　月度 確認中　※※※"));
        m_targetMonths = buildMonthList(appPaths().DataFolder, m_currentMonth);
        // Stays -1 when the current month is not in the list. The box then shows no choice, and
        // copy() refuses until one is made.
        int current = -1;
        for (const TargetMonth &m : std::as_const(m_targetMonths)) {
            if (m.month == m_currentMonth) {
                // The count before the item is added is the index it will get: with twelve items
                // already there, the current month becomes index 12.
                current = m_months->count();
                m_months->addItem(CurrentMonthItem);
            } else {
                m_months->addItem(m.label);
            }
        }
        m_months->setCurrentIndex(current);
    } catch (const DbError &e) {
        failStartup(e.message());
        return false;
    }
    showProgress(QString());
    activateWindow();
    m_id->setFocus(Qt::OtherFocusReason);
    startScriptedInput();
    return true;
}

// An empty name is what makes copy() refuse, so this also withdraws the source and not just its
// display. The ID itself stays.
void MEIN_Frm::clearSource()
{
    for (QLabel *l : {m_name, m_insurance, m_kind, m_illness})
        l->clear();
}

void MEIN_Frm::enterId()
{
    if (m_id->text().trimmed().isEmpty()) {
        MessageService::show(QStringLiteral("『患者ＩＤ』を入力してください。"), QStringLiteral("患者ＩＤ 不正"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        selectActiveText(m_id);
        return;
    }
    // The box takes the normalised form before the lookup, so that the ID shown, the one looked up
    // and the one copy() reads later are the same text.
    m_id->setText(normalisedPatientId(m_id->text()));
    lookUp();
}

void MEIN_Frm::search()
{
    // The search takes events as it ends: a close waits for the lookup.
    const Step searching;
    // With an empty result the ID and the labels stay as they were before the search.
    const QString picked = Patient_Frm::pick(m_month, m_institutionId, this);
    if (picked.isEmpty())
        return;
    // Goes past the box's limit of four characters on purpose: an ID cut short could belong to
    // another patient.
    setTextPastLimit(m_id, picked);
    lookUp();
}

// Works on whatever ID the box holds and reads the current month's database. The labels are filled
// together and only after a successful read; in the other two cases a message is shown and the ID
// is selected for retyping.
void MEIN_Frm::lookUp()
{
    std::optional<PatientDisplay> d;
    try {
        d = readPatientDisplay(m_month, m_id->text(), true);
    } catch (const DbError &e) {
        // A failed read empties the labels, so copy() refuses until a lookup has succeeded.
        clearSource();
        MessageService::show(QStringLiteral("患者情報を読み込めませんでした。\r\n【エラー内容】") + e.message(),
                             QStringLiteral("エラー"), MsgIcon::Critical, MsgButtons::Ok, 1, this);
        selectActiveText(m_id);
        return;
    }
    // No value means that the read went well but found no such patient, which is why the message
    // differs from that of a database error.
    if (!d) {
        MessageService::show(QStringLiteral("該当する『患者ＩＤ』は登録されていません。"), QStringLiteral("患者ＩＤ 不正"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        selectActiveText(m_id);
        return;
    }
    m_name->setText(d->患者名);
    m_kind->setText(d->施術別);
    m_insurance->setText(d->保険種別);
    m_illness->setText(d->傷病名);
    m_months->setFocus(Qt::OtherFocusReason);
}

// Asks first, checks the fields next, then opens the target. Everything that touches a database is
// inside one try block, so a DbError from any step ends in the same message.
void MEIN_Frm::copy()
{
    if (MessageService::show(QStringLiteral("この患者データをコピーします。よろしいですか？"), QStringLiteral("コピー実行"),
                             MsgIcon::Question, MsgButtons::YesNo, 1, this)
        != MsgResult::Yes)
        return;
    // The close that comes while the window draws waits for the copy.
    const Step copying;
    // Stands after the Step so that a close among these events has something to wait for, and
    // before the checks so that they see the fields as the events left them.
    takeStepEvents();
    // The name is tested in place of the ID: a changed ID empties it, so a name that is present
    // belongs to the ID now in the box.
    if (m_name->text().trimmed().isEmpty()) {
        MessageService::show(QStringLiteral("コピー元の『患者ＩＤ』を確認してください。"), InputErrorTitle,
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        m_id->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Index -1 means no choice; the asterisk marks the entry of the current month, which is the
    // source and cannot be the target.
    if (m_months->currentIndex() < 0 || m_months->currentText().startsWith(u'*')) {
        MessageService::show(QStringLiteral("コピー先の『月度』を確認してください。"), InputErrorTitle,
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        m_months->setFocus(Qt::OtherFocusReason);
        return;
    }

    // Read once, so that the question, the copy and the closing message all name the same patient
    // and month.
    const QString sourceId = m_id->text();
    const QString label = m_months->currentText();
    try {
        showProgress(QStringLiteral("※※　月度 確認中　※※"));
        // Turns the chosen label back into its date through the list built in start(). An invalid
        // date leaves here, before any target database is opened.
        const QDate targetMonth = targetMonthOf(m_targetMonths, label);
        if (!targetMonth.isValid()) {
            MessageService::show(QStringLiteral("『月度』を設定できません。確認してください。"), QStringLiteral("月度 不正"),
                                 MsgIcon::Critical, MsgButtons::Ok, 1, this);
            m_months->setFocus(Qt::OtherFocusReason);
            showProgress(QString());
            return;
        }

        // A local object, opened for this one copy, while m_month stays open as the source.
        Database target;
        openMonthDatabase(target, targetMonth);
        QString newId = sourceId;
        // A free ID is kept: if the source ID has no patient in the target month, newId stays
        // equal to it and no question is asked. If it is taken, Yes gives the patient a new ID and
        // No leaves before copySheet() is called.
        if (const std::optional<QString> usedBy = targetPatientName(target, sourceId)) {
            const QString question = QStringLiteral("患者ID「") + sourceId + QStringLiteral("」は既に使用されています。\r\n")
                                     + QStringLiteral("（患者名：") + *usedBy + QStringLiteral("）\r\n\r\n")
                                     + QStringLiteral("新しい患者IDを付けますか？\r\n※いいえで中断します");
            if (MessageService::show(question, QStringLiteral("患者ＩＤ重複"), MsgIcon::Exclamation, MsgButtons::YesNo, 1,
                                     this)
                != MsgResult::Yes) {
                m_id->setFocus(Qt::OtherFocusReason);
                showProgress(QString());
                return;
            }
            // The new ID is worked out from the target database, since that is where it must not
            // clash.
            newId = nextPatientId(target);
        }

        copySheet(m_month, target, sourceId, newId, targetMonth, m_today,
                  [this](const QString &text) { showProgress(text); });
        // Closed before the message, so the target month is not held open while the box waits for
        // an answer.
        target.close();
        showProgress(QString());
        MessageService::show(QStringLiteral("【") + label + QStringLiteral("】\r\n受療者データ複写が完了しました。\r\n\r\n（患者ID：")
                                 + newId + QStringLiteral("）"),
                             QStringLiteral("コピー完了"), MsgIcon::Information, MsgButtons::Ok, 1, this);
    } catch (const DbError &e) {
        // Reached from any database step above. The progress is cleared before the error is shown,
        // and the completion message is skipped.
        showProgress(QString());
        showDbError(e.message());
        return;
    }
    // Back to the ID for the next patient. Taking the focus selects the text, so typing replaces
    // the old ID, and that empties the labels.
    m_id->setFocus(Qt::OtherFocusReason);
}

// Watches the ID box and the month list. Returning true uses the key up, so the widget itself does
// not act on it as well.
bool MEIN_Frm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == m_id && enter) {
            runCommand([this] { enterId(); });
            return true;
        }
        if (watched == m_id && key->key() == Qt::Key_F1) {
            runCommand([this] { search(); });
            return true;
        }
        // Enter on the list only moves to the copy button; the copy starts with a separate press
        // there.
        if (watched == m_months && enter) {
            m_run->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MEIN_Frm::closeEvent(QCloseEvent *event)
{
    // The search window was handed m_month, so it is unloaded before that database is closed.
    Patient_Frm::unload();
    m_registry.withdraw();
    m_month.close();
    m_work.close();
    event->accept();
}

} // namespace kb::patientcopy
