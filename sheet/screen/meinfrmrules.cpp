// The field rules of the main window: what a choice or a change in one field
// does to the others. They run alike when the user or the program sets a value.
#include "sheet/screen/meinfrm.h"

#include "common/command.h"
#include "common/step.h"
#include "common/formparts.h"
#include "common/textentry.h"
#include "platform/messageservice.h"
#include "sheet/lookups/numberlookups.h"
#include "sheet/pages/formcolours.h"
#include "sheet/pages/insurancefrm.h"
#include "sheet/pages/pagecontrols.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/programvalues.h"
#include "sheet/screen/sheettexts.h"
#include "storedsheet/insurancekind.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace kb::sheet {

// Call it once the controls are built, since each connect needs the widget behind its pointer; a
// second call would double the connections and run the rules twice. The signal chosen decides who
// can trigger a rule: currentIndexChanged, toggled and textChanged also come when code sets a
// value, so a load or 画面クリア runs those rules too, while textEdited comes only from edits by the
// user.
void MeinFrm::connectRules()
{
    connect(年号, &QComboBox::currentIndexChanged, this, &MeinFrm::ageRule);
    for (QLineEdit *e : {年, 月, 日})
        connect(e, &QLineEdit::textChanged, this, &MeinFrm::ageRule);
    connect(保険種別, &QComboBox::currentIndexChanged, this, &MeinFrm::insuranceKindRule);
    connect(まる福, &QComboBox::currentIndexChanged, this, &MeinFrm::welfareRule);
    // Moving from one option to another emits toggled twice, off for the old and on for the new;
    // taking just the "on" runs the rule once. setChecked(true) on an option that is already on
    // emits nothing, so the rule does not run then.
    for (QRadioButton *o : {Opt_自己負担1割, Opt_自己負担額, Opt_自己負担なし})
        connect(o, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                selfPayRule();
        });
    connect(Opt_マッサージ, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            treatmentKindRule(true);
    });
    connect(Opt_鍼灸, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            treatmentKindRule(false);
    });
    connect(Opt_往療あり, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            homeVisitSwitch(true);
    });
    connect(Opt_往療なし, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            homeVisitSwitch(false);
    });
    // The focus move happens on a change from code as well: 画面クリア releasing a pressed button sends
    // the cursor to 患者名 if that box is enabled.
    connect(一括出力FLG, &QPushButton::toggled, this, [this] {
        batchFlagRule();
        if (患者名->isEnabled())
            患者名->setFocus();
    });
    connect(都道府県名, &QLineEdit::textChanged, this, &MeinFrm::prefectureRule);
    connect(保険者番号, &QLineEdit::textChanged, this, &MeinFrm::insurerNumberRule);
    connect(患者ID, &QLineEdit::textChanged, this, [this] {
        // A sheet shown for deletion goes as soon as its ID is edited.
        if (mode() == SheetMode::Delete) {
            // 画面クリア does not empty 患者ID, so the ID being typed survives the clear.
            Cmd_削除->setEnabled(false);
            画面クリア();
        }
    });

    connect(VScroll, &QScrollBar::valueChanged, this, &MeinFrm::scrollChanged);
    // textEdited, not textChanged: a distance put in by setText, such as a stored one, does not go
    // through the distance rules as typed input does.
    connect(距離_施術所, &QLineEdit::textEdited, this, &MeinFrm::clinicDistanceRule);
    for (int i = 0; i < VisibleVisitRows; ++i) {
        connect(距離[size_t(i)], &QLineEdit::textEdited, this, [this, i] { rowDistanceRule(i); });
        // This connection just drops the typed mark and never sets it. It listens to textChanged
        // so that an ID emptied by code loses the mark too, and Enter has nothing left to look up
        // in that row.
        connect(往療ID[size_t(i)], &QLineEdit::textChanged, this, [this, i](const QString &t) {
            if (t.trimmed().isEmpty())
                m_idTyped[size_t(i)] = false;
        });
    }

    // The button hands the box's own key handler a made-up F1, so key and button share one path.
    // The event lives on the stack until the call returns; a handler must not keep the pointer.
    // The other two search buttons work alike, and their handlers accept F1 only without
    // modifiers.
    onClick(Cmd_検索, this, [this] {
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        patientIdKey(&f1);
    });
    onClick(Cmd_削除, this, [this] { deleteCommand(); });
    onClick(Cmd_登録, this, [this] { saveCommand(); });
    onClick(Cmd_Esc, this, [this] { exitCommand(); });
    onClick(Cmd_施術, this, [this] { pageCommand(0); });
    onClick(Cmd_傷病等, this, [this] { pageCommand(1); });
    onClick(Cmd_保険証, this, [this] { pageCommand(2); });
    onClick(Cmd_印刷, this, [this] { printCommand(); });
    onClick(Cmd_保険者番号検索, this, [this] {
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        insurerKey(&f1);
    });
    onClick(Cmd_福祉番号検索, this, [this] {
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        welfareKey(&f1);
    });
    onClick(Cmd_ID検索, this, [this] { idSearch(); });
    onClick(Cmd_行挿入, this, [this] { insertRow(); });
    onClick(Cmd_行削除, this, [this] { deleteRow(); });
}

