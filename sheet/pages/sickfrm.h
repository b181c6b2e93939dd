#pragma once

#include "common/textentry.h"
#include "sheet/pages/pagecontrols.h"
#include "sheet/pages/pagereads.h"
#include "sheet/pages/sheetpage.h"
#include "storedsheet/save/consentperiod.h"
#include "storedsheet/save/sheetsnapshot.h"
#include "storedsheet/sheetvalue.h"

#include <QHash>
#include <QRect>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace kb {
class Database;
}

namespace kb::sheet {

struct ConsentRuleOutcome;

// The illness and consent page "同意書・傷病等": illness names, onset, first
// visit, the consenting doctor and the consent period, the treatment report and
// the condition statement. Its controls bear their names as objectName; the
// page reads them into SickValues.
class SickFrm : public SheetPage
{
    Q_OBJECT
public:
    explicit SickFrm(const QString &monthCaption);

    // Fills the lists from the month database and sets the initial state. The
    // page keeps the database for the doctor search. Throws DbError.
    void loadLists(Database &month);

    // Shows a loaded sheet's illness part on the page (the rules of the
    // fields run as they would for typing).
    void showIllness(const SheetIllness &illness);

    QComboBox *傷病名() const { return m_illness; }
    QPlainTextEdit *主要症状() const { return m_symptom; }
    template<typename T> T *control(const QString &name) const { return findChild<T *>(name); } // for the tests

    // The page's fields as they stand.
    SickValues values() const;
    // The first-visit date as typed.
    EraDateFields firstVisitFields() const { return fieldsOf(m_first); }
    QLineEdit *傷病名その他() const { return m_other; }
    QLineEdit *傷病名付記() const { return m_note; }

    // Where the focus goes when the page is shown: the illness name while it is
    // empty, the main symptom otherwise.
    void focusEntry();
    QWidget *firstField() const override;

    // The header the preparation copies.
    void setHeader(const QString &patientId, const QString &patientName, const QString &insuranceKind,
                   bool acupuncture);

    // Rules a user runs with keys, public for the tests and the main window.
    void doctorSearch();
    void firstVisitDayEnter();
    void consentDayEnter();
    void clearCourseFindings();
    void toggleEnlarged(QPlainTextEdit *box);

    // The working month "yyyy/mm/dd" the consent rules compare with.
    void setCurrentMonthText(const QString &text) { m_currentMonth = text; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using DateBoxes = EraDateBoxes; // the previous issue has no day box
    static EraDateFields fieldsOf(const DateBoxes &date);
    QList<DateBoxes *> eraDates();

    void build();
    QLineEdit *lineBox(const QString &name, int left, int top, int width, int limitBytes, int chars, int ime,
                       bool centred = false);
    QPlainTextEdit *textBox(const QString &name, int left, int top, int width, int height, int limitBytes);
    QComboBox *eraSelector(const QString &name, int left, int top);
    void onsetCauseRule();
    void reportIssueRule();
    void illnessPicked(int index);
    void restoreEnlarged(QPlainTextEdit *box);
    void selectEra(QComboBox *selector, qint64 code, bool zeroKeepsFirst);
    void showDate(const DateBoxes &boxes, const SheetDate &date, bool zeroKeepsFirst);
    void applyConsentOutcome(const ConsentRuleOutcome &out);
    void applyProposal(int baseEraIndex, const QString &year, const QString &month, const QString &day,
                       const QDate &base);

    Database *m_month = nullptr;
    QString m_currentMonth;
    QComboBox *m_illness = nullptr;
    FocusMoves m_focusMoves{this};
    QPlainTextEdit *m_symptom = nullptr;
    QString m_lastIllness;   // the illness name as it last stood
    QString m_beforeChange;  // the illness name before its last change
    QHash<QPlainTextEdit *, QLabel *> m_enlargeable; // box -> its caption label
    QHash<QPlainTextEdit *, QRect> m_enlargedGeometry;
    QList<QWidget *> m_reportGroup;

    PageHeader m_header;
    QLineEdit *m_other = nullptr;          // 傷病名その他
    QLineEdit *m_note = nullptr;           // 傷病名付記
    QComboBox *m_cause = nullptr;          // 発病原因
    QLineEdit *m_duty = nullptr;           // 業務上その他
    QPlainTextEdit *m_reason = nullptr;    // 発病原因理由
    QPlainTextEdit *m_course = nullptr;    // その経過
    QPlainTextEdit *m_remarks = nullptr;   // レセプト摘要
    QPlainTextEdit *m_history = nullptr;   // 既往症
    QPlainTextEdit *m_symptoms = nullptr;  // 症状
    QPlainTextEdit *m_progress = nullptr;  // 経過等1
    QPlainTextEdit *m_findings = nullptr;  // 施術経過所見
    QPlainTextEdit *m_recordNote = nullptr; // 施術録備考
    QPlainTextEdit *m_statement = nullptr;  // 状態記入書
    QComboBox *m_onsetEra = nullptr;        // 発病年号, typed as well as chosen
    QLineEdit *m_onsetYear = nullptr;
    QLineEdit *m_onsetMonth = nullptr;
    QLineEdit *m_onsetDay = nullptr;
    DateBoxes m_first;    // 初療
    DateBoxes m_consent;  // 同意
    DateBoxes m_from;     // 同意加療期間_自
    DateBoxes m_to;       // 同意加療期間_至
    DateBoxes m_previous; // 前回交付
    DateBoxes m_issued;   // 交付
    QLineEdit *m_doctor = nullptr;          // 同意医師名
    QLineEdit *m_doctorKana = nullptr;
    QPlainTextEdit *m_hospital = nullptr;
    QPlainTextEdit *m_doctorAddress = nullptr;
    QLineEdit *m_doctorPhone = nullptr;
    QCheckBox *m_issue = nullptr;           // Chk_交付
    QPlainTextEdit *m_reportContents = nullptr;
    QPlainTextEdit *m_reportState = nullptr;
    QPlainTextEdit *m_reportSpecial = nullptr;
    QLineEdit *m_reportAverage = nullptr;
};

} // namespace kb::sheet
