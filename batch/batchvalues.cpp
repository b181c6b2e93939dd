/*
 * Fills the values a batch run reads from the database and the margin settings, and derives the
 * window's captions from them. The loaders dereference the connections in `print`, so these must
 * be set first; the style switches must be loaded before captions are made from them.
 */
#include "batch/batchvalues.h"

#include "common/apppaths.h"
#include "common/monthdb.h"
#include "printdata/documentrequest.h"

namespace kb::batch {

QDate BatchValues::monthDate() const
{
    return currentMonthDate(print);
}

bool BatchValues::isUpToSeptember2024(const QDate &month)
{
    return isOldStyleMonth(month);
}

OldStyleCaptions oldStyleCaptions(int ﾚｾﾌﾟﾄ様式, int 同意書, bool upToSeptember2024)
{
    const QString mark = QStringLiteral("【旧様式】");
    OldStyleCaptions c{QStringLiteral("レセプト"), QStringLiteral("まる福・まる障"), QStringLiteral("同意書"),
                       QStringLiteral("連続印刷")};
    if (ﾚｾﾌﾟﾄ様式 == 0)
        c.Cmd_レセプト = QStringLiteral("レセプト ") + mark;
    if (同意書 == 0)
        c.Cmd_同意書 = QStringLiteral("同意書 ") + mark;
    // An old month marks the claim caption even when its switch is not 0, but the mark is never
    // doubled: switch 0 in such a month still gives "レセプト 【旧様式】".
    if (upToSeptember2024) {
        if (!c.Cmd_レセプト.contains(mark))
            c.Cmd_レセプト += mark;
        c.Cmd_まる福 += QStringLiteral(" ") + mark;
        c.Frame += QStringLiteral("    ") + mark;
    }
    return c;
}

bool loadInstitution(BatchValues &values, qint64 institutionId)
{
    const std::optional<QVariantMap> row = selectCurrentInstitution(*values.print.MonthConnection, institutionId);
    if (!row)
        return false;
    if (!values.print.readInstitution())
        return false;
    // Set only once both reads succeed, so a false return leaves the earlier ID here.
    values.CurrentInstitutionId = row->value(QStringLiteral("機関ID")).toString();
    return true;
}

void loadFormStyleSwitches(BatchValues &values)
{
    Statement st = values.print.WorkConnection->prepare(QStringLiteral("SELECT ﾚｾﾌﾟﾄ様式,同意書 FROM [M_様式設定]"));
    // With no settings row both stay 0, which oldStyleCaptions() shows as old style.
    values.ﾚｾﾌﾟﾄ様式 = 0;
    values.同意書 = 0;
    if (st.step()) {
        values.ﾚｾﾌﾟﾄ様式 = int(st.integer(0));
        values.同意書 = int(st.integer(1));
    }
}

void loadMarginSettings(BatchValues &values)
{
    values.print.MonthRoundingMode = readMonthRoundingMode();
    values.print.ApplicantNamePrint = int(ReadMarginIni(QStringLiteral("申請者名"), QStringLiteral("PRINT"), 0));
    values.print.WelfareClinicNamePrint = int(ReadMarginIni(QStringLiteral("まる福施術所名"), QStringLiteral("PRINT"), 0));
}

void execForEach(Database &db, const QString &sql, const QStringList &values)
{
    Statement st = db.prepare(sql);
    for (const QString &value : values) {
        // The statement is prepared once, so it must be reset before parameter 1 is bound again;
        // an empty list executes nothing.
        st.reset();
        st.bind(1, value);
        st.exec();
    }
}

} // namespace kb::batch