// ---------------------------------------------------------------- reset

void MeinFrm::画面クリア()
{
    // The setters below fire the connected rules as a user's choice would, but a control that
    // already has its target value emits nothing. The reset therefore sets the fields themselves
    // and does not count on a rule having emptied them.
    患者名->clear();
    カナ->clear();
    Opt_男性->setChecked(true);
    年->clear();
    月->clear();
    日->clear();
    年号->setCurrentIndex(-1);
    続柄->setEditText(QString());
    続柄->setCurrentIndex(-1);
    // Going to -1 makes insuranceKindRule disable 都道府県名 and 保険者番号. Their clearing further down
    // then finds them disabled, and prefectureRule and insurerNumberRule leave the insurance
    // page's boxes alone.
    保険種別->setCurrentIndex(-1);
    市町村名->clear();
    都道府県名->clear();
    保険者番号->clear();
    Opt_負担1割->setChecked(true);
    まる福->setCurrentIndex(-1);
    // Codes kept from the previous sheet must go with it, or they would be taken for codes of the
    // next one.
    m_unlisted.clear();
    for (QLineEdit *e : {福祉番号, 福祉番号_市町村名, まる福_受給者番号, 自己負担額})
        e->clear();
    Opt_自己負担なし->setChecked(true);
    Opt_鍼灸->setChecked(true);
    // When 鍼灸 was already chosen, the line above emits nothing and treatmentKindRule does not
    // empty the region counts, so they are emptied here.
    マッサージ部位数->setCurrentIndex(-1);
    マッサージ部位数2->setCurrentIndex(-1);
    鍼灸施術内容->setCurrentIndex(-1);
    Opt_温罨なし->setChecked(true);
    for (QCheckBox *c : Chk_電)
        c->setChecked(false);
    for (QCheckBox *c : Chk_変)
        c->setChecked(false);
    // Home visits off first, so that the scroll back to 1 neither writes nor reads W_往療.
    Opt_往療なし->setChecked(true);
    往療理由->setEditText(QString());
    要介護度->clear();
    往療理由->setCurrentIndex(-1);
    for (QCheckBox *c : Chk_往療理由)
        c->setChecked(false);
    VScroll->setValue(1);
    距離_施術所->clear();
    Chk_特地_施術所->setChecked(false);
    往療クリア();
    // The numbers are written directly because setValue(1) emits no valueChanged when the bar
    // already stands at 1. Row 0 shows 1, row 1 shows 2, and so on.
    for (int i = 0; i < VisibleVisitRows; ++i)
        行[size_t(i)]->setText(QString::number(i + 1));
    一括出力FLG->setChecked(false);
    PrintOptions = SheetPrintOptions{};
}

// ---------------------------------------------------------------- helpers

