// Two programs of one installation print the claims of two patients in a
// loop, as the 個別印刷 button does, each a process of its own: every
// document carries its own patient, and neither program fails. A third
// program writes the work database all the while and is never refused.
#include "batch/tests/printfixture.h"
#include "report/tests/pdftext.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <array>
#include <memory>

namespace {

using namespace kb;
using kb::test::printablePatient;

constexpr int Prints = 15;               // each program's prints
constexpr int RunLimitMs = 240000;       // two programs under the sanitizers on a busy machine

struct Printer
{
    Printer(const char *patient, const char *own, const char *other) : id(patient), name(own), otherName(other) {}
    const char *id;
    const char *name;      // printed on the patient's own claim
    const char *otherName; // never printed on it
    QTemporaryDir pdfs;
    QProcess process;
};

TEST(TwoPrintersTest, EachClaimCarriesItsOwnPatient)
{
    test::BatchInstall fx(QDate(2024, 11, 1));
    ASSERT_TRUE(fx.isValid());
    fx.addSheets({printablePatient("0001", "国保一郎", 2), printablePatient("0002", "国保二郎", 2)});
    fx.installReports();
    // The children open the work database themselves.
    fx.work.close();
    fx.month.close();

    std::array<std::unique_ptr<Printer>, 2> printers;
    printers[0] = std::make_unique<Printer>("0001", "国保一郎", "国保二郎");
    printers[1] = std::make_unique<Printer>("0002", "国保二郎", "国保一郎");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto &p : printers) {
        p->process.setProcessEnvironment(env);
        p->process.start(QStringLiteral(PRINT_LOOP),
                         {QString::fromLatin1(p->id), QString::number(Prints), p->pdfs.path()});
    }
    // The third program: a write of W_往療, as the sheet program's visit rows
    // make, refused at once by any lock (the engine's busy wait is off).
    Database writer;
    writer.open(fx.install.workDbPath());
    sqlite3_busy_handler(writer.handle(), nullptr, nullptr);
    for (auto &p : printers) {
        while (!p->process.canReadLine())
            ASSERT_TRUE(p->process.waitForReadyRead(RunLimitMs)) << p->id << " never began to print";
        ASSERT_EQ(p->process.readLine().trimmed(), QByteArray("printing"));
    }
    int writes = 0;
    QStringList refused;
    const QDeadlineTimer limit(RunLimitMs);
    while (!limit.hasExpired()
           && (printers[0]->process.state() != QProcess::NotRunning || printers[1]->process.state() != QProcess::NotRunning)) {
        try {
            WriteTransaction tx(writer);
            writer.exec(QStringLiteral("DELETE FROM [W_往療]"));
            writer.exec(QStringLiteral("INSERT INTO [W_往療]([行],[前患家名]) VALUES(1,?)"), QString::number(writes));
            tx.commit();
            ++writes;
        } catch (const DbError &e) {
            refused << e.message();
        }
        for (auto &p : printers)
            p->process.waitForFinished(1);
    }
    EXPECT_GT(writes, 0);
    EXPECT_TRUE(refused.isEmpty()) << refused.size() << " writes refused: " << qPrintable(refused.value(0));
    for (auto &p : printers) {
        ASSERT_TRUE(p->process.state() == QProcess::NotRunning || p->process.waitForFinished(RunLimitMs)) << p->id;
        EXPECT_EQ(p->process.exitCode(), 0) << p->id << ' ' << p->process.readAllStandardError().constData();
        EXPECT_EQ(QString::fromUtf8(p->process.readAllStandardOutput()).trimmed(), QStringLiteral("done"));
    }
    for (auto &p : printers) {
        const QFileInfoList files = QDir(p->pdfs.path()).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files);
        EXPECT_EQ(files.size(), Prints) << p->id;
        int wrong = 0;
        for (const QFileInfo &file : files) {
            const QString text = test::pdfTextCompact(file.filePath());
            if (!text.contains(QString::fromUtf8(p->name)) || text.contains(QString::fromUtf8(p->otherName)))
                ++wrong;
        }
        EXPECT_EQ(wrong, 0) << p->id << ": claims without their own patient";
    }
}

} // namespace
