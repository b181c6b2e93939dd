// The save transaction: replacing a sheet, extending the masters, and leaving
// the old sheet whole when anything fails, the process included.
#include "storedsheet/save/sheetrows.h"
#include "storedsheet/save/sheetsave.h"
#include "storedsheet/save/tests/sheetfixture.h"
#include "storedsheet/save/transactionmark.h"

#include "common/apppaths.h"
#include "common/monthdb.h"
#include "platform/messageservice.h"
#include "schema/schema.h"
#include "testsupport/testsupport.h"

#include <sqlcipher/sqlite3.h>

#include <optional>

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using namespace kb;
using namespace kb::sheet;
using namespace kb::sheet::test;

namespace {

// A built value in the form the table gives it back.
QString storedForm(const QString &cell)
{
    // An amount comes back as the number the table keeps: "m:35.5" is expected as "r:35.5", but
    // "m:500" as "i:500", because a whole amount is stored as an integer.
    if (cell.startsWith(QLatin1String("m:")))
        return (cell.contains(QLatin1Char('.')) ? QStringLiteral("r:") : QStringLiteral("i:")) + cell.mid(2);
    // A date is kept as text, so "d:2024-10-01" is expected as "t:2024-10-01".
    if (cell.startsWith(QLatin1String("d:")))
        return QStringLiteral("t:") + cell.mid(2);
    return cell;
}

// Reads one row of the patient as typed texts. Without a column list the order is that of the
// table; with one, it is that of the list, for a builder whose values follow named columns. A
// patient without a row gives an empty list, which can't equal a built row. Only the first row is
// read, so this says nothing about duplicates.
QStringList storedRow(Database &db, const QString &table, const QString &patientId,
                      const QStringList &columns = {})
{
    QStringList names;
    for (const QString &c : columns)
        names << QLatin1Char('[') + c + QLatin1Char(']');
    // Names can't be bound in SQL, so table and columns are put in as bracketed text; the brackets
    // also let the full-width parentheses stand in a table name. The patient ID is bound.
    Statement st = db.prepare(QStringLiteral("SELECT %1 FROM [%2] WHERE [患者ID]=?")
                                  .arg(columns.isEmpty() ? QStringLiteral("*") : names.join(QLatin1Char(',')), table));
    st.bind(1, patientId);
    QStringList cells;
    if (st.step()) {
        for (int i = 0; i < st.columnCount(); ++i)
            cells << cellText(st.value(i));
    }
    return cells;
}

// Use this, not cellTexts, whenever a built row is compared with a stored one; otherwise amounts
// and dates differ in kind although the save was right.
QStringList storedForms(const QVariantList &row)
{
    QStringList out;
    for (const QString &cell : cellTexts(row))
        out << storedForm(cell);
    return out;
}

// The sheet without anything the masters could take.
SheetSnapshot plainSnapshot()
{
    SheetSnapshot s = fullSnapshot();
    // These three fields are what make the save look at the welfare, insurer and doctor masters
    // for an ordinary sheet. With them empty, a master row that appears comes from the change a
    // test made.
    s.main.福祉番号.clear();
    s.insurance.保険者番号.clear();
    s.sick.同意医師名.clear();
    return s;
}

// Records what the save reports while it runs. Each status text is kept together with the state of
// TransactionOpen at that moment, so equal indexes in the two lists belong to the same call.
class SheetSaveTest : public MonthDbTest
{
protected:
    void TearDown() override
    {
        // The flag is not part of the fixture and outlives it, so a test that ends early must not
        // hand a raised flag to the next one.
        TransactionOpen = false;
        MonthDbTest::TearDown();
    }

    SaveOutcome save(const SheetSnapshot &s)
    {
        // Both lists describe the latest save only; check them before calling save again.
        statuses.clear();
        marks.clear();
        return saveSheetRows(month, parseSheet(s), [this](const QString &text) {
            statuses << text;
            marks << TransactionOpen;
        });
    }

    QStringList statuses;
    QList<bool> marks;
};

} // namespace

