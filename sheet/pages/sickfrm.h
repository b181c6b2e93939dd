#pragma once

#include "sheet/pages/pagereads.h"
#include "sheet/pages/sheetpage.h"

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
// the condition statement. Its controls are the sheet's data; they bear their
// names as objectName and are reached through control<T>(name).
class SickFrm : public SheetPage
{
    Q_OBJECT
public:
    explicit SickFrm(const QString &monthCaption);

    // Fills the lists from the month database and sets the initial state. The
    // page keeps the database for the doctor search. Throws DbError.
    void loadLists(Database &month);

    // Puts a stored E_受療者票（傷病等） row on the page; a missing row leaves the
    // page as it is.
    void fillFromStored(const StoredRow &row);

    QComboBox *傷病名() const { return m_illness; }
    QPlainTextEdit *主要症状() const { return m_symptom; }
    template<typename T> T *control(const QString &name) const { return findChild<T *>(name); }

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
    void build();
    QLineEdit *lineBox(const QString &name, int left, int top, int width, int limitBytes, int chars, int ime,
                       bool centred = false);
    QPlainTextEdit *textBox(const QString &name, int left, int top, int width, int height, int limitBytes);
    QComboBox *eraSelector(const QString &name, int left, int top);
    void onsetCauseRule();
    void reportIssueRule();
    void illnessPicked(int index);
    void restoreEnlarged(QPlainTextEdit *box);
    void selectEra(QComboBox *selector, const QVariant &code, bool zeroKeepsFirst);
    void applyConsentOutcome(const ConsentRuleOutcome &out);
    void applyProposal(int baseEraIndex, const QString &year, const QString &month, const QString &day,
                       const QDate &base);

    Database *m_month = nullptr;
    QString m_currentMonth;
    QComboBox *m_illness = nullptr;
    QPlainTextEdit *m_symptom = nullptr;
    QLabel *m_lastIllness = nullptr; // w_傷病名
    QString m_beforeChange;          // w_傷病名 before its last change
    QHash<QPlainTextEdit *, QLabel *> m_enlargeable; // box -> its caption label
    QHash<QPlainTextEdit *, QRect> m_enlargedGeometry;
    QList<QWidget *> m_reportGroup;
};

} // namespace kb::sheet
