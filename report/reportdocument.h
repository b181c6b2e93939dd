#pragma once

#include "report/bandroom.h"
#include "report/printqueue.h"
#include "report/reportdata.h"
#include "report/reporttemplate.h"

#include <QHash>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <optional>
#include <unordered_map>

class QPainter;
class QPrinter;

namespace kb {

// One laid-out document: the template, the data it read when it was opened and
// the formula values, cut into pages. It owns its data, so that the work tables
// may be emptied for the next print while a preview of it is still open, and
// the same pages draw on a preview, a printer or a PDF file.
class ReportDocument
{
public:
    struct PlacedBand
    {
        const ReportBand *band = nullptr;
        double y = 0;       // mm below the top margin
        int row = -1;       // main row the band shows (-1: none)
        int firstRow = -1;  // rows that sums and counts cover
        int lastRow = -1;
    };
    struct Page
    {
        QList<PlacedBand> bands;
    };

    ReportDocument() = default;
    // Placed bands point into the document's own template: no copies or moves.
    ReportDocument(const ReportDocument &) = delete;
    ReportDocument &operator=(const ReportDocument &) = delete;
    // Lays out the pages. `formulas` holds the template's own values already
    // overridden by the caller's.
    ReportDocument(ReportTemplate tpl, ReportData data, QHash<QString, QVariant> formulas);

    int pageCount() const { return int(m_pages.size()); }
    const Page &page(int index) const { return m_pages.at(index); }
    const ReportTemplate &reportTemplate() const { return m_tpl; }
    QSizeF pageSizeMm() const { return m_tpl.pageSizeMm(); }
    QVariant formula(const QString &name) const { return m_formulas.value(name); }
    const ReportData &data() const { return m_data; }

    // Draws page `index` with its top left corner (the paper's corner) at the
    // painter's origin, `pxPerMm` device pixels to the millimetre.
    void renderPage(QPainter &painter, int index, double pxPerMm) const;

    // Font measures kept while pages are drawn on one device at one scale.
    class TextMetrics;

    // Writes every page to a PDF file. Returns false with a message in `error`
    // when the file cannot be written.
    bool writePdf(const QString &path, const QString &title, QString *error) const;
    // Prints on a printer already set up: the pages its print range chooses
    // (all, a range, or `currentPage` from 0), as many copies as it asks for
    // where the printer cannot make copies itself. Returns why the print
    // failed when the printer cannot be started or its queue does not take
    // the job.
    PrintOutcome print(QPrinter &printer, int currentPage = 0) const;
    // The pages (from 0) that print() draws on `printer`, in order, once for
    // each copy the program itself has to draw.
    QList<int> pagesToPrint(const QPrinter &printer, int currentPage = 0) const;

    // The text an element shows for a placed band (used by the renderer and tests).
    QString elementText(const ReportElement &e, const PlacedBand &pb, int repeat, int pageIndex) const;
    // Whether the element's if= lets it be drawn for the placed band.
    bool elementVisible(const ReportElement &e, const PlacedBand &pb) const;

    // A value that its digit boxes (cells=) cannot print whole: a character
    // other than a blank would fall outside them (a 13-digit insurer number
    // in 8 boxes). The print of such a document is refused, so that it never
    // shows a number other than the stored one.
    struct CutCells
    {
        QString name;  // the element's column, formula or text
        QString value; // its text, without the blanks around it
        int cells = 0;
        int page = 0;  // from 0
        int row = -1;  // the main row whose value it is (-1: a formula or text, no row's)
    };
    // The first such value, page by page; nullopt when every one prints whole.
    std::optional<CutCells> firstCutCells() const;

    // A value that prints a character no installed face draws (a name kanji
    // beyond the faces, a character of a private area): it would print as an
    // empty box, so its print is refused as a cut one is.
    struct Unprintable
    {
        QString name;  // the element's column or formula
        QString value; // its text, without the blanks around it
        char32_t character = 0;
        int page = 0; // from 0
        int row = -1; // the main row of the band it prints on (-1: none)
    };
    // The first such value, page by page; nullopt when every character that
    // prints has a face. The data are looked at first: only a document whose
    // values hold such a character has its pages looked at.
    std::optional<Unprintable> firstUnprintable() const;

    // A coded value that a form prints by circling its option (the ellipses
    // with if=NAME=V), or a document by one of the texts given for its codes
    // (texts with if=NAME=V: an era's name, 施術種別 0 "マッサージ", 1 "鍼灸"),
    // and that is none of the options the document has (an era code 9 on a
    // form of five eras, a 3rd sex, a 施術種別 2): it would print no mark or
    // no text, as if none were chosen. A name some text is shown for
    // otherwise (if=!NAME=V) prints something for any code and has no
    // options of texts. Only the names the caller's code lists give are
    // looked at, each with the codes of its list that choose none (性別 9,
    // unknown); NULL, blank and 0 choose none too.
    struct UnknownCode
    {
        QString name;        // the condition's column or formula
        QString value;       // its text
        QStringList options; // the values the form circles, in the template's order
        int page = 0;
        int row = -1;
    };
    // The first such value, page by page; nullopt when every coded value is
    // one of its options. The distinct values are looked at first.
    std::optional<UnknownCode> firstUnknownCode(const QHash<QString, QStringList> &codeLists) const;

private:
    void renderPage(QPainter &painter, int index, double pxPerMm, TextMetrics &metrics) const;
    void layout();
    QVariant conditionValue(const ReportName &name, int row) const;
    QString fullText(const ReportElement &e, const PlacedBand &pb, int repeat, int pageIndex) const;
    // The text of a field of the main row, its column found (-1: none).
    QString mainFieldText(const ReportElement &e, const PlacedBand &pb, int repeat, int column) const;

    ReportTemplate m_tpl;
    ReportData m_data;
    QHash<QString, QVariant> m_formulas;
    QList<Page> m_pages;
    // How the texts of each band give way to each other, worked out once.
    std::unordered_map<const ReportBand *, BandRoom> m_rooms;
};

} // namespace kb
