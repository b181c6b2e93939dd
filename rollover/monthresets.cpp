/*
 * Carries the work database over to a new month. applyMonthResets() runs its steps in a fixed
 * order, from the control table through the patient sheets to the treatment rows and visit order,
 * and reports a checkpoint when a step's statements are done. renewFeeTables() is a separate call
 * that writes fee rows and control values when the new month is one of two rule months. Both work
 * directly on the caller's database, and the progress and checkpoint callbacks may be empty.
 */
#include "rollover/monthresets.h"

#include "common/age.h"
#include "common/eradate.h"
#include "common/rulemonths.h"
#include "schema/schema.h"

namespace kb::rollover {

namespace {

void notify(const ProgressFn &progress, const QString &text)
{
    if (progress)
        progress(text);
}

void reach(const CheckpointFn &checkpoint, Checkpoint point)
{
    if (checkpoint)
        checkpoint(point);
}

// Ages from the view of sheets with a complete birth date; written only where they change.
void updateAges(Database &db, const QDate &newMonth)
{
    Statement rows = db.prepare(
        QStringLiteral("SELECT [患者ID], [年], [月], [日], [年齢] FROM [Q_期末繰越（年齢更新）]"));
    Statement update = db.prepare(QStringLiteral("UPDATE [E_受療者票] SET [年齢]=? WHERE [患者ID]=?"));
    while (rows.step()) {
        const qint64 year = rows.integer(1);
        // Checked while still 64 bits wide, before the cast to int. A sheet skipped here keeps its
        // stored age.
        if (year < 1 || year > 9999)
            continue;
        const QDate birth(int(year), int(rows.integer(2)), int(rows.integer(3)));
        // Catches days that do not exist, such as 30 February.
        if (!birth.isValid())
            continue;
        const int age = ageOn(birth, newMonth);
        // A NULL age does not count as unchanged, so an age of 0 is stored as well.
        if (!rows.isNull(4) && rows.integer(4) == age)
            continue;
        update.bindAll(age, rows.text(0));
        update.exec();
    }
}

// The closing month becomes the previous issue of every sheet that issued a
// report in it; then every sheet leaves without a report of the new month.
void resetReportDates(Database &db, const QDate &latestMonth)
{
    const QString eraName = FormatEra(latestMonth, QStringLiteral("ggg")).value_or(QString());
    // The sheets store the era as a code, which is looked up by the era's name; a name not in M_年号
    // gives 0. For April 2025 the name is 令和, the year 7 and the month 4.
    const int eraCode =
        int(db.scalar(QStringLiteral("SELECT [年号ｺｰﾄﾞ] FROM [M_年号] WHERE [年号名]=?"), eraName)
                .value_or(QVariant(0))
                .toLongLong());
    const int eraYear = FormatEra(latestMonth, QStringLiteral("ee")).value_or(QStringLiteral("0")).toInt();
    // Has to run before the next statement, which clears 施術報告書FLG on all sheets and would leave
    // nothing for this WHERE to find.
    db.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET [前回交付日（年号）]=?, [前回交付日（年）]=?, "
                           "[前回交付日（月）]=? WHERE [施術報告書FLG]=1"),
            eraCode, eraYear, latestMonth.month());
    db.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET [施術報告書FLG]=0, [施術報告書（平均）]='', "
                           "[交付日（年号）]=0, [交付日（年）]=0, [交付日（月）]=0, [交付日（日）]=0"));
}

} // namespace

// latestMonth is the month being closed and serves only the report dates; the other steps use
// newMonth or no date.
void applyMonthResets(Database &db, const QDate &latestMonth, const QDate &newMonth, const ProgressFn &progress,
                      const CheckpointFn &checkpoint)
{
    notify(progress, QStringLiteral("※※　管理マスタ（年度） 設定中　※※"));
    db.exec(QStringLiteral("UPDATE [M_管理] SET [月度]=?"), newMonth);
    reach(checkpoint, Checkpoint::ControlMonth);

    notify(progress, QStringLiteral("※※　集計月度 設定中　※※"));
    db.exec(QStringLiteral("UPDATE [E_受療者票] SET [集計月度]=?, [領収書（年）]='', [領収書（月）]='', "
                           "[領収書（日）]='', [領収書（材料代）]=0, [領収書（その他）]=0, [領収書（その他名）]='', "
                           "[領収書（備考）]='', [返戻FLG]=0, [初検料FLG]=0"),
            newMonth);
    reach(checkpoint, Checkpoint::SheetMonth);

    notify(progress, QStringLiteral("※※　レセプト回数 設定中　※※"));
    // The count runs from 1 to 999 and starts again at 1.
    db.exec(QStringLiteral("UPDATE [E_受療者票] SET [レセプト回数]=[レセプト回数]+1"));
    // Relies on the step of one above: 999 becomes 1000 there and 1 here, and 1000 is not left
    // behind.
    db.exec(QStringLiteral("UPDATE [E_受療者票] SET [レセプト回数]=1 WHERE [レセプト回数]=1000"));
    reach(checkpoint, Checkpoint::ReceiptCount);

    notify(progress, QStringLiteral("※※　年齢 更新中　※※"));
    updateAges(db, newMonth);
    reach(checkpoint, Checkpoint::Ages);

    resetReportDates(db, latestMonth);
    reach(checkpoint, Checkpoint::ReportDates);

    notify(progress, QStringLiteral("※※　施術情報 クリア中　※※"));
    db.exec(QStringLiteral("DELETE FROM [E_受療者票（施術）]"));
    // Gives each sheet a fresh row with just its 患者ID, the other columns taking the table's
    // defaults. The delete must come first, or the old rows would remain beside the new ones.
    db.exec(QStringLiteral("INSERT INTO [E_受療者票（施術）] ([患者ID]) SELECT [患者ID] FROM [E_受療者票] ORDER BY [患者ID]"));
    reach(checkpoint, Checkpoint::Calendars);

    notify(progress, QStringLiteral("※※　往療順 クリア中　※※"));
    db.exec(QStringLiteral("DELETE FROM [E_受療者票（往療順）]"));
    reach(checkpoint, Checkpoint::VisitOrder);
}

// Returns true when it wrote something. For any month other than the two named ones it returns
// false and leaves the database untouched.
bool renewFeeTables(Database &db, const QDate &newMonth)
{
    // Compared by the first of the month, so newMonth may be any day in it.
    const QDate first(newMonth.year(), newMonth.month(), 1);
    if (first == ruleMonthStart(RuleMonth::June2024)) {
        schema::writeFeeSetRows(db, newMonth, 0);
    } else if (first == ruleMonthStart(RuleMonth::October2024)) {
        // This month writes fee sets 0 and 1, where June 2024 writes set 0 alone.
        schema::writeFeeSetRows(db, newMonth, 0);
        schema::writeFeeSetRows(db, newMonth, 1);
    } else {
        return false;
    }
    // Reached for the two rule months only, so in other months the report fee and the base
    // distance keep their stored values.
    const schema::ControlValues control = schema::controlValuesFor(newMonth);
    db.exec(QStringLiteral("UPDATE [M_管理] SET [施術報告書交付料]=?, [往療基準距離]=?"), control.reportFee,
            control.visitBaseDistance);
    return true;
}

} // namespace kb::rollover
