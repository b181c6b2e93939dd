/*
 * Holds the launcher's text and number rules apart from its windows: reading folder and version
 * numbers, wording captions and labels, and finding the latest month folder. The functions keep no
 * state between calls. Where an era date cannot be formatted, an empty text takes its place.
 */
#include "launcher/launcherlogic.h"

#include "common/eradate.h"
#include "launcher/monthfolders.h"

#include <cmath>

namespace kb::launcher {

// Accepts ASCII digits only and no sign, so "-5" gives 0. It stops after 18 digits, since any
// 18-digit number fits in qint64 while a longer one might overflow; further digits are ignored.
qint64 leadingNumber(const QString &text)
{
    int i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t'))
        ++i;
    qint64 value = 0;
    int digits = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9' && digits < 18; ++i, ++digits)
        value = value * 10 + (text.at(i).unicode() - u'0');
    return value;
}

QString versionLabelText(const QString &rawVersion)
{
    if (rawVersion == QLatin1String("NG"))
        return QStringLiteral("Error");
    // The leading decimal part of the text, as a number rounded to a whole one
    // (halves to even, so that a version written as "2.5" reads as 2).
    QString head;
    int i = 0;
    while (i < rawVersion.size() && rawVersion.at(i) == u' ')
        ++i;
    if (i < rawVersion.size() && (rawVersion.at(i) == u'-' || rawVersion.at(i) == u'+'))
        head += rawVersion.at(i++);
    bool point = false;
    for (; i < rawVersion.size(); ++i) {
        const QChar c = rawVersion.at(i);
        if (c.isDigit() && c.unicode() < 128)
            head += c;
        else if (c == u'.' && !point) {
            point = true;
            head += c;
        } else
            break;
    }
    bool ok = false;
    double value = head.toDouble(&ok);
    // Text with no digits, such as an empty value or a lone sign, counts as version 0.
    if (!ok)
        value = 0;
    const qint64 whole = qint64(std::nearbyint(value));
    const QString digits = QString::number(whole);
    // Only the end of a long number is shown: 12345678 becomes "345678".
    return QStringLiteral("岬野版 Ver.") + digits.right(6);
}

QString headingText(const QDate &month)
{
    return QStringLiteral("ケルボラ [") + FormatEra(month, QStringLiteral("ggge年 m月分]")).value_or(QString());
}

QString rolloverCaption(const QDate &month, bool blankBeforeParenthesis)
{
    // Date arithmetic makes December lead to 1 rather than 13.
    const QDate next = month.addMonths(1);
    return QStringLiteral("期末繰越") + (blankBeforeParenthesis ? QStringLiteral(" （") : QStringLiteral("（"))
           + QString::number(month.month()) + QStringLiteral("月⇒") + QString::number(next.month())
           + QStringLiteral("月）");
}

QString practitionerLabelText(const QString &name)
{
    return QStringLiteral("（施術者） ") + name;
}

QString practitionerMissingText()
{
    return QStringLiteral("（施術者）？？施術者を設定してください。");
}

QString findLatestMonthFolder(const QString &dataFolder)
{
    QString latest;
    qint64 latestNumber = 0;
    for (const MonthFolder &folder : listMonthFolders(dataFolder)) {
        // Starting from 0 with a strict comparison rules out folders numbered 0 and keeps the
        // first of equal numbers.
        if (folder.number > latestNumber) {
            latest = folder.name;
            latestNumber = folder.number;
        }
    }
    return latest;
}

QString monthText(const QDate &month)
{
    return month.toString(QStringLiteral("yyyy/MM/dd"));
}

QDate monthFromText(const QString &text)
{
    // The pattern has to stay the same as in monthText(), whose output is read back here.
    return QDate::fromString(text, QStringLiteral("yyyy/MM/dd"));
}

QString monthSwitchLabel(const QDate &month)
{
    const QString format = month.month() >= 10 ? QStringLiteral("ee年 m月分") : QStringLiteral("ee年 　m月分");
    return FormatEra(month, format).value_or(QString());
}

QString deleteMonthLabel(const QDate &month)
{
    // One-digit months get an extra full-width blank. deleteMonthsUpTo() looks the chosen month up
    // by this label, so the list and the lookup must both take it from here.
    const QString format = month.month() >= 10 ? QStringLiteral("ggge年 m月") : QStringLiteral("ggge年 　m月");
    return FormatEra(month, format).value_or(QString());
}

} // namespace kb::launcher
