/*
 * Builds one densely filled sheet snapshot and turns database contents into comparable text, for
 * tests that run against a month database. A test takes the snapshot, changes the database, then
 * dumps its tables as sorted, type-tagged rows that can be compared as plain string lists. The
 * table dumps all rest on one cell formatter, so a change to its tags alters every expected
 * string. The test fixture opens and creates the database the dumps read from, and it resets the
 * process-wide message service around each test.
 */
#include "storedsheet/save/tests/sheetfixture.h"

#include "platform/messageservice.h"
#include "platform/money.h"
#include "schema/schema.h"

namespace kb::sheet::test {

// Returns a fresh copy by value, so a test can change single fields without affecting others. Many
// texts carry leading or trailing blanks, which makes trimmed and untrimmed results differ;
// tidying them would lose that. Fields not assigned here keep the defaults of their types.
SheetSnapshot fullSnapshot()
{
    SheetSnapshot s;
    // The short names are references into s, so each assignment lands directly in the returned
    // snapshot.
    MainValues &m = s.main;
    m.患者ID = QStringLiteral("0001");
    m.患者名 = QStringLiteral("  山田 花子  ");
    m.カナ = QStringLiteral(" ﾔﾏﾀﾞ ﾊﾅｺ ");
    m.Opt_女性 = true;
    m.年号CD = QStringLiteral("3");
    m.年 = QStringLiteral("25");
    m.月 = QStringLiteral("10");
    m.日 = QStringLiteral("15");
    m.続柄 = QStringLiteral(" 本人 ");
    m.保険種別 = QStringLiteral("国保");
    m.保険種別CD = QStringLiteral("2");
    m.Opt_負担3割 = true;
    m.都道府県名 = QStringLiteral(" 岬野県 ");
    m.市町村名 = QStringLiteral("岬野市 ");
    m.まる福 = 3;
    m.福祉番号 = QStringLiteral(" 81390012 ");
    m.福祉番号_市町村名 = QStringLiteral(" 岬野市 ");
    m.まる福_受給者番号 = QStringLiteral(" 0012345 ");
    m.Opt_自己負担額 = true;
    m.自己負担額 = QStringLiteral("500");
    m.Opt_マッサージ = true;
    m.マッサージ部位数 = QStringLiteral("3");
    m.マッサージ部位数2 = QStringLiteral("2");
    m.Chk_変右上肢 = true;
    m.Chk_変左下肢 = true;
    m.鍼灸施術内容CD = QStringLiteral("0");
    m.Opt_温罨電光器 = true;
    m.Opt_往療あり = true;
    m.往療理由 = QStringLiteral(" 歩行困難 ");
    m.Chk_往療理由1 = true;
    m.Chk_往療理由3 = true;
    m.要介護度 = QStringLiteral("2");
    m.距離_施術所 = QStringLiteral("2.5");
    m.Chk_特地_施術所 = true;
    m.一括出力FLG = true;

    TechniqueValues &t = s.technique;
    t.転帰 = 0;
    t.集計月度 = QDate(2024, 10, 1);
    t.提出回数 = QStringLiteral("2");
    t.Chk_初検料 = true;
    t.w_INDEX = 30;
    // Fills 31 cells, one for each day of October 2024. Every third index (0, 3, ... 30) gets
    // data, which makes 11 filled cells and 20 default ones.
    for (int i = 0; i < 31; ++i) {
        DayCell d;
        if (i % 3 == 0) {
            d.施術A = true;
            // Indexes here are multiples of 3, so odd ones (3, 9, 15, 21, 27) take FirstSet and
            // even ones (0, 6, ... 30) take SecondSet.
            d.施術FLG = i % 2 ? days::TreatmentMark::FirstSet : days::TreatmentMark::SecondSet;
            // Among multiples of 3, this is true exactly for the even ones, so it coincides with
            // SecondSet: index 6 has both, index 9 has neither.
            d.施術B = i % 6 == 0;
            d.施術C = true;
            d.訪問 = true;
            d.訪問Group = days::VisitGroup::Group2;
            d.前患家名 = QStringLiteral("自宅");
            d.施術者番号 = QStringLiteral("1");
        }
        t.days << d;
    }

    SickValues &k = s.sick;
    k.傷病名 = QStringLiteral(" 腰痛症 ");
    k.傷病名その他 = QStringLiteral("頸腕症候群 ");
    k.主要症状 = QStringLiteral(" 筋麻痺");
    k.その経過 = QStringLiteral("徐々に悪化");
    k.発病原因 = 0;
    k.業務上その他 = QStringLiteral(" 転倒 ");
    k.発病原因理由 = QStringLiteral("加齢");
    k.レセプト摘要 = QStringLiteral("摘要");
    k.既往症 = QStringLiteral("なし");
    k.症状 = QStringLiteral("痛み");
    k.経過等1 = QStringLiteral("経過");
    k.施術経過所見 = QStringLiteral("所見");
    k.施術録備考 = QStringLiteral("備考");
    // This era is held as its name, while the other dates in this block hold a code such as "5".
    k.発病年号 = QStringLiteral("令和");
    k.発病年 = QStringLiteral("6");
    k.発病月 = QStringLiteral(" 4");
    k.発病日 = QStringLiteral("1");
    k.初療年号CD = QStringLiteral("5");
    k.初療年 = QStringLiteral("6");
    k.初療月 = QStringLiteral("5");
    k.初療日 = QStringLiteral("7");
    k.同意医師名 = QStringLiteral(" 佐藤 一郎 ");
    k.同意医師カナ = QStringLiteral("ｻﾄｳ ｲﾁﾛｳ");
    k.同意医師病院名 = QStringLiteral("岬野病院");
    k.同意医師所在地 = QStringLiteral("岬野市1-1");
    k.同意医師電話番号 = QStringLiteral("0123-45-6789");
    k.同意年号CD = QStringLiteral("5");
    k.同意年 = QStringLiteral("6");
    k.同意月 = QStringLiteral("5");
    k.同意日 = QStringLiteral("1");
    k.同意加療期間_自年号CD = QStringLiteral("5");
    k.同意加療期間_自年 = QStringLiteral("6");
    k.同意加療期間_自月 = QStringLiteral("5");
    k.同意加療期間_自日 = QStringLiteral("1");
    k.同意加療期間_至年号CD = QStringLiteral("5");
    k.同意加療期間_至年 = QStringLiteral("6");
    k.同意加療期間_至月 = QStringLiteral("10");
    k.同意加療期間_至日 = QStringLiteral("31");
    k.傷病名付記 = QStringLiteral("付記");
    k.Chk_交付 = true;
    k.交付年号CD = QStringLiteral("5");
    k.交付年 = QStringLiteral("6");
    k.交付月 = QStringLiteral("10");
    k.交付日 = QStringLiteral("20");
    k.前回交付年号CD = QStringLiteral("5");
    k.前回交付年 = QStringLiteral("6");
    k.前回交付月 = QStringLiteral("4");
    k.施術報告書内容 = QStringLiteral(" 内容 ");
    k.施術報告書経過 = QStringLiteral("経過良好");
    k.施術報告書特記 = QStringLiteral("特記なし");
    k.状態記入書 = QStringLiteral("通院困難");
    // The leading zero survives only as text; a round trip through a number would give "8".
    k.施術報告書平均 = QStringLiteral("08");

    InsuranceValues &c = s.insurance;
    c.被保険者証記号 = QStringLiteral(" 岬 ");
    c.被保険者証番号 = QStringLiteral("12345 ");
    c.被保険者名 = QStringLiteral(" 山田 太郎  ");
    c.被保険者カナ = QStringLiteral(" ﾔﾏﾀﾞ ﾀﾛｳ ");
    c.Opt_男性 = true;
    c.年号CD = QStringLiteral("3");
    c.年 = QStringLiteral("20");
    c.月 = QStringLiteral("1");
    c.日 = QStringLiteral("2");
    c.郵便番号 = QStringLiteral("390-0001");
    c.住所 = QStringLiteral("岬野市本町1");
    c.住所カナ = QStringLiteral("ﾐｻｷﾉｼ");
    c.電話番号 = QStringLiteral("0123-11-2222");
    c.資格取得年号CD = QStringLiteral("4");
    c.資格取得年 = QStringLiteral("10");
    c.資格取得月 = QStringLiteral("4");
    c.資格取得日 = QStringLiteral("1");
    c.有効期限年号CD = QStringLiteral("5");
    c.有効期限年 = QStringLiteral("8");
    c.有効期限月 = QStringLiteral("3");
    c.有効期限日 = QStringLiteral("31");
    c.事業所の名称 = QStringLiteral("岬野商事");
    c.事業所の所在地 = QStringLiteral("岬野市港町");
    c.保険者番号 = QStringLiteral(" 390012 ");
    c.保険者名 = QStringLiteral("岬野市国保");
    c.保険者所在地 = QStringLiteral("岬野市役所");
    c.患者住所 = QStringLiteral("ケアホーム岬");
    c.患者住所カナ = QStringLiteral("ｹｱﾎｰﾑ");
    c.患者電話番号 = QStringLiteral("0123-33-4444");
    c.患者郵便番号 = QStringLiteral("390-0002");
    // The two patterns differ, so swapped arrays show up: index 2 is set only in the first, index
    // 3 only in the second, index 0 in both and index 1 in neither.
    for (int i = 0; i < BodyRegionCount; ++i) {
        c.人体図[i] = i % 2 == 0;
        c.人体図2[i] = i % 3 == 0;
    }

    // The rows contrast a null id with a filled one, and a fractional distance with a whole one.
    s.visitRows = {
        VisitWorkRow{1, QString(), QStringLiteral("自宅"), QStringLiteral("岬野市本町1"), Distance::ofKm(1.5), 0},
        VisitWorkRow{2, QStringLiteral("0002"), QStringLiteral("田中宅"), QStringLiteral("岬野市港町"), Distance::ofWholeKm(3), 1},
    };
    s.printOptions.領収書（年号） = QStringLiteral("5");
    s.printOptions.領収書（年） = QStringLiteral(" 6");
    s.printOptions.領収書（月） = QStringLiteral("10");
    s.printOptions.領収書（日） = QStringLiteral("31");
    s.printOptions.領収書（材料代） = QStringLiteral("120");
    s.printOptions.領収書（その他） = QStringLiteral("35.5");
    s.printOptions.領収書（その他名） = QStringLiteral(" 湿布 ");
    s.printOptions.領収書（備考） = QStringLiteral(" 備考あり ");
    s.printOptions.領収書（形式） = 1;
    s.printOptions.委任欄氏名FLG = 1;
    s.CurrentInstitutionId = QStringLiteral("1");
    // Has to stay in the same month as 集計月度 above, the date below and the month the fixture
    // creates its database for.
    s.CurrentMonth = QStringLiteral("2024/10/01");
    s.today = QDate(2024, 10, 20);
    return s;
}

// Prefixes the value with a type tag, so equal-looking values of different types stay distinct:
// integer 5 gives "i:5", double 5.0 gives "r:5" and text 5 gives "t:5".
QString cellText(const QVariant &value)
{
    // Comes first so that SQL NULL never reaches the conversions below, where it would look like
    // an empty text. The text "null" itself still differs, as "t:null".
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    // A custom type gets its id at run time, so it can't be a case label and is tested before the
    // switch.
    if (value.metaType() == QMetaType::fromType<Money>())
        return QStringLiteral("m:") + value.value<Money>().toString();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QStringLiteral("i:") + QString::number(value.toLongLong());
    case QMetaType::Double:
        // The default format keeps six significant digits, so 1234567.0 becomes "r:1.23457e+06"
        // and smaller differences are not visible.
        return QStringLiteral("r:") + QString::number(value.toDouble());
    case QMetaType::QDate:
        return QStringLiteral("d:") + value.toDate().toString(Qt::ISODate);
    default:
        return QStringLiteral("t:") + value.toString();
    }
}

