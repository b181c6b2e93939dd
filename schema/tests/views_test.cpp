// The stored views of the month database, checked on a fresh month database
// with a few sheets: their column lists, and the values their definitions
// imply for the rows that the readers select.

#include "common/monthdb.h"
#include "platform/database.h"
#include "schema/schema.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <map>
#include <tuple>
#include <vector>

namespace {

using Row = std::map<QString, QVariant>;

// The numbers are not padded: the prefix 往療順 gives 往療順1 to 往療順31. The names must match the table's
// day columns letter for letter, since the lists built here are compared with the names SQLite
// reports.
QStringList dayColumns(const QString &prefix)
{
    QStringList names;
    for (int n = 1; n <= 31; ++n)
        names << prefix + QString::number(n);
    return names;
}

// GoogleTest builds a new object of this class for each test, so each one works on its own month
// file and may delete rows, change master tables or alter the layout without touching the next.
// The helpers go together: addSheet and set write rows, then rowOf, idsOf and columnsOf read a
// view back through a prepared statement.
class MonthViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs against a database that was not opened.
        ASSERT_TRUE(m_dir.isValid());
        m_db.open(m_dir.filePath(QStringLiteral("month.dat")), kb::databasePassword(),
                  kb::Database::OpenMode::ReadWriteCreate);
        // November 2024 is the month that the tests build on: it comes back as the 月度 value
        // 2024-11-01, and the patient's age of 64 in addSheet fits a birth date of 1960/04/10 in
        // that month.
        kb::schema::createMonthDatabase(m_db, QDate(2024, 11, 1));

        // Two institutions of our own; the current one is 1.
        m_db.exec(QStringLiteral("DELETE FROM M_機関"));
        // Institutions 1 and 2 are the ones with a record after the delete above. Tests use other
        // numbers, such as 0, 3 and 9, to stand for an institution that cannot be joined.
        m_db.exec(QStringLiteral("INSERT INTO M_機関 (機関ID, 施術者名, 施術所名) VALUES (?, ?, ?)"), 1,
                  QStringLiteral("岬野 太郎"), QStringLiteral("岬野治療院"));
        m_db.exec(QStringLiteral("INSERT INTO M_機関 (機関ID, 施術者名, 施術所名) VALUES (?, ?, ?)"), 2,
                  QStringLiteral("汐見 花子"), QStringLiteral("汐見鍼灸院"));
        // There is no WHERE, so the control data points to institution 1 whatever it held before.
        // The views that filter by current institution read this value, so changing it changes the
        // expected lists of many tests.
        m_db.exec(QStringLiteral("UPDATE M_管理 SET 機関ID = ?"), 1);
    }

    // One saved sheet: a row in each of the six sheet tables, as the save
    // leaves them (numbers 0, texts empty) apart from the values given here.
    void addSheet(const QString &id, int institution, int kind = 2)
    {
        // Four values are bound: the ID, which also goes into the name and the reading, the
        // insurance kind and the institution. The era code 3 with year 35 is 昭和35年, that is 1925 +
        // 35 = 1960. 一括出力FLG is 1 and 往療種別 is 0, so a new sheet passes the batch output filter but
        // is no home visit until a test sets it.
        m_db.exec(QStringLiteral(
                      "INSERT INTO E_受療者票 (患者ID, 患者名, ﾌﾘｶﾞﾅ, 施術種別, 性別, 生年月日（年号）, "
                      "生年月日（年）, 生年月日（月）, 生年月日（日）, 保険種別ｺｰﾄﾞ, 負担割合, まる福種別, "
                      "往療種別, 一括出力FLG, 機関ID, 領収書（形式）, 年齢, 返戻FLG) "
                      "VALUES (?, ?, ?, 0, 0, 3, 35, 4, 10, ?, 2, 0, 0, 1, ?, 0, 64, 0)"),
                  id, QStringLiteral("患者") + id, QStringLiteral("ｶﾝｼﾞｬ") + id, kind, institution);
        // Era code 5 is 令和, whose year n is 2018 + n. First treatment is therefore 2024/09/02, the
        // consent date 2024/09/01, and the consent period runs from 2024/09/01 to 2025/02/28. The
        // tests change one part of these dates at a time and compute the expected text from the
        // rest.
        m_db.exec(QStringLiteral(
                      "INSERT INTO E_受療者票（傷病等） (患者ID, 傷病名, 傷病名（その他）, 傷病名（付記）, "
                      "主要症状, 施術経過所見, 初療年月日（年号）, 初療年月日（年）, 初療年月日（月）, "
                      "初療年月日（日）, 同意医師名, 同意医師病院名, 同意年月日（年号）, 同意年月日（年）, "
                      "同意年月日（月）, 同意年月日（日）, 同意要加療期間年月日_自（年号）, "
                      "同意要加療期間年月日_自（年）, 同意要加療期間年月日_自（月）, 同意要加療期間年月日_自（日）, "
                      "同意要加療期間年月日_至（年号）, 同意要加療期間年月日_至（年）, "
                      "同意要加療期間年月日_至（月）, 同意要加療期間年月日_至（日）, 施術報告書FLG, 交付日（日）) "
                      "VALUES (?, '腰痛症', '', '', '腰の痛み', '', 5, 6, 9, 2, '浜田 一郎', '浜田医院', "
                      "5, 6, 9, 1, 5, 6, 9, 1, 5, 7, 2, 28, 0, 0)"),
                  id);
        // Just the key is given; the day columns take the table's own defaults. The row still has
        // to exist, because some views join it strictly and drop a sheet that lacks it.
        m_db.exec(QStringLiteral("INSERT INTO E_受療者票（施術） (患者ID) VALUES (?)"), id);
        m_db.exec(QStringLiteral("INSERT INTO E_受療者票（往療順） (患者ID) VALUES (?)"), id);
        // The insured person differs from the patient on purpose: sex 1 against 0 and birth year
        // 30 against 35, so a view that mixes up the two columns is noticed. The empty 患者住所 makes
        // 住所名 fall back to 住所, and the era code 0 for the expiry gives no era name.
        m_db.exec(QStringLiteral(
                      "INSERT INTO E_受療者票（保険証） (患者ID, 被保険者証記号, 被保険者証番号, 被保険者名, "
                      "性別, 生年月日（年号）, 生年月日（年）, 生年月日（月）, 生年月日（日）, 郵便番号, 住所, "
                      "保険者番号, 患者住所, 資格取得（年号）, 有効期限（年号）) "
                      "VALUES (?, '岬', '1234', '被保険者', 1, 3, 30, 1, 2, '900-0001', '岬野県汐見市1-1', "
                      "'67390001', '', 4, 0)"),
                  id);
        m_db.exec(QStringLiteral("INSERT INTO E_受療者票（人体図） (患者ID) VALUES (?)"), id);
    }

    // Table and column names here are the test's own constants; values are bound.
    void set(const QString &table, const QString &column, const QString &id, const QVariant &value)
    {
        // The brackets quote the identifiers, which contain full-width parentheses. Both names are
        // filled in by one call to arg, so a percent sign in the first could not be taken for the
        // second place marker. An ID without a row changes nothing and raises no SQL error, so the
        // sheet must be added first.
        m_db.exec(QStringLiteral("UPDATE [%1] SET [%2] = ? WHERE 患者ID = ?").arg(table, column), value, id);
    }

    // Each result row becomes a map from column name to value. The map sorts by name, so the
    // column order is lost and columnsOf is needed to check it. Two columns with the same name
    // would collapse into one entry, the later value winning; the views avoid this because SQLite
    // renames the repeat to "name:1".
    QList<Row> rows(const QString &sql, const QVariantList &params = {})
    {
        kb::Statement st = m_db.prepare(sql);
        // SQLite counts parameters from 1 while the list counts from 0, hence the shift. The
        // values must stand in the same order as the question marks in the SQL.
        for (int i = 0; i < params.size(); ++i)
            st.bind(i + 1, params.at(i));
        QList<Row> result;
        while (st.step()) {
            Row row;
            for (int c = 0; c < st.columnCount(); ++c)
                row[st.columnName(c)] = st.value(c);
            result << row;
        }
        return result;
    }

    // The row of one patient in a view, or an empty row when the view leaves it out.
    Row rowOf(const QString &view, const QString &id, const QString &idColumn = QStringLiteral("患者ID"))
    {
        // The key column is a parameter because some views call it E患者ID, @患者ID or E患者.患者ID. The
        // last one contains a dot, and without the brackets SQLite would read it as a column of a
        // table named E患者.
        const QList<Row> found =
            rows(QStringLiteral("SELECT * FROM [%1] WHERE [%2] = ?").arg(view, idColumn), {id});
        // If several rows match, the first one is taken and the others go unnoticed; idsOf is the
        // helper that shows duplicates. Reading a column of the empty row with at() throws
        // std::out_of_range, so tests that may get no row assert that first.
        return found.isEmpty() ? Row{} : found.first();
    }

    // One entry is returned per row, not per distinct ID. A join that doubled a sheet would give
    // 0001 twice and fail the comparison with the expected list. The order is by the ID as text,
    // which suits the four-digit IDs used here.
    QStringList idsOf(const QString &view, const QString &idColumn = QStringLiteral("患者ID"))
    {
        QStringList ids;
        for (const Row &row : rows(QStringLiteral("SELECT [%2] FROM [%1] ORDER BY [%2]").arg(view, idColumn)))
            ids << row.at(idColumn).toString();
        return ids;
    }

    QStringList columnsOf(const QString &name)
    {
        // LIMIT 0 asks for no rows, and the statement is never stepped: SQLite knows the column
        // names as soon as the statement is prepared. This works the same for tables and views,
        // also when they are empty.
        kb::Statement st = m_db.prepare(QStringLiteral("SELECT * FROM [%1] LIMIT 0").arg(name));
        QStringList names;
        for (int c = 0; c < st.columnCount(); ++c)
            names << st.columnName(c);
        return names;
    }

    // The directory is declared before the database on purpose. Members are destroyed in reverse
    // order, so the database goes first and the directory can then remove a file that is no longer
    // held open.
    QTemporaryDir m_dir;
    kb::Database m_db;
};

