// The calendar and the sheet program saving on one month, each through its
// own connection as two programs do: a save waits while another program
// writes, says so in Japanese once the wait is over, and two programs saving
// different patients side by side never fail.
#include "calendar/monthsave.h"
#include "platform/dbfailure.h"
#include "platform/messageservice.h"
#include "storedsheet/save/sheetdigest.h"
#include "storedsheet/save/sheetparse.h"
#include "storedsheet/save/sheetsave.h"
#include "storedsheet/save/tests/sheetfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace kb::calendar::test {
namespace {

const QString SheetPatient = QStringLiteral("0001");
const QString CalendarPatient = QStringLiteral("0002");

sheet::SheetSnapshot sheetOf(const QString &patientId)
{
    sheet::SheetSnapshot s = sheet::test::fullSnapshot();
    s.main.患者ID = patientId;
    return s;
}

// Another program in the middle of a save: it holds the write lock of the
// month until it commits, after `holdMs` on a thread of its own.
class OtherProgramsSave
{
public:
    OtherProgramsSave(const QString &path, int holdMs)
    {
        m_db.open(path);
        m_write.emplace(m_db);
        m_db.exec(QStringLiteral("UPDATE [M_管理] SET [機関ID]=[機関ID]"));
        m_thread = std::thread([this, holdMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            m_write->commit();
        });
    }
    ~OtherProgramsSave() { m_thread.join(); }

private:
    Database m_db;
    std::optional<WriteTransaction> m_write;
    std::thread m_thread;
};

class SideBySideSaveTest : public sheet::test::MonthDbTest
{
protected:
    void SetUp() override
    {
        MonthDbTest::SetUp();
        path = dir.filePath(QStringLiteral("month.db"));
        for (const QString &id : {SheetPatient, CalendarPatient})
            ASSERT_EQ(sheet::saveSheetRows(month, sheet::parseSheet(sheetOf(id))).result, 0);
        sheetDigest = sheet::storedSheetDigest(month, SheetPatient);
    }
    void TearDown() override
    {
        setBusyWaitLimit(5000);
        QCoreApplication::processEvents(); // the busy cursor of a wait goes
        MonthDbTest::TearDown();
    }

public:
    // The sheet program's save of its patient: empty when saved, else the
    // text of the box its window shows.
    QString saveSheet(Database &db, const sheet::StatusSink &status = {})
    {
        sheet::SheetSnapshot s = sheetOf(SheetPatient);
        s.loadedDigest = sheetDigest;
        const sheet::SaveOutcome outcome = sheet::saveSheetRows(db, sheet::parseSheet(s), status);
        if (outcome.result != 0)
            return sheet::saveErrorText(outcome.engineText);
        sheetDigest = outcome.storedDigest;
        return {};
    }

    // The calendar's save of its patient, loaded just before: empty when saved,
    // else the engine's text it returned.
    static QString saveCalendar(Database &db, const sheet::StatusSink &status = {})
    {
        MonthSaveInput in;
        in.patientId = CalendarPatient;
        in.wIndex = 30;
        in.cells.resize(31);
        in.cells[9].施術A = true;
        in.cells[9].施術FLG = days::TreatmentMark::FirstSet;
        in.currentMonth = QDate(2024, 10, 1);
        in.loadedDigest = sheet::storedSheetDigest(db, CalendarPatient);
        SaveCheckResult checked;
        checked.passed = true;
        checked.tallyMonth = QDate(2024, 10, 1);
        checked.count = 1;
        return saveMonthRows(db, in, checked, MonthSaveTarget{1, 5}, status, nullptr);
    }

