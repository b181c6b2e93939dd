#include "report/reportdata.h"
#include "platform/database.h"
#include "platform/money.h"

#include <QDate>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

namespace kb {
namespace {

class ReportDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db.open(m_dir.filePath(QStringLiteral("work.db")), std::nullopt, Database::OpenMode::ReadWriteCreate);
        m_db.execScript(QStringLiteral(
            "CREATE TABLE [R_明細] (患者ID TEXT, 行 INTEGER, 金額 CURRENCY, 施術日 DATE, 備考 TEXT);"
            "CREATE TABLE [R_患者] (患者ID TEXT, 患者名 TEXT);"
            "CREATE VIEW [Q_明細] AS SELECT 患者ID, 金額, 施術日 FROM [R_明細];"));
        auto add = [&](const char *id, int row, Money amount, QDate day) {
            m_db.exec(QStringLiteral("INSERT INTO [R_明細] VALUES (?, ?, ?, ?, NULL)"), QString::fromUtf8(id), row, amount, day);
        };
        add("0002", 1, Money::fromYen(1500), QDate(2025, 4, 3));
        add("0001", 2, Money::parse(QStringLiteral("2000.5")).value(), QDate(2025, 4, 9));
        add("0001", 1, Money::fromYen(300), QDate());
        m_db.exec(QStringLiteral("INSERT INTO [R_患者] VALUES ('0001', '岬野 太郎'), ('0002', '岬野 花子')"));
    }

    ReportTemplate parse(const char *text)
    {
        const TemplateParseResult r = parseReportTemplate(QString::fromUtf8(text));
        EXPECT_TRUE(r.report) << r.error.toStdString();
        return r.report.value_or(ReportTemplate());
    }

    // R_患者 kept by `where` (@患者 is "0001"), each with its lines of R_明細,
    // the last line first.
    ReportTemplate patientsWithLines(const char *where)
    {
        const QByteArray text = QByteArray("[formula]\n患者 = \"0001\"\n[data]\ntable = R_患者\nwhere = ") + where
            + "\n[lookup M]\ntable = R_明細\nlink = 患者ID\nsort = 行 desc\n[detail]\nheight = 5\n"
              "field x=0 y=0 w=10 h=5 患者名\nfield x=10 y=0 w=10 h=5 from=M 金額\n";
        return parse(text.constData());
    }

    QTemporaryDir m_dir;
    Database m_db;
};

TEST_F(ReportDataTest, ReadsTypedValuesSortedWithLinkedLookups)
{
    const ReportTemplate tpl = parse(R"(
[data]
table = R_明細
sort = 患者ID, 行
[lookup P]
table = R_患者
link = 患者ID
[detail]
height = 5
field x=0 y=0 w=10 h=5 金額
field x=10 y=0 w=10 h=5 from=P 患者名
field x=20 y=0 w=10 h=5 施術日
field x=30 y=0 w=10 h=5 備考
)");
    QString error;
    const std::optional<ReportData> data = loadReportData(m_db, tpl, &error);
    ASSERT_TRUE(data) << error.toStdString();
    ASSERT_EQ(data->main.rows.size(), 3);
    const int amount = data->main.column(QStringLiteral("金額"));
    const int day = data->main.column(QStringLiteral("施術日"));
    // Currency comes back as money, exact; dates as dates; NULL as nothing.
    EXPECT_EQ(data->main.rows[1][amount].value<Money>(), Money::parse(QStringLiteral("2000.5")).value());
    EXPECT_EQ(data->main.rows[1][day].toDate(), QDate(2025, 4, 9));
    EXPECT_FALSE(data->main.rows[0][day].isValid());
    EXPECT_FALSE(data->main.rows[0][data->main.column(QStringLiteral("備考"))].isValid());
    EXPECT_EQ(data->main.rows[2][data->main.column(QStringLiteral("患者ID"))].toString(), QStringLiteral("0002"));
    const std::span<const int> linked = data->linkedRows(QStringLiteral("P"), 2);
    ASSERT_EQ(linked.size(), 1);
    const ReportTable &patients = data->lookups[QStringLiteral("P")];
    EXPECT_EQ(patients.rows[linked[0]][patients.column(QStringLiteral("患者名"))].toString(), QStringLiteral("岬野 花子"));
    // Only the columns the template reads are kept: the main table's by its
    // fields, sort and link, the lookup's by its fields and link.
    EXPECT_EQ(data->main.columns, QStringList({"患者ID", "行", "金額", "施術日", "備考"}));
    EXPECT_EQ(patients.columns, QStringList({"患者ID", "患者名"}));
    const std::optional<ReportData> narrow = loadReportData(m_db, parse("[data]\ntable = R_明細\n[detail]\nheight = 5\n"
                                                                        "field x=0 y=0 w=10 h=5 if=備考 金額\n"), &error);
    ASSERT_TRUE(narrow) << error.toStdString();
    EXPECT_EQ(narrow->main.columns, QStringList({"金額", "備考"}));
    EXPECT_EQ(narrow->main.rows.size(), 3);
}

