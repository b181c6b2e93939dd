/*
 * Checks the doctor store's functions without a window: the ID and era-date texts, the list of
 * consenting patients, saving and deleting, and the filling of the work table behind the printed
 * lists. The database tests build their own DoctorsEnv, write rows straight into the month
 * database, call the store and read the tables back. Failing writes are provoked with SQLite
 * triggers, so the error and the untouched table can be checked together.
 */
#include "masters/doctors/doctorstore.h"
#include "masters/doctors/tests/doctorsenv.h"

namespace kb::test {
namespace {

using doctors::DoctorRow;

// Saving and deleting take a progress callback; with no status line here its texts are dropped.
void noProgress(const QString &) {}

TEST(DoctorTexts, TypedIdsAndEraDates)
{
    const struct
    {
        // Blanks around the ID go, and a whole number is padded to three digits: " 42 " gives
        // "042". A longer number keeps its length, and "a1" and "-3" come back as typed.
        const char *typed, *shown;
    } ids[] = {{"7", "007"}, {" 42 ", "042"}, {"1000", "1000"}, {"0", "000"}, {"a1", "a1"}, {"-3", "-3"}};
    for (const auto &c : ids)
        EXPECT_EQ(doctors::formatTypedId(QString::fromUtf8(c.typed)), QString::fromUtf8(c.shown)) << c.typed;

    // The year is right-aligned to three places, month and day to two, so dates line up in a
    // column: year 6 takes two blanks, year 10 one.
    EXPECT_EQ(doctors::eraDateText(QStringLiteral("令和"), 6, 4, 1), QStringLiteral("令和  6年 4月 1日"));
    EXPECT_EQ(doctors::eraDateText(QStringLiteral("令和"), 10, 12, 31), QStringLiteral("令和 10年12月31日"));
    EXPECT_EQ(doctors::eraDateText(QString(), 5, 1, 10), QStringLiteral("  5年 1月10日"));
}

TEST(DoctorStore, ConsentingPatientsInConsentOrderForNameAndHospital)
{
    DoctorsEnv env;
    env.addSheet(QStringLiteral("0003"), QStringLiteral("浜田"), QStringLiteral("浜田医院"), {Reiwa, 6, 4, 1},
                 {Reiwa, 10, 12, 31});
    env.addSheet(QStringLiteral("0002"), QStringLiteral("浜田"), QStringLiteral("浜田医院"), {Reiwa, 5, 12, 1},
                 {Reiwa, 6, 5, 31});
    env.addSheet(QStringLiteral("0001"), QStringLiteral("浜田"), QStringLiteral("浜田医院"), {Reiwa, 6, 4, 1},
                 {Reiwa, 6, 9, 30});
    // Same name at another hospital, with the earliest consent of all: matched by name alone, this
    // sheet would head the list.
    env.addSheet(QStringLiteral("0004"), QStringLiteral("浜田"), QStringLiteral("岬野病院"), {Reiwa, 1, 1, 1},
                 {Reiwa, 1, 2, 1});

    const QList<QStringList> rows =
        doctors::consentingPatients(env.month, QStringLiteral("浜田"), QStringLiteral("浜田医院"));
    // 0002 leads with its consent of 5/12/1. 0001 and 0003 share 6/4/1 and come out in that order
    // although 0003 was inserted first.
    const QList<QStringList> expected = {
        {"患者0002", "令和  5年12月 1日", "令和  6年 5月31日", "0002"},
        {"患者0001", "令和  6年 4月 1日", "令和  6年 9月30日", "0001"},
        {"患者0003", "令和  6年 4月 1日", "令和 10年12月31日", "0003"},
    };
    EXPECT_EQ(rows, expected);
    // A name or hospital with an apostrophe is a value, not SQL.
    EXPECT_TRUE(doctors::consentingPatients(env.month, QStringLiteral("o'hara"), QStringLiteral("x')--")).isEmpty());
}

TEST(DoctorStore, NewDoctorNeverReplacesAnotherOne)
{
    DoctorsEnv env;
    env.addDoctor(QStringLiteral("001"), QStringLiteral("浜田"));
    // The sheet program's save took the proposed "002" meanwhile.
    env.addDoctor(QStringLiteral("002"), QStringLiteral("岬野"), QStringLiteral("岬野病院"));
    // The false marks a new doctor, so the ID passed is only a proposal: 002 is taken, the row
    // goes in as 003, and the result carries the ID really used. The name is stored without its
    // outer blanks.
    const doctors::SaveResult r = doctors::saveDoctor(
        env.month, {QStringLiteral("002"), QStringLiteral(" 汐見 "), {}, QStringLiteral("汐見医院"), {}, {}}, false,
        noProgress);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.id, QStringLiteral("003"));
    EXPECT_EQ(env.doctorRows(), (QStringList{"001|浜田|浜田医院", "002|岬野|岬野病院", "003|汐見|汐見医院"}));