TEST_F(SheetSaveTest, StoresEveryRowAsBuiltWithBoundValues)
{
    // The apostrophes would end a text literal if the values were pasted into the SQL, so their
    // return unchanged shows that they are bound.
    SheetSnapshot s = fullSnapshot();
    s.main.患者名 = QStringLiteral("O'Neil 'Jr'");
    s.sick.同意医師名 = QStringLiteral("D'Arcy");
    s.technique.提出回数 = QStringLiteral("1.5");
    ASSERT_EQ(save(s).result, 0);

    EXPECT_EQ(storedRow(month, QStringLiteral("E_受療者票"), QStringLiteral("0001")), storedForms(buildMainRow(s)));
    // Read by the builder's own column list, because its values follow those names and not the
    // order of the table.
    EXPECT_EQ(storedRow(month, QStringLiteral("E_受療者票（傷病等）"), QStringLiteral("0001"), illnessColumns()),
              storedForms(buildIllnessRow(s)));
    const DayRows days = buildSheetDayRows(s);
    EXPECT_EQ(storedRow(month, QStringLiteral("E_受療者票（施術）"), QStringLiteral("0001")), storedForms(days.施術));
    EXPECT_EQ(storedRow(month, QStringLiteral("E_受療者票（往療順）"), QStringLiteral("0001")), storedForms(days.往療順));
    EXPECT_EQ(storedRow(month, QStringLiteral("E_受療者票（保険証）"), QStringLiteral("0001")), storedForms(buildCardRow(s)));
    EXPECT_EQ(storedRow(month, QStringLiteral("E_受療者票（人体図）"), QStringLiteral("0001")),
              storedForms(buildBodyChartRow(s)));
    // Checks the storage type apart from the value: "1.5" was typed, and the column must hold an
    // integer, not a fraction or a text.
    EXPECT_EQ(month.scalar(QStringLiteral("SELECT typeof([レセプト回数]) FROM [E_受療者票]"))->toString(),
              QStringLiteral("integer"));
    // A Null and an empty text both compare equal to QString(), so this check accepts either.
    EXPECT_EQ(month.scalar(QStringLiteral("SELECT [経過等2] FROM [E_受療者票（傷病等）]"))->toString(), QString());
    EXPECT_EQ(dumpTable(month, QStringLiteral("E_往療")),
              QStringList({"t:0001|i:1|t:|t:自宅|t:岬野市本町1|r:1.5|i:0|t:",
                           "t:0001|i:2|t:0002|t:田中宅|t:岬野市港町|r:3|i:1|t:"}));

    // The order of the texts is the order of the steps: the old rows go first, then each part is
    // written. The empty text at the end takes the last step off the status line.
    EXPECT_EQ(statuses, QStringList({clearingStatusText(), mainRowStatusText(), visitPlacesStatusText(),
                                     illnessRowStatusText(), dayRowsStatusText(), cardRowStatusText(),
                                     bodyChartRowStatusText(), QString()}));
    // The flag is up in all seven working steps and down by the time the status is cleared, so the
    // last callback already runs outside the transaction.
    EXPECT_EQ(marks, QList<bool>({true, true, true, true, true, true, true, false}));
    EXPECT_TRUE(MessageService::shown().isEmpty());
}

TEST_F(SheetSaveTest, SavingAgainReplacesTheSheetAndOnlyIt)
{
    // A second patient is stored first and must come through the three later saves of patient 0001
    // untouched.
    SheetSnapshot other = plainSnapshot();
    other.main.患者ID = QStringLiteral("0002");
    ASSERT_EQ(save(other).result, 0);
    ASSERT_EQ(save(plainSnapshot()).result, 0);
    // Taken after both patients are stored. The E_ prefix picks the sheet tables out of the dump;
    // the masters have no row per patient to compare.
    const QMap<QString, QStringList> otherRows = [&] {
        QMap<QString, QStringList> rows;
        for (const QString &t : dumpSheetAndMasters(month).keys()) {
            if (t.startsWith(QLatin1String("E_")))
                rows.insert(t, storedRow(month, t, QStringLiteral("0002")));
        }
        return rows;
    }();

    // The home-visit list as the work table holds it: 30 rows, places in rows 2 and 5.
    Database work;
    // The work table lives in a database of its own, apart from the month, and the save sees it
    // only through the snapshot's visitRows.
    work.open(dir.filePath(QStringLiteral("work.db")), std::nullopt, Database::OpenMode::ReadWriteCreate);
    schema::createWorkTemplate(work);
    // All 30 rows must exist before the places are filled in, since an UPDATE on a missing row
    // changes nothing and reports no error.
    for (int row = 1; row <= 30; ++row)
        work.exec(QStringLiteral("INSERT INTO [W_往療]([行],[前患家名]) VALUES(?,'')"), row);
    work.exec(QStringLiteral("UPDATE [W_往療] SET [往療ID]='0003',[前患家名]='施設',[住所]='港町',[距離]=4.5,[特別地域FLG]=1 WHERE [行]=5"));
    work.exec(QStringLiteral("UPDATE [W_往療] SET [前患家名]='自宅',[住所]='本町',[距離]=1 WHERE [行]=2"));

    SheetSnapshot again = plainSnapshot();
    again.main.患者名 = QStringLiteral("山田 花");
    // Rows 2 and 5 hold the places, so the stored sheet numbers them 1 and 2. The two places of
    // the earlier save must be gone.
    again.visitRows = readVisitWorkRows(work);
    ASSERT_EQ(save(again).result, 0);

    // The dump covers both patients. Each text starts with the patient ID, so the prefix leaves
    // the rows of 0001.
    EXPECT_EQ(dumpTable(month, QStringLiteral("E_往療")).filter(QStringLiteral("t:0001|")),
              QStringList({"t:0001|i:1|t:|t:自宅|t:本町|r:1|i:0|t:", "t:0001|i:2|t:0003|t:施設|t:港町|r:4.5|i:1|t:"}));
    EXPECT_EQ(month.scalar(QStringLiteral("SELECT [患者名] FROM [E_受療者票] WHERE [患者ID]='0001'"))->toString(),
              QStringLiteral("山田 花"));
    // One row per table shows that the old row was removed and not kept beside the new one. E_往療
    // is not in this list because it holds one row for each place.
    for (const char *table : {"E_受療者票", "E_受療者票（傷病等）", "E_受療者票（施術）", "E_受療者票（往療順）",
                              "E_受療者票（保険証）", "E_受療者票（人体図）"}) {
        EXPECT_EQ(month.scalar(QStringLiteral("SELECT count(*) FROM [%1] WHERE [患者ID]='0001'").arg(QString::fromUtf8(table)))
                      ->toInt(),
                  1)
            << table;
    }
    for (auto it = otherRows.cbegin(); it != otherRows.cend(); ++it)
        EXPECT_EQ(storedRow(month, it.key(), QStringLiteral("0002")), it.value()) << qPrintable(it.key());

    // Without places the sheet keeps none.
    SheetSnapshot none = plainSnapshot();
    // With nothing to insert, the old places disappear only if the delete runs regardless of the
    // new list.
    none.visitRows.clear();
    ASSERT_EQ(save(none).result, 0);
    EXPECT_TRUE(dumpTable(month, QStringLiteral("E_往療")).filter(QStringLiteral("t:0001|")).isEmpty());
}