// A run's reports of one template share one reading of its tables, each
// selecting its own rows from a copy; a write on the connection between two
// reports, another template or another connection has the tables read afresh.
TEST_F(ReportDataTest, ARunReadsATemplatesTablesOnceUntilTheyAreWritten)
{
    const ReportTemplate tpl = patientsWithLines("患者ID = @患者");
    const QString path = QStringLiteral("R_患者.rpt");
    ReportReads reads;
    QString error;
    const auto patientsOf = [&](const QString &templatePath, Database &db, const char *patient) {
        std::optional<ReportData> data = reads.load(db, templatePath, tpl, &error);
        EXPECT_TRUE(data) << error.toStdString();
        if (!data)
            return QStringList();
        data->select(tpl, {{QStringLiteral("患者"), QString::fromUtf8(patient)}});
        QStringList names;
        for (const ReportRows::Row row : std::as_const(data->main.rows))
            names << row[data->main.column(QStringLiteral("患者名"))].toString()
                         + QString::number(data->lookups[QStringLiteral("M")].rows.size());
        return names;
    };
    EXPECT_EQ(patientsOf(path, m_db, "0001"), QStringList({"岬野 太郎2"}));
    // The second family of the same reading: the first one's selection took
    // nothing from it.
    EXPECT_EQ(patientsOf(path, m_db, "0002"), QStringList({"岬野 花子1"}));

    m_db.exec(QStringLiteral("UPDATE [R_患者] SET 患者名='岬野 次郎' WHERE 患者ID='0001'"));
    EXPECT_EQ(patientsOf(path, m_db, "0001"), QStringList({"岬野 次郎2"}));
    m_db.exec(QStringLiteral("DELETE FROM [R_明細] WHERE 患者ID='0001' AND 行=2"));
    EXPECT_EQ(patientsOf(path, m_db, "0001"), QStringList({"岬野 次郎1"}));

    // A reading is kept for the connection it was read on: another reads for itself.
    Database other;
    other.open(m_dir.filePath(QStringLiteral("work.db")), std::nullopt, Database::OpenMode::ReadWrite);
    other.exec(QStringLiteral("DELETE FROM [R_明細] WHERE 患者ID='0001'"));
    EXPECT_EQ(patientsOf(path, other, "0001"), QStringList({"岬野 次郎0"}));
    // Another template path reads afresh too.
    EXPECT_EQ(patientsOf(QStringLiteral("R_患者2.rpt"), m_db, "0001"), QStringList({"岬野 次郎0"}));
}

// A selection keeps the main rows that meet it, and a linked lookup only the
// rows of those: what a claim of one family holds.
TEST_F(ReportDataTest, ALookupKeepsTheRowsOfTheSelectedMainRowsOnly)
{
    const ReportTemplate tpl = patientsWithLines("患者ID = @患者");
    QString error;
    std::optional<ReportData> data = loadReportData(m_db, tpl, &error);
    ASSERT_TRUE(data) << error.toStdString();
    data->select(tpl, {{QStringLiteral("患者"), QStringLiteral("0001")}});
    ASSERT_EQ(data->main.rows.size(), 1);
    const ReportTable &lines = data->lookups[QStringLiteral("M")];
    ASSERT_EQ(lines.rows.size(), 2);
    const std::span<const int> linked = data->linkedRows(QStringLiteral("M"), 0);
    ASSERT_EQ(QList<int>(linked.begin(), linked.end()), QList<int>({0, 1}));
    const int row = lines.column(QStringLiteral("行"));
    EXPECT_EQ(lines.rows[linked[0]][row].toInt(), 2);
    EXPECT_EQ(lines.rows[linked[1]][row].toInt(), 1);
}

