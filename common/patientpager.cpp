/*
 * Reads one patient view of the month database: the ordered IDs, a patient's place among them and
 * the values shown for one patient. A position is searched in a fresh run of the list query, so
 * both follow one order. No state is kept between calls, and the label and ID helpers work on text
 * alone.
 */
#include "common/patientpager.h"

namespace kb {

namespace {

const QString PatientView = QStringLiteral("[Q_一括出力_個別（患者）]");

} // namespace

QStringList pagerPatientIds(Database &monthDb)
{
    Statement st = monthDb.prepare(QStringLiteral("SELECT 患者ID FROM %1 ORDER BY ﾌﾘｶﾞﾅ,患者ID").arg(PatientView));
    QStringList ids;
    while (st.step())
        ids << st.text(0);
    return ids;
}

int pagerPosition(Database &monthDb, const QString &patientId)
{
    // indexOf gives 0 for the first patient and -1 for an unlisted one, so adding 1 yields 1 and
    // 0.
    return int(pagerPatientIds(monthDb).indexOf(patientId)) + 1;
}

QString illnessLabel(const QString &name, const QString &other, const QString &note)
{
    QString label = name;
    for (const QString &part : {other, note}) {
        if (part.isEmpty())
            continue;
        // With an empty name, "A" and "B" give "A、B", without a leading separator.
        if (!label.isEmpty())
            label += QStringLiteral("、");
        label += part;
    }
    return label;
}

std::optional<PatientDisplay> readPatientDisplay(Database &monthDb, const QString &patientId, bool upToSeptember2024)
{
    Statement st = monthDb.prepare(QStringLiteral("SELECT * FROM %1 WHERE 患者ID=?").arg(PatientView));
    st.bind(1, patientId);
    if (!st.step())
        return std::nullopt;
    PatientDisplay d;
    d.患者ID = st.text(QStringLiteral("患者ID"));
    d.患者名 = st.text(QStringLiteral("患者名"));
    d.施術別 = st.integer(QStringLiteral("施術種別")) == 0 ? QStringLiteral("（マッサージ）") : QStringLiteral("（鍼灸）");
    d.保険種別 = st.text(QStringLiteral("保険種別名"));
    d.w_保険種別CD = st.text(QStringLiteral("保険種別ｺｰﾄﾞ"));
    d.傷病名 = illnessLabel(st.text(QStringLiteral("傷病名")), st.text(QStringLiteral("傷病名（その他）")),
                            st.text(QStringLiteral("傷病名（付記）")));
    d.償還払い = st.integer(QStringLiteral("ﾚｾ代理人")) == 4;
    const qint64 welfare = st.integer(QStringLiteral("まる福種別"));
    d.まる福種別 = QString::number(welfare);
    // Only an exact "×" disables the claim; an empty field leaves it enabled.
    d.claimEnabled = st.text(QStringLiteral("ﾚｾﾌﾟﾄ表面")) != QStringLiteral("×");
    d.welfareEnabled = welfare != 0;
    d.visitBreakdownEnabled = upToSeptember2024 && st.integer(QStringLiteral("往療種別")) > 0;
    d.reportEnabled = st.integer(QStringLiteral("施術報告書FLG")) == 1;
    return d;
}

QString normalisedPatientId(const QString &typed)
{
    const QString id = typed.trimmed();
    bool digits = !id.isEmpty();
    for (QChar c : id)
        digits = digits && c >= u'0' && c <= u'9';
    // Blank text is not padded to "0000", and the length test keeps the zero count below positive:
    // "7" gets three.
    if (!digits || id.size() >= 4)
        return id;
    return QString(4 - id.size(), QLatin1Char('0')) + id;
}

} // namespace kb
