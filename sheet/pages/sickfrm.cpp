/*
 * Lays out the consent and illness page, fills it from the month database and a stored sheet, and
 * hands its contents back as SickValues. The constructor builds the controls; loadLists has to run
 * before showIllness, because it fills the era lists that stored codes are looked up in and resets
 * several fields. Signals drive the rules for cause and report issue, while keys pass through
 * eventFilter, where the shared frame looks at them first. Enter in two day boxes sends the typed
 * dates to the consent rules, and applyConsentOutcome acts on the answer.
 */
#include "sheet/pages/sickfrm.h"

#include "common/command.h"
#include "common/step.h"
#include "common/formparts.h"
#include "common/mdoctor_frm.h"
#include "common/pickedkey.h"
#include "common/textentry.h"
#include "common/windowplacement.h"
#include "platform/messageservice.h"
#include "sheet/pages/formcolours.h"
#include "sheet/pages/pagecontrols.h"
#include "storedsheet/save/consentperiod.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTextCursor>

namespace kb::sheet {

namespace {
// The bytes of 傷病名 a person types, as its save holds them.
constexpr int IllnessNameBytes = 60;
} // namespace

SickFrm::SickFrm(const QString &monthCaption)
    : SheetPage(QStringLiteral("Sick_Frm"), QStringLiteral("同意書・傷病等"), monthCaption)
{
    build();
    setWholeSize(this, sheetWindowWhole(), sheetWindowLeastInside());
}

// Callers give either a byte limit or a character limit and pass 0 for the other.
QLineEdit *SickFrm::lineBox(const QString &name, int left, int top, int width, int limitBytes, int chars, int ime,
                            bool centred)
{
    QLineEdit *e = addLineBox(this, name, left, top, width, limitBytes, chars, ime);
    if (centred)
        e->setAlignment(Qt::AlignCenter);
    return e;
}

QPlainTextEdit *SickFrm::textBox(const QString &name, int left, int top, int width, int height, int limitBytes)
{
    return addTextBox(this, name, left, top, width, height, limitBytes, ImeHiragana);
}

QComboBox *SickFrm::eraSelector(const QString &name, int left, int top) { return addEraList(this, name, left, top); }

// The six era dates whose eras come from the tally list: 初療, 同意, period
// from and to, previous issue, issue.
QList<SickFrm::DateBoxes *> SickFrm::eraDates() { return {&m_first, &m_consent, &m_from, &m_to, &m_previous, &m_issued}; }

// A date without a day box, such as the previous issue, reads with an empty day.
EraDateFields SickFrm::fieldsOf(const DateBoxes &date)
{
    return {date.年号->currentText(), date.年->text(), date.月->text(), date.日 ? date.日->text() : QString()};
}

// Positions are twips as they stand before the last step, which shifts the body down by 420: a row
// written at 720 ends up at 1140. Object names are more than labels here, since eventFilter and
// toggleEnlarged tell some controls apart by them; renaming one changes what its keys do.
void SickFrm::build()
{
    const int lx = 120, lw = 1560, fx = 1740, fw = 5160;
    auto caption = [this](const QString &name, const QString &text, int x, int y, int w, int h) {
        return addDialogLabel(this, name, text, x, y, w, h);
    };
    // The label gets the same top and height as its box and is kept beside it in m_enlargeable. It
    // later serves as the record of the box's normal place, so its top and height must not be
    // changed on their own.
    auto enlargeable = [&](const QString &name, const QString &text, int top, int height, int left, int width,
                           int limit, int labelX, int labelW) {
        QLabel *label = caption(QStringLiteral("lbl_") + name, text, labelX, top, labelW, height);
        QPlainTextEdit *box = textBox(name, left, top, width, height, limit);
        m_enlargeable.insert(box, label);
        return box;
    };

    // Header, filled by the preparation: under the title, left of the page
    // buttons, with the rest of the page below it (moved down at the end).
    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("Frame_患者名"));
    header->setGeometry(twipsRect(120, 645, 7110, 420));
    // Disabling the frame disables the boxes inside it as well, so the header can be read but not
    // edited.
    header->setEnabled(false);
    int hx = 45;
    for (const auto &[name, width, box] : {std::tuple{QStringLiteral("患者ID"), 900, &m_header.id},
                                           {QStringLiteral("患者名"), 2400, &m_header.name},
                                           {QStringLiteral("保険種別"), 1800, &m_header.kind}}) {
        auto *e = new QLineEdit(header);
        e->setObjectName(name);
        e->setGeometry(twipsRect(hx, 45, width, 330));
        // Each box starts 60 after the one before: the lefts are 45, 1005 and 3465, and the
        // caption after the loop stands at 5325.
        hx += width + 60;
        *box = e;
    }
    m_header.caption = new QLabel(header);
    m_header.caption->setObjectName(QStringLiteral("施術別"));
    m_header.caption->setGeometry(twipsRect(hx, 45, 1500, 330));