namespace {

// One master table after one save. The whole table is compared, so an unwanted extra row fails as
// well as a missing one.
struct MasterCase
{
    const char *name;
    // An empty text means the table starts as the schema made it.
    const char *before; // SQL run before the save
    std::function<void(SheetSnapshot &)> change;
    const char *table;
    QStringList expected; // every row of the table afterwards
};

void PrintTo(const MasterCase &c, std::ostream *os) { *os << c.name; }

// Turns a sheet into a late-elderly one. The number goes into both the main and the insurance
// part, so the save has an insurer number at hand and must still choose the late-elderly master by
// the insurance kind.
void lateElderly(SheetSnapshot &s, const char *number, const char *city)
{
    s.main.保険種別 = QStringLiteral("後期高齢者");
    s.main.保険種別CD = QStringLiteral("7");
    s.main.保険者番号 = QString::fromUtf8(number);
    s.main.市町村名 = QString::fromUtf8(city);
    s.insurance.保険者番号 = QString::fromUtf8(number);
    s.insurance.保険者名 = QStringLiteral("岬野県後期高齢者医療広域連合");
}

// Only name and hospital change. Kana, address and telephone stay those of the full snapshot,
// which is why doctorRow can hold them as fixed text.
void doctor(SheetSnapshot &s, const char *name, const char *hospital)
{
    s.sick.同意医師名 = QString::fromUtf8(name);
    s.sick.同意医師病院名 = QString::fromUtf8(hospital);
}

// The insurers a new month database already holds, written as dumpTable gives them. If the rows
// the schema puts in change, this list and the two after it must change too.
const QStringList SeededInsurers = {
    "t:01390016|t:全国健康保険協会岬野支部|t:岬野県岬野市駅前通３－１０",
    "t:06390018|t:岬野電機健康保険組合|t:岬野県岬野市工業団地１",
    "t:31390012|t:岬野県職員共済組合|t:岬野県岬野市県庁通１",
    "t:32390011|t:岬野県市町村職員共済組合|t:岬野県岬野市県庁通２",
    "t:390013|t:岬野市|t:岬野県岬野市本町１－１",
    "t:390021|t:汐見市|t:岬野県汐見市港町２－３",
    "t:390039|t:浜崎町|t:岬野県浜崎郡浜崎町中央５",
    "t:67390012|t:岬野市（退職者）|t:岬野県岬野市本町１－１",
};
const QStringList SeededLateElderly = {"t:39390015|t:岬野市", "t:39390023|t:汐見市", "t:39390031|t:浜崎町"};
const QStringList SeededWelfare = {"t:81390012|t:岬野市", "t:81390020|t:汐見市", "t:82390011|t:岬野市",
                                   "t:82390029|t:汐見市", "t:83390010|t:浜崎町"};

// The row expected from the save. Kana, address and telephone repeat the full snapshot's values.
QString doctorRow(const char *id, const char *name, const char *hospital)
{
    return QStringLiteral("t:%1|t:%2|t:ｻﾄｳ ｲﾁﾛｳ|t:%3|t:岬野市1-1|t:0123-45-6789")
        .arg(QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(hospital));
}

// The row expected from a case's own SQL, which fills three columns and leaves the others Null.
// They must still be Null afterwards: a doctor already known is not completed from the sheet.
QString storedDoctor(const char *id, const char *name, const char *hospital)
{
    return QStringLiteral("t:%1|t:%2|null|t:%3|null|null")
        .arg(QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(hospital));
}

class MasterAdditionTest : public MonthDbTest, public ::testing::WithParamInterface<MasterCase>
{
};

} // namespace