    // A changed doctor replaces the row of its own ID only.
    const doctors::SaveResult changed = doctors::saveDoctor(
        env.month, {QStringLiteral("002"), QStringLiteral("岬野 二郎"), {}, QStringLiteral("岬野病院"), {}, {}}, true,
        noProgress);
    EXPECT_FALSE(changed.error);
    EXPECT_EQ(env.doctorRows(), (QStringList{"001|浜田|浜田医院", "002|岬野 二郎|岬野病院", "003|汐見|汐見医院"}));
}

TEST(DoctorStore, FailedWritesLeaveTheTableAsItWas)
{
    DoctorsEnv env;
    env.addDoctor(QStringLiteral("001"), QStringLiteral("浜田"));
    // Refusing the insert tests a replacing save at its worst point: if the old row were removed
    // first and not brought back, 001 would be gone. The old name must still stand afterwards.
    env.month.execScript(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON [M_主治者] "
                                        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    const doctors::SaveResult r = doctors::saveDoctor(
        env.month, {QStringLiteral("001"), QStringLiteral("新しい名前"), {}, {}, {}, {}}, true, noProgress);
    ASSERT_TRUE(r.error);
    EXPECT_TRUE(r.error->contains(QStringLiteral("refused")));
    EXPECT_EQ(env.doctorRows(), QStringList{"001|浜田|浜田医院"});

    // The insert trigger goes first because the new one reuses its name. Now the delete itself is
    // refused, and deleteDoctor must return an error instead of passing silently.
    env.month.execScript(QStringLiteral("DROP TRIGGER refuse; CREATE TRIGGER refuse BEFORE DELETE ON [M_主治者] "
                                        "BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
    EXPECT_TRUE(doctors::deleteDoctor(env.month, QStringLiteral("001"), noProgress));
    EXPECT_EQ(env.doctorRows(), QStringList{"001|浜田|浜田医院"});
}

// Reads the work table as one joined text per doctor. SELECT * makes the table's column order part
// of what the tests expect.
QStringList workRows(Database &work)
{
    Statement st = work.prepare(QStringLiteral("SELECT * FROM [R_M主治者] ORDER BY 医師ID"));
    QStringList out;
    while (st.step()) {
        QStringList values;
        for (int i = 0; i < st.columnCount(); ++i)
            values << st.text(i);
        out << values.join(u'|');
    }
    return out;
}

TEST(DoctorStore, DoctorListsOfAllAndOfRunningConsents)
{
    DoctorsEnv env;
    Database work = env.install->openWork();
    const QDate october(2024, 10, 1);
    // With no doctors stored both lists report 0 rows, the count by which a caller can tell that
    // there is nothing to print.
    EXPECT_EQ(doctors::fillDoctorList(env.month, work, true, october), 0);
    EXPECT_EQ(doctors::fillDoctorList(env.month, work, false, october), 0);

    env.addDoctor(QStringLiteral("001"), QStringLiteral("浜田"));
    env.addDoctor(QStringLiteral("002"), QStringLiteral("浜田"), QStringLiteral("岬野病院")); // same name elsewhere
    env.addDoctor(QStringLiteral("003"), QStringLiteral("岬野"));
    env.addDoctor(QStringLiteral("004"), QStringLiteral("汐見"));
    env.addDoctor(QStringLiteral("005"), QStringLiteral("無縁")); // no sheet
    const DoctorsEnv::EraDate consent{Reiwa, 6, 1, 1};
    // 浜田: three sheets running into October (the first ends on its first day).
    env.addSheet(QStringLiteral("0001"), QStringLiteral("浜田"), QStringLiteral("浜田医院"), consent, {Reiwa, 6, 10, 1});
    env.addSheet(QStringLiteral("0002"), QStringLiteral("浜田"), QStringLiteral("浜田医院"), consent, {Reiwa, 7, 3, 31});
    env.addSheet(QStringLiteral("0003"), QStringLiteral("浜田"), QStringLiteral("浜田医院"), consent, {Reiwa, 6, 12, 1});
    // 岬野: ended the day before the month.
    env.addSheet(QStringLiteral("0004"), QStringLiteral("岬野"), QStringLiteral("浜田医院"), consent, {Reiwa, 6, 9, 30});
    // 汐見: an end with an era the table does not know, and one that is no day.
    env.addSheet(QStringLiteral("0005"), QStringLiteral("汐見"), QStringLiteral("浜田医院"), consent, {99, 5, 3, 31});
    // 30 February of 令和 7 does not exist. Rolled over into March 2025 it would count as running in
    // October and wrongly list 汐見.
    env.addSheet(QStringLiteral("0006"), QStringLiteral("汐見"), QStringLiteral("浜田医院"), consent, {Reiwa, 7, 2, 30});

    // The full list ignores the sheets, so 無縁 is in it too.
    EXPECT_EQ(doctors::fillDoctorList(env.month, work, true, october), 5);
    EXPECT_EQ(workRows(work).size(), 5);
    EXPECT_EQ(workRows(work).first(), QStringLiteral("001|浜田|ﾊﾏﾀﾞ|浜田医院|汐見市|0120"));

    // Doctors are matched by name only: 002 is listed although the sheets all name 浜田医院. The three
    // sheets still give 001 a single row, and the five rows of the earlier list are gone, so each
    // filling starts from an empty table.
    EXPECT_EQ(doctors::fillDoctorList(env.month, work, false, october), 2);
    EXPECT_EQ(workRows(work), (QStringList{"001|浜田|ﾊﾏﾀﾞ|浜田医院|汐見市|0120", "002|浜田|ﾊﾏﾀﾞ|岬野病院|汐見市|0120"}));
    // A month later only 浜田's longer consents still run.
    EXPECT_EQ(doctors::fillDoctorList(env.month, work, false, QDate(2024, 12, 1)), 2);
    // The longest consent ends on 2025/3/31, one day before this month, so nothing is left and the
    // earlier rows must be cleared as well.
    EXPECT_EQ(doctors::fillDoctorList(env.month, work, false, QDate(2025, 4, 1)), 0);
    EXPECT_TRUE(workRows(work).isEmpty());
}

} // namespace
} // namespace kb::test
