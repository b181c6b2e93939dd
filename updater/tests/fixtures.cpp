/*
 * Builds month databases in earlier layouts by creating one with today's schema and taking it
 * back. createOldLayout() does this in one write transaction: it rebuilds tables through
 * reshapeTable(), drops or replaces views and puts in older prices and codes. createMonthBefore()
 * starts from the oldest layout and applies the real migrations up to a chosen one. addSheet()
 * then adds the rows of one 患者ID to such a database.
 */
#include "updater/tests/fixtures.h"

#include "schema/schema.h"
#include "updater/migration.h"

#include <QRegularExpression>
#include <QVariantMap>

namespace kb::updater::test {

// Rebuilds a table from today's declaration, leaving out the columns in `without` and adding the
// full declarations in `appended` at the end. Rows are kept, but only for columns that stay. A
// column named in both lists moves to the end and loses its data, since it is never in `kept`.
void reshapeTable(kb::Database &db, const QString &table, const QStringList &without, const QStringList &appended)
{
    const kb::schema::TableDeclaration *t = kb::schema::monthTableDeclaration(table);
    Q_ASSERT(t);
    QStringList declarations, kept, key;
    const QStringList present = db.columnNames(table);
    for (const kb::schema::ColumnDeclaration &c : t->columns) {
        if (without.contains(c.name))
            continue;
        declarations << c.declaration();
        // A column that is declared today but absent from the actual table is created, yet cannot
        // be copied from the old one.
        if (present.contains(c.name))
            kept << kb::quoteIdentifier(c.name);
    }
    // The key of today's declaration, "PRIMARY KEY ([a], [b])", less the columns taken away.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("PRIMARY KEY \\(([^)]*)\\)")).match(t->createSql);
    // With the key ([a], [b]) and b in `without`, the capture is "[a], [b]" and only a remains.
    // Without a match the capture is empty, and the table gets no key clause.
    for (QString name : m.captured(1).split(u',', Qt::SkipEmptyParts)) {
        name = name.trimmed().remove(u'[').remove(u']');
        if (!without.contains(name))
            key << kb::quoteIdentifier(name);
    }
    // SQLite wants table constraints after all column definitions, so the appended columns must go
    // in before the key.
    declarations << appended;
    if (!key.isEmpty())
        declarations << QStringLiteral("PRIMARY KEY (%1)").arg(key.join(QStringLiteral(", ")));
    const QString name = kb::quoteIdentifier(table);
    const QString old = kb::quoteIdentifier(QStringLiteral("old_") + table);
    // The old table moves aside first to free its name for the new one; it can be dropped only
    // after the copy.
    db.execScript(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(name, old));
    db.execScript(QStringLiteral("CREATE TABLE %1 (%2)").arg(name, declarations.join(QStringLiteral(", "))));
    // The same column list serves both sides, so values match by name even where positions
    // changed. Copying in rowid order keeps the row order that logicalDump() reads.
    db.execScript(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY rowid")
                      .arg(name, kept.join(QStringLiteral(", ")), old));
    db.execScript(QStringLiteral("DROP TABLE %1").arg(old));
}

namespace {

// Both ends are included: numbered("往療理由", 1, 3) gives 往療理由1, 往療理由2 and 往療理由3.
QStringList numbered(const char *prefix, int from, int to)
{
    QStringList names;
    for (int i = from; i <= to; ++i)
        names << QString::fromUtf8(prefix) + QString::number(i);
    return names;
}

// The table must be one of today's month tables, as the pointer is not checked. An unknown column
// gives an empty string, which would break the CREATE TABLE it is joined into.
QString declarationOf(const QString &table, const QString &column)
{
    for (const kb::schema::ColumnDeclaration &c : kb::schema::monthTableDeclaration(table)->columns) {
        if (c.name == column)
            return c.declaration();
    }
    return QString();
}

// The layout before 2024/10, or with `oldest` the one before 2019/05.
void createOldLayout(kb::Database &db, const QDate &month, bool oldest)
{
    kb::schema::createMonthDatabase(db, month);
    kb::WriteTransaction tx(db);
    // These columns are absent from both old layouts. The oldest one adds more names below, and
    // the table is rebuilt once, when the list is complete.
    QStringList sheet = {QStringLiteral("施術所特別地域FLG"), QStringLiteral("領収書（その他名）"), QStringLiteral("福祉施術所名FLG")};
    QStringList illness = {QStringLiteral("業務上その他")};
    if (oldest) {
        sheet << numbered("往療理由", 1, 3) << QStringLiteral("要介護度") << QStringLiteral("初検料FLG")
              << QStringLiteral("変形徒手（右上肢）") << QStringLiteral("変形徒手（左上肢）") << QStringLiteral("変形徒手（右下肢）")
              << QStringLiteral("変形徒手（左下肢）") << QStringLiteral("委任欄氏名FLG");
        reshapeTable(db, QStringLiteral("E_受療者票（往療順）"), numbered("同一算定", 1, 31));
        reshapeTable(db, QStringLiteral("M_機関"), numbered("往療施術者名", 3, 8) << QStringLiteral("登録記号番号"));
        reshapeTable(db, QStringLiteral("M_印刷設定"), {QStringLiteral("施術者番号"), QStringLiteral("総括票")});
        reshapeTable(db, QStringLiteral("M_管理"), {QStringLiteral("特別会費率")});
        // Code 5 is removed and every row of M_管理 is set to code 4, so none still refers to the
        // deleted row.
        db.execScript(QStringLiteral("DELETE FROM [M_年号] WHERE [年号ｺｰﾄﾞ]=5;"
                                     "UPDATE [M_年号] SET [使用FLG]=1, [集計FLG]=1 WHERE [年号ｺｰﾄﾞ]=4;"
                                     "UPDATE [M_年号] SET [使用FLG]=0 WHERE [年号ｺｰﾄﾞ]=3;"
                                     "UPDATE [M_管理] SET [年号ｺｰﾄﾞ]=4;"));
        // The views that the migrations create; the others come with the database.
        for (const char *view : {"Q_一括出力（件数確認／状態記入書）", "Q_一括出力（E傷病等）", "Q_施術者", "Q_期末繰越（年齢更新）",
                                 "Q_M主治者（印刷同意あり）", "Q_M主治者（同意患者）", "Q_要加療期間期限切れリスト（同意）",
                                 "Q_状態記入書・頻回確認（16回以上）", "Q_受療者票（施術・往療順）", "Q_集計表",
                                 "Q_一括出力（印刷前処理）", "Q_一括出力（レセプト）", "Q_一括出力（施術）", "Q_一括出力（施術録_表面）",
                                 "Q_一括出力（件数確認）", "Q_一括出力（患者）", "Q_一括出力（領収書）", "Q_一括出力（往療内訳表）",
                                 "Q_集計表（施術）"})
            db.execScript(QStringLiteral("DROP VIEW %1").arg(kb::quoteIdentifier(QString::fromUtf8(view))));
    }
    reshapeTable(db, QStringLiteral("E_受療者票"), sheet);
    // 経過等2 is older than the illness columns the migrations append after it.
    QStringList appended = {declarationOf(QStringLiteral("E_受療者票（傷病等）"), QStringLiteral("経過等2"))};
    // In the later layout these two follow 経過等2 at the end of the table; in the oldest they are
    // missing altogether.
    if (!oldest) {
        for (const char *column : {"状態記入書（必要な理由）", "施術報告書（平均）"})
            appended << declarationOf(QStringLiteral("E_受療者票（傷病等）"), QString::fromUtf8(column));
    }
    // The three names added to `illness` leave their place in today's column order. Those also in
    // `appended` come back at the end, while 業務上その他 stays out.
    reshapeTable(db, QStringLiteral("E_受療者票（傷病等）"),
                 illness << QStringLiteral("経過等2") << QStringLiteral("状態記入書（必要な理由）") << QStringLiteral("施術報告書（平均）"),
                 appended);
    reshapeTable(db, QStringLiteral("E_往療"), {QStringLiteral("特別地域FLG")});
    reshapeTable(db, QStringLiteral("M_往療料金"), {QStringLiteral("特別地域加算")});

    // Both tables are replaced outright, rows included. The inserts below name no columns, so
    // their values must follow the column order given here.
    db.execScript(QStringLiteral(
        "DROP TABLE [M_マッサージ料金];"
        "CREATE TABLE [M_マッサージ料金] ([料金FLG] INTEGER, [部位数] INTEGER, [初回料金] CURRENCY, [料金] CURRENCY,"
        " [温罨料金] CURRENCY, [温電料金] CURRENCY);"
        "DROP TABLE [M_鍼灸料金];"
        "CREATE TABLE [M_鍼灸料金] ([料金FLG] INTEGER, [鍼灸施術ｺｰﾄﾞ] INTEGER, [初回鍼料金] CURRENCY, [初回灸料金] CURRENCY,"
        " [初回鍼灸料金] CURRENCY, [鍼料金] CURRENCY, [灸料金] CURRENCY, [鍼灸料金] CURRENCY, [電気料金] CURRENCY,"
        " PRIMARY KEY ([料金FLG], [鍼灸施術ｺｰﾄﾞ]));"));
    // The prices of 2022/10: ordinary insurance of 2022/06, workers' compensation of 2022/10.
    for (int n = 1; n <= 5; ++n) {
        // The price grows with the count, so n = 3 gives 1050, while the rows with flag 1 hold
        // 2940 for every n.
        db.exec(QStringLiteral("INSERT INTO [M_マッサージ料金] VALUES (0, ?, 0, ?, 125, 160)"), n, 350 * n);
        db.exec(QStringLiteral("INSERT INTO [M_マッサージ料金] VALUES (1, ?, 2980, 2940, 150, 550)"), n);
    }
    for (int code = 1; code <= 6; ++code) {
        const int electric = code % 2 == 0 ? 34 : 0;
        // Codes run in pairs, the even one with electricity. Code 4 gives electric 34 and moxa 1,
        // so its row is 0, 4, 0, 1780, 0, 0, 1550, 0, 34.
        const int needle = code <= 2 ? 1 : 0, moxa = code == 3 || code == 4 ? 1 : 0, both = code >= 5 ? 1 : 0;
        db.exec(QStringLiteral("INSERT INTO [M_鍼灸料金] VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?)"), code, 1780 * needle,
                1780 * moxa, 1860 * both, 1550 * needle, 1550 * moxa, 1610 * both, electric);
        db.exec(QStringLiteral("INSERT INTO [M_鍼灸料金] VALUES (1, ?, ?, ?, ?, ?, ?, ?, 550)"), code, 2980 * needle,
                2980 * moxa, 2980 * both, 2940 * needle, 2940 * moxa, 4070 * both);
    }
    // Code 7 is the row that MigrateBefore20241003() inserts, so it must be absent beforehand.
    db.execScript(QStringLiteral("DELETE FROM [M_鍼灸施術]; DELETE FROM [M_続柄] WHERE [続柄ｺｰﾄﾞ]=7;"));
    // The order must match the codes 1 to 6 of the price loop above, as entry code - 1 names the
    // code.
    const char *codes[] = {"鍼", "鍼（電気）", "灸", "灸（電気）", "鍼・灸", "鍼・灸（電気）"};
    for (int code = 1; code <= 6; ++code)
        db.exec(QStringLiteral("INSERT INTO [M_鍼灸施術] VALUES (?, ?)"), code, QString::fromUtf8(codes[code - 1]));
    for (const char *view : {"Q_集計表（往療日報）", "Q_集計表（日別）", "Q_一括出力（レセプト患家）", "Q_一括出力（施術録_裏面）"}) {
        const QString name = kb::quoteIdentifier(QString::fromUtf8(view));
        db.execScript(QStringLiteral("DROP VIEW IF EXISTS %1; CREATE VIEW %1 AS SELECT [患者ID] FROM [E_受療者票]").arg(name));
    }
    tx.commit();
}

} // namespace

void createMonthBefore20241001(kb::Database &db, const QDate &month)
{
    createOldLayout(db, month, false);
}

void createMonthOldest(kb::Database &db, const QDate &month)
{
    createOldLayout(db, month, true);
}

void createMonthBefore(kb::Database &db, const QDate &month, const QString &migration)
{
    // This commits its own transaction before the next one opens, since SQLite does not nest
    // BEGIN.
    createMonthOldest(db, month);
    kb::WriteTransaction tx(db);
    MigrationContext context(tx, month);
    for (const MigrationStep &step : migrationTable()) {
        // Stops before the named step: "MigrateBefore20191001" runs the first two. Thresholds play
        // no part, and a name not in the table lets every step run, MigrateAlways() included.
        if (step.name == migration)
            break;
        step.run(context);
    }
    tx.commit();
}

void addSheet(kb::Database &db, const QString &id, const QVariantMap &sheet)
{
    QStringList names{QStringLiteral("[患者ID]")}, marks{QStringLiteral("?")};
    // QVariantMap iterates in key order, so this loop and the binding loop below visit the columns
    // in the same sequence.
    for (auto it = sheet.cbegin(); it != sheet.cend(); ++it) {
        names << kb::quoteIdentifier(it.key());
        marks << QStringLiteral("?");
    }
    kb::Statement st = db.prepare(QStringLiteral("INSERT INTO [E_受療者票] (%1) VALUES (%2)")
                                      .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    st.bind(1, id);
    int i = 1;
    for (auto it = sheet.cbegin(); it != sheet.cend(); ++it)
        st.bind(++i, it.value());
    st.exec();
    // The companion tables get a row with only the id; their other columns take their defaults.
    for (const char *table : {"E_受療者票（傷病等）", "E_受療者票（施術）", "E_受療者票（往療順）", "E_受療者票（保険証）",
                              "E_受療者票（人体図）"})
        db.exec(QStringLiteral("INSERT INTO %1 ([患者ID]) VALUES (?)").arg(kb::quoteIdentifier(QString::fromUtf8(table))), id);
}

} // namespace kb::updater::test