TEST_P(MasterAdditionTest, AddsOnlyWhatTheMasterLacks)
{
    const MasterCase &c = GetParam();
    if (*c.before)
        month.execScript(QString::fromUtf8(c.before));
    // Starts from the sheet that touches no master, so the case's change alone decides what is
    // added.
    SheetSnapshot s = plainSnapshot();
    c.change(s);
    ASSERT_EQ(saveSheetRows(month, parseSheet(s)).result, 0);
    QStringList expected = c.expected;
    // dumpTable sorts its rows, so the expected ones are sorted the same way and a case may list
    // them in any order.
    expected.sort();
    EXPECT_EQ(dumpTable(month, QString::fromUtf8(c.table)), expected);
}

// Numbers and names are trimmed before they are compared and stored. A new doctor gets the highest
// all-digit ID plus one, with at least three digits: 041 gives 042 and 999 gives 1000. With 999
// and 1000 present the next is 1001, so IDs compare as numbers; as text, 999 would be the highest.
// "A99" and "05 1" are passed over, so 050 leads to 051. A doctor is known only if both name and
// hospital match, and an empty hospital matches only an empty one.
INSTANTIATE_TEST_SUITE_P(
    Cases, MasterAdditionTest,
    ::testing::Values(
        MasterCase{"late-elderly added", "", [](SheetSnapshot &s) { lateElderly(s, " 39390047 ", " 北浜村 "); },
                   "M_保険者番号（後期高齢者）", SeededLateElderly + QStringList{"t:39390047|t:北浜村"}},
        MasterCase{"late-elderly without municipality", "", [](SheetSnapshot &s) { lateElderly(s, "39390047", " "); },
                   "M_保険者番号（後期高齢者）", SeededLateElderly},
        MasterCase{"late-elderly never adds an insurer", "", [](SheetSnapshot &s) { lateElderly(s, "39390047", "北浜村"); },
                   "M_保険者番号", SeededInsurers},
        MasterCase{"late-elderly already known", "", [](SheetSnapshot &s) { lateElderly(s, "39390023", "別の名"); },
                   "M_保険者番号（後期高齢者）", SeededLateElderly},
        MasterCase{"insurer added", "", [](SheetSnapshot &s) { s.insurance.保険者番号 = QStringLiteral(" 390099 "); },
                   "M_保険者番号", SeededInsurers + QStringList{"t:390099|t:岬野市国保|t:岬野市役所"}},
        MasterCase{"insurer known", "",
                   [](SheetSnapshot &s) { s.insurance.保険者番号 = QStringLiteral("390013"); s.insurance.保険者名 = QStringLiteral("別"); },
                   "M_保険者番号", SeededInsurers},
        MasterCase{"welfare added without municipality", "",
                   [](SheetSnapshot &s) { s.main.福祉番号 = QStringLiteral("81390099"); s.main.福祉番号_市町村名.clear(); },
                   "M_福祉番号", SeededWelfare + QStringList{"t:81390099|t:"}},
        MasterCase{"welfare known with another municipality", "",
                   [](SheetSnapshot &s) {
                       // The number alone decides whether it is known. The other municipality
                       // neither adds a second row nor changes the stored one.
                       s.main.福祉番号 = QStringLiteral("81390012");
                       s.main.福祉番号_市町村名 = QStringLiteral("汐見市");
                   },
                   "M_福祉番号", SeededWelfare},
        MasterCase{"first doctor", "", [](SheetSnapshot &s) { doctor(s, " 佐藤 一郎 ", "岬野病院"); },
                   "M_主治者", {doctorRow("001", "佐藤 一郎", "岬野病院")}},
        MasterCase{"after 041", "INSERT INTO [M_主治者]([医師ID],[医師名],[病院名]) VALUES('041','甲','')",
                   [](SheetSnapshot &s) { doctor(s, "佐藤 一郎", "岬野病院"); },
                   "M_主治者", {storedDoctor("041", "甲", ""), doctorRow("042", "佐藤 一郎", "岬野病院")}},
        MasterCase{"after 999", "INSERT INTO [M_主治者]([医師ID],[医師名],[病院名]) VALUES('999','甲','')",
                   [](SheetSnapshot &s) { doctor(s, "佐藤 一郎", "岬野病院"); },
                   "M_主治者", {storedDoctor("999", "甲", ""), doctorRow("1000", "佐藤 一郎", "岬野病院")}},
        MasterCase{"after 1000",
                   "INSERT INTO [M_主治者]([医師ID],[医師名],[病院名]) VALUES('999','甲',''),('1000','乙','')",
                   [](SheetSnapshot &s) { doctor(s, "佐藤 一郎", "岬野病院"); },
                   "M_主治者",
                   {storedDoctor("999", "甲", ""), storedDoctor("1000", "乙", ""), doctorRow("1001", "佐藤 一郎", "岬野病院")}},
        MasterCase{"non-digit ID passed over",
                   "INSERT INTO [M_主治者]([医師ID],[医師名],[病院名]) VALUES('A99','甲',''),('050','乙',''),('05 1','丙','')",
                   [](SheetSnapshot &s) { doctor(s, "佐藤 一郎", "岬野病院"); },
                   "M_主治者",
                   {storedDoctor("A99", "甲", ""), storedDoctor("050", "乙", ""), storedDoctor("05 1", "丙", ""),
                    doctorRow("051", "佐藤 一郎", "岬野病院")}},
        MasterCase{"same name at another hospital",
                   "INSERT INTO [M_主治者]([医師ID],[医師名],[病院名]) VALUES('001','佐藤 一郎','汐見病院')",
                   [](SheetSnapshot &s) { doctor(s, "佐藤 一郎", "岬野病院"); },
                   "M_主治者", {storedDoctor("001", "佐藤 一郎", "汐見病院"), doctorRow("002", "佐藤 一郎", "岬野病院")}},
        MasterCase{"same name and hospital",
                   "INSERT INTO [M_主治者]([医師ID],[医師名],[病院名]) VALUES('001','佐藤 一郎','岬野病院')",
                   [](SheetSnapshot &s) { doctor(s, "佐藤 一郎", " 岬野病院 "); },
                   "M_主治者", {storedDoctor("001", "佐藤 一郎", "岬野病院")}},
        MasterCase{"empty hospital does not match a named one",
                   "INSERT INTO [M_主治者]([医師ID],[医師名],[病院名]) VALUES('001','佐藤 一郎','岬野病院')",
                   [](SheetSnapshot &s) { doctor(s, "佐藤 一郎", ""); },
                   "M_主治者", {storedDoctor("001", "佐藤 一郎", "岬野病院"), doctorRow("002", "佐藤 一郎", "")}},
        MasterCase{"empty hospital matches an empty one",
                   "INSERT INTO [M_主治者]([医師ID],[医師名],[病院名]) VALUES('001','佐藤 一郎','')",
                   [](SheetSnapshot &s) { doctor(s, "佐藤 一郎", " "); },
                   "M_主治者", {storedDoctor("001", "佐藤 一郎", "")}},
        MasterCase{"no doctor name", "",
                   [](SheetSnapshot &s) { doctor(s, " ", "岬野病院"); s.sick.同意医師カナ = QStringLiteral("ｻﾄｳ"); },
                   "M_主治者", {}}),
    [](const ::testing::TestParamInfo<MasterCase> &info) { return std::to_string(info.index); });

