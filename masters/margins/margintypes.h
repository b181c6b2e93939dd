#pragma once

#include <QList>
#include <QString>

#include <optional>

// The printed forms of 印字位置.INI with their recommended margins and the
// largest margins a form may be given, and the rules of the two margin boxes.
namespace kb::margins {

struct ReportType
{
    QString name;        // the form's name, also its section of 印字位置.INI
    QString defaultTop;  // recommended top margin, cm, two decimals (a hint only)
    QString defaultLeft; // recommended left margin
    double topLimit;     // largest top margin that may be saved, cm
    double leftLimit;    // largest left margin
};

// The sixteen forms in list order (entry 0 first).
const QList<ReportType> &LoadReportTypes();

// The number a box holds: its leading digits with at most one point ("1.2.3"
// is 1.2); an empty text, or one that does not begin with a number, is 0.
double marginValue(const QString &text);

// The number as the boxes and 印字位置.INI show it: two decimals, rounded half
// up on the decimal digits as typed ("1" → "1.00", ".5" → "0.50", "" →
// "0.00"). A value of 100 or more keeps its whole form ("123" → "123.00"),
// so that the save refuses it instead of taking its last digits for another
// margin.
QString formatMargin(const QString &text);

// Whether a box's text is one it takes from a person: digits with at most
// one point and two decimals ("" as 0). A stored margin it does not take
// ("-3", "1.234") shows whole and the save names it.
bool isMarginText(const QString &text);
// A stored margin as its box shows it: with two decimals ("1.00") where the
// box takes that, else the stored number whole ("-3", "1.234", "123.45").
QString storedMarginText(double value);

// The hint beside a box: "※2.00cm以内 (基準値 1.00cm)".
QString marginHint(double limit, const QString &defaultValue);

// The first check a save fails, as the box it shows and the box that gets
// the focus; nullopt when both margins can be saved. A margin out of 0-99.99
// or one its box does not take is named with its value.
enum class MarginBox { Top, Left };
struct MarginRefusal
{
    QString text;
    MarginBox focus;
};
std::optional<MarginRefusal> checkMargins(const ReportType &type, const QString &top, const QString &left);

} // namespace kb::margins