    // Illness block.
    caption(QStringLiteral("lbl_傷病名"), QStringLiteral("傷病名"), lx, 720, lw, 330);
    m_illness = new QComboBox(this);
    m_illness->setObjectName(QStringLiteral("傷病名"));
    m_illness->setEditable(true);
    // Without this, Enter in the editable box would add the typed name to the list.
    m_illness->setInsertPolicy(QComboBox::NoInsert);
    m_illness->setGeometry(twipsRect(fx, 720, fw, 330));
    setImeMode(m_illness, ImeHiragana);
    // What a person types or pastes; a name picked onto a typed one may pass
    // it, and the save names that.
    setAnsiByteLimit(m_illness->lineEdit(), IllnessNameBytes);
    installSelectOnFocus({m_illness});
    // Two texts are remembered because the text changes before activated is sent: when
    // illnessPicked runs, m_lastIllness can already be the picked name, and m_beforeChange still
    // holds what stood there.
    connect(m_illness, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        m_beforeChange = m_lastIllness;
        m_lastIllness = text;
    });
    // The activated signal comes only from a person's choice, so filling the box from the program
    // never joins names.
    connect(m_illness, &QComboBox::activated, this, &SickFrm::illnessPicked);

    caption(QStringLiteral("lbl_傷病名その他"), QStringLiteral("その他"), lx, 1080, lw, 330);
    QLineEdit *other = m_other = lineBox(QStringLiteral("傷病名その他"), fx, 1080, 2500, 20, 0, ImeHiragana);
    caption(QStringLiteral("lbl_傷病名付記"), QStringLiteral("付記"), 4300, 1080, 600, 330);
    QLineEdit *note = m_note = lineBox(QStringLiteral("傷病名付記"), 4900, 1080, 2000, 10, 0, ImeHiragana);
    caption(QStringLiteral("lbl_主要症状"), QStringLiteral("主要症状"), lx, 1440, lw, 420);
    m_symptom = textBox(QStringLiteral("主要症状"), fx, 1440, fw, 420, 50);

    // The one caption longer than the caption column: the row's fields stand further right.
    caption(QStringLiteral("lbl_発病原因"), QStringLiteral("業務上・外 / 第三者の有無"), lx, 1890, 2160, 330);
    auto *cause = m_cause = new QComboBox(this);
    cause->setObjectName(QStringLiteral("発病原因"));
    // The position in this list is the value: onsetCauseRule tests for 0, showIllness selects by
    // the stored number and values returns the index. Reordering the entries would change the
    // meaning of stored sheets.
    cause->addItems({QStringLiteral("その他"), QStringLiteral("業務上"), QStringLiteral("第三者行為")});
    cause->setGeometry(twipsRect(2340, 1890, 1500, 330));
    cause->installEventFilter(this);
    caption(QStringLiteral("lbl_業務上その他_開"), QStringLiteral("（"), 3900, 1890, 200, 330);
    QLineEdit *duty = m_duty = lineBox(QStringLiteral("業務上その他"), 4100, 1890, 2000, 12, 0, ImeHiragana);
    caption(QStringLiteral("lbl_業務上その他_閉"), QStringLiteral("）"), 6120, 1890, 200, 330);
    connect(cause, &QComboBox::currentIndexChanged, this, &SickFrm::onsetCauseRule);

    caption(QStringLiteral("lbl_発病原因理由"), QStringLiteral("発病の原因"), lx, 2250, lw, 420);
    QPlainTextEdit *reason = m_reason = textBox(QStringLiteral("発病原因理由"), fx, 2250, fw, 420, 50);
    caption(QStringLiteral("lbl_その経過"), QStringLiteral("その経過"), lx, 2700, lw, 420);
    QPlainTextEdit *course = m_course = textBox(QStringLiteral("その経過"), fx, 2700, fw, 420, 50);
    QPlainTextEdit *remarks = m_remarks = enlargeable(QStringLiteral("レセプト摘要"), QStringLiteral("レセプト摘要"), 3150, 600,
                                          fx, fw, 400, lx, lw);
    int legendY = 3780;
    for (const auto &[name, text] : {std::pair{QStringLiteral("lbl_改行"), QStringLiteral("Ctrl＋Enter：改行")},
                                     {QStringLiteral("lbl_拡大"), QStringLiteral("Ｆ４：拡大表示")},
                                     {QStringLiteral("lbl_レセのみ"), QStringLiteral("★★：レセのみ印字")}}) {
        caption(name, text, lx, legendY, lw, 240);
        legendY += 240;
    }
    caption(QStringLiteral("lbl_既往症"), QStringLiteral("既往症"), lx, 4560, lw, 420);
    QPlainTextEdit *history = m_history = textBox(QStringLiteral("既往症"), fx, 4560, fw, 420, 50);
    caption(QStringLiteral("lbl_症状"), QStringLiteral("症状"), lx, 5010, lw, 420);
    QPlainTextEdit *symptoms = m_symptoms = textBox(QStringLiteral("症状"), fx, 5010, fw, 420, 60);
    caption(QStringLiteral("lbl_経過等1"), QStringLiteral("経過等"), lx, 5460, lw, 600);
    QPlainTextEdit *progress = m_progress = textBox(QStringLiteral("経過等1"), fx, 5460, fw, 600, 240);
    QPlainTextEdit *findings = m_findings = enlargeable(QStringLiteral("施術経過所見"), QStringLiteral("施術経過所見"), 6090,
                                           900, fx, fw, 600, lx, lw);
    auto *clear = new QPushButton(QStringLiteral("内容消去"), this);
    clear->setObjectName(QStringLiteral("Cmd_内容消去"));
    clear->setGeometry(twipsRect(lx, 7020, 1200, 330));
    onClick(clear, this, [this] { clearCourseFindings(); });
    caption(QStringLiteral("lbl_施術録備考"), QStringLiteral("施術録備考"), lx, 7380, lw, 420);
    QPlainTextEdit *recordNote = m_recordNote = textBox(QStringLiteral("施術録備考"), fx, 7380, fw, 420, 60);
    QPlainTextEdit *statement = m_statement = enlargeable(QStringLiteral("状態記入書"), QStringLiteral("状態記入書 (必要な理由)"),
                                            7830, 600, fx, fw, 300, lx, lw);
    // Two lines: narrow enough that the line breaks before the parenthesis.
    QLabel *statementCaption = m_enlargeable.value(statement);
    statementCaption->setWordWrap(true);
    statementCaption->resize(twips(1080), statementCaption->height());

    // Date and doctor block.
    const int rx = 7100, rw = 1500, dx = 8700;
    // Builds one date row and returns its boxes in the order era, year, month, day. Callers rely
    // on that order when they skip the era with mid(1). The prefix and the part make the object
    // name, so 初療 and 日 give 初療日, the name eventFilter looks for.
    auto dateRowAt = [&](DateBoxes &date, const QString &caption_, const QString &prefix, int top, int captionX,
                         int captionW) {
        caption(QStringLiteral("lbl_") + prefix, caption_, captionX, top, captionW, 330);
        date.年号 = eraSelector(prefix + QStringLiteral("年号"), dx, top);
        QList<QWidget *> boxes{date.年号};
        int x = dx + 960;
        for (const auto &[part, box] : {std::pair{QStringLiteral("年"), &date.年}, {QStringLiteral("月"), &date.月},
                                        {QStringLiteral("日"), &date.日}}) {
            *box = lineBox(prefix + part, x, top, 450, 0, 2, ImeModeDisabled, true);
            boxes.append(*box);
            x += 510;
        }
        return boxes;
    };
    auto dateRow = [&](DateBoxes &date, const QString &caption_, const QString &prefix, int top) {
        return dateRowAt(date, caption_, prefix, top, rx, rw);
    };

    caption(QStringLiteral("lbl_発病年月日"), QStringLiteral("発病年月日"), rx, 720, rw, 330);
    // The onset date is free text: its era can be typed, its parts are limited to 4 bytes instead
    // of 2 characters, and no era code goes with it.
    auto *onsetEra = m_onsetEra = new QComboBox(this);
    onsetEra->setObjectName(QStringLiteral("発病年号"));
    onsetEra->setEditable(true);
    onsetEra->setInsertPolicy(QComboBox::NoInsert);
    onsetEra->setGeometry(twipsRect(dx, 720, 900, 330));
    setImeMode(onsetEra, ImeHiragana);
    onsetEra->installEventFilter(this);
    QLineEdit *onsetY = m_onsetYear = lineBox(QStringLiteral("発病年"), dx + 960, 720, 450, 4, 0, ImeOff, true);
    QLineEdit *onsetM = m_onsetMonth = lineBox(QStringLiteral("発病月"), dx + 1470, 720, 450, 4, 0, ImeOff, true);
    QLineEdit *onsetD = m_onsetDay = lineBox(QStringLiteral("発病日"), dx + 1980, 720, 450, 4, 0, ImeOff, true);

    const QList<QWidget *> first = dateRow(m_first, QStringLiteral("初療年月日"), QStringLiteral("初療"), 1080);
    caption(QStringLiteral("lbl_同意医師名"), QStringLiteral("同意医師名"), rx, 1440, rw, 330);
    QLineEdit *doctor = m_doctor = lineBox(QStringLiteral("同意医師名"), dx, 1440, 3000, 20, 0, ImeHiragana);
    auto *search = new QPushButton(QStringLiteral("検索（F1）"), this);
    search->setObjectName(QStringLiteral("Cmd_同意医師検索"));
    search->setGeometry(twipsRect(dx + 3060, 1440, 1200, 330));
    onClick(search, this, [this] { doctorSearch(); });
    doctor->installEventFilter(this);
    caption(QStringLiteral("lbl_同意医師カナ"), QStringLiteral("フリガナ"), rx, 1800, rw, 330);
    QLineEdit *doctorKana = m_doctorKana = lineBox(QStringLiteral("同意医師カナ"), dx, 1800, 3000, 20, 0, ImeKatakana);
    caption(QStringLiteral("lbl_同意医師病院名"), QStringLiteral("病院名"), rx, 2160, rw, 420);
    QPlainTextEdit *hospital = m_hospital = textBox(QStringLiteral("同意医師病院名"), dx, 2160, 5000, 420, 50);
    caption(QStringLiteral("lbl_同意医師所在地"), QStringLiteral("所在地"), rx, 2610, rw, 420);
    QPlainTextEdit *address = m_doctorAddress = textBox(QStringLiteral("同意医師所在地"), dx, 2610, 5000, 420, 80);
    caption(QStringLiteral("lbl_同意医師電話番号"), QStringLiteral("電話番号"), rx, 3060, rw, 330);
    QLineEdit *phone = m_doctorPhone = lineBox(QStringLiteral("同意医師電話番号"), dx, 3060, 2400, 0, 20, ImeModeDisabled);
    const QList<QWidget *> consent = dateRow(m_consent, QStringLiteral("同意年月日"), QStringLiteral("同意"), 3420);
    caption(QStringLiteral("lbl_要加療期間"), QStringLiteral("要加療期間"), rx, 3780, 1200, 330);
    // 自 and 至 stand after the caption 要加療期間, next to their dates.
    const QList<QWidget *> from = dateRowAt(m_from, QStringLiteral("自"), QStringLiteral("同意加療期間_自"), 3780, dx - 360, 300);
    const QList<QWidget *> to = dateRowAt(m_to, QStringLiteral("至"), QStringLiteral("同意加療期間_至"), 4140, dx - 360, 300);

    // Report block.
    caption(QStringLiteral("lbl_施術報告書"), QStringLiteral("施術報告書"), rx, 4590, rw, 330);
    auto *issue = m_issue = new QCheckBox(QStringLiteral("交付する"), this);
    issue->setObjectName(QStringLiteral("Chk_交付"));
    issue->setGeometry(twipsRect(dx, 4590, 1400, 330)); // on the caption's row, clear of "（前回"
    connect(issue, &QCheckBox::toggled, this, &SickFrm::reportIssueRule);
    // "（前回" [era] [year] "年" [month] "月）": the previous issue's month, its captions between the boxes.
    caption(QStringLiteral("lbl_前回交付"), QStringLiteral("（前回"), rx, 4950, rw, 330);
    m_previous.年号 = eraSelector(QStringLiteral("前回交付年号"), dx, 4950);
    m_previous.年 = lineBox(QStringLiteral("前回交付年"), dx + 960, 4950, 450, 0, 2, ImeModeDisabled, true);
    m_previous.月 = lineBox(QStringLiteral("前回交付月"), dx + 1740, 4950, 450, 0, 2, ImeModeDisabled, true);
    // This date has no day box, which is why fieldsOf and showDate test 日 before using it.
    const QList<QWidget *> previous{m_previous.年号, m_previous.年, m_previous.月};
    caption(QStringLiteral("lbl_前回交付年"), QStringLiteral("年"), dx + 1440, 4950, 270, 330);
    caption(QStringLiteral("lbl_前回交付月"), QStringLiteral("月）"), dx + 2220, 4950, 480, 330);
    QPlainTextEdit *contents = m_reportContents = enlargeable(QStringLiteral("施術報告書内容"), QStringLiteral("施術の内容"), 5310, 600,
                                           dx, 5000, 420, rx, rw);
    caption(QStringLiteral("lbl_頻度"), QStringLiteral("頻度　月平均"), rx, 5940, rw, 330);
    QLineEdit *average = m_reportAverage = lineBox(QStringLiteral("施術報告書平均"), dx, 5940, 450, 0, 2, ImeModeDisabled, true);
    // An empty box is allowed; with the limit of 2 characters a person can enter at most 99.
    average->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), average));
    caption(QStringLiteral("lbl_回"), QStringLiteral("回"), dx + 480, 5940, 300, 330);
    QPlainTextEdit *state = m_reportState = enlargeable(QStringLiteral("施術報告書経過"), QStringLiteral("患者の状態経過"), 6300,
                                        600, dx, 5000, 360, rx, rw);
    QPlainTextEdit *special = m_reportSpecial = enlargeable(QStringLiteral("施術報告書特記"), QStringLiteral("特記すべき事項"), 6930,
                                          480, dx, 5000, 180, rx, rw);
    const QList<QWidget *> issued = dateRow(m_issued, QStringLiteral("交付日"), QStringLiteral("交付"), 7440);
    // Only these fields follow the check box 交付する. The boxes of the previous issue are not among
    // them and stay open when it is off.
    m_reportGroup = {contents, average, state, special, issued[0], issued[1], issued[2], issued[3]};

    // The Enter chain: era selectors are left out (Enter there goes to their year box).
    QList<QWidget *> chain{m_illness, other,    note,     m_symptom, cause,  duty,      reason, course,
                           remarks,   history,  symptoms, progress,  findings, recordNote, statement,
                           onsetY,    onsetM,   onsetD};
    // The first entry of each date list is the era box, and mid(1) drops it. The order of this
    // list is the order in which Enter walks through the page.
    chain << first.mid(1) << doctor << doctorKana << hospital << address << phone << consent.mid(1) << from.mid(1)
          << to.mid(1) << issue << previous.mid(1) << contents << average << state << special << issued.mid(1);
    installEnterFocusChain(chain);
    for (QWidget *w : chain)
        w->installEventFilter(this); // again after the chain: the page's keys come first
    // The check box starts unchecked and toggled is sent only on a change, so reportIssueRule has
    // not run yet; the closed state is set by hand here.
    for (QWidget *w : m_reportGroup) {
        w->setEnabled(false);
        setBackColour(w, bgrColor(DisabledBack));
    }
    // This has to come last, when all controls exist. The page buttons reach down to 1035 and the
    // header to 1065, so the first body row, moved from 720 to 1140, stands clear of both.
    moveBodyDown(420, header);
}

