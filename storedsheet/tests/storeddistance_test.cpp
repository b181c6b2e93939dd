#include "platform/database.h"
#include "storedsheet/distance.h"

#include <gtest/gtest.h>

namespace kb {
namespace {

// A distance column is read as its tenth whatever the database holds in it:
// a REAL as Distance::ofKm reads it, a whole number, a number written as text;
// NULL and a text without a number are 0. By index, by name and as a value
// taken out of its row alike.
TEST(StoredDistanceTest, AColumnIsReadAsItsTenth)
{
    Database db;
    db.open(QStringLiteral(":memory:"), std::nullopt, Database::OpenMode::ReadWriteCreate);
    db.execScript(QStringLiteral("CREATE TABLE [E_往療] ([行] INTEGER, [距離] REAL, [文字] TEXT)"));
    const struct
    {
        QVariant stored;
        std::int64_t tenths;
    } cases[] = {
        {4.05, 41}, {4.049, 40}, {0.04, 0}, {0.05, 1}, {16, 160}, {-4.05, -41},
        {QStringLiteral("4.05"), 41}, {QStringLiteral("km"), 0}, {QVariant(), 0},
    };
    int row = 0;
    for (const auto &c : cases)
        db.exec(QStringLiteral("INSERT INTO [E_往療] VALUES (?, ?, ?)"), ++row, c.stored, c.stored);
    Statement st = db.prepare(QStringLiteral("SELECT [距離], [文字] FROM [E_往療] ORDER BY [行]"));
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.stored.toString()));
        ASSERT_TRUE(st.step());
        for (int column : {0, 1}) {
            EXPECT_EQ(storedDistance(st, column).tenths(), c.tenths);
            EXPECT_EQ(storedDistance(st.value(column)).tenths(), c.tenths);
        }
        EXPECT_EQ(storedDistance(st, QStringLiteral("距離")).tenths(), c.tenths);
    }
}

} // namespace
} // namespace kb
