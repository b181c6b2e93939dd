/*
 * Turns the typed texts of the sheet window into values and labels, and checks the treatment
 * settings, without touching a widget. Typed numbers go through leadingNumber, which ageText and
 * checkSheet both rely on to read bad input as 0 rather than fail. No function keeps state between
 * calls apart from compiled patterns.
 */
#include "sheet/screen/sheettexts.h"

#include "common/eradate.h"
#include "common/rulemonths.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

namespace kb::sheet {

double leadingNumber(const QString &text)
{
    // Accepts "5." and ".5" but no exponent, so "1e5" reads 1. \d matches ASCII digits here, so a
    // full-width "１２" reads 0.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+))"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return 0.0;
    const double value = m.captured(1).toDouble();
    // A digit string too long for a double converts to infinity and is read as 0.
    return std::isfinite(value) ? value : 0.0;
}

QString addressAfterPrefecture(const QString &address, int maxChars)
{
    // The cut comes after the prefix is removed, so maxChars counts what remains. Addresses with
    // 都, 道 or 府 stay whole.
    const qsizetype at = address.indexOf(QChar(u'県'));
    return (at < 0 ? address : address.mid(at + 1)).left(maxChars);
}

QString fullWidthDigits(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = QChar(char16_t(0xFF10 + (c.unicode() - u'0')));
    }
    return out;
}

QString ageText(const QString &eraName, const QString &year, const QString &month, const QString &day,
                int monthNumber)
{
    // Blank parts must stop here, since leadingNumber would turn them into 0.
    if (year.trimmed().isEmpty() || month.trimmed().isEmpty() || day.trimmed().isEmpty())
        return {};
    // 昭和, "40", "5", "3" become "昭和40/05/03"; fractions are dropped.
    const QString eraDate = eraName + QString::number(qint64(leadingNumber(year))) + QLatin1Char('/')
                            + QStringLiteral("%1").arg(qint64(leadingNumber(month)), 2, 10, QLatin1Char('0'))
                            + QLatin1Char('/')
                            + QStringLiteral("%1").arg(qint64(leadingNumber(day)), 2, 10, QLatin1Char('0'));
    if (!IsEraDate(eraDate))
        return {};
    const std::optional<QDate> birth = ParseEraDate(eraDate, true);
    if (!birth || !birth->isValid())
        return {};
    const qint64 birthNumber = qint64(birth->year()) * 10000 + birth->month() * 100 + birth->day();
    const qint64 diff = qint64(monthNumber) - birthNumber;
    // Birth 19650503 and month 20240901 differ by 590398, giving 59. Birth 20241015 gives -114;
    // plain division would show 0, so the negative side rounds away from zero to -1.
    const qint64 years = diff >= 0 ? diff / 10000 : -((-diff + 9999) / 10000);
    return QStringLiteral("(%1)").arg(years);
}

QString patientIdText(const QString &typed)
{
    const QString t = typed.trimmed();
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (!digits.match(t).hasMatch())
        return t;
    bool ok = false;
    const qulonglong n = t.toULongLong(&ok);
    // "00012" becomes "0012" and "12345" stays. Digits too large for 64 bits come back as typed.
    return ok ? QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')) : t;
}

QString nextFreeIdQuestionText(const QString &nextId)
{
    return QStringLiteral("この受療者票を、空いている[患者ＩＤ]「%1」で保存しますか？\r\n\r\n"
                          "[はい]で「%1」として保存、[いいえ]で保存せずに入力画面に戻ります。")
        .arg(nextId);
}

QString nextFreeIdQuestionTitle() { return QStringLiteral("患者ＩＤ"); }

std::optional<SheetCheckFailure> checkSheet(const SheetCheckInput &in)
{
    if (in.acupuncture) {
        if (in.contentIndex < 1)
            return SheetCheckFailure{QStringLiteral("[鍼灸施術内容]を選択してください。"),
                                     QStringLiteral("鍼灸施術内容 不正"), CheckField::鍼灸施術内容};
        return std::nullopt;
    }
    if (in.regions.isEmpty())
        return SheetCheckFailure{QStringLiteral("[マッサージ部位数]を選択してください。"),
                                 QStringLiteral("マッサージ部位数 不正"), CheckField::マッサージ部位数};
    const int regions = int(leadingNumber(in.regions));
    // The rule month decides how limbs count. With 3 regions and 3 limbs the older rule adds them
    // to 6 and fails, while the newer one passes; with 2 regions and 3 limbs the older total of 5
    // passes and the newer rule fails.
    const bool limbsWithinRegions = isOnOrAfter(
        QDate::fromString(QString::number(in.monthNumber), QStringLiteral("yyyyMMdd")), RuleMonth::December2020);
    if (!limbsWithinRegions && regions + in.limbs > 5)
        return SheetCheckFailure{QStringLiteral("[マッサージ部位数]と[変形徒手肢数]の合計が\r\n５部位を越えています。"),
                                 QStringLiteral("マッサージ部位数・変形徒手肢数 不正"), CheckField::マッサージ部位数};
    if (limbsWithinRegions && regions < in.limbs)
        return SheetCheckFailure{QStringLiteral("[マッサージ部位数]が不正です。確認してください。\r\n"
                                                "（変形徒手肢数よりも少ない部位数です）"),
                                 QStringLiteral("マッサージ部位数 不正"), CheckField::マッサージ部位数};
    // The two counts are compared as shown texts, not as numbers.
    if (!in.regions2.isEmpty() && in.regions2 == in.regions)
        return SheetCheckFailure{QStringLiteral("[マッサージ部位数]が不正です。確認してください。\r\n"
                                                "（同じ部位数が指定されています）"),
                                 QStringLiteral("マッサージ部位数 不正"), CheckField::マッサージ部位数};
    return std::nullopt;
}

} // namespace kb::sheet
