/*
 * Decides whether an old form must be refused because selected claims charge visit fees it has no
 * line for, and words the refusal. oldFormRefusal tests the switch and month first, then queries
 * the work tables, and builds a message only when patients were found. The claim rows must
 * therefore already be in R_レセプト and R_レセプト（施術内容）.
 */
#include "printdata/oldformcheck.h"

#include "platform/database.h"
#include "printdata/documentrequest.h"

namespace kb {

QStringList patientsWithVisitFees(Database &work, const ClaimRowSelection &rows)
{
    // The amounts of the eight lines of treatment with a visit, of both sets
    // (massage) or both kinds (acupuncture).
    QString charged;
    // Joins eight tests with OR, from 施術1訪問1金額 to 施術2訪問4金額. A Null amount counts as 0, so one
    // nonzero amount is enough to select the patient.
    for (int set = 1; set <= 2; ++set) {
        for (int visit = 1; visit <= 4; ++visit) {
            if (!charged.isEmpty())
                charged += QStringLiteral(" OR ");
            charged += QStringLiteral("IFNULL(c.[施術%1訪問%2金額], 0) <> 0").arg(set).arg(visit);
        }
    }
    // As the forms select: texts trimmed, the welfare kinds as numbers.
    const QString sql = QStringLiteral(
        "SELECT r.患者ID, r.患者名 FROM [R_レセプト] r "
        "WHERE EXISTS (SELECT 1 FROM [R_レセプト（施術内容）] c WHERE c.患者ID = r.患者ID AND (%1)) "
        "AND (?1 IS NULL OR TRIM(r.保険制度) = TRIM(?1)) "
        "AND (?2 IS NULL OR (r.まる福種別 >= ?2 AND r.まる福種別 <= ?3)) "
        "ORDER BY r.患者ID").arg(charged);
    Statement st = work.prepare(sql);
    // An unset selection is bound as Null, which makes its IS NULL test true and switches that
    // condition off.
    st.bind(1, rows.保険制度 ? QVariant(*rows.保険制度) : QVariant());
    st.bind(2, rows.welfareKinds ? QVariant(rows.welfareKinds->first) : QVariant());
    st.bind(3, rows.welfareKinds ? QVariant(rows.welfareKinds->second) : QVariant());
    QStringList patients;
    while (st.step())
        patients << (st.text(0).trimmed() + QStringLiteral(" ") + st.text(1).trimmed()).trimmed();
    return patients;
}

bool oldFormInNewFormMonth(int ﾚｾﾌﾟﾄ様式, const QString &processingMonth)
{
    return ﾚｾﾌﾟﾄ様式 == 0 && !isOldStyleMonth(processingMonth);
}

PrintMessage visitFeesOffOldFormMessage(const QString &form, const QStringList &patients, const QString &title)
{
    constexpr int Listed = 10;
    QString list;
    for (qsizetype i = 0; i < patients.size() && i < Listed; ++i)
        list += QStringLiteral("\n　") + patients.at(i);
    // Twelve patients give ten names and "ほか 2名"; exactly ten give no extra line.
    if (patients.size() > Listed)
        list += QStringLiteral("\n　ほか %1名").arg(patients.size() - Listed);
    const QString text =
        QStringLiteral("旧様式の%1には「施術・訪問」（訪問施術料）の欄がないため、印刷できません。\n"
                       "訪問施術料は新様式（令和6年10月施行様式）の%1に記載します。\n"
                       "新様式で印刷するには、様式設定の（レセプト）が新様式になっている必要があります。\n\n"
                       "訪問施術料のある患者：%2")
            .arg(form, list);
    // Both texts went in through one arg call, so a "%1" inside a patient's name is not replaced
    // in turn.
    return {text, title.isEmpty() ? form + oldStyleMark() : title, MsgIcon::Exclamation};
}

std::optional<PrintMessage> oldFormRefusal(Database &work, int ﾚｾﾌﾟﾄ様式, const QString &processingMonth,
                                           const QString &form, const ClaimRowSelection &rows)
{
    if (!oldFormInNewFormMonth(ﾚｾﾌﾟﾄ様式, processingMonth))
        return std::nullopt;
    const QStringList patients = patientsWithVisitFees(work, rows);
    if (patients.isEmpty())
        return std::nullopt;
    return visitFeesOffOldFormMessage(form, patients);
}

} // namespace kb