// Keeps the address of the database for the doctor search and for eras the lists lack, so it must
// stay alive as long as the page uses it. Entries are added without clearing the lists first: a
// second call would double them. A DbError goes on to the caller.
void SickFrm::loadLists(Database &month)
{
    m_month = &month;
    QComboBox *onsetEra = m_onsetEra;
    for (const EraItem &e : erasByFlag(month, QStringLiteral("使用FLG")))
        onsetEra->addItem(e.first);
    // These lists carry the era code as item data, which the onset list does not. All six are
    // filled from the same rows in the same order, and applyProposal depends on that when it
    // carries a position from one list to another.
    const QList<EraItem> eras = erasByFlag(month, QStringLiteral("集計FLG"));
    for (DateBoxes *date : eraDates()) {
        for (const EraItem &e : eras)
            date->年号->addItem(e.first, e.second);
    }
    m_illness->addItems(illnessNames(month));
    // The empty last entry lets a person choose no name; the two calls after it make the box start
    // out blank.
    m_illness->addItem(QString());
    m_illness->setCurrentIndex(-1);
    m_illness->setEditText(QString());

    onsetEra->setCurrentIndex(0);
    for (DateBoxes *date : eraDates())
        date->年号->setCurrentIndex(0);
    m_cause->setCurrentIndex(0);
    // Called directly, because setCurrentIndex sends no signal when the first entry is already the
    // current one.
    onsetCauseRule();
    m_duty->setText(QStringLiteral("不詳"));
    m_reason->setPlainText(QStringLiteral("不詳"));
    // 不詳 goes in front only after the starting era has been chosen. A list of A and B becomes 不詳,
    // A, B, so A moves from position 0 to 1, is selected there, and its name is put back into the
    // text.
    const QString shown = onsetEra->currentText();
    onsetEra->insertItem(0, QStringLiteral("不詳"));
    onsetEra->setCurrentIndex(1);
    onsetEra->setEditText(shown);
}