// Column lists. Views over "table.*" are compared with the table's own current
// columns, so the check follows the tables' layout. SQLite calls the second
// column of a repeated name "name:1"; those stand where the layout repeats it.
TEST_F(MonthViewsTest, EveryViewHasItsColumnsInOrder)
{
    // These five lists are read from the live tables, so a column added to a table moves the
    // expectation along with the views that select it with a star. The lists written out by hand
    // below stay fixed and must be edited when a view's own columns change.
    const QStringList sheet = columnsOf(QStringLiteral("E_受療者票"));
    const QStringList calendar = columnsOf(QStringLiteral("E_受療者票（施術）"));
    const QStringList order = columnsOf(QStringLiteral("E_受療者票（往療順）"));
    const QStringList institution = columnsOf(QStringLiteral("M_機関"));
    const QStringList doctor = columnsOf(QStringLiteral("M_主治者"));
    const QStringList sums = {QStringLiteral("実日数1"), QStringLiteral("実日数2"), QStringLiteral("実日数")};
    QStringList regions = {"前右腕", "前右足", "前体幹", "前左腕", "前左足", "後右肩", "後右腕",
                           "後右足", "後首",   "後体幹", "後腰",   "後左肩", "後左腕", "後左足"};
    // The bound is the fixed 14 and not the size of the list, which grows while the loop runs;
    // with regions.size() it would never end. The second set follows the first in the same order,
    // so the 15th name is 前右腕2 and the list ends with 28.
    for (int i = 0; i < 14; ++i)
        regions << regions.at(i) + QStringLiteral("2");
    // The order is all 31 days of 往療順 and then all 31 of 同一算定, 62 names in a row, not the two
    // alternating by day.
    const QStringList visitOrder = dayColumns(QStringLiteral("往療順")) + dayColumns(QStringLiteral("同一算定"));
    // The list is taken by value, so the shared list of the caller keeps its own first name. The
    // first element is replaced because the key is the first column of these tables and views; an
    // empty list must not be passed.
    auto renamedKey = [](QStringList l, const QString &name) { l[0] = name; return l; };

    // This list and the next are used twice: for the view that gives the card or the illness data
    // alone, and inside the front page view, which joins both to the sheet. A changed column must
    // therefore appear in both views.
    const QStringList cardView = {
        "E患者ID", "被保険者証記号", "被保険者証番号", "被保険者名", "被保険者ｶﾅ", "被保険者性別",
        "被保険者生年月日（年号）", "被保険者生年月日（年）", "被保険者生年月日（月）", "被保険者生年月日（日）",
        "被保険者郵便番号", "被保険者住所", "被保険者電話番号", "資格取得（年）", "資格取得（月）",
        "資格取得（日）", "資格取得（年号名）", "有効期限（年）", "有効期限（月）", "有効期限（日）",
        "有効期限（年号名）", "事業所の名称", "事業所の所在地", "保険者番号", "保険者名", "保険者所在地",
        "患者住所", "患者郵便番号", "患者電話番号"};
    const QStringList illnessView = {
        "E患者ID", "傷病名", "傷病名（その他）", "主要症状", "発病原因", "業務上その他", "既往症", "症状",
        "経過等1", "経過等2", "施術録備考", "発病年月日（年号）", "発病年月日（年）", "発病年月日（月）",
        "発病年月日（日）", "初療年月日（年号）", "初療年月日（年）", "初療年月日（月）", "初療年月日（日）",
        "同意医師名", "同意医師ｶﾅ", "同意医師病院名", "同意医師所在地", "同意医師電話番号",
        "同意年月日（年号）", "同意年月日（年）", "同意年月日（月）", "同意年月日（日）",
        "同意要加療期間年月日_自（年号）", "同意要加療期間年月日_自（年）", "同意要加療期間年月日_自（月）",
        "同意要加療期間年月日_自（日）", "同意要加療期間年月日_至（年号）", "同意要加療期間年月日_至（年）",
        "同意要加療期間年月日_至（月）", "同意要加療期間年月日_至（日）", "傷病名（付記）",
        "初療年月日（年号名）", "同意年月日（年号名）", "同意要加療期間年月日_自（年号名）",
        "同意要加療期間年月日_至（年号名）", "状態記入書（必要な理由）"};
    QStringList presence;
    for (int n = 1; n <= 31; ++n)
        presence << QStringLiteral("A%1").arg(n);

    // Each entry pairs a view with its full column list in order. Some views are checked here in
    // no other way, so this table is also the register that the comparison of names at the end of
    // the test relies on.
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"Q_受療者票", sheet + QStringList{"保険種別名"}},
        {"Q_患者検索画面", {"機関ID", "患者ID", "患者名", "ﾌﾘｶﾞﾅ", "住所名", "施術種別", "保険種別名", "保険種別ｺｰﾄﾞ"}},
        {"Q_往療（患者検索）", {"患者ID", "患者名", "住所名"}},
        {"Q_来院暦（傷病等）",
         {"患者ID", "傷病名", "傷病名（その他）", "傷病名（付記）", "施術報告書FLG", "初療年月日（年号名）",
          "初療年月日（年）", "初療年月日（月）", "初療年月日（日）", "同意自（年号名）", "同意自（年）",
          "同意自（月）", "同意自（日）", "同意至（年号名）", "同意至（年）", "同意至（月）", "同意至（日）"}},
        {"Q_一括出力_個別（患者）",
         {"患者ID", "ﾌﾘｶﾞﾅ", "患者名", "施術種別", "保険種別名", "保険種別ｺｰﾄﾞ", "傷病名", "傷病名（その他）",
          "傷病名（付記）", "領収書（形式）", "ﾚｾﾌﾟﾄ表面", "ﾚｾﾌﾟﾄ代理人", "ﾚｾ代理人", "まる福種別", "往療種別",
          "施術報告書FLG"}},
        {"Q_一括出力（同意書）",
         {"患者ID", "患者名", "生年月日（年号）", "生年月日（年）", "生年月日（月）", "生年月日（日）",
          "被保険者郵便番号", "被保険者住所", "施術種別"}},
        {"Q_一括出力（施術録_人体図）", QStringList{"患者ID", "一括出力FLG", "実日数"} + regions},
        {"Q_一括出力（E保険証）", cardView},
        {"Q_一括出力（印刷前処理）",
         {"患者ID", "施術種別", "ﾏｯｻｰｼﾞ部位数", "ﾏｯｻｰｼﾞ部位数2", "温罨法等", "変形徒手肢数", "鍼灸施術内容ｺｰﾄﾞ",
          "鍼灸電療", "往療種別", "まる福種別", "（まる福）自己負担", "（まる福）自己負担額", "保険種別_料金FLG",
          "負担割合", "初療年月日（年号）", "初療年月日（年）", "初療年月日（月）", "初療年月日（日）",
          "施術所距離", "施術所特別地域FLG", "保険種別ｺｰﾄﾞ", "初検料FLG", "初療年月日（年号）:1",
          "初療年月日（年号名）", "初療年月日（年）:1", "初療年月日（月）:1", "初療年月日（日）:1",
          "施術報告書交付FLG", "交付日（日）", "@躰幹", "@右上肢", "@左上肢", "@右下肢", "@左下肢", "@躰幹2",
          "@右上肢2", "@左上肢2", "@右下肢2", "@左下肢2", "変形徒手（右上肢）", "変形徒手（左上肢）",
          "変形徒手（右下肢）", "変形徒手（左下肢）", "委任欄氏名FLG"}},
        {"Q_一括出力（レセプト）",
         sheet + QStringList{
             "生年年号名", "保険種別ｺｰﾄﾞ:1", "保険種別名", "保険制度", "老人保健FLG", "ﾚｾﾌﾟﾄ支払機関", "ﾚｾﾌﾟﾄ代理人",
             "保険者番号", "保険者名", "被保険者証記号", "被保険者証番号", "被保険者名", "被保険者ｶﾅ",
             "被保険者性別", "被保険者生年月日（年号）", "被保険者生年月日（年）", "被保険者生年月日（月）",
             "被保険者生年月日（日）", "郵便番号", "住所", "住所ｶﾅ", "電話番号", "患者住所", "患者郵便番号",
             "患者電話番号", "事業所の名称", "事業所の所在地", "傷病名", "傷病名（その他）", "傷病名（付記）",
             "主要症状", "ﾚｾﾌﾟﾄ摘要", "発病原因", "業務上その他", "発病原因理由", "その経過",
             "発病年月日（年号）", "発病年月日（年）", "発病年月日（月）", "発病年月日（日）",
             "初療年月日（年号名）", "初療年月日（年）", "初療年月日（月）", "初療年月日（日）", "同意医師名",
             "同意医師病院名", "同意医師所在地", "同意年月日（年号名）", "同意年月日（年）", "同意年月日（月）",
             "同意年月日（日）", "同意要加療期間年月日_自（年号名）", "同意要加療期間年月日_自（年）",
             "同意要加療期間年月日_自（月）", "同意要加療期間年月日_自（日）", "同意要加療期間年月日_至（年号名）",
             "同意要加療期間年月日_至（年）", "同意要加療期間年月日_至（月）", "同意要加療期間年月日_至（日）",
             "制度FLG", "施術報告書FLG", "交付日（年号）", "交付年号名", "交付日（年）", "交付日（月）",
             "交付日（日）", "前回交付日（年号）", "前回交付年号名", "前回交付日（年）", "前回交付日（月）", "施術報告書（内容）",
             "施術報告書（経過）", "施術報告書（特記）", "施術報告書（平均）"}},
        {"Q_一括出力（施術）",
         QStringList{"@患者ID"} + calendar + renamedKey(order, QStringLiteral("患者ID:1"))},
        {"Q_一括出力（E傷病等）", illnessView},
        {"Q_一括出力（施術録_表面）",
         sheet + cardView + renamedKey(illnessView, QStringLiteral("E患者ID:1"))
             + QStringList{"保険種別名", "老人保健FLG", "保険制度"} + sums},
        {"Q_一括出力（件数確認）",
         QStringList{"患者ID", "患者名", "往療種別", "保険制度", "まる福種別", "表紙FLG", "ﾚｾﾌﾟﾄ用紙", "施術所距離",
                     "ﾚｾﾌﾟﾄ患家名", "一括出力FLG", "制度FLG", "施術報告書FLG"}
             + sums},
        {"Q_一括出力（患者）",
         QStringList{"患者ID", "患者名", "ﾌﾘｶﾞﾅ", "転帰", "施術経過所見", "一括出力FLG"} + sums},
        {"Q_一括出力（領収書）",
         QStringList{"患者ID", "領収書（年号名）", "領収書（年）", "領収書（月）", "領収書（日）", "領収書（材料代）",
                     "領収書（その他名）", "領収書（その他）", "領収書（形式）", "領収書（備考）", "一括出力FLG"}
             + sums},
        {"Q_一括出力（往療内訳表）",
         QStringList{"患者ID", "患者名", "ﾌﾘｶﾞﾅ", "往療理由", "往療種別", "往療理由1", "往療理由2", "往療理由3",
                     "要介護度", "まる福種別", "住所", "患者住所", "一括出力FLG"}
             + sums},
        {"Q_受療者票（施術・往療順）", calendar + visitOrder},
        {"Q_集計表",
         QStringList{"E患者.患者ID"} + sheet
             + QStringList{"保険種別名", "保険制度", "料金FLG", "料金端数処理", "生年月日（年号名）",
                           "初療年月日（年号名）", "初療年月日（年）", "初療年月日（月）", "初療年月日（日）",
                           "保険者番号", "保険者名", "被保険者証記号", "被保険者証番号", "被保険者名", "被保険者ｶﾅ",
                           "施術報告書FLG", "交付日（日）", "E施術.患者ID"}
             + renamedKey(calendar, QStringLiteral("患者ID:1"))},
        {"Q_集計表（施術）", calendar + visitOrder},
        {"Q_施術者",
         institution
             + QStringList{"月度", "最大距離", "県番号", "会社名1", "会社名2", "年号ｺｰﾄﾞ", "往療基準距離",
                           "往療料印刷FLG", "施術報告書交付料", "特別会費率"}},
        {"Q_期末繰越（年齢更新）",
         {"機関ID", "@施術者名", "患者ID", "患者名", "年号名", "和暦年", "年", "月", "日", "年齢", "被保険者証記号",
          "被保険者証番号", "保険者番号", "月日"}},
        {"Q_M主治者（印刷同意あり）", doctor + QStringList{"加療期間"}},
        {"Q_M主治者（同意患者）",
         {"患者ID", "患者名", "同意医師名", "同意医師病院名", "同意年号名", "同意年", "同意月", "同意日",
          "同意加療年号名", "同意加療年", "同意加療月", "同意加療日", "同意日付"}},
        {"Q_要加療期間期限切れリスト（同意）",
         {"機関ID", "@施術者名", "患者ID", "患者名", "傷病名", "傷病名（その他）", "傷病名（付記）", "主要症状",
          "同意医師名", "同意医師病院名", "要加療日", "@元号", "@和暦年", "@西暦年", "@月", "@日"}},
        {"Q_一括出力（件数確認／状態記入書）",
         QStringList{"患者ID", "初療年月日", "初療日", "一括出力FLG"} + presence},
        {"Q_状態記入書・頻回確認（16回以上）",
         {"患者ID", "患者名", "生年月日", "実日数1", "実日数2", "実日数3", "実日数4", "実日数"}},
    };

    // The names come from SQLite's own catalogue, so this list holds what the database really
    // contains, independent of the table above.
    QStringList views;
    for (const Row &row : rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name")))
        views << row.at(QStringLiteral("name")).toString();
    QStringList named;
    for (const auto &[view, columns] : expected) {
        named << view;
        // EXPECT rather than ASSERT lets the loop go on, so one run reports each view whose
        // columns differ, with its name.
        EXPECT_EQ(columnsOf(view), columns) << view.toStdString();
    }
    // The query sorted by bytes and this sorts by UTF-16 units. For these names, which have no
    // characters outside the basic plane, both give the same order, so the lists can be compared
    // element by element.
    named.sort();
    // This catches what the loop cannot: a view that exists but is not in the table. Adding or
    // removing a view means adding or removing its entry above.
    EXPECT_EQ(views, named) << "the month database holds exactly these views";
}