void MeinFrm::setEnabledColour(QWidget *w, bool enabled)
{
    w->setEnabled(enabled);
    setBackColour(w, enabled ? windowColour() : bgrColor(DisabledBack));
}

// The item data is compared as text, exactly: code 3 finds an item whose data is the string "3",
// but not one holding "03".
void MeinFrm::selectCode(QComboBox *names, int code)
{
    // An unknown code leaves the list without a selection.
    names->setCurrentIndex(names->findData(QString::number(code)));
}

// Selects the first item whose leading number equals the count. A count of 0, or one that no item
// carries, ends with no selection: with items for 1 to 4, a count of 5 leaves `at` at -1. Blank
// items are passed over.
void MeinFrm::selectRegions(QComboBox *list, int count)
{
    int at = -1;
    if (count != 0) {
        for (int i = 0; i < list->count(); ++i) {
            const QString t = list->itemText(i).trimmed();
            if (!t.isEmpty() && leadingNumber(t) == count) {
                at = i;
                break;
            }
        }
    }
    list->setCurrentIndex(at);
}

// ---------------------------------------------------------------- rules

void MeinFrm::ageRule()
{
    年齢->clear();
    // Without a selected era an empty string is passed on, whatever text the box may show. The
    // rule runs on every change of the four date fields, so ageText also gets half-entered dates.
    const QString era = 年号->currentIndex() < 0 ? QString() : 年号->currentText();
    年齢->setText(ageText(era, 年->text(), 月->text(), 日->text(), currentMonthNumber()));
}

// Closes the insurer block first and reopens it only for an old-age kind, so each early return
// leaves it closed. A known kind also resets the burden choice; code that fills in a sheet must
// therefore set 保険種別 before the burden, or the stored burden is overwritten.
void MeinFrm::insuranceKindRule()
{
    m_lateElderly = false;
    for (QLineEdit *e : {市町村名, 都道府県名, 保険者番号})
        setEnabledColour(e, false);
    Cmd_保険者番号検索->setEnabled(false);
    Opt_負担なし->setEnabled(false);
    if (保険種別->currentIndex() < 0 || !m_month.isOpen())
        return;
    try {
        const std::optional<InsuranceKindFlags> kind = readInsuranceKindFlags(m_month, listCode(保険種別).toInt());
        if (!kind)
            return; // an unknown kind leaves the block closed and the burden as it was
        if (kind->lateElderly) {
            m_lateElderly = true;
            Opt_負担1割->setChecked(true);
            for (QLineEdit *e : {都道府県名, 保険者番号, 市町村名})
                setEnabledColour(e, true);
            Cmd_保険者番号検索->setEnabled(true);
        } else {
            Opt_負担3割->setChecked(true);
        }
        // Comes last so that it overrides the burden set just above: a kind with both flags first
        // gets 1割 and ends on なし.
        if (kind->noBurden) {
            Opt_負担なし->setEnabled(true);
            Opt_負担なし->setChecked(true);
        }
    } catch (const DbError &e) {
        // The read precedes every opening, so after a failure the block is still closed,
        // m_lateElderly is false and the burden is unchanged.
        showDbError(e.message());
    }
}

// Closes all welfare fields, then opens them if a kind is chosen. Texts and the self-pay option
// are not cleared, so they are still there when a kind is chosen again.
void MeinFrm::welfareRule()
{
    m_welfareKind = 0;
    for (QWidget *w : std::initializer_list<QWidget *>{福祉番号, 福祉番号_市町村名, まる福_受給者番号, 自己負担額})
        setEnabledColour(w, false);
    for (QWidget *w : std::initializer_list<QWidget *>{Opt_自己負担1割, Opt_自己負担額, Opt_自己負担なし, Cmd_福祉番号検索})
        w->setEnabled(false);
    const int kind = まる福->currentIndex();
    // Both -1 (no selection) and 0 (the list's entry for none) count as no welfare; position 2
    // gives m_welfareKind 2.
    if (kind <= 0)
        return;
    m_welfareKind = kind;
    for (QLineEdit *e : {福祉番号, 福祉番号_市町村名, まる福_受給者番号})
        setEnabledColour(e, true);
    for (QWidget *w : std::initializer_list<QWidget *>{Opt_自己負担1割, Opt_自己負担額, Opt_自己負担なし, Cmd_福祉番号検索})
        w->setEnabled(true);
    // Enabling an option emits no toggled, so an Opt_自己負担額 that was already chosen has to open its
    // amount box here.
    if (Opt_自己負担額->isChecked())
        setEnabledColour(自己負担額, true);
}