TEST_F(SheetSaveTest, NewSheetNeverReplacesAnotherPatientsSheet)
{
    SheetSnapshot stored = fullSnapshot();
    stored.main.患者名 = QStringLiteral("他の患者");
    ASSERT_EQ(save(stored).result, 0);
    // Includes the masters, so an addition made before the refusal would show as well.
    const QMap<QString, QStringList> before = dumpSheetAndMasters(month);

    SheetSnapshot fresh = fullSnapshot();
    // Marks the sheet as one without stored rows. An existing row under its ID must then belong to
    // someone else, and the save has to refuse instead of replacing it.
    fresh.neverStored = true;
    fresh.main.患者ID = QStringLiteral("0001");
    // A doctor the master lacks, so a save that went too far would leave a trace there too.
    fresh.sick.同意医師名 = QStringLiteral("新しい医師");
    const SaveOutcome outcome = save(fresh);
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.failure, SaveFailure::PatientIdTaken);
    EXPECT_EQ(dumpSheetAndMasters(month), before);
    EXPECT_FALSE(month.inTransaction());
    EXPECT_FALSE(TransactionOpen);
    EXPECT_TRUE(MessageService::shown().isEmpty()); // the window shows the box
    EXPECT_EQ(statuses.last(), QString());

    // Under a free ID the same sheet is stored, and a stored sheet saves over itself.
    fresh.main.患者ID = QStringLiteral("0002");
    // Still marked as never stored: the mark blocks a taken ID, not the save itself.
    EXPECT_EQ(save(fresh).result, 0);
    // The row under 0002 is now this sheet's own. With the mark cleared the same ID is replaced
    // and no longer refused.
    fresh.neverStored = false;
    EXPECT_EQ(save(fresh).result, 0);
}