TEST_F(MonthViewsTest, CurrentInstitutionFollowsTheControlRow)
{
    const QString sql = QStringLiteral("SELECT * FROM [Q_施術者]");
    // The size is asserted before first() is called, which must not be used on an empty list.
    // Exactly one row also shows that the second institution is not joined in.
    ASSERT_EQ(rows(sql).size(), 1);
    const Row row = rows(sql).first();
    EXPECT_EQ(row.at("機関ID").toInt(), 1);
    EXPECT_EQ(row.at("施術者名").toString(), QStringLiteral("岬野 太郎"));
    EXPECT_EQ(row.at("月度").toString(), QStringLiteral("2024-11-01"));

    // The view looks up the control row each time it is read, so the change takes effect at once
    // without creating the view again.
    m_db.exec(QStringLiteral("UPDATE M_管理 SET 機関ID = ?"), 2);
    EXPECT_EQ(rows(sql).first().at("施術所名").toString(), QStringLiteral("汐見鍼灸院"));

    // Neither number has a row in M_機関, and the view then gives no row at all, not a row of Nulls.
    // Readers of this view have to be ready for an empty result.
    for (int id : {0, 9}) { // none, and a deleted institution
        m_db.exec(QStringLiteral("UPDATE M_管理 SET 機関ID = ?"), id);
        EXPECT_TRUE(rows(sql).isEmpty()) << id;
    }
}

