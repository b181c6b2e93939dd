#pragma once

#include "report/reportdocument.h"

#include <QDate>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QPrintDialog;
class QPrinter;
class QScrollArea;
class QToolBar;

namespace kb {

// Buttons of a preview window. The standard set is what most documents show;
// the reduced set (the calendar's amount check) is a view to read only.
struct PreviewButtons
{
    bool print = true;        // 印刷
    bool printSetup = true;   // printing asks for the printer and copies first
    bool close = true;        // 閉じる
    bool navigation = true;   // page buttons
    bool printButtonEvent = false; // emit printButtonClicked() when the user prints
    // PDF保存: every document can be kept as a PDF file, whatever its other buttons.
    bool pdfExport = true;

    static PreviewButtons standard() { return {}; }
    static PreviewButtons reduced() { return {false, false, true, false, false}; }
};

// How the zoom value of a print call shows a page: 1 the whole page in the
// window, 2 the page's width across the window, any other value a percentage
// of the paper's real size (120 = 120 %), kept between 10 and 400.
enum class PreviewZoomMode { WholePage, PageWidth, Percent };

// A text fit to stand in a file name: each character a file system refuses
// (\ / : * ? " < > | and control characters) becomes "_".
QString fileNameSafe(QString text);

// The name PDF保存 suggests for a document of one patient, without ".pdf": the
// title, the patient's ID and name and the month, joined by "_"
// ("レセプト_0001_山田太郎_2024年09月"), so that no two patients' or months'
// documents are offered one name; a document of one day names the day instead
// of the month ("一部負担金明細書_0001_山田太郎_2024年09月05日"), so that no
// day's file is offered over another's. The ID and the name lose their blanks
// and what a file name cannot hold; a part left empty, or an invalid date, is
// left out. With ".pdf" the name fits a file system's 255 bytes of UTF-8: a
// longer one is cut between whole characters, the patient's name first, then
// the ID, then the title, never the date.
QString patientDocumentFileName(const QString &title, const QString &patientId, const QString &patientName,
                                const QDate &month, const QDate &day = QDate());

// The same for a list of the practice's, which covers the month `from` or the
// months `from` to `to`: "集計表_2024年09月", "年間集計（月別）_2023年10月～2024年09月",
// so that one month's list is never offered over another's. `patientName`
// names the one patient a list was narrowed to, when it was.
QString practiceDocumentFileName(const QString &title, const QDate &from, const QDate &to = QDate(),
                                 const QString &patientName = QString());

// A document's name as it leaves the program, without ".pdf": the given name
// made safe for a file system (fileNameSafe) and cut between whole characters
// so that with ".pdf" it fits the 255 bytes of UTF-8 a file name takes. A
// print job carries it, and PDF保存 and a print to a file offer it.
QString documentOutputName(const QString &name);

// A top-level window that shows a laid-out document and prints it or saves it
// as PDF. It owns the document, so it stays valid whatever happens to the work
// tables afterwards; it deletes itself when closed, and closes when the
// program ends.
class ReportPreview : public QWidget
{
    Q_OBJECT
public:
    ReportPreview(std::shared_ptr<const ReportDocument> document, const QString &title,
                  const PreviewButtons &buttons, QWidget *parent = nullptr);

    // Applies a zoom value of a print call (see PreviewZoomMode).
    void setZoom(int zoom);
    PreviewZoomMode zoomMode() const { return m_mode; }
    int zoomPercent() const { return m_percent; }
    // The scale from paper millimetres to screen pixels in use now.
    double pixelsPerMm() const;

    int currentPage() const { return m_page; }
    void showPage(int index);
    const ReportDocument &document() const { return *m_document; }

    // The file name PDF保存 suggests (without ".pdf"); by default the title.
    void setFileName(const QString &name) { m_fileName = name; }
    // The document's name outside the program (documentOutputName): what its
    // print job is called.
    QString documentName() const;
    // The name PDF保存 offers: documentName() with ".pdf".
    QString suggestedFileName() const;
    // Where PDF保存 and a print to a file offer to write: the folder used last
    // for either in this program (at first the user's documents folder) and
    // suggestedFileName().
    QString suggestedPdfPath() const;

    // Saves every page as PDF. Returns false (after a message) when the file
    // cannot be written.
    bool savePdf(const QString &path);
    // Prints on the default printer, or after the print dialog when the
    // window has the print-setup button.
    void print();
    // Prints on a printer already chosen: the pages and copies it asks for
    // (the current page for "current page"). Returns false, after the message
    // "印刷できませんでした。" with the cause, when the printer cannot start or
    // its queue refuses the job.
    bool printOn(QPrinter &printer);
    // Sets up the print dialog for this document: its page range, the
    // current page and the copies, and the file a print to a file writes
    // (suggestedPdfPath). The dialog's printer should carry documentName().
    void prepareDialog(QPrintDialog &dialog) const;

signals:
    void printButtonClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateZoom();
    void updatePageLabel();
    void askAndSavePdf();

    class PageView;
    std::shared_ptr<const ReportDocument> m_document;
    PreviewButtons m_buttons;
    QString m_title;
    QString m_fileName;
    PreviewZoomMode m_mode = PreviewZoomMode::WholePage;
    int m_percent = 100;
    int m_page = 0;
    QScrollArea *m_scroll = nullptr;
    PageView *m_view = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QLabel *m_pageLabel = nullptr;
};

} // namespace kb
