/*
 * Answers the questions a printing window asks before it calls a report: old or new form, texts
 * for the formula fields, form switches, template, margins and paper. The month functions all read
 * the stored month through dateFromStored and each has its own answer for a text that is no date.
 * The switch functions read M_様式設定 from the work database, while the insurance system comes from
 * the month database. Apart from two fixed tables built on first use, nothing is kept between
 * calls.
 */
#include "printdata/documentrequest.h"

#include "common/eradate.h"
#include "common/rulemonths.h"
#include "platform/database.h"
#include "printdata/printdatacontext.h"

#include <QDate>

#include <array>

namespace kb {

bool isOldStyleMonth(const QString &processingMonth)
{
    // A month that reads as no date (none stored) keeps the old forms.
    const QDate month = dateFromStored(processingMonth);
    // The validity test must stay here, because the QDate overload answers false for an invalid
    // date while a stored text that is no date has to answer true. "2024/09/01" is old style,
    // "2024/10/01" is not.
    return !month.isValid() || isOldStyleMonth(month);
}

bool isOldStyleMonth(const QDate &month)
{
    return month.isValid() && !isOnOrAfter(month, RuleMonth::October2024);
}

QString oldStyleMark()
{
    return QStringLiteral("（旧様式）");
}

QString oldStyleSuffix(int ﾚｾﾌﾟﾄ様式, const QString &processingMonth)
{
    // The switch value 0 gives the mark whatever the month; with any other value the month alone
    // decides.
    return ﾚｾﾌﾟﾄ様式 == 0 || isOldStyleMonth(processingMonth) ? oldStyleMark() : QString();
}

QString formChoiceName(const QString &title, const FormChoice &choice)
{
    QString name = title;
    // The parts are added in a fixed order, so a title with both choices ends in "（データ印刷）（金額なし）".
    if (choice.dataOnly)
        name += QStringLiteral("（データ印刷）");
    if (choice.withoutAmounts)
        name += QStringLiteral("（金額なし）");
    // Both blocks, or (refused before any print) neither, are the whole form.
    if (choice.consentPatient != choice.consentClinic)
        name += choice.consentPatient ? QStringLiteral("（患者）") : QStringLiteral("（施術所）");
    return name;
}

QString monthEraText(const QString &processingMonth, const QString &format)
{
    const QDate d = dateFromStored(processingMonth);
    if (!d.isValid())
        return QString();
    // A date that FormatEra cannot format ends as an empty text too, so callers need no separate
    // error case.
    return FormatEra(d, format, false).value_or(QString());
}

int monthNumber(const QString &processingMonth)
{
    const QDate d = dateFromStored(processingMonth);
    return d.isValid() ? d.month() : 0;
}

QString institutionCodeFormula(const QString &機関ｺｰﾄﾞ)
{
    // Trimming comes first, since trailing blanks would otherwise use up some of the seven places:
    // "1234567890 " gives "4567890".
    return 機関ｺｰﾄﾞ.trimmed().right(7);
}

QList<QPair<QString, QVariant>> institutionFormulas(const InstitutionValues &institution)
{
    return {{QStringLiteral("施術者名"), institution.施術者名.trimmed()},
            {QStringLiteral("施術者登録番号"), QString()},
            {QStringLiteral("会社名1"), institution.会社名1},
            {QStringLiteral("会社名2"), institution.会社名2},
            {QStringLiteral("機関コード"), institutionCodeFormula(institution.機関ｺｰﾄﾞ)}};
}

const QStringList &formStyleSwitchColumns()
{
    static const QStringList columns = {
        QStringLiteral("まる福"),     QStringLiteral("老人保健"),   QStringLiteral("国民健保"),
        QStringLiteral("退職者"),     QStringLiteral("市町村共済"), QStringLiteral("健康保険協"),
        QStringLiteral("健康保険組"), QStringLiteral("共済組合"),
    };
    return columns;
}

int formStyleSwitch(Database &workDb, const QString &column)
{
    // The column name comes from the database (M_保険種別.保険制度): only the
    // code's own list reaches the SQL text.
    const int known = int(formStyleSwitchColumns().indexOf(column));
    if (known < 0)
        return 0;
    // SQL cannot bind a column name as a parameter, so the name is put into the text, taken from
    // the list entry and not from the argument.
    Statement st = workDb.prepare(
        QStringLiteral("SELECT [%1] FROM [M_様式設定]").arg(formStyleSwitchColumns().at(known)));
    return st.step() ? int(st.integer(0)) : 0;
}

int receiptPaperSwitch(Database &workDb)
{
    Statement st = workDb.prepare(QStringLiteral("SELECT 領収書 FROM [M_様式設定]"));
    return st.step() ? int(st.integer(0)) : 0;
}

std::optional<QString> insuranceSystemOf(Database &monthDb, int insuranceKind)
{
    Statement st = monthDb.prepare(QStringLiteral("SELECT 保険制度 FROM [M_保険種別] WHERE 保険種別ｺｰﾄﾞ=?"));
    st.bind(1, insuranceKind);
    // A missing row and a Null 保険制度 stay distinguishable: the first gives nullopt, the second an
    // empty text.
    if (!st.step())
        return std::nullopt;
    return st.text(0);
}

const PatientDocumentLayout &patientDocumentLayout(PatientDocument document)
{
    using D = PatientDocument;
    const auto layout = [](const char *templ, const char *margins,
                           ReportMarginKeys keys = ReportMarginKeys::All, ReportPaper a4 = ReportPaper::Template) {
        return PatientDocumentLayout{QString::fromUtf8(templ), QString::fromUtf8(margins), keys, a4};
    };
    // The entries are indexed by the enum value, so they must stand in the order of
    // PatientDocument. The assertion below ties Consent to index 9, but two swapped entries would
    // still compile.
    static const std::array<PatientDocumentLayout, 10> layouts = {
        layout("R_施術録（表面）", "施術録(表面)"),
        layout("R_施術録（裏面）", "施術録(裏面)"),
        layout("R_レセプト", "レセプト"),
        layout("R_まる福", "まる福"),
        layout("R_往療内訳表", "往療内訳表", ReportMarginKeys::TopLeftRight),
        layout("R_状態記入書", ""),
        layout("R_施術報告書", "施術報告書"),
        layout("R_領収書", "領収書", ReportMarginKeys::All, ReportPaper::A4Portrait),
        layout("R_一部負担金明細書", "一部負担金明細書", ReportMarginKeys::All, ReportPaper::A4Landscape),
        layout("R_同意書", "同意書"),
    };
    static_assert(int(D::Consent) == 9);
    return layouts[std::size_t(document)];
}

ReportPaper documentPaper(PatientDocument document, int 領収書)
{
    // With switch 1 the receipt gets A4 portrait and the statement A4 landscape. The other layouts
    // hold Template as their a4Paper, so the switch does not change them.
    return 領収書 == 1 ? patientDocumentLayout(document).a4Paper : ReportPaper::Template;
}

QString roundingModeText(int monthRoundingMode)
{
    switch (monthRoundingMode) {
    case 0:
        return QStringLiteral("切捨");
    case 1:
        return QStringLiteral("切上");
    // Every value other than 0 and 1 counts as rounding half up, so an unexpected mode still
    // prints a text.
    default:
        return QStringLiteral("四捨五入");
    }
}

} // namespace kb