namespace {

struct FailureCase
{
    const char *name;
    const char *trigger; // "<event> ON [table]"
    // The text that must be showing when the step fails. Several steps can share one text, as the
    // table of cases shows.
    std::function<QString()> status;
    // Needed for the one table an ordinary sheet never writes to; without it that trigger would
    // not fire and the save would succeed.
    bool lateElderlySheet;
};

void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class SaveFailureTest : public SheetSaveTest, public ::testing::WithParamInterface<FailureCase>
{
};

// The new version of the stored sheet: other values, and a doctor, welfare
// number and insurer the masters do not hold yet.
SheetSnapshot newVersion(bool lateElderlySheet)
{
    SheetSnapshot s = fullSnapshot();
    // The values differ from the stored sheet in the main row, the places, the days and the body
    // chart, so a save that was only partly undone shows up in the dump.
    s.main.患者名 = QStringLiteral("新しい版");
    // This number, the insurer and the doctor are missing from their masters, so each of those
    // inserts really runs and its trigger can fire.
    s.main.福祉番号 = QStringLiteral("81390077");
    s.insurance.保険者番号 = QStringLiteral("390077");
    s.sick.同意医師名 = QStringLiteral("高橋 次郎");
    s.visitRows.removeLast();
    s.technique.days[1].施術A = true;
    s.insurance.人体図.fill(true);
    // Comes last because it replaces the insurer number set above.
    if (lateElderlySheet)
        lateElderly(s, "39390077", "浜崎町");
    return s;
}

} // namespace

TEST_P(SaveFailureTest, LeavesTheOldSheetAndMastersAsTheyWere)
{
    const FailureCase &c = GetParam();
    // The first save must succeed before the trigger exists. It also gives the delete case rows to
    // remove, since a row trigger doesn't fire on an empty table.
    ASSERT_EQ(save(fullSnapshot()).result, 0);
    const QMap<QString, QStringList> before = dumpSheetAndMasters(month);

    // A temporary trigger belongs to this connection and leaves the schema in the file alone.
    // RAISE(ABORT) undoes only the statement that fired it and keeps the transaction open, so
    // taking back the earlier steps is left to the save itself.
    month.execScript(QStringLiteral("CREATE TEMP TRIGGER [fail_step] BEFORE %1 BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
                         .arg(QString::fromUtf8(c.trigger)));
    MessageService::clearShown();
    const SaveOutcome outcome = save(newVersion(c.lateElderlySheet));

    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.failure, SaveFailure::DatabaseError);
    EXPECT_TRUE(MessageService::shown().isEmpty()); // the window shows the box
    // engineText carries the bare message of the engine; saveErrorText puts the user's sentence
    // around it.
    EXPECT_EQ(saveErrorText(outcome.engineText),
              QStringLiteral("エラーが発生しました。更新処理を中断します。\r【エラー内容】injected failure"));
    // The step that failed was named while it ran; once the save has failed
    // the status line names no work.
    ASSERT_GE(statuses.size(), 2);
    // The last text but one is the step that was running. Finding it here shows that the failure
    // came from the intended step and not from an earlier one.
    EXPECT_EQ(statuses.at(statuses.size() - 2), c.status());
    EXPECT_EQ(statuses.last(), QString());
    EXPECT_EQ(dumpSheetAndMasters(month), before);
    // A transaction left open would keep the file locked and draw later writes into it.
    EXPECT_FALSE(month.inTransaction());
    EXPECT_FALSE(TransactionOpen);

    // With only the trigger gone, the same sheet saves on the same connection, so the failure left
    // nothing behind that blocks the next attempt.
    month.execScript(QStringLiteral("DROP TRIGGER [fail_step]"));
    ASSERT_EQ(save(newVersion(c.lateElderlySheet)).result, 0);
    EXPECT_EQ(month.scalar(QStringLiteral("SELECT [患者名] FROM [E_受療者票]"))->toString(), QStringLiteral("新しい版"));
}

