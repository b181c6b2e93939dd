/*
 * Runs the three number lookups as real dialogs on the fixture's database and checks what a user
 * would see: rows, status text, focus and message boxes. A ListDriver is told which key cell to
 * read and then types, searches and presses keys in the dialog. Tests of pick() queue their input
 * before the call, because pick() blocks until the dialog closes. Expected keys stand in list
 * order, so the comparisons check the sorting as well as the hits.
 */
#include "sheet/lookups/numberlookups.h"

#include "common/tests/pagingtable.h"
#include "common/tests/searchfixture.h"

#include <QTimer>

#include <memory>

namespace kb::sheet {
namespace {

using test::ListDriver;

class NumberLookupTest : public test::SearchDbTest
{
protected:
    // The list has 15 rows and keys() gives an empty string for each unused one; dropping those
    // leaves the hits in their order.
    QStringList shown(const ListDriver &d)
    {
        QStringList keys = d.keys();
        keys.removeAll(QString());
        return keys;
    }
};

TEST_F(NumberLookupTest, OpeningListsTheWholeTableOrNothing)
{
    // The expected orders show the sort by length first: 99 comes before 100, and 390013 before
    // 06390001, which plain text order would turn round.
    const struct
    {
        std::function<QDialog *()> open;
        const char *keyCell;
        QStringList keys;
        const char *status;
        const char *focus;
    } cases[] = {
        {[this] { return new NO_Fukushi_Frm(db); }, "Lab_福祉番号", {"390", "3901", "39001", "39002"}, "ﾃﾞｰﾀ件数 4 件",
         "福祉番号"},
        {[this] { return new NO_Hoken_Frm(db, QStringLiteral("国民健保")); }, "Lab_保険者番号",
         {"99", "100", "390013", "06390001"}, "ﾃﾞｰﾀ件数 4 件", "保険者番号"},
        {[this] { return new NO_Hoken_Frm(db, QStringLiteral("後期高齢者")); }, "Lab_保険者番号",
         {"39390000", "39393939"}, "ﾃﾞｰﾀ件数 2 件", "保険者番号"},
        {[this] { return new NO_Zip_Frm(db); }, "Lab_郵便番号", {}, "", "住所"},
    };
    for (const auto &c : cases) {
        std::unique_ptr<QDialog> dialog(c.open());
        ListDriver d{dialog.get(), QString::fromUtf8(c.keyCell)};
        d.showActive();
        EXPECT_EQ(shown(d), c.keys) << c.keyCell;
        EXPECT_EQ(d.status(), QString::fromUtf8(c.status));
        EXPECT_TRUE(d.box(QString::fromUtf8(c.focus))->hasFocus()) << c.focus;
    }
}

TEST_F(NumberLookupTest, SearchesByNumberNameOrBoth)
{
    const struct
    {
        const char *kind; // "" welfare, else the insurance kind of an insurer lookup
        const char *number, *name;
        // A number matches anywhere in the key, so 39 finds 06390001 too, and blanks around it are
        // ignored. Two filled boxes must both match: 39 with 岬野 leaves out 3901. The name ending
        // in a quote checks that the quote is taken as text and gives no hits instead of an error.
        QStringList keys;
    } cases[] = {
        {"", "3900", "", {"39001", "39002"}},
        {"", "", "汐見", {"39002"}},
        {"", "39", "岬野", {"390", "39001"}},
        {"", "8", "", {}},
        {"国民健保", "", "組合", {"99", "100", "06390001"}},
        {"国民健保", " 39 ", "", {"390013", "06390001"}},
        {"後期高齢者", "3939", "", {"39390000", "39393939"}},
        {"後期高齢者", "", "岬野県'", {}},
    };
    for (const auto &c : cases) {
        const bool welfare = QByteArray(c.kind).isEmpty();
        std::unique_ptr<QDialog> dialog(welfare ? static_cast<QDialog *>(new NO_Fukushi_Frm(db))
                                                : new NO_Hoken_Frm(db, QString::fromUtf8(c.kind)));
        ListDriver d{dialog.get(), welfare ? QStringLiteral("Lab_福祉番号") : QStringLiteral("Lab_保険者番号")};
        d.showActive();
        // type() just fills the name box; the search() after it fills the number box and starts
        // the search with both.
        d.type(welfare ? QStringLiteral("市町村名") : QStringLiteral("保険者名"), QString::fromUtf8(c.name));
        d.search(welfare ? QStringLiteral("福祉番号") : QStringLiteral("保険者番号"), QString::fromUtf8(c.number));
        EXPECT_EQ(shown(d), c.keys) << c.kind << c.number << c.name;
        EXPECT_EQ(d.status(), QStringLiteral("ﾃﾞｰﾀ件数 %1 件").arg(c.keys.size()));
        // Without hits the focus goes back to the number box, otherwise to the first row.
        if (c.keys.isEmpty())
            EXPECT_TRUE(d.box(welfare ? QStringLiteral("福祉番号") : QStringLiteral("保険者番号"))->hasFocus());
        else
            EXPECT_EQ(d.focusedRow(), 0);
    }
}

TEST_F(NumberLookupTest, PostalSearchNeedsAConditionAndStopsAt300Hits)
{
    Database work = install.openWork();
    WriteTransaction rows(work);
    // These rows run from 999-0000 to 999-0299 and are named 限界町A0 to 限界町A299, so a search for
    // 限界町A meets the limit of 300 exactly.
    for (int i = 0; i < 300; ++i)
        work.exec(QStringLiteral("INSERT INTO [M_郵便番号] VALUES (?,?,'')"),
                  QStringLiteral("999-%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("限界町A%1").arg(i));
    // One more row under another name: 限界町 now matches 301 rows while 限界町A still matches 300.
    work.exec(QStringLiteral("INSERT INTO [M_郵便番号] VALUES ('999-9999','限界町B','')"));
    rows.commit();

    NO_Zip_Frm dialog(work);
    ListDriver d{&dialog, QStringLiteral("Lab_郵便番号")};
    d.showActive();
    d.search(QStringLiteral("住所"), QStringLiteral("限界町A"));
    EXPECT_EQ(d.status(), QStringLiteral("ﾃﾞｰﾀ件数 300 件"));
    EXPECT_EQ(d.key(0), QStringLiteral("999-0000"));
    EXPECT_EQ(d.text(QStringLiteral("Lab_住所"), 0), QStringLiteral("限界町A0"));
    // Scroll positions count rows from 1, so the maximum equals the number of hits.
    EXPECT_EQ(d.scroll()->maximum(), 300);
    EXPECT_TRUE(MessageService::shown().isEmpty());

    // An empty condition is refused before a query runs: the rows are blanked, but the status text
    // of the last search stays.
    d.search(QStringLiteral("住所"), QString());
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("検索条件を指定して下さい。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("郵便番号検索"));
    EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Critical);
    EXPECT_EQ(d.keys(), QStringList(15, QString()));
    EXPECT_EQ(d.status(), QStringLiteral("ﾃﾞｰﾀ件数 300 件")); // kept
    EXPECT_TRUE(d.box(QStringLiteral("住所"))->hasFocus());

    // Both conditions match all 301 rows, one over the limit, so the rows and this time the status
    // text are emptied.
    d.type(QStringLiteral("住所"), QStringLiteral("限界町"));
    d.search(QStringLiteral("郵便番号"), QStringLiteral("999-"));
    ASSERT_EQ(MessageService::shown().size(), 2);
    EXPECT_EQ(MessageService::lastShown().text,
              QStringLiteral("該当する検索結果が表示制限を超えました。\r\n検索条件を増やして下さい。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("郵便番号検索"));
    EXPECT_EQ(d.keys(), QStringList(15, QString()));
    EXPECT_EQ(d.status(), QString());
    EXPECT_TRUE(d.box(QStringLiteral("住所"))->hasFocus());
}

TEST_F(NumberLookupTest, PagingFollowsTheRowKeys)
{
    // Padding to eight digits gives the keys one length, so the sort by length and number equals
    // the row number: keyAt(7) is 00000007.
    auto keyAt = [](int p) { return QStringLiteral("%1").arg(p, 8, 10, QLatin1Char('0')); };
    auto open = [&](int hits) {
        WriteTransaction rows(db);
        // Each run starts from an empty table, so the hits are exactly the rows inserted here.
        db.exec(QStringLiteral("DELETE FROM [M_保険者番号]"));
        for (int p = 1; p <= hits; ++p)
            db.exec(QStringLiteral("INSERT INTO [M_保険者番号] VALUES (?,'組合','')"), keyAt(p));
        rows.commit();
        return ListDriver{new NO_Hoken_Frm(db, QStringLiteral("国民健保")), QStringLiteral("Lab_保険者番号")};
    };
    test::runPagingTable(open, keyAt, test::FocusAfterPage::FirstRow);
}

TEST_F(NumberLookupTest, APickHandsBackTheKeyAndABlankRowNothing)
{
    // The timer fires inside the modal loop that pick() starts, so it has to be set before the
    // call.
    QTimer::singleShot(0, [] {
        ListDriver d{qobject_cast<QDialog *>(QApplication::activeModalWidget()), QStringLiteral("Lab_保険者番号")};
        d.showActive();
        // A click on the name cell picks as well as one on the key. Suffix _1 is the second row,
        // and the late-elderly table lists 39390000, then 39393939.
        QTest::mouseClick(d.dialog->findChild<QLabel *>(QStringLiteral("Lab_保険者名_1")), Qt::LeftButton);
    });
    EXPECT_EQ(NO_Hoken_Frm::pick(db, QStringLiteral("後期高齢者")), QStringLiteral("39393939"));
    QTimer::singleShot(0, [] {
        ListDriver d{qobject_cast<QDialog *>(QApplication::activeModalWidget()), QStringLiteral("Lab_福祉番号")};
        d.showActive();
        // With four welfare numbers listed, row 7 is blank, and Return on it hands back an empty
        // string.
        d.cell(7)->setFocus();
        d.press(Qt::Key_Return);
    });
    EXPECT_EQ(NO_Fukushi_Frm::pick(db), QString());
}

TEST_F(NumberLookupTest, ADroppedTableGivesTheErrorBoxAndTheDialogSurvives)
{
    NO_Fukushi_Frm dialog(db);
    ListDriver d{&dialog, QStringLiteral("Lab_福祉番号")};
    d.showActive();
    // The table goes after the opening has listed it, so the search below is the first query to
    // fail.
    db.execScript(QStringLiteral("DROP TABLE [M_福祉番号]"));
    d.search(QStringLiteral("福祉番号"), QStringLiteral("39"));
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("エラー"));
    EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Exclamation);
    EXPECT_TRUE(MessageService::lastShown().text.endsWith(QStringLiteral("【エラー内容】\r\nno such table: M_福祉番号")))
        << qPrintable(MessageService::lastShown().text);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(d.keys(), QStringList(15, QString()));
    d.cell(0)->setFocus();
    d.press(Qt::Key_PageDown);
    EXPECT_EQ(MessageService::shown().size(), 1); // an empty list does not page
}

} // namespace
} // namespace kb::sheet