void MeinFrm::selfPayRule()
{
    setEnabledColour(自己負担額, まる福->currentIndex() != 0 && Opt_自己負担額->isChecked());
}

// Opens one treatment's controls and closes the other's. Apart from the region counts, closed
// choices keep their values; clearAcupunctureChoices and clearMassageChoices exist to remove them.
void MeinFrm::treatmentKindRule(bool massage)
{
    if (massage) {
        // A region count already chosen is kept; otherwise the fourth item (index 3) is preset. A
        // list of three items or fewer stays without a selection.
        if (マッサージ部位数->currentIndex() < 0 || マッサージ部位数->currentText().isEmpty())
            マッサージ部位数->setCurrentIndex(マッサージ部位数->count() > 3 ? 3 : -1);
        setEnabledColour(マッサージ部位数, true);
        setEnabledColour(マッサージ部位数2, true);
        for (QCheckBox *c : Chk_変)
            c->setEnabled(true);
        for (QRadioButton *o : {Opt_温罨法, Opt_温罨電光器, Opt_温罨なし})
            o->setEnabled(true);
        setEnabledColour(鍼灸施術内容, false);
        for (QCheckBox *c : Chk_電)
            c->setEnabled(false);
    } else {
        setEnabledColour(鍼灸施術内容, true);
        for (QCheckBox *c : Chk_電)
            c->setEnabled(true);
        // Emptying the counts means that a later return to massage starts from the preset again,
        // not from the earlier count.
        マッサージ部位数->setCurrentIndex(-1);
        マッサージ部位数2->setCurrentIndex(-1);
        setEnabledColour(マッサージ部位数, false);
        setEnabledColour(マッサージ部位数2, false);
        for (QCheckBox *c : Chk_変)
            c->setEnabled(false);
        for (QRadioButton *o : {Opt_温罨法, Opt_温罨電光器, Opt_温罨なし})
            o->setEnabled(false);
    }
}

void MeinFrm::homeVisitSwitch(bool on)
{
    // Switching off only disables and recolours: the places, distances and reasons stay in their
    // fields and are usable again when home visits are switched back on.
    const QColor back = on ? windowColour() : bgrColor(DisabledBack);
    for (QWidget *w : std::initializer_list<QWidget *>{往療ID_施術所, 前患家名_施術所, 住所_施術所, 特地lbl_施術所,
                                                      距離_施術所, Chk_特地_施術所})
        setBackColour(w, back);
    // The clinic's texts are labels that are never disabled here, so their grey has to be set by
    // hand.
    for (QLabel *l : {往療ID_施術所, 前患家名_施術所, 住所_施術所})
        setTextColour(l, on ? QColor(Qt::black) : bgrColor(GreyText));
    for (QWidget *w : std::initializer_list<QWidget *>{距離_施術所, Chk_特地_施術所, 往療理由, 要介護度, VScroll,
                                                      Cmd_ID検索, Cmd_行挿入, Cmd_行削除})
        w->setEnabled(on);
    setBackColour(往療理由, back);
    setBackColour(要介護度, back);
    for (QCheckBox *c : Chk_往療理由)
        c->setEnabled(on);
    for (int i = 0; i < VisibleVisitRows; ++i) {
        for (QWidget *w : std::initializer_list<QWidget *>{往療ID[size_t(i)], 前患家名[size_t(i)], 住所[size_t(i)],
                                                          距離[size_t(i)], Chk_特地[size_t(i)]}) {
            w->setEnabled(on);
            setBackColour(w, back);
        }
        setBackColour(特地lbl[size_t(i)], back);
    }
}

