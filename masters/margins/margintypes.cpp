/*
 * Keeps the fixed table of forms and the rules that turn margin text into numbers, display text or
 * a refusal. leadingNumber() splits a text into digit strings, from which marginValue() makes a
 * number to compare and formatMargin() a rounded text. checkMargins() joins the pattern of
 * isMarginText() with those numbers and one form's limits. Only constants built on first use
 * persist, so the functions depend on no call order.
 */
#include "masters/margins/margintypes.h"

#include "common/storedentry.h"

#include <QRegularExpression>

#include <cmath>

namespace kb::margins {

namespace {

// The leading decimal number of a text: whole part and fraction digits.
struct LeadingNumber
{
    QString whole;
    QString fraction;
};

LeadingNumber leadingNumber(const QString &text)
{
    LeadingNumber n;
    int i = 0;
    // isDigit() also accepts digits such as the full-width ３, so the second test limits the scan
    // to ASCII. "３.5" therefore yields two empty parts.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        n.whole += text[i++];
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
            n.fraction += text[i++];
    }
    return n;
}

QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

// Built on the first call and shared afterwards, so the returned reference stays valid while the
// program runs.
const QList<ReportType> &LoadReportTypes()
{
    // The section names are those of 印字位置.INI to the byte: ASCII brackets
    // for the record pages, full-width ones and Ⅰ/Ⅱ for the summary sheets.
    static const QList<ReportType> types = {
        {QStringLiteral("施術録(表面)"), QStringLiteral("1.00"), QStringLiteral("1.00"), 2.0, 2.0},
        {QStringLiteral("施術録(裏面)"), QStringLiteral("1.00"), QStringLiteral("1.00"), 1.0, 2.0},
        {QStringLiteral("レセプト"), QStringLiteral("1.00"), QStringLiteral("0.50"), 1.0, 1.0},
        {QStringLiteral("まる福"), QStringLiteral("0.50"), QStringLiteral("1.00"), 0.5, 1.0},
        {QStringLiteral("往療内訳表"), QStringLiteral("1.00"), QStringLiteral("1.00"), 2.0, 2.0},
        {QStringLiteral("状態記入書"), QStringLiteral("1.00"), QStringLiteral("1.00"), 2.0, 2.0},
        {QStringLiteral("一部負担金明細書"), QStringLiteral("1.00"), QStringLiteral("1.00"), 1.0, 1.0},
        {QStringLiteral("領収書"), QStringLiteral("0.00"), QStringLiteral("2.00"), 1.0, 4.0},
        {QStringLiteral("施術報告書"), QStringLiteral("1.00"), QStringLiteral("1.00"), 2.0, 2.0},
        {QStringLiteral("総括表"), QStringLiteral("1.00"), QStringLiteral("1.00"), 1.0, 2.0},
        {QStringLiteral("後高・申請集計表"), QStringLiteral("0.00"), QStringLiteral("1.00"), 0.0, 1.0},
        {QStringLiteral("国保・申請集計表"), QStringLiteral("0.50"), QStringLiteral("1.00"), 1.0, 2.0},
        {QStringLiteral("国保連合・総集計表"), QStringLiteral("1.00"), QStringLiteral("1.00"), 2.0, 2.0},
        {QStringLiteral("総括票（Ⅰ）"), QStringLiteral("1.00"), QStringLiteral("1.00"), 2.0, 2.0},
        {QStringLiteral("総括票（Ⅱ）"), QStringLiteral("1.00"), QStringLiteral("1.00"), 2.0, 2.0},
        {QStringLiteral("同意書"), QStringLiteral("3.00"), QStringLiteral("2.60"), 4.0, 3.6},
    };
    return types;
}

double marginValue(const QString &text)
{
    const LeadingNumber n = leadingNumber(text);
    if (n.whole.isEmpty() && n.fraction.isEmpty())
        return 0.0;
    // Filling the empty side with 0 makes ".5" convert as "0.5" and "2." as "2.0".
    return QStringLiteral("%1.%2").arg(n.whole.isEmpty() ? QStringLiteral("0") : n.whole,
                                       n.fraction.isEmpty() ? QStringLiteral("0") : n.fraction)
        .toDouble();
}

QString formatMargin(const QString &text)
{
    const LeadingNumber n = leadingNumber(text);
    // Rounded on the digits as typed, so that 0.125 gives 0.13 as a person
    // would expect, not what its binary double would give.
    const QString whole = n.whole.isEmpty() ? QStringLiteral("0") : n.whole;
    // Up to 15 digits, the whole part times 100 stays below 10^17 and fits qint64; longer ones go
    // through double instead.
    if (whole.size() > 15)
        return twoDecimals(marginValue(text));
    // Padding guarantees the third digit read below: "5" becomes "500". Later digits cannot change
    // half-up rounding.
    const QString fraction = (n.fraction + QStringLiteral("000")).left(3);
    qint64 hundredths = whole.toLongLong() * 100 + fraction.left(2).toLongLong();
    // The carry can reach the whole part: "1.995" gives 199, then 200, hence "2.00".
    if (fraction[2] >= u'5')
        ++hundredths;
    return QStringLiteral("%1.%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

bool isMarginText(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]*(\\.[0-9]{0,2})?$"));
    return form.match(text.trimmed()).hasMatch();
}

QString storedMarginText(double value)
{
    const QString shown = twoDecimals(value);
    // The tolerance absorbs binary noise, so 0.1 + 0.2 shows "0.30", while 1.234 differs by 0.004
    // and keeps its digits.
    if (std::isfinite(value) && value >= 0 && std::abs(shown.toDouble() - value) < 1e-9)
        return shown;
    return QString::number(value, 'g', 15);
}

QString marginHint(double limit, const QString &defaultValue)
{
    return QStringLiteral("※%1cm以内 (基準値 %2cm)").arg(twoDecimals(limit), defaultValue);
}

// Both boxes pass the form and range test before either limit is compared, so a malformed left
// margin is reported ahead of a top margin over its limit.
std::optional<MarginRefusal> checkMargins(const ReportType &type, const QString &top, const QString &left)
{
    const QString rangeText = QStringLiteral("0～99.99の間の数値を入力してください。");
    const double topValue = marginValue(top);
    const double leftValue = marginValue(left);
    // Both tests are needed: "-3" counts as 0 and fails only the pattern, while "123" fits the
    // pattern and fails only the range.
    if (!isMarginText(top) || topValue >= 100)
        return MarginRefusal{rangeText + QStringLiteral("\r\n") + outOfRangeNote(top.trimmed()), MarginBox::Top};
    if (!isMarginText(left) || leftValue >= 100)
        return MarginRefusal{rangeText + QStringLiteral("\r\n") + outOfRangeNote(left.trimmed()), MarginBox::Left};
    // A margin equal to the limit passes; with a limit of 0.0, as for 後高・申請集計表, only a zero top
    // margin does.
    if (topValue > type.topLimit)
        return MarginRefusal{QStringLiteral("上余白が制限値を超えています。\r\n(上余白は、%1 cm以内で指定して下さい)")
                                 .arg(twoDecimals(type.topLimit)),
                             MarginBox::Top};
    if (leftValue > type.leftLimit)
        return MarginRefusal{QStringLiteral("左余白が制限値を超えています。\r\n(左余白は、%1 cm以内で指定して下さい)")
                                 .arg(twoDecimals(type.leftLimit)),
                             MarginBox::Left};
    return std::nullopt;
}

} // namespace kb::margins
