#pragma once

#include "platform/database.h"
#include "storedsheet/save/sheetparse.h"
#include "storedsheet/save/sheetrows.h"
#include "storedsheet/save/sheetsnapshot.h"

#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

// Readable QString values in the failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kb::sheet::test {

// A complete massage sheet of patient "0001" for October 2024 (31 days), every
// field filled with a value that tells its column apart. The values and their
// stored forms are listed beside each other in the tests.
SheetSnapshot fullSnapshot();

// The row builders take the sheet parsed, as the save hands it to them.
inline QVariantList buildMainRow(const SheetSnapshot &s) { return sheet::buildMainRow(parseSheet(s)); }
inline QVariantList buildIllnessRow(const SheetSnapshot &s) { return sheet::buildIllnessRow(parseSheet(s)); }
inline QVariantList buildCardRow(const SheetSnapshot &s) { return sheet::buildCardRow(parseSheet(s)); }
inline QVariantList buildBodyChartRow(const SheetSnapshot &s) { return sheet::buildBodyChartRow(parseSheet(s)); }
inline DayRows buildSheetDayRows(const SheetSnapshot &s) { return sheet::buildSheetDayRows(parseSheet(s)); }
inline QList<VisitWorkRow> buildVisitPlaceRows(const SheetSnapshot &s)
{
    return sheet::buildVisitPlaceRows(parseSheet(s));
}

// A value as the tests compare it: its kind and its text ("i:5", "t:abc",
// "m:35.5", "r:2.5", "d:2024-10-01", "null").
QString cellText(const QVariant &value);
QStringList cellTexts(const QVariantList &row);

// Every row of a table, each as its typed cells joined by "|", sorted.
QStringList dumpTable(Database &db, const QString &table);
// The seven sheet tables and the four masters the save extends.
QMap<QString, QStringList> dumpSheetAndMasters(Database &db);

// A month database of October 2024 made from the schema, without a password,
// and scripted message boxes.
class MonthDbTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QTemporaryDir dir;
    Database month;
};

} // namespace kb::sheet::test
