/*
 * Checks the SQL that the list screens build, first as text and then by running it on a small
 * database. Search texts become terms, terms become a plan, and the plan yields both a count query
 * and a page query, which have to agree on the rows they select. Typed text may only travel as a
 * bound value, never inside the SQL.
 */
#include "common/listquery.h"
#include "common/patient_frm.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kb {
namespace {

TEST(ListQuery, UserTextsAreBoundNeverSpliced)
{
    // Of the six texts two are empty and give no term, which leaves four. The name also loses its
    // outer spaces.
    const QList<SearchTerm> terms = patientSearchTerms(
        {QStringLiteral(" 大原'花子 "), QStringLiteral("ｶﾅ"), QString(), QStringLiteral("鍼"), QString(), QStringLiteral("1%_")});
    ASSERT_EQ(terms.size(), 4);
    const ListQueryPlan info = patientListQuery(7, terms, 0, true);
    const BoundQuery count = countQuery(info);
    EXPECT_EQ(count.sql, QStringLiteral("SELECT COUNT(*) FROM \"Q_患者検索画面\" WHERE 機関ID=? AND \"患者ID\" LIKE '%' || ? "
                                        "|| '%' AND \"ﾌﾘｶﾞﾅ\" LIKE '%' || ? || '%' AND \"患者名\" LIKE '%' || ? || '%' "
                                        "AND \"施術種別\"=?"));
    EXPECT_EQ(count.values, (QVariantList{7, QStringLiteral("1%_"), QStringLiteral("ｶﾅ"), QStringLiteral("大原'花子"), 1}));

    // Row numbers start at 1, so a page from row 31 binds LIMIT 15 and OFFSET 30 after the five
    // values shared with the count.
    const BoundQuery page = pageQuery(info, 31);
    EXPECT_TRUE(page.sql.startsWith(QStringLiteral("SELECT 患者名,")));
    // The limited subquery picks the page's rows, but its order does not carry over to the outer
    // query, so the same sort is written twice.
    EXPECT_TRUE(page.sql.endsWith(QStringLiteral(" ORDER BY 患者名 DESC,ﾌﾘｶﾞﾅ,患者ID LIMIT ? OFFSET ?)"
                                                 " ORDER BY 患者名 DESC,ﾌﾘｶﾞﾅ,患者ID")));
    EXPECT_EQ(page.values.mid(5), (QVariantList{15, 30}));
    EXPECT_FALSE(page.sql.contains(QStringLiteral("大原")));

    // 施術: "マ" 0, "鍼" 1, any other character 2; the sort heading falls back to kana.
    const struct
    {
        const char *kind;
        int code;
    } kinds[] = {{"マ", 0}, {"鍼", 1}, {"x", 2}, {"マッサージ", 0}};
    for (const auto &k : kinds)
        EXPECT_EQ(patientSearchTerms({{}, {}, {}, QString::fromUtf8(k.kind), {}, {}}).value(0).value.toInt(), k.code);
    EXPECT_TRUE(patientListQuery(1, {}, 99, false).order.startsWith(QStringLiteral("ﾌﾘｶﾞﾅ,")));
}

TEST(ListQuery, WildcardsActAndQuotesMatchThemselves)
{
    QTemporaryDir dir;
    Database db;
    db.open(dir.filePath(QStringLiteral("q.db")), std::nullopt, Database::OpenMode::ReadWriteCreate);
    db.execScript(QStringLiteral("CREATE TABLE t (k TEXT, n TEXT);"
                                 "INSERT INTO t VALUES ('1','O''Hara'),('2','50%'),('3','a_b'),('4','[x]'),('5','axb');"));
    const struct
    {
        const char *text;
        QStringList keys;
    } cases[] = {
        {"'", {"1"}}, {"O'H", {"1"}}, {"%", {"1", "2", "3", "4", "5"}}, {"a_b", {"3", "5"}}, {"[x]", {"4"}},
        {"') OR 1=1 --", {}},
    };
    for (const QString &uniqueKey : {QString(), QStringLiteral("k")}) { // rows read directly, or keys first
        for (const auto &c : cases) {
            // Rows come back in descending key order and are prepended, so the list compares in
            // ascending order and a lost sort would show.
            const ListQueryPlan info{QStringLiteral("t"), QStringLiteral("k"), {}, {},
                                     {{QStringLiteral("n"), QString::fromUtf8(c.text)}}, QStringLiteral("k DESC"),
                                     uniqueKey};
            QStringList keys;
            for (const QStringList &row : fetchRows(db, pageQuery(info, 1)))
                keys.prepend(row.at(0));
            EXPECT_EQ(keys, c.keys) << c.text;
            EXPECT_EQ(fetchCount(db, countQuery(info)), c.keys.size()) << c.text;
        }
        const ListQueryPlan all{QStringLiteral("t"), QStringLiteral("k"), {}, {}, {}, QStringLiteral("k"), uniqueKey};
        // The second argument is the first row and the third the page size: rows 2 and 3 for (2,
        // 2), nothing from row 6 of five.
        EXPECT_EQ(fetchRows(db, pageQuery(all, 4, 15)), (QList<QStringList>{{"4"}, {"5"}}));
        EXPECT_EQ(fetchRows(db, pageQuery(all, 2, 2)), (QList<QStringList>{{"2"}, {"3"}}));
        EXPECT_EQ(fetchRows(db, pageQuery(all, 6)).size(), 0);
    }
}

} // namespace
} // namespace kb
