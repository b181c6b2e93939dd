#pragma once

#include "common/storedentry.h" // printedPatient, which names a row's owner
#include "report/reportpreview.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QRect>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kb {

class Database;
class ReportReads;

enum class ReportPaper { Template, A4Portrait, A4Landscape };
enum class ReportOutput { Preview, Print };
// Which margins of the document's section are read: all four, or top, left
// and right (the bottom then stays the template's).
enum class ReportMarginKeys { All, TopLeftRight };

// The arguments of one print call.
struct ReportRequest
{
    // File name in the Reports folder ("R_往療内訳表.rpt"); an absolute path is
    // taken as it is.
    QString templateName;
    // Open "データ/d" + the file name instead (the pre-printed forms).
    bool dataOnly = false;
    // Values for the template's formula fields, by exact name: QString, double
    // or qint16. Names the template lacks are ignored.
    QList<QPair<QString, QVariant>> formulas;
    QString marginSection;  // section of 印字位置.INI; empty sets no margins
    ReportMarginKeys marginKeys = ReportMarginKeys::All;
    ReportPaper paper = ReportPaper::Template;
    ReportOutput output = ReportOutput::Preview;

    // The document's name outside the program, without ".pdf": what its
    // PDF保存 and a print to a file suggest and what a print job, direct or
    // from the preview, is called. Empty takes the title, and without one
    // the template's name. A document of one patient names the patient
    // (patientDocumentFileName), a list of the practice's its months
    // (practiceDocumentFileName).
    QString fileName;

    // Preview only. `window` is the whole window, frame included.
    QString title;
    QRect window = QRect(10, 10, 1000, 730);
    int zoom = 1;                // 1 whole page, 2 page width, else percent
    bool reducedButtons = false; // the reduced set of window options
    bool printButtonEvent = false;

    // Print only; nullopt prints the printer's own number of copies.
    std::optional<int> copies;

    // The print's own work tables (PrintWorkTables), which the template's
    // tables are read from. Without them a template that reads a table fails;
    // the engine never reads the shared Work.mdb, whose tables any program's
    // print could be filling.
    Database *workDatabase = nullptr;
    // A run of several reports on the same work tables may give each the
    // same ReportReads: a report of the template the last one read then
    // takes its tables from there, unless the tables were written since.
    // The prepared report does not keep it.
    std::shared_ptr<ReportReads> reads;

    // Whose a main row is, for the refusal of a value that its digit boxes
    // would cut or that holds a character no installed face draws
    // (PrepareReport): `name` tells the value of the main column
    // `column` of the refused value's row ("患者：0030 山田 太郎" for a 患者ID),
    // so that a print without a preview names whose value to mend. Without
    // it, or when the value is no row's, the refusal names the page alone.
    struct RowOwner
    {
        QString column;
        std::function<QString(const QString &value)> name;
        // A list whose rows carry their owner's name beside `column` (患者名
        // beside 患者ID) is named from the row itself, without a look-up:
        // `label`, the value and the row's name ("患者：0030 山田 太郎"),
        // the value alone where the template reads no name. Used where
        // `name` is not given.
        QString nameColumn;
        QString label;
        // Where a row's owner keeps the value a document prints under a
        // column or formula, said after the owner's name: an insurer's name
        // copied from the patients' cards ("保険者：390013 岬野市（受療者票の
        // 保険証の[保険者名]）"), a patient's insurer from the patient's card
        // ("患者：0030 山田 太郎（受療者票の保険証の[保険者番号]）"). Given the
        // column or formula and the row's value of `column` (its owner), since
        // a row may print another box under a name than the next row does.
        // Empty, or not given, where the owner's name says enough.
        std::function<QString(const QString &name, const QString &owner)> keptIn;
    };
    RowOwner rowOwner;
    // Where a value kept outside the rows is mended: the institution's, which
    // a patient's row copies (a claim's 口座番号) or a formula gives. Given
    // the element's column or formula, the refused value's text and, for a
    // character no face draws, that character (0 otherwise), it names the
    // keeper's box ("施設届出（機関ID 1）の[口座番号]"), which the refusal
    // names in place of the row's owner and page; empty for a value of the
    // row's own owner.
    std::function<QString(const QString &name, const QString &value, char32_t character)> keeper;

    // The coded columns (or formulas, "H.まる福種別" for a lookup's) whose
    // value a form marks by circling its option, each with the codes of its
    // list that mark nothing (性別 9, unknown; NULL, blank and 0 mark nothing
    // always): a value that is none of the form's options nor of these is
    // refused, named as a cut value is, and never printed as no choice.
    // Empty: no code is looked at.
    QHash<QString, QStringList> codeLists;

