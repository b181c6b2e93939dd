// The migrations from 2019/05 to 2022/10: the era 令和 and its dates, the
// sheet columns of those years, the special membership fee rate, the views
// that stay from then, and the price revisions of the one-price fee layout.
// Each block keeps its error mode; the per-database transaction of the run
// makes a failure leave the database as it was.

#include "common/agentdefaults.h"
#include "schema/schema.h"
#include "updater/migration.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace kb::updater {

namespace {

// Gives the name of a numbered column: "往療理由" and 2 make "往療理由2".
QString numbered(const char *prefix, int n)
{
    return QString::fromUtf8(prefix) + QString::number(n);
}

QString bracket(const QString &name)
{
    return kb::quoteIdentifier(name);
}

// One price statement: "UPDATE [table] SET col=?, ... WHERE ([料金FLG]=?) [AND ([key]=?)]".
struct PriceUpdate
{
    const char *table;
    std::vector<std::pair<const char *, int>> set;
    int flag = -1;               // -1: every row (M_管理)
    // A key needs a flag of 0 or more: its condition is added with AND to the WHERE that the flag
    // opens.
    const char *keyColumn = nullptr; // nullptr: every row of the flag
    int key = 0;
};

// Builds and runs one statement for each entry, each in its own run() call, so the error mode
// applies to each statement by itself. The entry {"M_変形徒手料金", {{"初回料金", 2910}, {"料金", 790}}, 1,
// "肢数", 1} becomes UPDATE [M_変形徒手料金] SET [初回料金]=?, [料金]=? WHERE ([料金FLG]=?) AND ([肢数]=?), bound to
// 2910, 790, 1, 1.
void runPrices(MigrationContext &c, ErrorMode mode, const std::vector<PriceUpdate> &updates)
{
    for (const PriceUpdate &u : updates) {
        QStringList set;
        for (const auto &[column, value] : u.set)
            set << bracket(QString::fromUtf8(column)) + QStringLiteral("=?");
        QString sql = QStringLiteral("UPDATE %1 SET %2").arg(bracket(QString::fromUtf8(u.table)), set.join(QStringLiteral(", ")));
        if (u.flag >= 0)
            sql += QStringLiteral(" WHERE ([料金FLG]=?)");
        if (u.keyColumn)
            sql += QStringLiteral(" AND (%1=?)").arg(bracket(QString::fromUtf8(u.keyColumn)));
        c.run(mode, [&] {
            kb::Statement st = c.db().prepare(sql);
            // The index runs on through the prices, the flag and the key. The tests here must stay
            // the same as those that built the text, or the values would land on the wrong
            // placeholders.
            int i = 0;
            for (const auto &pair : u.set)
                st.bind(++i, pair.second);
            if (u.flag >= 0)
                st.bind(++i, u.flag);
            if (u.keyColumn)
                st.bind(++i, u.key);
            st.exec();
        });
    }
}

// The price rows of a revision in the usual order: massage by 部位数, the
// deformity prices by 肢数, the acupuncture codes, the home-visit bands.
std::vector<PriceUpdate> revision(int flag, std::vector<std::pair<const char *, int>> (*massage)(int),
                                  int deformityFirst, bool withDeformityFirst,
                                  std::initializer_list<PriceUpdate> acupuncture, int nearVisit, int farVisit)
{
    // With six acupuncture entries the list holds 5 + 4 + 6 + 8 = 23 updates. The massage prices
    // come from a plain function pointer, so a lambda passed for it cannot capture anything.
    std::vector<PriceUpdate> u;
    for (int n = 1; n <= 5; ++n)
        u.push_back({"M_マッサージ料金", massage(n), flag, "部位数", n});
    for (int n = 1; n <= 4; ++n) {
        std::vector<std::pair<const char *, int>> set;
        if (withDeformityFirst)
            set.push_back({"初回料金", deformityFirst});
        // The price grows with the number of limbs, 450, 900, 1350 and 1800, and is the same for
        // both fee sets. The first-time price above is written only on request: with false the
        // column keeps its value, and the number passed for it is not used.
        set.push_back({"料金", 450 * n});
        u.push_back({"M_変形徒手料金", set, flag, "肢数", n});
    }
    u.insert(u.end(), acupuncture);
    // Bands 1 and 2 take the near price, 3 to 8 the far one: with 2300 and 2550, two rows get 2300
    // and six get 2550.
    for (int id = 1; id <= 8; ++id)
        u.push_back({"M_往療料金", {{"往療料金", id <= 2 ? nearVisit : farVisit}}, flag, "料金ID", id});
    return u;
}

PriceUpdate acu(int flag, int code, std::vector<std::pair<const char *, int>> set)
{
    return {"M_鍼灸料金", std::move(set), flag, "鍼灸施術ｺｰﾄﾞ", code};
}

// The fee tables still have one price per row (the layout before 2024/10):
// only then do the price statements of these migrations apply.
bool oneSetPriceLayout(MigrationContext &c)
{
    // The 2024/10 migration rebuilds this table without its one price. On a database that has been
    // through it, the price statements would name columns that are gone, so the callers skip them.
    return c.hasColumn(QStringLiteral("M_マッサージ料金"), QStringLiteral("料金"));
}

// Moves the dates of 平成31 May or later to 令和元年, one sheet at a time.
void moveHeisei31Dates(MigrationContext &c)
{
    struct Move
    {
        const char *table;
        const char *prefix; // the date's columns: prefix + （年号）, （年）, （月）
    };
    // Runs a select whose first column is the 患者ID, then the update once for each ID found, with
    // the ID as its one parameter. The IDs are collected first and the select is closed at the end
    // of its block, so that no row is changed in a table that is still being read.
    auto moveRows = [&c](const QString &select, const QString &update) {
        c.run(ErrorMode::StopAndEnd, [&] {
            QStringList ids;
            {
                kb::Statement rows = c.db().prepare(select);
                while (rows.step())
                    ids << rows.text(0);
            }
            kb::Statement move = c.db().prepare(update);
            for (const QString &id : ids) {
                // The statement is used again for each ID and has to be reset before it can take a
                // new value.
                move.reset();
                move.bind(1, id);
                move.exec();
            }
        });
    };
    // This search expects era 5 together with year 31, because the caller has already set the
    // receipt era to 5 on all sheets when the month calls for it. The year is compared as text,
    // but the month as a number: as text, "10" would sort before "5" and October would be missed.
    moveRows(QStringLiteral("SELECT [患者ID] FROM [E_受療者票] WHERE ([領収書（年号）]=5) AND ([領収書（年）]='31') "
                            "AND (CAST([領収書（月）] AS INTEGER)>=5)"),
             QStringLiteral("UPDATE [E_受療者票] SET [領収書（年号）]=5, [領収書（年）]='1' WHERE ([患者ID]=?)"));
    const Move moves[] = {{"E_受療者票（傷病等）", "初療年月日"},
                          {"E_受療者票（傷病等）", "同意年月日"},
                          {"E_受療者票（傷病等）", "同意要加療期間年月日_自"},
                          {"E_受療者票（傷病等）", "同意要加療期間年月日_至"},
                          {"E_受療者票（傷病等）", "交付日"},
                          {"E_受療者票（保険証）", "有効期限"}};
    for (const Move &m : moves) {
        const QString table = bracket(QString::fromUtf8(m.table));
        const QString p = QString::fromUtf8(m.prefix);
        const QString era = bracket(p + QStringLiteral("（年号）")), year = bracket(p + QStringLiteral("（年）")),
                      month = bracket(p + QStringLiteral("（月）"));
        // A date of era 4, year 31, month 6 becomes era 5, year 1, month 6; month 4 stays in era
        // 4. A moved date no longer matches the search, so a repeated run leaves it alone.
        moveRows(QStringLiteral("SELECT [患者ID] FROM %1 WHERE (%2=4) AND (%3=31) AND (%4>=5)").arg(table, era, year, month),
                 QStringLiteral("UPDATE %1 SET %2=5, %3=1 WHERE ([患者ID]=?)").arg(table, era, year));
    }
}

} // namespace