void SickFrm::setHeader(const QString &patientId, const QString &patientName, const QString &insuranceKind,
                        bool acupuncture)
{
    m_header.show(patientId, patientName, insuranceKind, acupuncture);
}

// A sheet that already has an illness name starts at its main symptom; a name of nothing but
// spaces counts as empty.
void SickFrm::focusEntry()
{
    if (m_illness->currentText().trimmed().isEmpty())
        m_illness->setFocus();
    else
        m_symptom->setFocus();
}

// With the illness box disabled there is no first field, and Esc then leaves the focus where it
// is.
QWidget *SickFrm::firstField() const { return m_illness->isEnabled() ? m_illness : nullptr; }

// 業務上その他 is open only while the first cause, その他, is selected. Closing it keeps its text, and
// values still returns that text.
void SickFrm::onsetCauseRule()
{
    QLineEdit *duty = m_duty;
    const bool other = m_cause->currentIndex() == 0;
    duty->setEnabled(other);
    setBackColour(duty, bgrColor(other ? 0xFFFFFF : DisabledBack));
}

// Opens or closes the whole report group with the check box. What was typed is kept, so checking
// the box again shows the same contents.
void SickFrm::reportIssueRule()
{
    const bool on = m_issue->isChecked();
    for (QWidget *w : m_reportGroup) {
        w->setEnabled(on);
        if (on)
            setBackColour(w, windowColour());
        else
            setBackColour(w, bgrColor(DisabledBack));
    }
}