// A selection that keeps every main row (one patient's print) leaves the rows
// and their links as they were read, and a lookup still lets go of rows no
// main row links to; one keeping every lookup row keeps its links too.
TEST_F(ReportDataTest, ASelectionKeepingEveryRowKeepsTheLinks)
{
    const ReportTemplate tpl = patientsWithLines("患者ID >= @患者");
    struct Case
    {
        const char *name;
        bool orphanLine; // a line of a patient the main table lacks
        QList<QList<int>> linked; // the 行 of each main row's lines
    };
    const Case cases[] = {
        {"every row kept", false, {{2, 1}, {1}}},
        {"an unlinked line let go", true, {{2, 1}, {1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.orphanLine)
            m_db.exec(QStringLiteral("INSERT INTO [R_明細] VALUES ('0009', 5, 1, NULL, NULL)"));
        QString error;
        std::optional<ReportData> data = loadReportData(m_db, tpl, &error);
        ASSERT_TRUE(data) << error.toStdString();
        data->select(tpl, {{QStringLiteral("患者"), QStringLiteral("0001")}});
        ASSERT_EQ(data->main.rows.size(), 2);
        const ReportTable &lines = data->lookups[QStringLiteral("M")];
        EXPECT_EQ(lines.rows.size(), 3);
        const int row = lines.column(QStringLiteral("行"));
        const int id = lines.column(QStringLiteral("患者ID"));
        for (int m = 0; m < 2; ++m) {
            QList<int> got;
            for (int l : data->linkedRows(QStringLiteral("M"), m)) {
                EXPECT_EQ(lines.rows[l][id], data->main.rows[m][data->main.column(QStringLiteral("患者ID"))]);
                got.append(lines.rows[l][row].toInt());
            }
            EXPECT_EQ(got, c.linked[m]) << m;
        }
    }
}

TEST_F(ReportDataTest, ViewsKeepTheDeclaredTypesOfTheirColumns)
{
    const ReportTemplate tpl =
        parse("[data]\ntable = Q_明細\nsort = 金額 desc\n[detail]\nheight = 5\nfield x=0 y=0 w=10 h=5 施術日\n");
    QString error;
    const std::optional<ReportData> data = loadReportData(m_db, tpl, &error);
    ASSERT_TRUE(data) << error.toStdString();
    EXPECT_EQ(data->main.rows[0][data->main.column(QStringLiteral("金額"))].value<Money>(),
              Money::parse(QStringLiteral("2000.5")).value());
    EXPECT_EQ(data->main.rows[0][data->main.column(QStringLiteral("施術日"))].toDate(), QDate(2025, 4, 9));
}

TEST_F(ReportDataTest, MissingTablesAndColumnsAreReported)
{
    const struct
    {
        const char *text;
        const char *error;
    } cases[] = {
        {"[data]\ntable = R_無い\n[detail]\nheight=5\n", "R_無い: no such table"},
        {"[data]\ntable = R_明細\nsort = 日付\n[detail]\nheight=5\n", "R_明細: no column 日付 to sort by"},
        {"[data]\ntable = R_明細\ngroup = 組\n[detail]\nheight=5\n", "R_明細: no column 組 to group by"},
        {"[data]\ntable = R_明細\n[lookup P]\ntable = R_患者\nlink = 行\n[detail]\nheight=5\n", "R_患者: no column 行 to link by"},
        {"[data]\ntable = R_明細\n[detail]\nheight=5\nfield x=0 y=0 w=1 h=1 氏名\n", "R_明細: no column 氏名"},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(loadReportData(m_db, parse(c.text), &error)) << c.text;
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << error.toStdString();
    }
}

// The compact rows give back each cell as it was put in: values that compare
// equal but differ in type or in being NULL stay apart, whatever else the
// column holds, after reordering, a later change and further rows.
TEST(ReportRowsTest, EachCellKeepsItsOwnValueAndType)
{
    const QList<QVariant> column = {
        QVariant(qint64(1)), QVariant(1.0), QVariant(QStringLiteral("1")), QVariant::fromValue(Money::fromYen(1)),
        QVariant(qint64(1)), QVariant(QString()), QVariant(QStringLiteral("")), QVariant(), QVariant(QDate(2025, 4, 9)),
        QVariant(-0.0), QVariant(0.0), QVariant(QStringLiteral("1")), QVariant(qint16(1))};
    ReportRows rows;
    for (int i = 0; i < column.size(); ++i)
        rows.append({qint64(i), column[i]});
    rows.append({qint64(column.size())}); // a short row: NULL beyond its end
    rows.squeeze();
    rows.append({qint64(column.size() + 1), QVariant(1.0)}); // added after squeezing

    QVector<int> reversed;
    for (int r = rows.size() - 1; r >= 0; --r)
        reversed.append(r);
    rows.reorder(reversed);
    rows.set(0, 1, QVariant(qint64(7)));
    ASSERT_EQ(rows.size(), column.size() + 2);

    auto expected = [&](int index) -> QVariant {
        if (index == column.size() + 1)
            return qint64(7);
        return index < column.size() ? column[index] : QVariant();
    };
    auto check = [&] {
        for (const ReportRows::Row row : rows) {
            const int index = int(row[0].toLongLong());
            const QVariant want = expected(index);
            EXPECT_EQ(row[1].metaType(), want.metaType()) << index;
            EXPECT_EQ(row[1], want) << index;
            if (want.typeId() == QMetaType::QString) {
                EXPECT_EQ(row[1].toString().isNull(), want.toString().isNull()) << index;
            }
            if (want.typeId() == QMetaType::Double) {
                EXPECT_EQ(std::signbit(row[1].toDouble()), std::signbit(want.toDouble())) << index;
            }
        }
    };
    check();

    // A selection keeps every other row and lets go of the values no row holds.
    QVector<int> everyOther;
    for (int r = 1; r < rows.size(); r += 2)
        everyOther.append(r);
    rows.reorder(everyOther);
    rows.squeeze();
    rows.append({qint64(6), column[6]}); // the empty text, of a row no longer kept, beside the null one kept
    ASSERT_EQ(rows.size(), everyOther.size() + 1);
    check();
}

// A column of many texts keeps each distinct text once, however long, however
// alike (texts that differ only in their last character, or in a trailing
// NUL), as its look-up grows, after squeezing and in rows added after that.
TEST(ReportRowsTest, EqualTextsShareOneValueAsTheColumnGrows)
{
    QStringList texts;
    for (int i = 0; i < 300; ++i)
        texts.append(QStringLiteral("岬野 太郎").repeated(i % 7) + QString::number(i));
    texts << QStringList{QStringLiteral("A"), QStringView(u"A\0", 2).toString(), QStringLiteral("12345678"),
              QStringLiteral("12345679"), QStringLiteral("1234567812345678"), QStringLiteral("1234567812345679")};
    ReportRows rows;
    const auto add = [&](int round) {
        for (int i = 0; i < texts.size(); ++i)
            rows.append({qint64(i), texts[(i * 7 + round) % texts.size()], qint64(i % 5)});
    };
    add(0);
    add(1);
    // Where a text first appears, and where a number does.
    const auto check = [&] {
        QHash<QString, const QVariant *> firstText;
        QHash<qint64, const QVariant *> firstNumber;
        for (const ReportRows::Row row : rows) {
            const QVariant &text = row[1];
            ASSERT_EQ(text.typeId(), QMetaType::QString);
            ASSERT_TRUE(texts.contains(text.toString()));
            const QVariant *&seen = firstText[text.toString()];
            if (!seen)
                seen = &text;
            EXPECT_EQ(seen, &text) << text.toString().toStdString();
            const QVariant *&number = firstNumber[row[2].toLongLong()];
            if (!number)
                number = &row[2];
            EXPECT_EQ(number, &row[2]);
        }
        EXPECT_EQ(firstText.size(), texts.size());
        EXPECT_EQ(firstNumber.size(), 5);
    };
    check();
    QVector<int> half;
    for (int r = 0; r < rows.size(); r += 2)
        half.append(r);
    rows.reorder(half);
    rows.squeeze();
    add(2);
    check();
}

} // namespace
} // namespace kb
