/*
 * Turns the sheet's values and rows of the month and work databases into the state that decides
 * which documents can be printed and in which style. printLoadInputs collects the sheet's side,
 * with treatedDays flattening the day cells, and leaves currentMonth empty. The caller must set
 * that month before readPrintLoadState, which tests it for the breakdown and passes the inputs on
 * to conditionStatementDue.
 */
#include "sheet/print/printload.h"

#include "common/eradate.h"
#include "platform/textforms.h"
#include "printdata/documentrequest.h"
#include "sheet/print/screenbuilders.h"

#include <QDate>

namespace kb::sheet {

// The name is later put into the SQL text as a column, which cannot be a bound parameter, so only
// listed names may pass. まる福 is refused because the style query selects that column by itself.
bool isFormStyleColumn(const QString &system)
{
    return system != QStringLiteral("まる福") && formStyleSwitchColumns().contains(system);
}

PrintLoadState readPrintLoadState(Database &month, Database &work, const PrintLoadInputs &in)
{
    PrintLoadState st;
    if (in.kindCode) {
        // A code without a row keeps the defaults, so the claim still counts as having a form.
        if (const std::optional<KindRow> kind = readKind(month, *in.kindCode)) {
            st.insuranceSystem = kind->保険制度;
            st.claimHasForm = kind->ﾚｾﾌﾟﾄ表面 != QStringLiteral("×");
            st.paymentMode = kind->ﾚｾﾌﾟﾄ代理人;
        }
        Statement setting = month.prepare(QStringLiteral("SELECT 委任 FROM [M_印刷設定] WHERE 保険者番号=?"));
        setting.bind(1, in.insurerNumber);
        if (setting.step())
            st.paymentMode = int(setting.integer(0));
    }
    st.welfare = in.welfare;
    if (isOldStyleMonth(in.currentMonth))
        st.breakdown = in.homeVisits;
    else
        st.breakdownStruck = true;

    // The claim's style column is named after the insurance system; only the
    // seven columns of the table are read, anything else reads 0.
    const QString claimColumn = st.claimHasForm && isFormStyleColumn(st.insuranceSystem)
        ? QStringLiteral("[%1]").arg(st.insuranceSystem)
        : QStringLiteral("0");
    // The results are read by position, so the claim column must stay first. With no row the ticks
    // stay false and both styles 0.
    Statement styles = work.prepare(QStringLiteral("SELECT %1, [まる福], ﾚｾﾌﾟﾄ様式, 同意書 FROM [M_様式設定]").arg(claimColumn));
    if (styles.step()) {
        st.claimStyleTicked = styles.integer(0) != 0;
        st.welfareStyleTicked = styles.integer(1) != 0;
        st.claimStyle = int(styles.integer(2));
        st.consentStyle = int(styles.integer(3));
    }
    st.report = in.reportIssued;
    st.conditionStatement = conditionStatementDue(in);
    return st;
}

bool conditionStatementDue(const PrintLoadInputs &in)
{
    const SheetDate &f = in.firstVisit;
    const QString text = f.eraName + QString::number(f.year) + QLatin1Char('/')
        + QStringLiteral("%1").arg(f.month, 2, 10, QLatin1Char('0')) + QLatin1Char('/')
        + QStringLiteral("%1").arg(f.day, 2, 10, QLatin1Char('0'));
    if (!IsEraDate(text))
        return false;
    const std::optional<QString> western = FormatEra(text, QStringLiteral("yyyy/mm/dd"));
    const QDate first = western ? dateFromStored(*western) : QDate();
    const QDate month = dateFromStored(in.currentMonth);
    if (!first.isValid() || !month.isValid())
        return false;
    const QDate a = first.addYears(1);
    // Counts calendar months, not days. A first visit on 2023/10/20 gives 2024/10/20: September is
    // -1 and fails, October is 0 and counts from day 20, November is 1 and counts from day 1.
    const int boundaries = (month.year() * 12 + month.month()) - (a.year() * 12 + a.month());
    if (boundaries < 0)
        return false;
    const int from = boundaries == 0 ? a.day() : 1;
    int days = 0;
    for (int d = from; d <= month.daysInMonth() && d <= in.treatedDays.size(); ++d) {
        if (in.treatedDays.at(d - 1))
            ++days;
    }
    // In the anniversary month a start after the 16th can never reach this, as even 17 to 31 is 15
    // days.
    return days >= 16;
}

std::optional<int> lastTreatedDay(const QList<bool> &treatedDays)
{
    for (int i = int(treatedDays.size()) - 1; i >= 0; --i) {
        if (treatedDays.at(i))
            return i + 1;
    }
    return std::nullopt;
}

QList<bool> treatedDays(const SheetTechnique &technique)
{
    QList<bool> days;
    // w_INDEX is the last index, inclusive, so -1 gives an empty list.
    for (int i = 0; i <= technique.w_INDEX && i < technique.days.size() && i < 31; ++i) {
        const DayCell &d = technique.days.at(i);
        days << (d.施術A || d.施術B);
    }
    return days;
}

PrintLoadInputs printLoadInputs(const SheetValue &sheet, bool welfare)
{
    PrintLoadInputs in;
    if (sheet.main.hasKind)
        in.kindCode = sheet.main.保険種別CD;
    in.insurerNumber = sheet.card.保険者番号.trimmed;
    in.welfare = welfare;
    in.homeVisits = sheet.main.homeVisit == HomeVisit::Yes;
    in.reportIssued = sheet.illness.Chk_交付;
    in.firstVisit = sheet.illness.初療;
    in.treatedDays = treatedDays(sheet.technique);
    return in;
}

} // namespace kb::sheet
