/*
 * Builds the month database that the batch tests run against. The constructor opens the month and
 * work databases of a demo installation, adds a second institution and empties the sheet tables;
 * tests then fill them through addSheets, which runs addSheet for each patient. A sheet is spread
 * over several tables joined by 患者ID, so addSheet writes one row per table.
 */
#include "batch/tests/batchfixture.h"

namespace kb::test {

namespace {

const char *const SheetTables[] = {"E_受療者票", "E_受療者票（傷病等）", "E_受療者票（施術）", "E_受療者票（往療順）",
                                   "E_受療者票（保険証）", "E_受療者票（人体図）", "E_往療"};

// Era code and era year of a date of the fixture (平成 or 令和).
std::pair<int, int> eraOf(const QDate &d)
{
    // The era turns on the day, not the year: 2019-04-30 gives {4, 31} and 2019-05-01 gives {5,
    // 1}.
    if (d >= QDate(2019, 5, 1))
        return {5, d.year() - 2018};
    return {4, d.year() - 1988};
}

} // namespace

QList<int> dayRange(int from, int to)
{
    QList<int> days;
    for (int d = from; d <= to; ++d)
        days << d;
    return days;
}

BatchInstall::BatchInstall(const QDate &monthDate) : install(monthDate, TestInstall::Demo)
{
    // Leaves month and work unopened, so a test must check isValid() before it adds sheets.
    if (!install.isValid())
        return;
    month = install.openMonth();
    work = install.openWork();
    // A second institution, whose sheets the batch never touches.
    month.execScript(QStringLiteral(
        "CREATE TEMP TABLE t AS SELECT * FROM [M_機関] WHERE 機関ID=1;"
        "UPDATE t SET 機関ID=2, 施術者名='別 施術者';"
        "INSERT INTO [M_機関] SELECT * FROM t; DROP TABLE t;"));
    clearSheets();
}

void BatchInstall::clearSheets()
{
    for (const char *t : SheetTables)
        month.execScript(QStringLiteral("DELETE FROM [%1]").arg(QString::fromUtf8(t)));
}

void BatchInstall::addSheet(const FixtureSheet &s)
{
    month.exec(QStringLiteral("INSERT INTO [E_受療者票] (患者ID, 患者名, ﾌﾘｶﾞﾅ, 施術種別, 保険種別ｺｰﾄﾞ, まる福種別, 往療種別, "
                              "一括出力FLG, 機関ID, 負担割合) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
               s.id, s.name, s.kana, s.kind, s.insurance, s.welfare, s.visits, s.batch, s.institution);
    // Without a first visit these stay null QVariants, and the four date columns are stored as
    // NULL.
    QVariant era, year, monthOf, day;
    if (s.firstVisit.isValid()) {
        const auto [code, eraYear] = eraOf(s.firstVisit);
        // Only the code is replaced; the year still follows the date, so 2024-09-10 with era 4 is
        // stored as 4/6/9/10.
        era = s.firstVisitEra ? s.firstVisitEra : code;
        year = eraYear;
        monthOf = s.firstVisit.month();
        day = s.firstVisit.day();
    }
    month.exec(QStringLiteral("INSERT INTO [E_受療者票（傷病等）] (患者ID, 傷病名, 傷病名（その他）, 傷病名（付記）, "
                              "施術報告書FLG, 初療年月日（年号）, 初療年月日（年）, 初療年月日（月）, 初療年月日（日）) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               s.id, s.illness, s.illnessOther, s.illnessNote, s.report, era, year, monthOf, day);
    month.exec(QStringLiteral("INSERT INTO [E_受療者票（施術）] (患者ID) VALUES (?)"), s.id);
    // The day is part of the column name (day 5 sets 施術5), so it cannot be bound like the ID. The
    // row inserted above must exist first.
    for (int d : s.days)
        month.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET [施術%1]=1 WHERE 患者ID=?").arg(d), s.id);
    if (s.printable) {
        month.exec(QStringLiteral("UPDATE [E_受療者票] SET ﾏｯｻｰｼﾞ部位数=1, 鍼灸施術内容ｺｰﾄﾞ=1 WHERE 患者ID=?"), s.id);
        month.exec(QStringLiteral("INSERT INTO [E_受療者票（保険証）] (患者ID, 被保険者名) VALUES (?, ?)"), s.id, s.name);
        month.exec(QStringLiteral("INSERT INTO [E_受療者票（往療順）] (患者ID) VALUES (?)"), s.id);
        month.exec(QStringLiteral("INSERT INTO [E_受療者票（人体図）] (患者ID, 前体幹) VALUES (?, 1)"), s.id);
    }
}

void BatchInstall::installReports()
{
    installReportTemplates(qEnvironmentVariable("KERBORA_TEST_SOURCE_DIR", QStringLiteral(KERBORA_SOURCE_DIR)),
                           install.reportsFolder(), {QStringLiteral("printdata"), QStringLiteral("batch")});
}

void BatchInstall::addSheets(const QList<FixtureSheet> &sheets)
{
    // One transaction spans the whole list and is committed only after the last sheet.
    WriteTransaction tx(month);
    for (const FixtureSheet &s : sheets)
        addSheet(s);
    tx.commit();
}

} // namespace kb::test