// Follows the steps in the order they run. Masters have no status text of their own: the insurers
// and the welfare number are added while the places text shows, the doctor while the illness text
// shows.
INSTANTIATE_TEST_SUITE_P(
    Steps, SaveFailureTest,
    ::testing::Values(FailureCase{"delete", "DELETE ON [E_往療]", clearingStatusText, false},
                      FailureCase{"main row", "INSERT ON [E_受療者票]", mainRowStatusText, false},
                      FailureCase{"places", "INSERT ON [E_往療]", visitPlacesStatusText, false},
                      FailureCase{"late-elderly insurer", "INSERT ON [M_保険者番号（後期高齢者）]", visitPlacesStatusText, true},
                      FailureCase{"welfare number", "INSERT ON [M_福祉番号]", visitPlacesStatusText, false},
                      FailureCase{"insurer", "INSERT ON [M_保険者番号]", visitPlacesStatusText, false},
                      FailureCase{"illness row", "INSERT ON [E_受療者票（傷病等）]", illnessRowStatusText, false},
                      FailureCase{"doctor", "INSERT ON [M_主治者]", illnessRowStatusText, false},
                      FailureCase{"treatment row", "INSERT ON [E_受療者票（施術）]", dayRowsStatusText, false},
                      FailureCase{"practitioner row", "INSERT ON [E_受療者票（往療順）]", dayRowsStatusText, false},
                      FailureCase{"card row", "INSERT ON [E_受療者票（保険証）]", cardRowStatusText, false},
                      FailureCase{"body-chart row", "INSERT ON [E_受療者票（人体図）]", bodyChartRowStatusText, false}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::to_string(info.index); });

TEST_F(SheetSaveTest, FailedCommitIsRolledBack)
{
    // The file behind the fixture's own database; a second connection on it is what makes the two
    // block each other.
    const QString path = dir.filePath(QStringLiteral("month.db"));
    ASSERT_EQ(save(fullSnapshot()).result, 0);
    const QMap<QString, QStringList> before = dumpSheetAndMasters(month);

    // A reader in the middle of its transaction keeps the commit from taking the file.
    Database reader;
    reader.open(path);
    // Held in an optional so that the test can end the reading halfway through and use the same
    // connection again.
    std::optional<ReadTransaction> reading(std::in_place, reader);
    // With a rollback journal this read holds a shared lock. A writer can still prepare its
    // changes beside it, but can't finish the commit.
    reader.scalar(QStringLiteral("SELECT count(*) FROM [E_受療者票]"));
    // The reader won't let go while the save waits, so a short wait of 50 ms only brings the
    // expected failure sooner.
    month.execScript(QStringLiteral("PRAGMA busy_timeout=50"));
    MessageService::clearShown();

    const SaveOutcome outcome = save(newVersion(false));
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.failure, SaveFailure::DatabaseError);
    EXPECT_TRUE(MessageService::shown().isEmpty()); // the window shows the box
    EXPECT_FALSE(outcome.engineText.isEmpty());
    // Every row was written before the commit failed; then no work is named.
    ASSERT_GE(statuses.size(), 2);
    // The body chart is the last step, so finding its text here places the failure at the commit.
    EXPECT_EQ(statuses.at(statuses.size() - 2), bodyChartRowStatusText());
    EXPECT_EQ(statuses.last(), QString());
    EXPECT_FALSE(month.inTransaction());
    EXPECT_EQ(dumpSheetAndMasters(month), before);

    // The read has to end before the next save, or that commit would meet the same lock.
    reading->commit();
    reading.reset();
    // The other connection must see the old sheet as well, which shows that the file is unchanged
    // and not merely this connection's view of it.
    EXPECT_EQ(dumpSheetAndMasters(reader), before);
    ASSERT_EQ(save(newVersion(false)).result, 0);
    EXPECT_EQ(reader.scalar(QStringLiteral("SELECT [患者名] FROM [E_受療者票]"))->toString(), QStringLiteral("新しい版"));
}