// Which views show the current institution's sheets only, and which every sheet.
TEST_F(MonthViewsTest, InstitutionFilterOfEachView)
{
    // One sheet per institution, both made a home visit and both treated on day 3. Without that
    // the home visit breakdown and the tally would leave the sheets out for reasons that have
    // nothing to do with the institution, and the lists below would not test the filter.
    addSheet(QStringLiteral("0001"), 1);
    addSheet(QStringLiteral("0002"), 2);
    set(QStringLiteral("E_受療者票"), QStringLiteral("往療種別"), QStringLiteral("0001"), 1);
    set(QStringLiteral("E_受療者票"), QStringLiteral("往療種別"), QStringLiteral("0002"), 1);
    set(QStringLiteral("E_受療者票（施術）"), QStringLiteral("施術3"), QStringLiteral("0001"), 1);
    set(QStringLiteral("E_受療者票（施術）"), QStringLiteral("施術3"), QStringLiteral("0002"), 1);

    const QStringList both = {QStringLiteral("0001"), QStringLiteral("0002")};
    const QStringList current = {QStringLiteral("0001")};
    // These views return sheets of both institutions although institution 1 is the current one.
    // Code that reads them for one institution has to add its own condition, and moving a view to
    // the other group changes what its readers get.
    for (const char *view : {"Q_受療者票", "Q_患者検索画面", "Q_往療（患者検索）", "Q_来院暦（傷病等）",
                             "Q_一括出力（同意書）", "Q_一括出力（印刷前処理）", "Q_一括出力（レセプト）",
                             "Q_受療者票（施術・往療順）", "Q_集計表（施術）", "Q_期末繰越（年齢更新）",
                             "Q_M主治者（同意患者）", "Q_要加療期間期限切れリスト（同意）",
                             "Q_状態記入書・頻回確認（16回以上）"})
        EXPECT_EQ(idsOf(QString::fromUtf8(view)), both) << view;
    // The next three views belong to the same group and stand apart only because their key column
    // has another name.
    EXPECT_EQ(idsOf(QStringLiteral("Q_一括出力（施術）"), QStringLiteral("@患者ID")), both);
    EXPECT_EQ(idsOf(QStringLiteral("Q_集計表"), QStringLiteral("E患者.患者ID")), both);
    EXPECT_EQ(idsOf(QStringLiteral("Q_一括出力（E保険証）"), QStringLiteral("E患者ID")), both);
    // These views compare the sheet's institution with the control row, which SetUp has set to 1,
    // so sheet 0002 is dropped.
    for (const char *view : {"Q_一括出力_個別（患者）", "Q_一括出力（施術録_人体図）", "Q_一括出力（施術録_表面）",
                             "Q_一括出力（件数確認）", "Q_一括出力（患者）", "Q_一括出力（領収書）",
                             "Q_一括出力（往療内訳表）", "Q_一括出力（件数確認／状態記入書）"})
        EXPECT_EQ(idsOf(QString::fromUtf8(view)), current) << view;

    // The search list is filtered by its readers.
    EXPECT_EQ(rows(QStringLiteral("SELECT 患者ID FROM [Q_患者検索画面] WHERE 機関ID = ?"), {2}).size(), 1);
}

TEST_F(MonthViewsTest, DaySumsAddTheCalendarValues)
{
    // The calendar gets 施術1 = 1, 施術2 = 2, 施術31 = 1, 施術B2 = 1 and 施術B5 = 1. The sums add the values
    // themselves: 実日数1 is 1 + 2 + 1 = 4 over 施術, 実日数2 is 1 + 1 = 2 over 施術B, and 実日数 is 4 + 2 = 6.
    addSheet(QStringLiteral("0001"), 1);
    const QString calendar = QStringLiteral("E_受療者票（施術）");
    set(calendar, QStringLiteral("施術1"), QStringLiteral("0001"), 1);
    set(calendar, QStringLiteral("施術2"), QStringLiteral("0001"), 2);
    set(calendar, QStringLiteral("施術31"), QStringLiteral("0001"), 1);
    set(calendar, QStringLiteral("施術B2"), QStringLiteral("0001"), 1);
    set(calendar, QStringLiteral("施術B5"), QStringLiteral("0001"), 1);

    for (const char *view : {"Q_一括出力（施術録_表面）", "Q_一括出力（件数確認）", "Q_一括出力（患者）",
                             "Q_一括出力（領収書）"}) {
        const Row row = rowOf(QString::fromUtf8(view), QStringLiteral("0001"));
        ASSERT_FALSE(row.empty()) << view;
        EXPECT_EQ(row.at("実日数1").toInt(), 4) << view;
        EXPECT_EQ(row.at("実日数2").toInt(), 2) << view;
        // The front page shares the first two sums but defines 実日数 differently, so it is left out
        // here and checked below. QByteArray makes this a comparison of the text; two plain char
        // pointers would be compared by address.
        if (QByteArray(view) != "Q_一括出力（施術録_表面）") {
            EXPECT_EQ(row.at("実日数").toInt(), 6) << view;
        }
    }
    // The body chart view has no separate sums, just the total, and it adds values: 6, where the
    // front page gives 4 for the same calendar.
    EXPECT_EQ(rowOf(QStringLiteral("Q_一括出力（施術録_人体図）"), QStringLiteral("0001")).at("実日数").toInt(), 6);
    // The front page (and the issue list read from it) counts the days treated:
    // days 1, 2 (both kinds, once), 5 (deformity correction alone) and 31.
    EXPECT_EQ(rowOf(QStringLiteral("Q_一括出力（施術録_表面）"), QStringLiteral("0001")).at("実日数").toInt(), 4);

    // One day-presence mark per day, whatever the values.
    const Row marks = rowOf(QStringLiteral("Q_一括出力（件数確認／状態記入書）"), QStringLiteral("0001"));
    EXPECT_EQ(marks.at("A1").toInt(), 1);
    // Day 2 has a 2 in 施術 and a 1 in 施術B, and the mark is still 1: it records that there was a
    // treatment, not how much.
    EXPECT_EQ(marks.at("A2").toInt(), 1);
    EXPECT_EQ(marks.at("A3").toInt(), 0);
    EXPECT_EQ(marks.at("A31").toInt(), 1);
}

TEST_F(MonthViewsTest, RecordFrontAndBodyChartSelectTheSameSheets)
{
    // Three sheets with one difference each: 0001 is treated and marked for output, 0002 has no
    // treatment, and 0003 is treated but gets its output flag cleared. Just 0001 should pass the
    // filter below.
    for (const char *id : {"0001", "0002", "0003"})
        addSheet(QString::fromUtf8(id), 1);
    const QString calendar = QStringLiteral("E_受療者票（施術）");
    set(calendar, QStringLiteral("施術5"), QStringLiteral("0001"), 1);
    set(calendar, QStringLiteral("施術B5"), QStringLiteral("0003"), 1);
    set(QStringLiteral("E_受療者票"), QStringLiteral("一括出力FLG"), QStringLiteral("0003"), 0);
    // A sheet without a calendar row or a chart row is still printed.
    m_db.exec(QStringLiteral("DELETE FROM [E_受療者票（施術）] WHERE 患者ID = '0002'"));
    m_db.exec(QStringLiteral("DELETE FROM [E_受療者票（人体図）] WHERE 患者ID = '0002'"));

    // For a sheet without a calendar row 実日数 is Null on the front page and 0 on the chart. Neither
    // satisfies 実日数>0, since a comparison with Null is not true in SQL, so both printouts pick the
    // same sheets despite the difference.
    const QString filter = QStringLiteral(" WHERE (一括出力FLG=1) AND (実日数>0) ORDER BY 患者ID");
    auto ids = [&](const QString &view) {
        QStringList out;
        for (const Row &row : rows(QStringLiteral("SELECT 患者ID FROM [%1]").arg(view) + filter))
            out << row.at("患者ID").toString();
        return out;
    };
    EXPECT_EQ(ids(QStringLiteral("Q_一括出力（施術録_表面）")), QStringList{"0001"});
    EXPECT_EQ(ids(QStringLiteral("Q_一括出力（施術録_人体図）")), QStringList{"0001"});

    // The chart view fills in 0 for missing rows, while the front page passes the Null through.
    // Both still return the sheet, so a reader that queries without the filter gets it.
    const Row chart = rowOf(QStringLiteral("Q_一括出力（施術録_人体図）"), QStringLiteral("0002"));
    ASSERT_FALSE(chart.empty());
    EXPECT_EQ(chart.at("前右腕").toInt(), 0);
    EXPECT_EQ(chart.at("実日数").toInt(), 0);
    EXPECT_TRUE(rowOf(QStringLiteral("Q_一括出力（施術録_表面）"), QStringLiteral("0002")).at("実日数").isNull());

    // The patient's sex and the insured person's stand side by side.
    const Row front = rowOf(QStringLiteral("Q_一括出力（施術録_表面）"), QStringLiteral("0001"));
    // The patient's values keep the plain column names and the insured person's carry the prefix
    // 被保険者, as the differing fixture values 0 and 1, 35 and 30 show.
    EXPECT_EQ(front.at("性別").toInt(), 0);
    EXPECT_EQ(front.at("被保険者性別").toInt(), 1);
    EXPECT_EQ(front.at("生年月日（年）").toInt(), 35);
    EXPECT_EQ(front.at("被保険者生年月日（年）").toInt(), 30);
    EXPECT_EQ(front.at("資格取得（年号名）").toString(), QStringLiteral("平成"));
    // The fixture stores the era code 0 here, which has no name to join, and the sheet stays in
    // the view with Null in that column.
    EXPECT_TRUE(front.at("有効期限（年号名）").isNull());
    EXPECT_EQ(front.at("初療年月日（年号名）").toString(), QStringLiteral("令和"));
}