// Lets a person put several names together by picking: a name is added after the last 、, ・ or 。 of
// the text before the pick, and replaces that text when it has none of them.
void SickFrm::illnessPicked(int index)
{
    const QString picked = m_illness->itemText(index);
    // Picking a new item has already put its name into the text; the text
    // before that pick is the one to chain to.
    const QString previous = m_lastIllness == picked && m_illness->currentText() == picked ? m_beforeChange
                                                                                            : m_lastIllness;
    // Searches from the end for the last mark. From "腰痛、膝" the cut is at 2, left(3) keeps "腰痛、"
    // and the picked name follows it, so the unfinished 膝 is dropped; from "腰痛" the cut stays -1
    // and the picked name stands alone.
    qsizetype cut = -1;
    for (qsizetype i = previous.size() - 1; i >= 0 && cut < 0; --i)
        if (previous.at(i) == QChar(u'、') || previous.at(i) == QChar(u'・') || previous.at(i) == QChar(u'。'))
            cut = i;
    m_illness->setEditText(cut < 0 ? picked : previous.left(cut + 1) + picked);
    // The joined text is the base for the next pick, also where setEditText changed nothing and so
    // sent no signal.
    m_lastIllness = m_illness->currentText();
}

// Without a database, before loadLists has run, the search is skipped and only the focus returns
// to the doctor's name.
void SickFrm::doctorSearch()
{
    QLineEdit *doctor = m_doctor;
    if (m_month) {
        // The search takes events as it ends: the program's close, which ends
        // the connection, waits for the lookup of the doctor picked.
        const Step searching;
        PickedKey().clear();
        const QString id = mDoctor_Frm::pick(*m_month, this);
        // An empty id means that no doctor was picked. The five doctor fields then stay as they
        // were, as they do when M_主治者 has no row for the id.
        if (!id.isEmpty()) {
            try {
                if (const std::optional<StoredRow> row = readRow(*m_month, QStringLiteral("M_主治者"),
                                                                 QStringLiteral("医師ID"), id)) {
                    doctor->setText(storedText(row->value(QStringLiteral("医師名"))));
                    m_doctorKana->setText(storedText(row->value(QStringLiteral("ﾌﾘｶﾞﾅ"))));
                    m_hospital->setPlainText(storedText(row->value(QStringLiteral("病院名"))));
                    m_doctorAddress->setPlainText(storedText(row->value(QStringLiteral("住所"))));
                    // setText cuts a text at the maximum length of a line edit; for boxes made
                    // with a character limit this page uses showWhole instead.
                    showWhole(m_doctorPhone, storedText(row->value(QStringLiteral("電話番号"))));
                }
            } catch (const DbError &e) {
                // readRow returns the complete row before the first field is set, so a failed read
                // leaves the earlier doctor on the page. The message does not end the method: the
                // focus is still set below.
                MessageService::show(QString::fromUtf8(e.what()), QStringLiteral("エラー"), MsgIcon::Exclamation,
                                     MsgButtons::Ok, 1, this);
            }
        }
    }
    // Reached with or without a pick, so the person can go on typing in the name at once.
    doctor->setFocus();
    selectActiveText(doctor);
}