    // The program's status line, when it has one: it says `preparing` while
    // the template and the work tables are read, under the busy cursor, and
    // is cleared when the read ends, read whole or not. The program takes no
    // events while it reads: the line must paint its text as it is set.
    std::function<void(const QString &)> status;
    QString preparing = QStringLiteral("※※　レポート 準備中　※※");
};

// The owner of a list's rows that carry their patient's 患者ID and 患者名
// (the lists of the practice: the tallies, the expiry lists): a value the
// list cannot print is named with the patient of its row, "患者：0030 山田 太郎",
// and a value the row copies from the patient's sheet (the card's insurer,
// the consenting doctor) with the sheet's box (patientSheetBoxPrintedAs).
ReportRequest::RowOwner listedPatientOwner();

// Opens the template, gives its formula fields the caller's values, sets margins
// and paper, reads the work tables and shows a titled preview window or prints on
// the default printer. Returns true when the preview is open or the document has
// been handed to the printer. Every failure (missing or malformed template,
// unreadable work table, no printer) is shown through the message service and
// gives false; the work tables stay as the caller filled them.
// `parent` only places messages; preview windows are independent top-level windows.
// The same as ShowReport(PrepareReport(request), parent).
bool PrintReportTemplate(const ReportRequest &request, QWidget *parent = nullptr);

// A print call whose template, formula values, margins and data have been read,
// waiting to be shown: what the work tables held when it was prepared is what it
// shows, whatever they hold by then. A default-constructed one is not prepared.
class PreparedReport
{
public:
    PreparedReport();
    ~PreparedReport();
    PreparedReport(const PreparedReport &);
    PreparedReport &operator=(const PreparedReport &);
    bool isPrepared() const { return m_state != nullptr; }
    // The message of a failure met while preparing; empty when it was read whole.
    QString failure() const;

    struct State;

private:
    friend PreparedReport PrepareReport(const ReportRequest &request);
    friend bool ShowReport(const PreparedReport &report, QWidget *parent);
    std::shared_ptr<State> m_state;
};

// The first half of PrintReportTemplate: reads the template and the work tables
// now, saying so on the request's status line under the busy cursor, and
// shows nothing else. A failure is kept for ShowReport to show.
PreparedReport PrepareReport(const ReportRequest &request);
// The second half: shows the preview, prints or records the prepared report, or
// shows the failure met while preparing it. False for one not prepared.
bool ShowReport(const PreparedReport &report, QWidget *parent = nullptr);

// The path a request opens: ReportsFolder + name, or ReportsFolder + "データ/d" + name.
QString reportTemplatePath(const ReportRequest &request);

// The request's document name outside the program (documentOutputName of its
// file name, else its title, else its template's name): what its print job
// is called and, with ".pdf", what its PDF is offered as.
QString reportDocumentName(const ReportRequest &request);

// What one print call was given and did, for tests.
struct ReportCallRecord
{
    QString templatePath;
    QList<QPair<QString, QVariant>> formulas; // as the caller gave them
    QStringList formulasSet;                  // the template's fields that received a value
    QString marginSection;
    // Margins set, in twips; nullopt where none was set.
    std::optional<double> topMargin, leftMargin, bottomMargin, rightMargin;
    ReportPaper paper = ReportPaper::Template;
    ReportOutput output = ReportOutput::Preview;
    QString title;
    QString fileName;
    QRect window;
    int zoom = 0;
    bool reducedButtons = false;
    bool printButtonEvent = false;
    std::optional<int> copies;
    QString pdfPath;   // the file written in place of the window or printer
    int pageCount = 0;
    QString failure;   // the message shown when the call failed

    // The value given for the formula field `name`; invalid when none was given.
    QVariant formula(const QString &name) const;
    // The names of the formula fields given, in the caller's order.
    QStringList formulaNames() const;
};

// Recording mode: while on, every call of PrintReportTemplate is recorded and
// its document is written as a PDF file into the folder instead of a window or
// a printer.
class ReportRecorder
{
public:
    static void start(const QString &outputFolder);
    static void stop();
    static bool isRecording();
    static QList<ReportCallRecord> calls();
    static ReportCallRecord lastCall();
    static void clear();
    // Calls `probe` in every PrepareReport while the report is read, whether
    // recording or not, so that a test can see what the program shows then;
    // an empty one stops it.
    static void whileReading(std::function<void()> probe);
};

} // namespace kb