TEST_F(MonthViewsTest, MissingKindOrDetailRowsDropSheetsAsJoined)
{
    // Each sheet lacks something different: 0001 has an unlisted insurance kind, 0002 no body
    // chart row, 0003 neither a card row nor a visit order row. Which IDs survive in a view
    // therefore tells which of its joins are strict.
    addSheet(QStringLiteral("0001"), 1, 99); // a kind that M_保険種別 does not list
    addSheet(QStringLiteral("0002"), 1);
    addSheet(QStringLiteral("0003"), 1);
    m_db.exec(QStringLiteral("DELETE FROM [E_受療者票（人体図）] WHERE 患者ID = '0002'"));
    m_db.exec(QStringLiteral("DELETE FROM [E_受療者票（保険証）] WHERE 患者ID = '0003'"));
    m_db.exec(QStringLiteral("DELETE FROM [E_受療者票（往療順）] WHERE 患者ID = '0003'"));

    // Sheets 0001 and 0002 drop out, so this view needs a listed kind and a chart row, but it does
    // without the card and the visit order.
    EXPECT_EQ(idsOf(QStringLiteral("Q_一括出力（印刷前処理）")), QStringList{"0003"});
    // Here the chart row is not needed and 0002 stays, whereas the unlisted kind and the missing
    // card and order rows remove the other two.
    EXPECT_EQ(idsOf(QStringLiteral("Q_一括出力（レセプト）")), QStringList{"0002"});
    // Of the things that are missing here, just the insurance kind matters to this view.
    EXPECT_EQ(idsOf(QStringLiteral("Q_一括出力（件数確認）")), (QStringList{"0002", "0003"}));
    // The front page keeps a sheet with an unlisted kind and leaves its name Null, as the next
    // check shows, but drops 0003.
    EXPECT_EQ(idsOf(QStringLiteral("Q_一括出力（施術録_表面）")), (QStringList{"0001", "0002"}));
    EXPECT_TRUE(rowOf(QStringLiteral("Q_一括出力（施術録_表面）"), QStringLiteral("0001")).at("保険種別名").isNull());
    // The three calendar views need the visit order row next to the calendar row, so 0003 is
    // missing from them; the insurance kind plays no part.
    EXPECT_EQ(idsOf(QStringLiteral("Q_受療者票（施術・往療順）")), (QStringList{"0001", "0002"}));
    EXPECT_EQ(idsOf(QStringLiteral("Q_集計表（施術）")), (QStringList{"0001", "0002"}));
    EXPECT_EQ(idsOf(QStringLiteral("Q_一括出力（施術）"), QStringLiteral("@患者ID")), (QStringList{"0001", "0002"}));

    // The shipped views keep every sheet, with Null where a joined row is missing.
    EXPECT_EQ(idsOf(QStringLiteral("Q_受療者票")), (QStringList{"0001", "0002", "0003"}));
    EXPECT_TRUE(rowOf(QStringLiteral("Q_受療者票"), QStringLiteral("0001")).at("保険種別名").isNull());
    // The missing card gives an empty address instead of Null. Converting Null to a string would
    // also give an empty one, so the second check with isNull is what tells the two apart.
    EXPECT_EQ(rowOf(QStringLiteral("Q_一括出力（同意書）"), QStringLiteral("0003")).at("被保険者住所").toString(),
              QString());
    EXPECT_FALSE(rowOf(QStringLiteral("Q_一括出力（同意書）"), QStringLiteral("0003")).at("被保険者住所").isNull());
}

TEST_F(MonthViewsTest, PrintPreparationSettings)
{
    addSheet(QStringLiteral("0001"), 1);
    // Kind 2 is the default of addSheet, so the sheet below is joined to exactly this row. This
    // Null and the one set in the next line test that the view replaces missing flags with 0.
    m_db.exec(QStringLiteral("UPDATE M_保険種別 SET 料金FLG = NULL WHERE 保険種別ｺｰﾄﾞ = 2"));
    set(QStringLiteral("E_受療者票（傷病等）"), QStringLiteral("施術報告書FLG"), QStringLiteral("0001"), QVariant());
    // The view condenses the chart into five marks for each of two sets. The regions without a
    // suffix feed the first set and those ending in 2 the second, and just the value 1 counts.
    const QString chart = QStringLiteral("E_受療者票（人体図）");
    set(chart, QStringLiteral("後首"), QStringLiteral("0001"), 1);      // trunk
    set(chart, QStringLiteral("前右足"), QStringLiteral("0001"), 2);    // 2 is no mark
    set(chart, QStringLiteral("後左肩2"), QStringLiteral("0001"), 1);   // left arm, second set

    const Row row = rowOf(QStringLiteral("Q_一括出力（印刷前処理）"), QStringLiteral("0001"));
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row.at("保険種別_料金FLG").toInt(), 0);
    // toInt turns Null into 0 as well, so the check before this one would pass without the
    // replacement. Both checks are needed, here and for the next flag.
    EXPECT_FALSE(row.at("保険種別_料金FLG").isNull());
    EXPECT_EQ(row.at("施術報告書交付FLG").toInt(), 0);
    EXPECT_FALSE(row.at("施術報告書交付FLG").isNull());
    EXPECT_EQ(row.at("初療年月日（年号名）").toString(), QStringLiteral("令和"));
    EXPECT_EQ(row.at("初療年月日（年）").toInt(), 6);
    // From the three values set above, 後首 = 1 gives @躰幹, 後左肩2 = 1 gives @左上肢2, and 前右足 = 2 leaves
    // @右下肢 at 0. The zero entries matter too: they show that no mark spills into another limb or
    // into the other set.
    const std::map<QString, int> marks = {{"@躰幹", 1},   {"@右上肢", 0},  {"@左上肢", 0},  {"@右下肢", 0},
                                          {"@左下肢", 0}, {"@躰幹2", 0},   {"@右上肢2", 0}, {"@左上肢2", 1},
                                          {"@右下肢2", 0}, {"@左下肢2", 0}};
    for (const auto &[name, value] : marks)
        EXPECT_EQ(row.at(name).toInt(), value) << name.toStdString();
}