// Asks for a consent period based on the given date and writes both ends into 自 and 至, overwriting
// what stands there. The era of the base date travels as a list position, which is why the era
// text is passed empty.
void SickFrm::applyProposal(int baseEraIndex, const QString &year, const QString &month, const QString &day,
                            const QDate &base)
{
    QComboBox *toEra = m_to.年号;
    // The names are passed in list order, because the answer names the eras by position too. It is
    // applied directly to the boxes, which holds only while the six lists have the same entries.
    QStringList toEras;
    for (int i = 0; i < toEra->count(); ++i)
        toEras.append(toEra->itemText(i));
    const ConsentPeriodProposal p = ProposeConsentPeriod(baseEraIndex, {QString(), year, month, day}, base, toEras);
    m_from.年号->setCurrentIndex(p.fromEraIndex);
    showWhole(m_from.年, p.fromYear);
    showWhole(m_from.月, p.fromMonth);
    showWhole(m_from.日, p.fromDay);
    toEra->setCurrentIndex(p.toEraIndex);
    showWhole(m_to.年, p.toYear);
    showWhole(m_to.月, p.toMonth);
    showWhole(m_to.日, p.toDay);
}

// A message takes precedence: when there is one, no period is proposed. The focus move is done in
// either case, after the message box has closed, so that the box cannot take the focus back.
void SickFrm::applyConsentOutcome(const ConsentRuleOutcome &out)
{
    if (out.message != ConsentMessage::None) {
        MessageService::show(consentMessageText(out.message), consentMessageTitle(out.message), MsgIcon::Critical,
                             MsgButtons::Ok, 1, this);
    } else if (out.propose != ConsentBase::None) {
        // The base is the first visit or else the consent date. Its era position and typed parts
        // are read from the boxes, while the calendar date comes from the rule's outcome.
        const DateBoxes &date = out.propose == ConsentBase::FirstVisit ? m_first : m_consent;
        const EraDateFields base = fieldsOf(date);
        applyProposal(date.年号->currentIndex(), base.year, base.month, base.day, out.baseDate);
    }
    // With no field named in the outcome the focus stays where it is.
    QWidget *target = nullptr;
    switch (out.focus) {
    case ConsentFocus::FirstVisitYear: target = m_first.年; break;
    case ConsentFocus::ConsentYear: target = m_consent.年; break;
    case ConsentFocus::DoctorName: target = m_doctor; break;
    case ConsentFocus::PeriodFromYear: target = m_from.年; break;
    }
    if (target)
        target->setFocus();
}

void SickFrm::firstVisitDayEnter()
{
    // The namespace is needed: inside the class the bare name would find this method and not the
    // free function with the rule.
    applyConsentOutcome(kb::sheet::firstVisitDayEnter(fieldsOf(m_first), fieldsOf(m_consent), m_currentMonth));
}

void SickFrm::consentDayEnter()
{
    applyConsentOutcome(kb::sheet::consentDayEnter(fieldsOf(m_first), fieldsOf(m_consent), m_currentMonth));
}

void SickFrm::clearCourseFindings()
{
    QPlainTextEdit *findings = m_findings;
    // Clearing a QPlainTextEdit also empties its undo history, so the text cannot be brought back
    // with undo; only an explicit Yes leads there.
    if (MessageService::show(QStringLiteral("施術経過所見の全内容を消去しますが、よろしいですか？"),
                             QStringLiteral("施術経過所見 内容消去"), MsgIcon::Question, MsgButtons::YesNo, 1, this)
        == MsgResult::Yes)
        findings->clear();
    findings->setFocus();
}

// No flag records the enlarged state: a box whose height differs from its label's is enlarged, and
// F4 then puts it back. Boxes without an entry in m_enlargeable are left alone. The last else
// serves 施術報告書特記, the one of the six not named before it; a further enlargeable box would get its
// height as well.
void SickFrm::toggleEnlarged(QPlainTextEdit *box)
{
    QLabel *label = m_enlargeable.value(box);
    if (!label)
        return;
    if (box->height() != label->height()) {
        restoreEnlarged(box);
        return;
    }
    const QString name = box->objectName();
    int top = box->y();
    int height = 0;
    if (name == QStringLiteral("レセプト摘要"))
        height = 5130;
    else if (name == QStringLiteral("施術経過所見")) {
        // This box grows upwards too. Measured before the shift, it runs from the row of 既往症 at
        // 4560 over 3915 to 8475, just past the end of the last row on the left at 8430.
        top = m_history->y();
        height = 3915;
    } else if (name == QStringLiteral("状態記入書")) {
        // Starts at the row of 施術経過所見, at 6090 before the shift, and ends at 8445, so it covers
        // the rows between.
        top = m_findings->y();
        height = 2355;
    } else if (name == QStringLiteral("施術報告書内容"))
        height = 3780;
    else if (name == QStringLiteral("施術報告書経過"))
        height = 2385;
    else
        height = 1410;
    box->setGeometry(box->x(), top, box->width(), twips(height));
    // The larger box overlaps its neighbours and has to lie above them to be seen whole.
    box->raise();
}

