/*
 * Fills the single result row of the monthly tally from the patient rows of W_集計表 and describes
 * the report that prints it. The row is inserted first with only its month, and each later step
 * updates its own group of columns, so the insert has to stay ahead of the updates. Everything
 * runs in one transaction that is committed after the last step.
 */
#include "tally/monthlytally.h"

namespace kb::tally {

namespace {

struct FeeClass
{
    const char16_t *name;   // 回数 and 金額 columns of W_集計表 and R_月計帳
    const char16_t *filter; // the rows the class takes
    const char16_t *status; // the progress text set before it, if any
};

// Order matters for the progress text: an entry without one leaves the text of the entry before it
// standing, so 鍼 belongs directly after 鍼初. A name is spliced into column names and must match
// both tables.
const FeeClass FeeClasses[] = {
    {u"ﾏｯｻｰｼﾞ", u"[ﾏｯｻｰｼﾞ金額] <> 0", u"※※　マッサージ　計算中　※※"},
    {u"温罨", u"[温罨回数] <> 0", u"※※　温罨料金　計算中　※※"},
    {u"温電", u"[温電回数] <> 0", u"※※　温電料金　計算中　※※"},
    {u"変形徒手", u"[変形徒手回数] <> 0", u"※※　変形徒手料金　計算中　※※"},
    {u"鍼初", u"[鍼初回数] > 0", u"※※　鍼料金　計算中　※※"},
    {u"鍼", u"[鍼回数] > 0", nullptr},
    {u"灸初", u"[灸初回数] > 0", u"※※　灸料金　計算中　※※"},
    {u"灸", u"[灸回数] > 0", nullptr},
    {u"鍼灸初", u"[鍼灸初回数] > 0", u"※※　鍼鍼灸料金　計算中　※※"},
    {u"鍼灸", u"[鍼灸回数] > 0", nullptr},
    {u"電療", u"[電療回数] > 0", u"※※　電療料金　計算中　※※"},
};

} // namespace

void BuildMonthlyTally(Database &workDb, const QDate &currentMonth, const ProgressFn &progress)
{
    auto status = [&](const QString &text) {
        if (progress)
            progress(text);
    };
    WriteTransaction tx(workDb);
    status(QStringLiteral("※※　印刷データ 集計中　※※"));
    // The updates below have no WHERE clause and rely on this being the table's only row.
    workDb.exec(QStringLiteral("INSERT INTO [R_月計帳]([集計月度]) VALUES(?)"), currentMonth);

    status(QStringLiteral("※※　往療料金　計算中　※※"));
    {
        Statement totals = workDb.prepare(QStringLiteral(
            "SELECT COUNT([患者ID]), SUM([往療回数]), SUM([往療金額]), SUM([特別地域回数]), SUM([特別地域金額]) "
            "FROM [W_集計表]"));
        // An aggregate without GROUP BY yields one row even for an empty table, so the result of
        // step() needs no test.
        totals.step();
        workDb.exec(QStringLiteral("UPDATE [R_月計帳] SET [件数]=?, [往療回数]=?, [往療金額]=?, [特別地域回数]=?, "
                                   "[特別地域金額]=?"),
                    totals.integer(0), totals.integer(1), totals.money(2), totals.integer(3), totals.money(4));
    }

    for (const FeeClass &c : FeeClasses) {
        if (c.status)
            status(QString::fromUtf16(c.status));
        const QString name = QString::fromUtf16(c.name);
        // The names are the code's own list; values are bound.
        Statement groups = workDb.prepare(
            QStringLiteral("SELECT [料金FLG], SUM([%1回数]), SUM([%1金額]) FROM [W_集計表] WHERE %2 GROUP BY [料金FLG]")
                .arg(name, QString::fromUtf16(c.filter)));
        // Here GROUP BY gives no row when nothing matches the filter, and the class's columns then
        // stay as the insert left them. For 鍼, 料金FLG 1 writes 労災_鍼回数 and 労災_鍼金額, any other value
        // 鍼回数 and 鍼金額.
        while (groups.step()) {
            const QString prefix = groups.integer(0) == 1 ? QStringLiteral("労災_") : QString();
            workDb.exec(QStringLiteral("UPDATE [R_月計帳] SET [%1%2回数]=?, [%1%2金額]=?").arg(prefix, name),
                        groups.integer(1), groups.money(2));
        }
    }

    status(QStringLiteral("※※　施術報告書交付料　計算中　※※"));
    {
        Statement reports = workDb.prepare(QStringLiteral(
            "SELECT COUNT([患者ID]), SUM([施術報告書交付料]) FROM [W_集計表] WHERE [施術報告書交付料] > 0"));
        reports.step();
        workDb.exec(QStringLiteral("UPDATE [R_月計帳] SET [施術報告書交付料回数]=?, [施術報告書交付料]=?"),
                    reports.integer(0), reports.money(1));
    }
    tx.commit();
}

TallyReport monthlyTallyReport(const TallySettings &settings)
{
    TallyReport r;
    r.monthFolders = settings.VisitMonths;
    r.mode = 0;
    // The month is captured by value because build runs later, from runTallyReport, and must not
    // depend on the settings reference.
    r.build = [month = settings.CurrentMonth](Database &workDb, const ProgressFn &progress) {
        BuildMonthlyTally(workDb, month, progress);
    };
    r.checkedTable = QStringLiteral("R_月計帳");
    r.request.templateName = QStringLiteral("R_月計帳.rpt");
    r.request.formulas = commonFormulas(settings);
    r.request.title = QStringLiteral("集計表");
    r.request.zoom = 2;
    return r;
}

} // namespace kb::tally