void MeinFrm::batchFlagRule()
{
    setTextColour(一括出力FLG, 一括出力FLG->isChecked() ? bgrColor(RedText) : QColor(Qt::black));
}

void MeinFrm::prefectureRule()
{
    // The box is open just for old-age kinds, so for other kinds the insurer name on the page is
    // not overwritten. isEnabled() is also false while an enclosing widget is disabled.
    if (!都道府県名->isEnabled())
        return;
    const QString pref = 都道府県名->text();
    // 東京都 becomes 東京都後期高齢者医療広域連合; an empty prefecture empties the name, so the bare ending never
    // stands alone.
    m_pages->insurance()->保険者名()->setPlainText(pref.isEmpty() ? QString()
                                                            : pref + QStringLiteral("後期高齢者医療広域連合"));
}

void MeinFrm::insurerNumberRule()
{
    // The page's box mirrors this one back: setting its own text again
    // would move its caret to the end under the person typing or pasting.
    QLineEdit *mirror = m_pages->insurance()->保険者番号();
    if (保険者番号->isEnabled() && mirror->text() != 保険者番号->text())
        setTextPastLimit(mirror, 保険者番号->text());
}

void MeinFrm::insurerKey(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // With no number to look up, the cursor goes on to the name, from which municipalityEnter
        // can find the number.
        if (保険者番号->text().isEmpty()) {
            市町村名->setFocus();
            return;
        }
        insurerLookup();
    } else if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        const Step searching; // the lookup of the number picked reads the month
        const QString picked = NO_Hoken_Frm::pick(m_month, 保険種別->currentText(), this);
        // An empty result means nothing was picked: no field changes and the cursor returns to the
        // number.
        if (picked.isEmpty()) {
            保険者番号->setFocus();
            return;
        }
        setTextPastLimit(保険者番号, picked);
        insurerLookup();
    }
}

// A number that is not found leaves 市町村名 as it was. The cursor moves there in every case, even
// after a database error.
void MeinFrm::insurerLookup()
{
    try {
        if (const std::optional<QString> name = lateElderlyInsurerName(m_month, 保険者番号->text()))
            市町村名->setText(*name);
    } catch (const DbError &e) {
        showDbError(e.message());
    }
    市町村名->setFocus();
}

// The reverse of insurerLookup: finds the number from the name, but only while the number is
// empty, so an entered number is never replaced. A name that is not found leaves the number empty.
// A number found here also reaches the insurance page, through insurerNumberRule.
void MeinFrm::municipalityEnter()
{
    if (!保険者番号->text().isEmpty() || 市町村名->text().isEmpty())
        return;
    try {
        setTextPastLimit(保険者番号, lateElderlyInsurerNumber(m_month, 市町村名->text()).value_or(QString()));
    } catch (const DbError &e) {
        showDbError(e.message());
    }
}

// Follows the same path as insurerKey: Enter looks up a number or, if there is none, moves on to
// the name; F1 picks one from the search dialog and looks it up at once.
void MeinFrm::welfareKey(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (福祉番号->text().isEmpty()) {
            福祉番号_市町村名->setFocus();
            return;
        }
        welfareLookup();
    } else if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        const Step searching; // the lookup of the number picked reads the month
        const QString picked = NO_Fukushi_Frm::pick(m_month, this);
        if (picked.isEmpty()) {
            福祉番号->setFocus();
            return;
        }
        setTextPastLimit(福祉番号, picked);
        welfareLookup();
    }
}

// A municipality that is found replaces the text in 福祉番号_市町村名; otherwise that text stays and can
// be completed by hand, as the cursor ends there either way.
void MeinFrm::welfareLookup()
{
    try {
        if (const std::optional<QString> municipality = welfareMunicipality(m_month, 福祉番号->text()))
            福祉番号_市町村名->setText(*municipality);
    } catch (const DbError &e) {
        showDbError(e.message());
    }
    福祉番号_市町村名->setFocus();
}

} // namespace kb::sheet
