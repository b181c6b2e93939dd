#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace kb {

// The declarative template of one document, as read from a ".rpt" text file
// (format: report/README.md). Every length is in millimetres; positions of an
// element are relative to the top left of its band, which starts at the left
// margin.
// A name in a condition: a formula, a column of the main row, or with `source`
// a column of a lookup's first linked row ("H.まる福種別").
struct ReportName
{
    QString source;
    QString name;
};

// A row selection of [data]: the rows whose column compares so with a formula
// or a literal. Texts compare trimmed, numbers (and texts that read as numbers)
// by value; a NULL cell is never selected.
struct ReportSelection
{
    enum class Op { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };
    ReportName column;
    Op op = Op::Equal;
    QString formula;  // the comparand is this formula's value when not empty
    QString literal;  // else this text
    int lineNumber = 0;
};

struct ReportElement
{
    enum class Kind { Text, Field, Formula, Line, Box, Ellipse };
    enum class Fit { Shrink, Wrap, Clip };
    enum class Aggregate { None, Sum, Count };

    Kind kind = Kind::Text;
    int lineNumber = 0;

    double x = 0, y = 0, w = 0, h = 0; // box of text, field, formula, box and ellipse; line: x,y to x2,y2
    double x2 = 0, y2 = 0;

    QString content;   // text: the static text; field: column name; formula: formula name
    QString from;      // field: the lookup table to read from; empty for the main table
    int row = 1;       // field with from: which linked row (1-based)
    int rows = 1;      // repeat the element for this many rows, each `pitch` lower
    double pitch = 0;

    QString font;      // empty: the template's font
    double size = 0;   // points; 0: the template's size
    bool bold = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    Fit fit = Fit::Shrink;
    double padding = 0.3;
    // room="x y w h": the free part of the form around the box (band
    // coordinates, holding the box) that a text takes when its own box cannot
    // hold it whole at a legible size; empty: none.
    QRectF room;

    QString format;    // number format such as "#,##0"
    QString dateFormat; // date format with era codes, such as "ggg e年m月d日"
    Aggregate aggregate = Aggregate::None;

    // if=: the element is drawn only when one of the names is set (NAME|NAME…),
    // or, with values, when the first name's value equals one of them
    // (NAME=1,2,3). `condition` is the first name, for messages.
    QString condition;
    QList<ReportName> conditionNames;
    QStringList conditionValues;
    bool conditionNegated = false;

    // chars=N-M: characters N to M (from 1) of the text; cells=K: one
    // character per cell, the box cut into K equal cells.
    int charFirst = 0, charLast = 0; // 0: the whole text
    int cells = 0;

    double lineWidth = 0.2; // line, box and ellipse, mm
    QColor color = Qt::black;
    QColor fill;       // box and ellipse: invalid = no fill
};

struct ReportBand
{
    enum class Kind { PageHeader, GroupHeader, Detail, GroupFooter, ReportFooter, PageFooter };
    Kind kind = Kind::Detail;
    double height = 0;
    bool present = false;
    bool repeatOnNewPage = false; // group header: printed again on a page the group continues on
    QList<ReportElement> elements;
};

struct ReportSortKey
{
    QString column;
    bool descending = false;
};

// A table of the work database that a template reads. The main table drives
// the pages; a lookup table is read per main row through its link columns.
struct ReportSource
{
    QString name;            // "" for the main table, else the lookup's name
    QString table;           // table or view of the work database
    QList<ReportSortKey> sort;
    QStringList link;        // lookups: columns equal to the main row's columns of the same name
    QList<ReportSelection> where; // main table: every condition must hold
};

struct ReportTemplate
{
    QString path;
    QSizeF paperMm = QSizeF(210, 297); // portrait size
    bool landscape = false;
    double marginTop = 10, marginLeft = 10, marginBottom = 10, marginRight = 10; // mm
    QString font = QStringLiteral("IPAPMincho");
    double size = 10;

    // Formula fields in the order of the file, with the template's own values.
    QList<QPair<QString, QVariant>> formulas;

    ReportSource main;
    QList<ReportSource> lookups;
    QStringList groupColumns; // empty: one group of all rows; else rows equal in every column
    bool pageBreakPerGroup = false;
    // At most this many detail rows on a page (0: as many as fit), and on the
    // document's first page firstPageRows when that is above 0.
    int pageRows = 0;
    int firstPageRows = 0;

    ReportBand pageHeader, groupHeader, detail, groupFooter, reportFooter, pageFooter;

    QSizeF pageSizeMm() const
    {
        return landscape ? QSizeF(paperMm.height(), paperMm.width()) : paperMm;
    }
    const ReportSource *lookup(const QString &name) const;
    bool hasFormula(const QString &name) const;
};

struct TemplateParseResult
{
    std::optional<ReportTemplate> report;
    QString error; // "line N: what is wrong" when report is empty
};

// Reads the text of a template. A malformed template gives no report and
// an error naming its line.
TemplateParseResult parseReportTemplate(const QString &text);
// Reads the file (UTF-8). A missing or unreadable file gives no report.
TemplateParseResult loadReportTemplate(const QString &path);

} // namespace kb
