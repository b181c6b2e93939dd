// The control row's whole-km values (最大距離, 往療基準距離) read alike by every
// program: the sheet program, E_来院暦, printing from the stored rows (the
// batch, the documents of one patient) and the tally. One stored base distance
// splits a claim's near and far home-visit lines alike only when every program
// takes the same whole km of it.
#include "calendar/calendarsettings.h"
#include "common/monthdb.h"
#include "printdata/printdatacontext.h"
#include "sheet/screen/programvalues.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

namespace kb {
namespace {

struct StoredKm
{
    QVariant stored;
    int km;
};

// Halves go to the even km; a value that is no number is 0.
const StoredKm Cases[] = {
    {4.5, 4},    {5.5, 6},   {3.5, 4},   {0.5, 0},   {1.5, 2},      {4.49, 4},
    {4.51, 5},   {16, 16},   {16.0, 16}, {0.04, 0},  {-2.5, -2},    {QStringLiteral("4.5"), 4},
    {QStringLiteral("km"), 0}, {QVariant(), 0}, {1e9, 32767},
};

TEST(ControlWholeKm, EveryProgramTakesTheSameKmOfAStoredValue)
{
    test::TestInstall install(QDate(2024, 10, 1), test::TestInstall::Demo);
    ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
    Database month = install.openMonth();
    for (const StoredKm &c : Cases) {
        SCOPED_TRACE(qPrintable(c.stored.toString()));
        month.exec(QStringLiteral("UPDATE [M_管理] SET [最大距離]=?, [往療基準距離]=?"), c.stored, c.stored);

        // The tally (and the other programs that read the control row itself).
        const std::optional<ControlRow> control = readControlRow(month);
        ASSERT_TRUE(control.has_value());
        EXPECT_EQ(control->最大距離, c.km);
        EXPECT_EQ(control->往療基準距離, c.km);

        // The sheet program and E_来院暦 take the row of Q_施術者 their start selects.
        const std::optional<QVariantMap> row = selectCurrentInstitution(month, 1);
        ASSERT_TRUE(row.has_value());
        sheet::takeInstitutionRow(*row);
        EXPECT_EQ(sheet::CurrentInstitution.最大距離, c.km);
        EXPECT_EQ(sheet::FeeCalc.往療基準距離, c.km);
        const std::optional<calendar::CalendarSettings> calendar = calendar::settingsFromInstitution(*row);
        ASSERT_TRUE(calendar.has_value());
        EXPECT_EQ(calendar->往療基準距離, c.km);

        // Printing from the stored rows.
        PrintDataContext printing;
        printing.MonthConnection = &month;
        ASSERT_TRUE(printing.readInstitution());
        EXPECT_EQ(printing.CurrentInstitution.最大距離, c.km);
        EXPECT_EQ(printing.CurrentInstitution.往療基準距離, c.km);
    }
}

} // namespace
} // namespace kb
