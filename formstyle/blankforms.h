#pragma once

#include "formstyle/formstylestore.h"
#include "platform/database.h"
#include "report/printreport.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>

class QWidget;

// The blank ruled forms: the system's own templates printed from placeholder
// work rows that carry only the clinic's details and the era of the
// processing month.
namespace kb::formstyle {

// What a form needs set before it goes to the engine.
enum class FormSetup {
    None,
    Welfare9,         // まる障: welfare kind 9
    Welfare1,         // まる福（後高）: welfare kind 1
    InsuranceSystem,  // a claim form: the insurance system of kind 1
    Statement0,       // the co-payment statement: mode 0 and its paper
    Statement1,       // the statement of one day: mode 1 and its paper
    Receipt,          // the receipt and its paper
};

// One row of the form table: its box on the screen, the template, the margin
// section (also the preview title; empty for none) and the print prompt.
struct BlankForm
{
    const char *box;
    const char *caption;
    const char *templateName;
    const char *section;
    const char *promptLine;
    const char *promptTitle;
    FormSetup setup;
    unsigned captionColour; // &HBBGGRR; NoColour for the default
};
inline constexpr unsigned NoColour = 0xFFFFFFFF;
inline constexpr int BlankFormCount = 20;

// The twenty forms in the order of the screen, which is the order of printing.
const std::array<BlankForm, BlankFormCount> &blankForms();
// The two hidden boxes of the old welfare forms: they count as a choice, and print nothing.
inline constexpr const char *HiddenBoxes[2] = {"Chk_まる福旧", "Chk_まる福後高旧"};
// The template of the consent form: the old one while the screen's consent pair says 旧様式.
QString consentTemplate(bool oldConsentForm);

// The home-visit breakdown is offered for processing months up to 2024/09.
bool homeVisitBreakdownOffered(const QDate &month);

// The state a run leaves for the next form and the next run.
struct BlankPrintState
{
    QString insuranceSystem; // 保険制度 of M_保険種別 code 1; empty until read, kept
    int welfareKind = 0;
    int statementMode = 0;
    int receiptPaper = 0;    // M_様式設定.領収書 while the receipt is printed
    int statementPaper = 0;  // the same while a statement is printed
};

// The formula values every blank form is given (texts as text, numbers as
// 16-bit integers): the era texts of the processing month, the clinic's
// values, and the state. kind is 0 massage, 1 acupuncture and moxibustion.
QList<QPair<QString, QVariant>> blankFormFormulas(const StartupValues &values, const BlankPrintState &state, int kind);

// Empties the 22 work tables of the forms and writes the placeholder rows for
// the treatment kind, each value bound; M_保険種別 code 1 is read from the
// month database (without it the claim rows of that code are left out). The
// statements run one by one, without a transaction, as a print of another
// program would empty them anyway. Throws DbError.
void BuildBlankFormData(Database &work, Database &month, int kind, const StartupValues &values,
                        const std::function<void(const QString &)> &progress);

// The number of copies typed into 印刷枚数: its leading whole number (blanks
// and a sign allowed; "1a" is 1); 0 when the text does not begin with one.
int copiesFromText(const QString &text);

// What the screen hands to a run.
struct BlankFormChoice
{
    std::array<bool, BlankFormCount> ticked{};
    bool hiddenTicked = false;
    int kind = 0;            // 0 massage, 1 acupuncture and moxibustion
    bool oldConsentForm = false;
    QString count;           // the text of 印刷枚数
};

enum class BlankRunResult {
    NothingChosen, // refused before anything was written
    BadCount,      // refused: the window puts the focus on 印刷枚数
    Done,
    Stopped,       // Cancel at a prompt, or a failure that has shown its box
};

// The preview and print runs of the blank forms over the window's databases
// and start-up values; the print state lasts as long as the runner.
class BlankFormRunner
{
public:
    BlankFormRunner(Database &month, Database &work, const StartupValues &values,
                    std::function<void(const QString &)> progress, QWidget *parent = nullptr);

    // Previews every chosen form once, from the last of the table to the first.
    BlankRunResult preview(const BlankFormChoice &choice);
    // Prints the chosen forms in the order of the table, each after its
    // Yes/No/Cancel prompt, with the copies of 印刷枚数.
    BlankRunResult print(const BlankFormChoice &choice);

    const BlankPrintState &state() const { return m_state; }

private:
    struct PreparedForm
    {
        const BlankForm *form = nullptr;
        PreparedReport report;
    };

    bool anyChosen(const BlankFormChoice &choice) const;
    // Builds the placeholder rows and reads the report of every chosen form, in
    // `order`, from the run's own work tables. False when it stopped (shown).
    bool prepareForms(const BlankFormChoice &choice, const QList<int> &order, bool direct, int copies,
                      QList<PreparedForm> &forms);
    BlankRunResult stopOnDbError(const DbError &e);
    void readInsuranceSystem();
    void prepare(const BlankForm &form, bool readClaim);
    void resetPaper(const BlankForm &form);
    ReportRequest formRequest(const BlankForm &form, const BlankFormChoice &choice, bool direct, int copies) const;
    bool showForm(const PreparedForm &form, bool direct);

    Database &m_month;
    Database &m_work;
    const StartupValues &m_values;
    std::function<void(const QString &)> m_progress;
    QWidget *m_parent;
    BlankPrintState m_state;
};

} // namespace kb::formstyle