// Takes top and height from the label, which moveBodyDown has moved by the same distance as the
// box. For a box at its normal size this changes nothing, so it can be called on every loss of
// focus.
void SickFrm::restoreEnlarged(QPlainTextEdit *box)
{
    if (QLabel *label = m_enlargeable.value(box))
        box->setGeometry(box->x(), label->y(), box->width(), label->height());
}

// Returning true ends the event here; returning false lets it go on to the filters installed
// earlier, among them the Enter chain, and then to the control. The order of the tests matters:
// focus events are dealt with first, then F4 and F1, and what remains is Enter.
bool SickFrm::eventFilter(QObject *watched, QEvent *event)
{
    // The frame's page keys first.
    if (SheetPage::eventFilter(watched, event))
        return true;
    auto *w = qobject_cast<QWidget *>(watched);
    // The box's menu or a message box taking the focus for a while leaves
    // an enlarged box enlarged and its caret where the person left it.
    if (!m_focusMoves.isMove(watched, event))
        return false;
    if (event->type() == QEvent::FocusIn) {
        // A click places the caret itself.
        auto *box = isFocusInByCaretPress(event) ? nullptr : qobject_cast<QPlainTextEdit *>(watched);
        if (box) {
            QTextCursor c = box->textCursor();
            // Enlargeable boxes show their beginning when entered; the shorter ones get the caret
            // at the end, ready for more text.
            c.movePosition(m_enlargeable.contains(box) ? QTextCursor::Start : QTextCursor::End);
            box->setTextCursor(c);
        }
        return false;
    }
    if (event->type() == QEvent::FocusOut) {
        // An enlarged box hides other fields, so it shrinks as soon as the focus moves on.
        if (auto *box = qobject_cast<QPlainTextEdit *>(watched))
            restoreEnlarged(box);
        return false;
    }
    if (event->type() != QEvent::KeyPress || !w)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const QString name = w->objectName();
    // F4 is used up in every multi-line box, also in those that cannot be enlarged. With Alt held
    // it is not taken here.
    if (key->key() == Qt::Key_F4 && !(key->modifiers() & Qt::AltModifier) && qobject_cast<QPlainTextEdit *>(w)) {
        toggleEnlarged(static_cast<QPlainTextEdit *>(w));
        return true;
    }
    if (key->key() == Qt::Key_F1 && name == QStringLiteral("同意医師名")) {
        runCommand([this] { doctorSearch(); });
        return true;
    }
    if (!enter)
        return false;
    if (name == QStringLiteral("初療日")) {
        // Enter is used up here, so the chain does not move the focus as well; where it goes is
        // decided by the outcome of the rule.
        firstVisitDayEnter();
        return true;
    }
    if (name == QStringLiteral("同意日")) {
        consentDayEnter();
        return true;
    }
    if (w == m_onsetEra) {
        m_onsetYear->setFocus();
        return true;
    }
    // The era boxes are not in the Enter chain, so each leads to its own year box from here.
    for (DateBoxes *date : eraDates()) {
        if (w == date->年号) {
            date->年->setFocus();
            return true;
        }
    }
    return false;
}

// Selects an era by its stored code. Code 0 means none is stored: the first visit then shows no
// era, while the other dates keep the selection they have, which after loadLists is the first
// entry.
void SickFrm::selectEra(QComboBox *selector, qint64 code, bool zeroKeepsFirst)
{
    if (code == 0) {
        if (!zeroKeepsFirst)
            selector->setCurrentIndex(-1);
        return;
    }
    // The lists hold the codes as text, so the number 3 has to be looked up as "3".
    const QString data = QString::number(code);
    if (selector->findData(data) < 0 && m_month) {
        // A stored era the lists do not offer (a first visit under 昭和) is
        // shown and printed by its name, as the stored rows print it: the six
        // lists gain it alike, so that a position means one era in each.
        for (const EraItem &e : allEras(*m_month)) {
            if (e.second != data)
                continue;
            for (DateBoxes *date : eraDates())
                date->年号->addItem(e.first, e.second);
        }
    }
    // An era code M_年号 does not hold leaves the list without a selection.
    selector->setCurrentIndex(selector->findData(data));
}

void SickFrm::showDate(const DateBoxes &boxes, const SheetDate &date, bool zeroKeepsFirst)
{
    selectEra(boxes.年号, date.eraCode, zeroKeepsFirst);
    showStoredNumber(boxes.年, date.year, date.yearShown);
    showStoredNumber(boxes.月, date.month, date.monthShown);
    if (boxes.日)
        showStoredNumber(boxes.日, date.day, date.dayShown);
}