TEST_F(MonthViewsTest, ConsentExpiryList)
{
    addSheet(QStringLiteral("0001"), 1); // ends 令和7年2月28日 (the fixture's period)
    addSheet(QStringLiteral("0002"), 1);
    addSheet(QStringLiteral("0003"), 2);
    addSheet(QStringLiteral("0004"), 0); // no institution
    addSheet(QStringLiteral("0005"), 3); // an institution that has no record
    const QString illness = QStringLiteral("E_受療者票（傷病等）");
    set(illness, QStringLiteral("同意要加療期間年月日_至（年）"), QStringLiteral("0002"), 3);
    set(illness, QStringLiteral("同意要加療期間年月日_至（日）"), QStringLiteral("0002"), 30); // not a date
    set(illness, QStringLiteral("同意要加療期間年月日_至（年）"), QStringLiteral("0003"), 3);

    const QString view = QStringLiteral("Q_要加療期間期限切れリスト（同意）");
    // 0002 is dropped because 30 February is no date, and 0004 because its institution is 0. 0005
    // stays although institution 3 has no record: a number other than 0 is enough. 0003 belongs to
    // the institution that is not current, so the view does not filter by it.
    EXPECT_EQ(idsOf(view), (QStringList{"0001", "0003", "0005"}));

    const Row row = rowOf(view, QStringLiteral("0003"));
    // 令和3 is 2018 + 3 = 2021. The text is padded to two digits for month and day, while the
    // separate columns below hold plain numbers.
    EXPECT_EQ(row.at("要加療日").toString(), QStringLiteral("2021/02/28"));
    EXPECT_EQ(row.at("@西暦年"), QVariant(qint64(2021)));
    EXPECT_EQ(row.at("@元号").toString(), QStringLiteral("令和"));
    EXPECT_EQ(row.at("@和暦年").toInt(), 3);
    EXPECT_EQ(row.at("@月").toInt(), 2);
    EXPECT_EQ(row.at("@日").toInt(), 28);
    EXPECT_EQ(row.at("@施術者名").toString(), QStringLiteral("汐見 花子"));
    // With no institution record to join, the name is an empty text and the sheet stays on the
    // list.
    EXPECT_EQ(rowOf(view, QStringLiteral("0005")).at("@施術者名"), QVariant(QString()));

    // The launcher's selection of one month of one institution.
    const QList<Row> june = rows(QStringLiteral("SELECT * FROM [Q_要加療期間期限切れリスト（同意）] "
                                                "WHERE (機関ID=?) AND (\"@西暦年\"=?) AND (\"@月\"=?)"),
                                 {1, 2025, 2});
    // The selection asks for February 2025 and institution 1, which fits 0001 with 令和7, 2018 + 7 =
    // 2025. The column names need their quotes: SQLite would read a bare @月 as a bound parameter,
    // and the condition would not look at the column.
    ASSERT_EQ(june.size(), 1);
    EXPECT_EQ(june.first().at("患者ID").toString(), QStringLiteral("0001"));
    EXPECT_EQ(june.first().at("傷病名").toString(), QStringLiteral("腰痛症"));
    EXPECT_EQ(june.first().at("同意医師名").toString(), QStringLiteral("浜田 一郎"));
}

TEST_F(MonthViewsTest, AgeMilestoneList)
{
    addSheet(QStringLiteral("0001"), 1);
    addSheet(QStringLiteral("0002"), 1);
    addSheet(QStringLiteral("0003"), 0);
    addSheet(QStringLiteral("0004"), 1);
    // The lines below give 0001 the birth date 令和2年3月5日, and spoil one thing in two others: the
    // day in 0002 and the era in 0004. 0003 was added with institution 0.
    const QString sheet = QStringLiteral("E_受療者票");
    set(sheet, QStringLiteral("生年月日（年号）"), QStringLiteral("0001"), 5);
    set(sheet, QStringLiteral("生年月日（年）"), QStringLiteral("0001"), 2);
    set(sheet, QStringLiteral("生年月日（月）"), QStringLiteral("0001"), 3);
    set(sheet, QStringLiteral("生年月日（日）"), QStringLiteral("0001"), 5);
    set(sheet, QStringLiteral("生年月日（日）"), QStringLiteral("0002"), 0); // incomplete birth date
    set(sheet, QStringLiteral("生年月日（年号）"), QStringLiteral("0004"), 9); // an era that is not listed

    const QString view = QStringLiteral("Q_期末繰越（年齢更新）");
    // Just the complete sheet is left. An incomplete birth date, institution 0 and an unlisted era
    // each remove the row, so this list is narrower than the sheet table.
    EXPECT_EQ(idsOf(view), QStringList{"0001"});
    const Row row = rowOf(view, QStringLiteral("0001"));
    EXPECT_EQ(row.at("年号名").toString(), QStringLiteral("令和"));
    EXPECT_EQ(row.at("和暦年").toInt(), 2);
    // The western year is 2018 + 2 = 2020, as a number; 和暦年 keeps the era year 2 beside it.
    EXPECT_EQ(row.at("年"), QVariant(qint64(2020)));
    EXPECT_EQ(row.at("月").toInt(), 3);
    EXPECT_EQ(row.at("日").toInt(), 5);
    // Month and day are padded and joined to 0305. The padding is what makes the text range below
    // work: 0301 <= 0305 <= 0331 holds, whereas an unpadded 35 would sort after 0331.
    EXPECT_EQ(row.at("月日"), QVariant(QStringLiteral("0305")));
    EXPECT_EQ(row.at("@施術者名").toString(), QStringLiteral("岬野 太郎"));
    EXPECT_EQ(row.at("保険者番号").toString(), QStringLiteral("67390001"));
    EXPECT_EQ(row.at("被保険者証記号").toString(), QStringLiteral("岬"));

    // The lists' selection of a birth month, compared as text.
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM [Q_期末繰越（年齢更新）] WHERE (年=?) AND (月日 BETWEEN ? AND ?)"),
                   {2020, QStringLiteral("0301"), QStringLiteral("0331")})
                  .size(),
              1);
}

TEST_F(MonthViewsTest, FrequentVisitCountsTreatmentDays)
{
    addSheet(QStringLiteral("0001"), 1);
    addSheet(QStringLiteral("0002"), 2);
    const QString calendar = QStringLiteral("E_受療者票（施術）");
    // Days 1-14 massage of the second set (2), day 15 deformity correction alone,
    // day 31 a first treatment with a second; day 16 has only a 2 in 施術B, which
    // does not count.
    for (int day = 1; day <= 14; ++day)
        set(calendar, QStringLiteral("施術%1").arg(day), QStringLiteral("0001"), 2);
    set(calendar, QStringLiteral("施術B15"), QStringLiteral("0001"), 1);
    set(calendar, QStringLiteral("施術B16"), QStringLiteral("0001"), 2);
    set(calendar, QStringLiteral("施術31"), QStringLiteral("0001"), 1);
    set(calendar, QStringLiteral("施術B31"), QStringLiteral("0001"), 1);

    const QString view = QStringLiteral("Q_状態記入書・頻回確認（16回以上）");
    const Row row = rowOf(view, QStringLiteral("0001"));
    // The four partial counts fit consecutive stretches of the month: 9 for days 1 to 9, 6 for
    // days 10 to 15, 0 for the stretch after that, and 1 for day 31. Day 16 would have raised one
    // of them if a 2 in 施術B counted.
    EXPECT_EQ(row.at("実日数1").toInt(), 9);
    EXPECT_EQ(row.at("実日数2").toInt(), 6);
    EXPECT_EQ(row.at("実日数3").toInt(), 0);
    EXPECT_EQ(row.at("実日数4").toInt(), 1);
    // The total is 14 + 1 + 1 = 16. Day 31 has an entry in both rows and counts once, so this is a
    // number of days and not a sum of values; the fourteen values of 2 count one day each.
    EXPECT_EQ(row.at("実日数").toInt(), 16);
    EXPECT_EQ(row.at("生年月日"), QVariant(QStringLiteral("1960/04/10"))); // 昭和35年4月10日
    // The view itself has no lower limit: an untreated sheet appears with 0. The limit of 16 is
    // set by the query that reads it, as in the selection below.
    EXPECT_EQ(rowOf(view, QStringLiteral("0002")).at("実日数").toInt(), 0);

    // The look-back's own question, on every institution's sheets.
    const QList<Row> found = rows(QStringLiteral("SELECT 生年月日 FROM [Q_状態記入書・頻回確認（16回以上）] "
                                                 "WHERE (患者名=?) AND (実日数>=16)"),
                                  {QStringLiteral("患者0001")});
    // 0001 has exactly 16 days, so this also fixes that the limit includes 16.
    ASSERT_EQ(found.size(), 1);

    // Without a known era the year is the era year alone.
    set(QStringLiteral("E_受療者票"), QStringLiteral("生年月日（年号）"), QStringLiteral("0002"), 0);
    // With era code 0 no offset is added to the year 35. The result is still a text of three
    // parts, but not a western date, so it cannot match one when birth dates are compared.
    EXPECT_EQ(rowOf(view, QStringLiteral("0002")).at("生年月日").toString(), QStringLiteral("35/04/10"));
}