// Inside a caller's write transaction the save joins it: a failed save undoes
// only its own rows and leaves the caller's transaction, and what the caller
// wrote in it, for the caller to end.
TEST_F(SheetSaveTest, AFailedSaveInsideACallersTransactionLeavesThatTransactionOpen)
{
    ASSERT_EQ(save(fullSnapshot()).result, 0);
    const QMap<QString, QStringList> before = dumpSheetAndMasters(month);
    // Fails on the last row, so everything the save wrote before it has to be taken back.
    month.execScript(QStringLiteral("CREATE TEMP TRIGGER [fail_step] BEFORE INSERT ON [E_受療者票（人体図）] "
                                    "BEGIN SELECT RAISE(ABORT, 'injected failure'); END"));
    {
        WriteTransaction caller(month);
        // Written before the save and not yet committed. If the save rolled back the whole
        // transaction, the 77 would be lost with it.
        month.exec(QStringLiteral("UPDATE [M_管理] SET [機関ID]=?"), 77);
        const SaveOutcome outcome = save(newVersion(false));
        EXPECT_EQ(outcome.failure, SaveFailure::DatabaseError);
        EXPECT_TRUE(month.inTransaction());
        // M_管理 is not among the dumped tables, so the caller's change doesn't disturb this
        // comparison and is checked on its own below.
        EXPECT_EQ(dumpSheetAndMasters(month), before);
        EXPECT_EQ(month.scalar(QStringLiteral("SELECT [機関ID] FROM [M_管理]"))->toInt(), 77);
        caller.commit();
    }
    // Read again after the commit: the caller's change must last, not just be visible inside the
    // transaction.
    EXPECT_EQ(month.scalar(QStringLiteral("SELECT [機関ID] FROM [M_管理]"))->toInt(), 77);
    EXPECT_FALSE(TransactionOpen);
}

namespace {

// Ends the process from inside an SQL statement. _exit runs no destructors and no exit handlers,
// so the database is not closed and nothing is rolled back, as in a real crash. The code 37 tells
// this end apart from the _exit(0) a child reaches when the trigger never fires.
void exitNow(sqlite3_context *, int, sqlite3_value **)
{
    _exit(37);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(SheetSaveTest, ProcessDeathDuringTheSaveLeavesTheOldSheet)
{
    // The fast style forks here and runs only the statement in the child, which therefore works on
    // the file prepared above. The threadsafe style would run the test again from its start, with
    // another temporary directory.
    GTEST_FLAG_SET(death_test_style, "fast");
    const QString path = dir.filePath(QStringLiteral("crash.dat"));
    const QString password = QStringLiteral("test-password");
    QMap<QString, QStringList> before;
    {
        // Closed at the end of this block, so the child starts from a finished file and no
        // connection is carried over the fork.
        Database db;
        db.open(path, password, Database::OpenMode::ReadWriteCreate);
        schema::createMonthDatabase(db, QDate(2024, 10, 1));
        ASSERT_EQ(saveSheetRows(db, parseSheet(fullSnapshot())).result, 0);
        before = dumpSheetAndMasters(db);
    }
    // The raw bytes, taken with no connection open, to prove later that the child really wrote to
    // the file.
    const QByteArray fileBefore = fileBytes(path);

    // The save runs in a child on a connection of its own whose one-page cache
    // pushes the changed pages into the file long before the commit.
    EXPECT_EXIT(
        {
            Database db;
            db.open(path, password);
            db.execScript(QStringLiteral("PRAGMA cache_size=1"));
            sqlite3_create_function(db.handle(), "exit_now", 0, SQLITE_UTF8, nullptr, exitNow, nullptr, nullptr);
            db.execScript(QStringLiteral(
                "CREATE TEMP TRIGGER [die] BEFORE INSERT ON [E_受療者票（人体図）] BEGIN SELECT exit_now(); END"));
            saveSheetRows(db, parseSheet(newVersion(false)));
            _exit(0);
        },
        ::testing::ExitedWithCode(37), "");

    // This check and the next must come before the file is opened again, because the first read
    // afterwards plays the journal back and removes it.
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("-journal"))) << "the child died with its journal open";
    // Without changed pages in the file, the old sheet would be there even if recovery did
    // nothing, and the test would prove little.
    EXPECT_NE(fileBytes(path), fileBefore) << "the child changed the file before it died";

    Database reopened;
    reopened.open(path, password);
    // Reading restores the old pages from the journal the child left. The right password is needed
    // for that, since the file is encrypted.
    EXPECT_EQ(dumpSheetAndMasters(reopened), before);
    EXPECT_EQ(reopened.scalar(QStringLiteral("PRAGMA integrity_check"))->toString(), QStringLiteral("ok"));
    // A journal that is gone shows that the recovery was completed and won't be repeated at the
    // next opening.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
}

// The crash test above relies on a rollback journal that reaches the disk before the pages it
// protects. This one checks that a month opened the way the program opens it has the same
// settings.
TEST(MonthConnectionTest, KeepsTheRollbackJournalAndFullSync)
{
    kb::test::TestInstall install(QDate(2024, 10, 1));
    ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
    GetApplicationPath();
    Database db;
    openMonthDatabase(db, QStringLiteral("202410"));
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA journal_mode"))->toString(), QStringLiteral("delete"));
    // SQLite reports FULL as 2; a lower level could lose the journal's order on the disk in a
    // power failure.
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA synchronous"))->toInt(), 2);
}