    QString path;
    QByteArray sheetDigest;
};

struct ProgramSave
{
    const char *name;
    std::function<QString(SideBySideSaveTest &, Database &, const sheet::StatusSink &)> save;
};

const ProgramSave ProgramSaves[] = {
    {"sheet", [](SideBySideSaveTest &t, Database &db, const sheet::StatusSink &status) { return t.saveSheet(db, status); }},
    {"calendar", [](SideBySideSaveTest &, Database &db, const sheet::StatusSink &status) {
         return SideBySideSaveTest::saveCalendar(db, status);
     }},
};

TEST_F(SideBySideSaveTest, SaveWaitsWhileAnotherProgramWrites)
{
    for (const ProgramSave &program : ProgramSaves) {
        SCOPED_TRACE(program.name);
        QElapsedTimer timer;
        timer.start();
        {
            OtherProgramsSave other(path, 1000);
            const QString failure = program.save(*this, month, {});
            EXPECT_TRUE(failure.isEmpty()) << qPrintable(failure);
        }
        EXPECT_GE(timer.elapsed(), 900); // it waited for the other save, not failed at once
    }
    EXPECT_EQ(MessageService::shown().size(), 0);
}

TEST_F(SideBySideSaveTest, LockHeldPastTheWaitGivesTheLockMessage)
{
    setBusyWaitLimit(200);
    const QString cause = QStringLiteral("ほかのプログラムがデータ（%1）を使用しているため、処理できませんでした。")
                              .arg(QDir::toNativeSeparators(path));
    for (const ProgramSave &program : ProgramSaves) {
        SCOPED_TRACE(program.name);
        const QByteArray sheetBefore = sheet::storedSheetDigest(month, SheetPatient);
        const QByteArray calendarBefore = sheet::storedSheetDigest(month, CalendarPatient);
        QElapsedTimer timer;
        OtherProgramsSave other(path, 500);
        timer.start();
        const QString text = program.save(*this, month, {});
        EXPECT_GE(timer.elapsed(), 180);
        EXPECT_TRUE(text.contains(cause)) << qPrintable(text);
        EXPECT_TRUE(text.endsWith(QStringLiteral("しばらく待ってから、もう一度実行してください。"))) << qPrintable(text);
        EXPECT_FALSE(month.inTransaction());
        EXPECT_EQ(sheet::storedSheetDigest(month, SheetPatient), sheetBefore);
        EXPECT_EQ(sheet::storedSheetDigest(month, CalendarPatient), calendarBefore);
    }
}

// Another program reading the month keeps a save from being written: the
// save has named its steps meanwhile, and once it has failed its status line
// names none (no 「既登録データ クリア中」 left over the failure's box).
TEST_F(SideBySideSaveTest, FailedSaveLeavesNoStepOnTheStatusLine)
{
    setBusyWaitLimit(200);
    for (const ProgramSave &program : ProgramSaves) {
        SCOPED_TRACE(program.name);
        Database reader;
        reader.open(path);
        ReadTransaction read(reader);
        reader.scalar(QStringLiteral("SELECT count(*) FROM [M_管理]"));
        QStringList shown;
        const QString text = program.save(*this, month, [&](const QString &status) { shown << status; });
        EXPECT_TRUE(text.contains(QStringLiteral("ほかのプログラムがデータ（"))) << qPrintable(text);
        EXPECT_TRUE(shown.contains(sheet::clearingStatusText())) << qPrintable(shown.join(QLatin1Char('|')));
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.last(), QString());
    }
}

// The sheet program and the calendar, each with its own connection, saving
// their own patients as fast as they can: every save waits its turn.
TEST_F(SideBySideSaveTest, TwoProgramsSavingSideBySideNeverFail)
{
    constexpr int Saves = 25;
    Database sheetDb, calendarDb;
    sheetDb.open(path);
    calendarDb.open(path);
    QStringList sheetFailures, calendarFailures;
    std::thread sheetProgram([&] {
        for (int i = 0; i < Saves; ++i) {
            const QString failure = saveSheet(sheetDb);
            if (!failure.isEmpty())
                sheetFailures << failure;
        }
    });
    std::thread calendarProgram([&] {
        for (int i = 0; i < Saves; ++i) {
            const QString failure = saveCalendar(calendarDb);
            if (!failure.isEmpty())
                calendarFailures << failure;
        }
    });
    sheetProgram.join();
    calendarProgram.join();
    EXPECT_TRUE(sheetFailures.isEmpty()) << qPrintable(sheetFailures.join(QLatin1Char('\n')));
    EXPECT_TRUE(calendarFailures.isEmpty()) << qPrintable(calendarFailures.join(QLatin1Char('\n')));
    EXPECT_EQ(sheet::storedSheetDigest(month, SheetPatient), sheetDigest);
}

} // namespace
} // namespace kb::calendar::test