TEST_F(MonthViewsTest, ConditionStatementCountAndFirstTreatment)
{
    addSheet(QStringLiteral("0001"), 1);
    addSheet(QStringLiteral("0002"), 1);
    const QString illness = QStringLiteral("E_受療者票（傷病等）");
    set(illness, QStringLiteral("初療年月日（年）"), QStringLiteral("0001"), 2);
    set(illness, QStringLiteral("初療年月日（月）"), QStringLiteral("0001"), 4);
    set(illness, QStringLiteral("初療年月日（日）"), QStringLiteral("0001"), 1);
    set(illness, QStringLiteral("初療年月日（年号）"), QStringLiteral("0002"), 0);
    // The sheet now has no calendar row, which tests that the view keeps it and still has a value
    // for each day.
    m_db.exec(QStringLiteral("DELETE FROM [E_受療者票（施術）] WHERE 患者ID = '0001'"));

    const QString view = QStringLiteral("Q_一括出力（件数確認／状態記入書）");
    const Row row = rowOf(view, QStringLiteral("0001"));
    ASSERT_FALSE(row.empty()) << "a sheet without a calendar row is still counted";
    // The date set above is 令和2年4月1日, and 2018 + 2 gives 2020. 初療日 repeats the day as a number of
    // its own.
    EXPECT_EQ(row.at("初療年月日"), QVariant(QStringLiteral("2020/04/01")));
    EXPECT_EQ(row.at("初療日").toInt(), 1);
    // With nothing to join, the 31 marks must be the number 0. The names are A1 to A31 without
    // padding.
    for (int day = 1; day <= 31; ++day)
        EXPECT_EQ(row.at(QStringLiteral("A%1").arg(day)), QVariant(qint64(0))) << day;
    // For an era code of 0 this view leaves the year part empty, although the sheet still has year
    // 6. The frequent visit view treats the same case differently and keeps the era year, so the
    // two date texts cannot be swapped for each other.
    EXPECT_EQ(rowOf(view, QStringLiteral("0002")).at("初療年月日").toString(), QStringLiteral("/09/02"));
}

TEST_F(MonthViewsTest, TallyTakesTreatedSheetsOfEveryInstitution)
{
    addSheet(QStringLiteral("0001"), 1);
    addSheet(QStringLiteral("0002"), 2);
    addSheet(QStringLiteral("0003"), 1);
    const QString calendar = QStringLiteral("E_受療者票（施術）");
    set(calendar, QStringLiteral("施術B7"), QStringLiteral("0001"), 1);
    set(calendar, QStringLiteral("施術1"), QStringLiteral("0002"), 1);
    set(calendar, QStringLiteral("温罨3"), QStringLiteral("0003"), 1); // hot compress alone: not treated
    set(calendar, QStringLiteral("前患家名3"), QStringLiteral("0003"), QStringLiteral("自宅"));

    const QList<Row> all = rows(QStringLiteral("SELECT * FROM [Q_集計表] ORDER BY [E患者.患者ID]"));
    // 0001 counts through 施術B alone and 0002 through 施術, from different institutions. 0003 has
    // just a hot compress and a place name, and is left out.
    ASSERT_EQ(all.size(), 2);
    // The view gives the ID three times, from the sheet under two names and from the calendar, so
    // its readers must use these dotted names, which are single column names and not table
    // references.
    EXPECT_EQ(all.at(0).at("E患者.患者ID").toString(), QStringLiteral("0001"));
    EXPECT_EQ(all.at(0).at("E施術.患者ID").toString(), QStringLiteral("0001"));
    EXPECT_EQ(all.at(1).at("E患者.患者ID").toString(), QStringLiteral("0002"));
    EXPECT_EQ(all.at(0).at("保険種別名").toString(), QStringLiteral("国民健保"));
    EXPECT_EQ(all.at(0).at("生年月日（年号名）").toString(), QStringLiteral("昭和"));
    EXPECT_EQ(all.at(0).at("初療年月日（年号名）").toString(), QStringLiteral("令和"));
    EXPECT_EQ(all.at(0).at("施術B7").toInt(), 1);
    EXPECT_EQ(all.at(0).at("保険者番号").toString(), QStringLiteral("67390001"));

    // The calendar views give one sheet's grid with its visit order.
    m_db.exec(QStringLiteral("UPDATE [E_受療者票（往療順）] SET 往療順3 = 2, 同一算定3 = 4 WHERE 患者ID = '0003'"));
    // 0003, which the tally left out as untreated, is present in these views, so they do not test
    // for treatment. The values 2 and 4 set above differ, so a swap of 往療順 and 同一算定 would be
    // noticed.
    for (const char *view : {"Q_受療者票（施術・往療順）", "Q_集計表（施術）"}) {
        const Row grid = rowOf(QString::fromUtf8(view), QStringLiteral("0003"));
        EXPECT_EQ(grid.at("温罨3").toInt(), 1) << view;
        EXPECT_EQ(grid.at("前患家名3").toString(), QStringLiteral("自宅")) << view;
        EXPECT_EQ(grid.at("往療順3").toInt(), 2) << view;
        EXPECT_EQ(grid.at("同一算定3").toInt(), 4) << view;
    }
    EXPECT_EQ(rowOf(QStringLiteral("Q_一括出力（施術）"), QStringLiteral("0003"), QStringLiteral("@患者ID"))
                  .at("同一算定3")
                  .toInt(),
              4);
}

TEST_F(MonthViewsTest, DoctorViews)
{
    addSheet(QStringLiteral("0001"), 1);
    addSheet(QStringLiteral("0002"), 2);
    set(QStringLiteral("E_受療者票（傷病等）"), QStringLiteral("同意医師名"), QStringLiteral("0002"), QString());
    m_db.exec(QStringLiteral("DELETE FROM M_主治者"));
    // The INSERT names no columns, so its six values depend on the number and order of the columns
    // of M_主治者. A column added to that table breaks this line and the same insert in the era test
    // below.
    m_db.exec(QStringLiteral("INSERT INTO M_主治者 VALUES ('001', '浜田 一郎', 'ﾊﾏﾀﾞ', '浜田医院', '汐見市', '0')"));

    const QList<Row> printed = rows(QStringLiteral("SELECT * FROM [Q_M主治者（印刷同意あり）]"));
    // Sheet 0002 had its doctor's name cleared above, so 0001 is the one sheet that names this
    // doctor, and the doctor is listed once.
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed.first().at("医師ID").toString(), QStringLiteral("001"));
    // The end of the consent period comes from the sheet, not from the doctor's record: 令和7年2月28日
    // becomes 2025/02/28.
    EXPECT_EQ(printed.first().at("加療期間"), QVariant(QStringLiteral("2025/02/28")));

    const Row consent = rowOf(QStringLiteral("Q_M主治者（同意患者）"), QStringLiteral("0001"));
    // This is the date of the consent itself, 2018 + 6 = 2024, while the 同意加療 columns below hold
    // the end of the period in era years.
    EXPECT_EQ(consent.at("同意日付"), QVariant(QStringLiteral("2024/09/01")));
    EXPECT_EQ(consent.at("同意年号名").toString(), QStringLiteral("令和"));
    EXPECT_EQ(consent.at("同意加療年").toInt(), 7);
    EXPECT_EQ(consent.at("同意加療日").toInt(), 28);
    // The sheet with an empty doctor's name stays in this view, in contrast to the doctor list
    // above, and so does the sheet of the other institution.
    EXPECT_EQ(idsOf(QStringLiteral("Q_M主治者（同意患者）")), (QStringList{"0001", "0002"}));
}

TEST_F(MonthViewsTest, ShippedViewsForSearchAndIndividualPrint)
{
    addSheet(QStringLiteral("0001"), 1);
    // Kind 4 differs from the default 2, so the kind's name can be checked for a second row of
    // M_保険種別. The card gets a place of treatment in the next line, which 0001 does not have.
    addSheet(QStringLiteral("0002"), 1, 4);
    set(QStringLiteral("E_受療者票（保険証）"), QStringLiteral("患者住所"), QStringLiteral("0002"),
        QStringLiteral("岬野県汐見市 汐見ホーム"));

    // 住所名: the place of treatment when the card gives one, else the insured address.
    EXPECT_EQ(rowOf(QStringLiteral("Q_患者検索画面"), QStringLiteral("0001")).at("住所名").toString(),
              QStringLiteral("岬野県汐見市1-1"));
    EXPECT_EQ(rowOf(QStringLiteral("Q_往療（患者検索）"), QStringLiteral("0002")).at("住所名").toString(),
              QStringLiteral("岬野県汐見市 汐見ホーム"));
    EXPECT_EQ(rowOf(QStringLiteral("Q_患者検索画面"), QStringLiteral("0002")).at("保険種別名").toString(),
              QStringLiteral("市町村共済"));

    // ﾚｾ代理人: the insurer's own print setting wins over the kind's default.
    const QString view = QStringLiteral("Q_一括出力_個別（患者）");
    // The new month database may already hold a setting for this insurer. Removing it makes the
    // first check see the default of the kind, 2, and leaves the insert below as the single
    // setting, 4.
    m_db.exec(QStringLiteral("DELETE FROM M_印刷設定 WHERE 保険者番号 = ?"), QStringLiteral("67390001"));
    m_db.exec(QStringLiteral("UPDATE M_保険種別 SET ﾚｾﾌﾟﾄ代理人 = 2 WHERE 保険種別ｺｰﾄﾞ = 2"));
    EXPECT_EQ(rowOf(view, QStringLiteral("0001")).at("ﾚｾ代理人").toInt(), 2);
    m_db.exec(QStringLiteral("INSERT INTO M_印刷設定 (保険者番号, 支払機関, 委任) VALUES (?, 0, 4)"),
              QStringLiteral("67390001"));
    // The value changes from 2 to 4 though the kind still says 2. The sheet finds the setting
    // through the insurer number on its card, 67390001.
    EXPECT_EQ(rowOf(view, QStringLiteral("0001")).at("ﾚｾ代理人").toInt(), 4);
    EXPECT_EQ(rowOf(view, QStringLiteral("0001")).at("傷病名").toString(), QStringLiteral("腰痛症"));

    // The calendar's illness row keeps a sheet whose consent dates are not given.
    set(QStringLiteral("E_受療者票（傷病等）"), QStringLiteral("同意要加療期間年月日_自（年号）"),
        QStringLiteral("0002"), 0);
    const Row visits = rowOf(QStringLiteral("Q_来院暦（傷病等）"), QStringLiteral("0002"));
    ASSERT_FALSE(visits.empty());
    // Just the start of the period lost its era, and just that name is Null. The other era names
    // and the day numbers are looked up independently and keep their values.
    EXPECT_TRUE(visits.at("同意自（年号名）").isNull());
    EXPECT_EQ(visits.at("同意至（年号名）").toString(), QStringLiteral("令和"));
    EXPECT_EQ(visits.at("同意至（日）").toInt(), 28);
    EXPECT_EQ(visits.at("初療年月日（日）").toInt(), 2);

    const Row consent = rowOf(QStringLiteral("Q_一括出力（同意書）"), QStringLiteral("0001"));
    EXPECT_EQ(consent.at("被保険者郵便番号").toString(), QStringLiteral("900-0001"));
    // This view hands out the era as its code, 3, and has no column with the name, so a reader has
    // to translate it.
    EXPECT_EQ(consent.at("生年月日（年号）").toInt(), 3);
}

