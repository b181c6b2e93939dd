// Two programs of one installation print the claims of two patients in a
// loop, as the 個別印刷 button does, each a process of its own: every
// document carries its own patient, and neither program fails.
#include "batch/tests/printfixture.h"
#include "report/tests/pdftext.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    for (auto &p : printers) {
        ASSERT_TRUE(p->process.waitForFinished(RunLimitMs)) << p->id;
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