// Keeps the order and length of the row, so an expected list must name its cells in the same
// positions.
QStringList cellTexts(const QVariantList &row)
{
    QStringList out;
    for (const QVariant &v : row)
        out << cellText(v);
    return out;
}

QStringList dumpTable(Database &db, const QString &table)
{
    // An identifier can't be a bound parameter, so the name goes into the SQL text. Cells follow
    // the table's column order, so adding a column changes each dumped row.
    Statement st = db.prepare(QStringLiteral("SELECT * FROM [%1]").arg(table));
    QStringList rows;
    while (st.step()) {
        QStringList cells;
        for (int i = 0; i < st.columnCount(); ++i)
            cells << cellText(st.value(i));
        rows << cells.join(QLatin1Char('|'));
    }
    // The query has no ORDER BY, so sorting makes the result independent of storage order. The
    // sort is by text, placing "i:10" before "i:2"; duplicate rows are kept.
    rows.sort();
    return rows;
}

// Keys each dump by table name, so two maps taken before and after an operation can be compared
// with ==. A change in a table missing from this list goes unnoticed.
QMap<QString, QStringList> dumpSheetAndMasters(Database &db)
{
    QMap<QString, QStringList> dump;
    for (const char *table : {"E_受療者票", "E_往療", "E_受療者票（傷病等）", "E_受療者票（施術）", "E_受療者票（往療順）",
                              "E_受療者票（保険証）", "E_受療者票（人体図）", "M_保険者番号", "M_保険者番号（後期高齢者）",
                              "M_福祉番号", "M_主治者"}) {
        const QString name = QString::fromUtf8(table);
        dump.insert(name, dumpTable(db, name));
    }
    return dump;
}

void MonthDbTest::SetUp()
{
    // A failed assertion leaves SetUp at once and GoogleTest skips the test body, but TearDown
    // still runs, so it must not rely on the steps below.
    ASSERT_TRUE(dir.isValid());
    month.open(dir.filePath(QStringLiteral("month.db")), std::nullopt, Database::OpenMode::ReadWriteCreate);
    // Needs the open connection from the line before, and uses the month of the snapshot.
    schema::createMonthDatabase(month, QDate(2024, 10, 1));
    // The service's state is static and outlives a single test, so it is reset before scripted
    // mode is switched on and again in TearDown.
    MessageService::reset();
    MessageService::setScripted(true);
}

void MonthDbTest::TearDown()
{
    MessageService::reset();
}

} // namespace kb::sheet::test