// Era codes that M_年号 does not list: the views that outer-join the eras keep
// the sheet with Null era names, the two lists that inner-join them drop it.
TEST_F(MonthViewsTest, UnknownEraCodesKeepTheSheetWhereTheEraIsOuterJoined)
{
    addSheet(QStringLiteral("0001"), 1);
    const QString id = QStringLiteral("0001");
    set(QStringLiteral("E_受療者票"), QStringLiteral("生年月日（年号）"), id, 9);
    set(QStringLiteral("E_受療者票"), QStringLiteral("領収書（年号）"), id, 9);
    // Together with the lines around it this sets the listed era fields to the code 9. 施術1 is also
    // set, because the tally would otherwise drop the sheet as untreated and the check of its era
    // names could not run.
    for (const char *column : {"初療年月日（年号）", "同意年月日（年号）", "同意要加療期間年月日_自（年号）",
                               "同意要加療期間年月日_至（年号）", "交付日（年号）"})
        set(QStringLiteral("E_受療者票（傷病等）"), QString::fromUtf8(column), id, 9);
    set(QStringLiteral("E_受療者票（保険証）"), QStringLiteral("資格取得（年号）"), id, 9);
    set(QStringLiteral("E_受療者票（施術）"), QStringLiteral("施術1"), id, 1);
    m_db.exec(QStringLiteral("DELETE FROM M_主治者"));
    m_db.exec(QStringLiteral("INSERT INTO M_主治者 VALUES ('001', '浜田 一郎', 'ﾊﾏﾀﾞ', '浜田医院', '汐見市', '0')"));

    // Each entry names a view, its key column and the era names that must come out as Null. A new
    // view that outer-joins M_年号 belongs in this list.
    const std::vector<std::tuple<const char *, const char *, QStringList>> outerJoined = {
        {"Q_一括出力（印刷前処理）", "患者ID", {"初療年月日（年号名）"}},
        {"Q_一括出力（レセプト）", "患者ID",
         {"生年年号名", "初療年月日（年号名）", "同意年月日（年号名）", "同意要加療期間年月日_自（年号名）",
          "同意要加療期間年月日_至（年号名）", "交付年号名"}},
        {"Q_一括出力（E傷病等）", "E患者ID",
         {"初療年月日（年号名）", "同意年月日（年号名）", "同意要加療期間年月日_自（年号名）",
          "同意要加療期間年月日_至（年号名）"}},
        {"Q_一括出力（E保険証）", "E患者ID", {"資格取得（年号名）"}},
        {"Q_一括出力（施術録_表面）", "患者ID", {"資格取得（年号名）", "初療年月日（年号名）"}},
        {"Q_一括出力（領収書）", "患者ID", {"領収書（年号名）"}},
        {"Q_集計表", "E患者.患者ID", {"生年月日（年号名）", "初療年月日（年号名）"}},
        {"Q_来院暦（傷病等）", "患者ID", {"初療年月日（年号名）", "同意自（年号名）", "同意至（年号名）"}},
        {"Q_M主治者（同意患者）", "患者ID", {"同意年号名", "同意加療年号名"}},
    };
    for (const auto &[view, key, eraNames] : outerJoined) {
        const Row row = rowOf(QString::fromUtf8(view), id, QString::fromUtf8(key));
        // The assertion stops the test before at() would throw on an empty row. A row that is
        // missing here means that the view joins the eras strictly.
        ASSERT_FALSE(row.empty()) << view;
        for (const QString &name : eraNames)
            EXPECT_TRUE(row.at(name).isNull()) << view << " " << name.toStdString();
    }

    // The unknown era adds no western year: the era year stands alone.
    const QList<Row> doctors = rows(QStringLiteral("SELECT 加療期間 FROM [Q_M主治者（印刷同意あり）]"));
    ASSERT_EQ(doctors.size(), 1);
    // The year is the bare 7, not padded, while month and day are. With a known era the same sheet
    // gives 2025/02/28.
    EXPECT_EQ(doctors.first().at("加療期間"), QVariant(QStringLiteral("7/02/28")));

    // Both lists calculate with the western year and drop a sheet whose era they cannot find: here
    // the end of the consent period has code 9, and in the next line the birth date has.
    EXPECT_TRUE(idsOf(QStringLiteral("Q_要加療期間期限切れリスト（同意）")).isEmpty());
    EXPECT_TRUE(idsOf(QStringLiteral("Q_期末繰越（年齢更新）")).isEmpty());
}

// A column that a later update adds to the sheet shows in every view that
// selects the sheet with "*", without the views being made again.
TEST_F(MonthViewsTest, AddedSheetColumnAppearsInStarViews)
{
    addSheet(QStringLiteral("0001"), 1);
    // SQLite stores a view as its SQL text and works out the star when a query on it is prepared,
    // so the new column is there for the next statement. The change stays within this test,
    // because the database is its own.
    m_db.exec(QStringLiteral("ALTER TABLE [E_受療者票] ADD COLUMN [新設FLG] INTEGER DEFAULT 0"));
    set(QStringLiteral("E_受療者票"), QStringLiteral("新設FLG"), QStringLiteral("0001"), 1);
    // The row is set to 1 while the default is 0, so the check shows that the value comes from the
    // sheet and not from the default.
    EXPECT_EQ(rowOf(QStringLiteral("Q_受療者票"), QStringLiteral("0001")).at("新設FLG").toInt(), 1);
    EXPECT_EQ(rowOf(QStringLiteral("Q_一括出力（レセプト）"), QStringLiteral("0001")).at("新設FLG").toInt(), 1);
    EXPECT_TRUE(columnsOf(QStringLiteral("Q_一括出力（施術録_表面）")).contains(QStringLiteral("新設FLG")));
}

TEST_F(MonthViewsTest, HomeVisitBreakdownTakesHomeVisitSheetsOnly)
{
    addSheet(QStringLiteral("0001"), 1);
    addSheet(QStringLiteral("0002"), 1);
    set(QStringLiteral("E_受療者票"), QStringLiteral("往療種別"), QStringLiteral("0002"), 1);
    set(QStringLiteral("E_受療者票（保険証）"), QStringLiteral("患者住所"), QStringLiteral("0002"),
        QStringLiteral("汐見ホーム"));
    // 0001 has 往療種別 0 from addSheet and is left out, although its output flag is set.
    EXPECT_EQ(idsOf(QStringLiteral("Q_一括出力（往療内訳表）")), QStringList{"0002"});
    const Row row = rowOf(QStringLiteral("Q_一括出力（往療内訳表）"), QStringLiteral("0002"));
    // The insured address and the place of treatment come out as two columns here. The search
    // views instead merge them into 住所名 and show just one of the two.
    EXPECT_EQ(row.at("住所").toString(), QStringLiteral("岬野県汐見市1-1"));
    EXPECT_EQ(row.at("患者住所").toString(), QStringLiteral("汐見ホーム"));
}

} // namespace