// Puts a stored sheet on the page, replacing what stands there. The era lists must have been
// loaded, since showDate finds the eras through them; an era they lack is read from the database,
// and a DbError from that read goes to the caller with the page partly filled.
void SickFrm::showIllness(const SheetIllness &s)
{
    // Setting the text sends currentTextChanged but not activated: nothing is joined, yet the
    // stored name becomes the text that the next pick continues.
    m_illness->setEditText(s.傷病名.shown);
    m_other->setText(s.傷病名その他.shown);
    m_symptom->setPlainText(s.主要症状.shown);
    m_course->setPlainText(s.その経過.shown);
    // A changed index runs onsetCauseRule, so 業務上その他 opens or closes to suit the stored cause. Its
    // text is set either way.
    m_cause->setCurrentIndex(s.発病原因);
    m_duty->setText(s.業務上その他.shown);
    m_reason->setPlainText(s.発病原因理由.shown);
    m_remarks->setPlainText(s.レセプト摘要.shown);
    m_history->setPlainText(s.既往症.shown);
    m_symptoms->setPlainText(s.症状.shown);
    m_progress->setPlainText(s.経過等1.shown);
    m_findings->setPlainText(s.施術経過所見.shown);
    m_recordNote->setPlainText(s.施術録備考.shown);
    // The onset date is kept as typed.
    m_onsetEra->setEditText(s.発病年号.shown);
    m_onsetYear->setText(s.発病年.shown);
    m_onsetMonth->setText(s.発病月.shown);
    m_onsetDay->setText(s.発病日.shown);
    showDate(m_first, s.初療, false);
    m_doctor->setText(s.同意医師名.shown);
    m_doctorKana->setText(s.同意医師カナ.shown);
    m_hospital->setPlainText(s.同意医師病院名.shown);
    m_doctorAddress->setPlainText(s.同意医師所在地.shown);
    showWhole(m_doctorPhone, s.同意医師電話番号.shown);
    showDate(m_consent, s.同意, true);
    showDate(m_from, s.同意加療期間_自, true);
    showDate(m_to, s.同意加療期間_至, true);
    m_note->setText(s.傷病名付記.shown);
    // A change of the check runs reportIssueRule. The report fields are filled below even when it
    // is off, as a disabled box still takes text from the program.
    m_issue->setChecked(s.Chk_交付);
    showDate(m_issued, s.交付, true);
    showDate(m_previous, s.前回交付, true);
    m_reportContents->setPlainText(s.施術報告書内容.shown);
    m_reportState->setPlainText(s.施術報告書経過.shown);
    m_reportSpecial->setPlainText(s.施術報告書特記.shown);
    m_statement->setPlainText(s.状態記入書.shown);
    showWhole(m_reportAverage, s.施術報告書平均);
}

// Reads the controls as they stand and checks nothing. Disabled fields are read as well, so 業務上その他
// and the report texts are returned even while they are closed.
SickValues SickFrm::values() const
{
    // Reads one date into five separate fields of the result, since SickValues has no date type of
    // its own here; the day is a pointer so that it can be left out.
    const auto date = [](const DateBoxes &d, QString &era, QString &code, QString &year, QString &month,
                         QString *day) {
        era = shownText(d.年号);
        code = listCode(d.年号);
        year = d.年->text();
        month = d.月->text();
        if (day)
            *day = d.日->text();
    };
    SickValues s;
    s.傷病名 = shownText(m_illness);
    s.傷病名その他 = m_other->text();
    s.主要症状 = m_symptom->toPlainText();
    s.その経過 = m_course->toPlainText();
    // The position in the list, 0 for その他, 1 for 業務上 and 2 for 第三者行為, or -1 when nothing is
    // selected.
    s.発病原因 = m_cause->currentIndex();
    s.業務上その他 = m_duty->text();
    s.発病原因理由 = m_reason->toPlainText();
    s.レセプト摘要 = m_remarks->toPlainText();
    s.既往症 = m_history->toPlainText();
    s.症状 = m_symptoms->toPlainText();
    s.経過等1 = m_progress->toPlainText();
    s.施術経過所見 = m_findings->toPlainText();
    s.施術録備考 = m_recordNote->toPlainText();
    s.発病年号 = shownText(m_onsetEra);
    s.発病年 = m_onsetYear->text();
    s.発病月 = m_onsetMonth->text();
    s.発病日 = m_onsetDay->text();
    date(m_first, s.初療年号, s.初療年号CD, s.初療年, s.初療月, &s.初療日);
    s.同意医師名 = m_doctor->text();
    s.同意医師カナ = m_doctorKana->text();
    s.同意医師病院名 = m_hospital->toPlainText();
    s.同意医師所在地 = m_doctorAddress->toPlainText();
    s.同意医師電話番号 = m_doctorPhone->text();
    date(m_consent, s.同意年号, s.同意年号CD, s.同意年, s.同意月, &s.同意日);
    date(m_from, s.同意加療期間_自年号, s.同意加療期間_自年号CD, s.同意加療期間_自年, s.同意加療期間_自月,
         &s.同意加療期間_自日);
    date(m_to, s.同意加療期間_至年号, s.同意加療期間_至年号CD, s.同意加療期間_至年, s.同意加療期間_至月,
         &s.同意加療期間_至日);
    s.傷病名付記 = m_note->text();
    s.Chk_交付 = m_issue->isChecked();
    date(m_issued, s.交付年号, s.交付年号CD, s.交付年, s.交付月, &s.交付日);
    // The previous issue is given by month only, so no day is asked for and the missing day box is
    // never touched.
    date(m_previous, s.前回交付年号, s.前回交付年号CD, s.前回交付年, s.前回交付月, nullptr);
    s.施術報告書内容 = m_reportContents->toPlainText();
    s.施術報告書経過 = m_reportState->toPlainText();
    s.施術報告書特記 = m_reportSpecial->toPlainText();
    s.状態記入書 = m_statement->toPlainText();
    s.施術報告書平均 = m_reportAverage->text();
    return s;
}

} // namespace kb::sheet