void MigrateBefore20190501(MigrationContext &c)
{
    // Must be read before the columns are added below, since afterwards 往療理由1 exists in every
    // case. It keeps the conversions from the old columns to the first run, so that a later run
    // does not write over newer entries.
    const bool oldSheet = !c.hasColumn(QStringLiteral("E_受療者票"), QStringLiteral("往療理由1"));

    // Block 1, pass over: the new columns and their fills.
    for (int i = 3; i <= 8; ++i)
        c.addColumnAsToday(QStringLiteral("M_機関"), numbered("往療施術者名", i));
    c.addColumnAsToday(QStringLiteral("M_機関"), QStringLiteral("登録記号番号"));
    for (int i = 1; i <= 3; ++i)
        c.addColumnAsToday(QStringLiteral("E_受療者票"), numbered("往療理由", i));
    c.addColumnAsToday(QStringLiteral("E_受療者票（傷病等）"), QStringLiteral("状態記入書（必要な理由）"));
    for (int i = 1; i <= 31; ++i)
        c.addColumnAsToday(QStringLiteral("E_受療者票（往療順）"), numbered("同一算定", i));
    c.addColumnAsToday(QStringLiteral("M_印刷設定"), QStringLiteral("施術者番号"));
    c.addColumnAsToday(QStringLiteral("M_印刷設定"), QStringLiteral("総括票"));
    // The widened columns (住所, ﾚｾﾌﾟﾄ摘要, 経過等1) need nothing: no text is cut here.
    auto fill = [&c](const QString &table, const QString &column, const QVariant &value) {
        // Fills only NULL, so a value that is already there stays. Both places of %2 get the same
        // column name.
        c.passOver(QStringLiteral("UPDATE %1 SET %2=? WHERE (%2 IS NULL)").arg(bracket(table), bracket(column)), value);
    };
    for (int i = 3; i <= 8; ++i)
        fill(QStringLiteral("M_機関"), numbered("往療施術者名", i), QString(""));
    fill(QStringLiteral("M_機関"), QStringLiteral("登録記号番号"), QString(""));
    // Needs the fill just before it: the test for '' does not match a NULL.
    if (oldSheet)
        c.passOver(QStringLiteral("UPDATE [M_機関] SET [登録記号番号]=[施術者登録番号] WHERE ([登録記号番号]='')"));
    for (int i = 1; i <= 3; ++i)
        fill(QStringLiteral("E_受療者票"), numbered("往療理由", i), 0);
    fill(QStringLiteral("E_受療者票（傷病等）"), QStringLiteral("状態記入書（必要な理由）"), QString(""));
    for (int i = 1; i <= 31; ++i)
        fill(QStringLiteral("E_受療者票（往療順）"), numbered("同一算定", i), 0);
    fill(QStringLiteral("M_印刷設定"), QStringLiteral("施術者番号"), 0);
    fill(QStringLiteral("M_印刷設定"), QStringLiteral("総括票"), 0);
    if (oldSheet) {
        // One old code becomes one of three flags: code 2 sets 往療理由2 to 1, and the other two keep
        // the 0 from the fill above.
        for (int i = 1; i <= 3; ++i)
            c.passOver(QStringLiteral("UPDATE [E_受療者票] SET %1=1 WHERE ([往療理由ｺｰﾄﾞ]=?)").arg(bracket(numbered("往療理由", i))), i);
    }
    // Both assignments read the row as it was before the statement, so 経過等2 is still joined in
    // although the same statement empties it.
    c.passOver(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET [経過等1]=JCAT([経過等1], [経過等2]), [経過等2]=''"));

    // Block 2, stop and end: the era 令和.
    c.run(ErrorMode::StopAndEnd, [&] {
        // Inserts the era only where code 5 is missing, so that a repeated run adds no second row.
        // The values go in by position and depend on the table's column order. The update that
        // follows sets the start year on a row that was already there too; 2018 + 1 gives 2019 for
        // the first year.
        if (!c.db().scalar(QStringLiteral("SELECT 1 FROM [M_年号] WHERE ([年号ｺｰﾄﾞ]=?)"), 5))
            c.db().exec(QStringLiteral("INSERT INTO [M_年号] VALUES (?, ?, ?, ?, ?)"), 5, QStringLiteral("令和"), 2, 2, 2018);
    });
    c.exec(ErrorMode::StopAndEnd, QStringLiteral("UPDATE [M_年号] SET [開始西暦]=? WHERE ([年号ｺｰﾄﾞ]=?)"), 2018, 5);
    c.exec(ErrorMode::StopAndEnd, QStringLiteral("UPDATE [M_年号] SET [使用FLG]=? WHERE ([年号ｺｰﾄﾞ]=?)"), 3, 3);
    // A database whose date lies before 2019/05/01 gets the new era row but goes on with the old
    // era: its flags, the era in M_管理 and the receipt era change only from that day on.
    if (c.yyyymmdd() >= 20190501) {
        c.exec(ErrorMode::StopAndEnd, QStringLiteral("UPDATE [M_年号] SET [使用FLG]=?, [集計FLG]=? WHERE ([年号ｺｰﾄﾞ]=?)"), 1, 1, 5);
        c.exec(ErrorMode::StopAndEnd, QStringLiteral("UPDATE [M_年号] SET [使用FLG]=?, [集計FLG]=? WHERE ([年号ｺｰﾄﾞ]=?)"), 2, 2, 4);
        c.exec(ErrorMode::StopAndEnd, QStringLiteral("UPDATE [M_管理] SET [年号ｺｰﾄﾞ]=?"), 5);
        c.exec(ErrorMode::StopAndEnd, QStringLiteral("UPDATE [E_受療者票] SET [領収書（年号）]=?"), 5);
    }
    // Has to come after the receipt era was set to 5 above, because the search for receipts looks
    // for era 5 with year 31.
    moveHeisei31Dates(c);

    // Blocks 3 and 4: two views anew (the claim-side one takes today's text;
    // the 2024/10 migration defines it again in the same run).
    c.replaceView(QStringLiteral("Q_一括出力（件数確認／状態記入書）"), ErrorMode::StopAndEnd);
    c.replaceView(QStringLiteral("Q_一括出力（E傷病等）"), ErrorMode::StopAndEnd);
}

void MigrateBefore20190701(MigrationContext &c)
{
    c.addColumnAsToday(QStringLiteral("M_管理"), QStringLiteral("特別会費率"));
    // The rate depends on the database's date, 2.5 from 2019/07/01 and 2.0 before. There is no
    // condition on the old value, so a rate already stored is replaced.
    c.exec(ErrorMode::StopAndEnd, QStringLiteral("UPDATE [M_管理] SET [特別会費率]=?"), c.yyyymmdd() >= 20190701 ? 2.5 : 2.0);
    c.replaceView(QStringLiteral("Q_施術者"), ErrorMode::StopAndEnd);
    c.replaceView(QStringLiteral("Q_期末繰越（年齢更新）"), ErrorMode::StopAndEnd);
}

void MigrateBefore20191001(MigrationContext &c)
{
    const bool oneSetPrices = oneSetPriceLayout(c);
    const char *views[] = {"Q_M主治者（印刷同意あり）", "Q_M主治者（同意患者）", "Q_要加療期間期限切れリスト（同意）"};
    // A view may be missing, so a failed drop is passed over. Creating them afterwards stops the
    // run on failure, since the text comes from today's schema and the old view is out of the way
    // by then.
    for (const char *view : views)
        c.passOver(QStringLiteral("DROP VIEW %1").arg(bracket(QString::fromUtf8(view))));
    for (const char *view : views)
        c.exec(ErrorMode::StopAndEnd, kb::schema::monthViewSql(QString::fromUtf8(view)));
    // The views above are renewed in any case; only the prices depend on the date and on the fee
    // layout.
    if (c.yyyymmdd() < 20191001 || !oneSetPrices)
        return;
    std::vector<PriceUpdate> u = {{"M_マッサージ料金", {{"温罨料金", 110}, {"温電料金", 150}}, 0}};
    for (int n = 1; n <= 4; ++n)
        u.push_back({"M_変形徒手料金", {{"料金", 790 * n}}, 0, "肢数", n});
    // Codes 1 and 2 change the 鍼 price, 3 and 4 the 灸 price, 5 and 6 the 鍼灸 prices. Columns not
    // named here keep their values, which is why this revision lists its rows itself instead of
    // calling revision(), which also sets the visit prices and other columns.
    u.push_back(acu(0, 1, {{"初回鍼料金", 1710}}));
    u.push_back(acu(0, 2, {{"初回鍼料金", 1710}}));
    u.push_back(acu(0, 3, {{"初回灸料金", 1710}}));
    u.push_back(acu(0, 4, {{"初回灸料金", 1710}}));
    u.push_back(acu(0, 5, {{"初回鍼灸料金", 1760}, {"鍼灸料金", 1590}}));
    u.push_back(acu(0, 6, {{"初回鍼灸料金", 1760}, {"鍼灸料金", 1590}}));
    u.push_back({"M_マッサージ料金", {{"初回料金", 2910}}, 1});
    u.push_back({"M_マッサージ料金", {{"温罨料金", 130}}, 1});
    for (int n = 1; n <= 4; ++n)
        u.push_back({"M_変形徒手料金", {{"初回料金", 2910}, {"料金", 790 * n}}, 1, "肢数", n});
    u.push_back(acu(1, 1, {{"初回鍼料金", 2910}}));
    u.push_back(acu(1, 2, {{"初回鍼料金", 2910}}));
    u.push_back(acu(1, 3, {{"初回灸料金", 2910}}));
    u.push_back(acu(1, 4, {{"初回灸料金", 2910}}));
    u.push_back(acu(1, 5, {{"初回鍼灸料金", 2910}, {"鍼灸料金", 4050}}));
    u.push_back(acu(1, 6, {{"初回鍼灸料金", 2910}, {"鍼灸料金", 4050}}));
    runPrices(c, ErrorMode::StopAndEnd, u);
}

void MigrateBefore20201201(MigrationContext &c)
{
    // Read before 要介護度 is added below, for afterwards the column is there in every case. It limits
    // the clearing of eras below 4 to the first run.
    const bool oldSheet = !c.hasColumn(QStringLiteral("E_受療者票"), QStringLiteral("要介護度"));
    const bool oneSetPrices = oneSetPriceLayout(c);
    c.addColumnAsToday(QStringLiteral("E_受療者票"), QStringLiteral("要介護度"));
    c.addColumnAsToday(QStringLiteral("E_受療者票"), QStringLiteral("初検料FLG"));
    c.addColumnAsToday(QStringLiteral("E_受療者票（傷病等）"), QStringLiteral("施術報告書（平均）"));
    c.passOver(QStringLiteral("UPDATE [E_受療者票] SET [要介護度]='' WHERE ([要介護度] IS NULL)"));
    c.passOver(QStringLiteral("UPDATE [E_受療者票] SET [初検料FLG]=0 WHERE ([初検料FLG] IS NULL)"));
    c.passOver(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET [施術報告書（平均）]='' WHERE ([施術報告書（平均）] IS NULL)"));
    if (oldSheet)
        c.passOver(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET [初療年月日（年号）]=0 WHERE ([初療年月日（年号）]<4)"));
    // The three views of this release are dropped again by the 2024/10
    // migration of the same run, which creates the one that stays; they are
    // not created here.
    for (const char *view : {"Q_一括出力（施術録_裏面）", "Q_一括出力（往療内訳表）", "Q_集計表（日別）"})
        c.passOver(QStringLiteral("DROP VIEW %1").arg(bracket(QString::fromUtf8(view))));
    if (c.yyyymmdd() < 20201201 || !oneSetPrices)
        return;
    // The massage price is 350 for each part, so 350 for one and 1750 for five. The 0 and false
    // leave the first-time deformity price as it is.
    std::vector<PriceUpdate> u = revision(
        0, [](int n) { return std::vector<std::pair<const char *, int>>{{"料金", 350 * n}, {"温罨料金", 110}, {"温電料金", 150}}; },
        0, false,
        {acu(0, 1, {{"初回鍼料金", 1770}, {"鍼料金", 1550}}), acu(0, 2, {{"初回鍼料金", 1770}, {"鍼料金", 1550}}),
         acu(0, 3, {{"初回灸料金", 1770}, {"灸料金", 1550}}), acu(0, 4, {{"初回灸料金", 1770}, {"灸料金", 1550}}),
         acu(0, 5, {{"初回鍼灸料金", 1850}, {"鍼灸料金", 1610}}), acu(0, 6, {{"初回鍼灸料金", 1850}, {"鍼灸料金", 1610}})},
        2300, 2550);
    // Has neither flag nor key, so the statement has no WHERE and sets the fee in all rows of
    // M_管理.
    u.push_back({"M_管理", {{"施術報告書交付料", 460}}});
    runPrices(c, ErrorMode::StopAndEnd, u);
}

void MigrateBefore20210301(MigrationContext &c)
{
    const bool oneSetPrices = oneSetPriceLayout(c);
    const char *limbs[] = {"変形徒手（右上肢）", "変形徒手（左上肢）", "変形徒手（右下肢）", "変形徒手（左下肢）"};
    for (const char *limb : limbs)
        c.addColumnAsToday(QStringLiteral("E_受療者票"), QString::fromUtf8(limb));
    // The search below needs these zeros: a sum with a NULL in it is NULL, and the sheet would not
    // be found.
    for (const char *limb : limbs)
        c.passOver(QStringLiteral("UPDATE [E_受療者票] SET %1=0 WHERE (%1 IS NULL)").arg(bracket(QString::fromUtf8(limb))));
    // The limb count becomes flags, right upper, left upper, right lower, left lower.
    c.run(ErrorMode::PassOver, [&] {
        // Finds the sheets whose flags do not add up to the stored count. Those that already agree
        // are left alone, so flags set for other limbs with the same total survive a repeated run.
        kb::Statement sheets = c.db().prepare(QStringLiteral(
            "SELECT [患者ID] FROM [E_受療者票] WHERE ([変形徒手肢数]>0) AND ([変形徒手肢数]<>([変形徒手（右上肢）]+"
            "[変形徒手（左上肢）]+[変形徒手（右下肢）]+[変形徒手（左下肢）]))"));
        QStringList ids;
        while (sheets.step())
            ids << sheets.text(0);
        // Ends the read before the updates on the same table begin.
        sheets = kb::Statement();
        // Each condition belongs to the limb at the same index. A count of 3 meets the first three
        // and not the last, so both upper limbs and the right lower one are set to 1.
        const char *conditions[] = {">=1", ">=2", ">=3", "=4"};
        for (const QString &id : ids) {
            for (int i = 0; i < 4; ++i)
                c.passOver(QStringLiteral("UPDATE [E_受療者票] SET %1=1 WHERE ([患者ID]=?) AND ([変形徒手肢数]%2)")
                               .arg(bracket(QString::fromUtf8(limbs[i])), QLatin1String(conditions[i])),
                           id);
        }
    });
    if (c.yyyymmdd() < 20210201 || !oneSetPrices)
        return;
    // The massage prices do not depend on the number of parts here, so all five rows get the same
    // four values.
    runPrices(c, ErrorMode::PassOver,
              revision(
                  1,
                  [](int) {
                      return std::vector<std::pair<const char *, int>>{
                          {"初回料金", 2970}, {"料金", 2940}, {"温罨料金", 130}, {"温電料金", 550}};
                  },
                  0, true,
                  {acu(1, 1, {{"初回鍼料金", 2970}, {"鍼料金", 2940}}), acu(1, 2, {{"初回鍼料金", 2970}, {"鍼料金", 2940}}),
                   acu(1, 3, {{"初回灸料金", 2970}, {"灸料金", 2940}}), acu(1, 4, {{"初回灸料金", 2970}, {"灸料金", 2940}}),
                   acu(1, 5, {{"初回鍼灸料金", 2970}, {"鍼灸料金", 4070}}), acu(1, 6, {{"初回鍼灸料金", 2970}, {"鍼灸料金", 4070}})},
                  2760, 3060));
}

// Joins name and representative with a full-width space; without a representative the name stands
// alone, with no space after it.
QString oneLineAgentText()
{
    const kb::DefaultAgent agent = kb::defaultAgent();
    return agent.representative.isEmpty() ? agent.name : agent.name + QStringLiteral("　") + agent.representative;
}

void MigrateBefore20210701(MigrationContext &c)
{
    c.addColumnAsToday(QStringLiteral("E_受療者票"), QStringLiteral("委任欄氏名FLG"));
    c.exec(ErrorMode::StopAndEnd, QStringLiteral("UPDATE [E_受療者票] SET [委任欄氏名FLG]=0 WHERE ([委任欄氏名FLG] IS NULL)"));
    // 被保険者証番号 widened to 20 characters: nothing to do, text is never cut.
    if (c.yyyymmdd() >= 20200701)
        c.exec(ErrorMode::StopAndEnd, QStringLiteral("UPDATE [M_機関] SET [代理人名]=?"), oneLineAgentText());
}

void MigrateBefore20220601(MigrationContext &c)
{
    // Only the prices depend on the date and the layout; the view at the end is replaced in any
    // case.
    if (c.yyyymmdd() >= 20220601 && oneSetPriceLayout(c)) {
        // The even codes carry the 電気料金 of 34 and the odd ones 0. The 2024/10 migration reads this
        // price from the row of code 6 when it carries old prices over, so this revision has to
        // run before it.
        std::vector<PriceUpdate> u = revision(
            0,
            [](int n) { return std::vector<std::pair<const char *, int>>{{"料金", 350 * n}, {"温罨料金", 125}, {"温電料金", 160}}; },
            0, false,
            {acu(0, 1, {{"初回鍼料金", 1780}, {"鍼料金", 1550}, {"電気料金", 0}}),
             acu(0, 2, {{"初回鍼料金", 1780}, {"鍼料金", 1550}, {"電気料金", 34}}),
             acu(0, 3, {{"初回灸料金", 1780}, {"灸料金", 1550}, {"電気料金", 0}}),
             acu(0, 4, {{"初回灸料金", 1780}, {"灸料金", 1550}, {"電気料金", 34}}),
             acu(0, 5, {{"初回鍼灸料金", 1860}, {"鍼灸料金", 1610}, {"電気料金", 0}}),
             acu(0, 6, {{"初回鍼灸料金", 1860}, {"鍼灸料金", 1610}, {"電気料金", 34}})},
            2300, 2550);
        u.push_back({"M_管理", {{"施術報告書交付料", 480}}});
        runPrices(c, ErrorMode::RunHandler, u);
    }
    c.replaceView(QStringLiteral("Q_状態記入書・頻回確認（16回以上）"), ErrorMode::PassOver);
}

void MigrateBefore20221001(MigrationContext &c)
{
    // This step has nothing but prices to change, so an earlier date or the newer fee layout ends
    // it at once.
    if (c.yyyymmdd() < 20221001 || !oneSetPriceLayout(c))
        return;
    runPrices(c, ErrorMode::RunHandler,
              revision(
                  1,
                  [](int) {
                      return std::vector<std::pair<const char *, int>>{
                          {"初回料金", 2980}, {"料金", 2940}, {"温罨料金", 150}, {"温電料金", 550}};
                  },
                  0, true,
                  {acu(1, 1, {{"初回鍼料金", 2980}, {"鍼料金", 2940}}), acu(1, 2, {{"初回鍼料金", 2980}, {"鍼料金", 2940}}),
                   acu(1, 3, {{"初回灸料金", 2980}, {"灸料金", 2940}}), acu(1, 4, {{"初回灸料金", 2980}, {"灸料金", 2940}}),
                   acu(1, 5, {{"初回鍼灸料金", 2980}, {"鍼灸料金", 4070}}), acu(1, 6, {{"初回鍼灸料金", 2980}, {"鍼灸料金", 4070}})},
                  2760, 3060));
}

} // namespace kb::updater
