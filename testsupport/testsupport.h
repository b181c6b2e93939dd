#pragma once

#include "platform/database.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

// Fixtures shared by the tests of every subsystem.
namespace kb::test {

// A fresh installation in a temporary folder, made by the set-up tool's own
// builder: Exe/ with 環境設定.INI ([DATASOURCE] NAME = the month, [PERSON] NO = 1),
// 印字位置.INI with its defaults, バージョン.ini, ZWork.mdb, Work.mdb,
// 様式設定.mdb and 郵便番号.mdb (the sample addresses), Reports/ and
// Data/yyyymm/ケルボラ.dat of the month.
//
// While it lives, KERBORA_APPLICATION_PATH names its folder (with a trailing
// "/"), so code that reads the install folder finds it; the previous value
// comes back when it is destroyed. The folder is removed afterwards.
//
//     kb::test::TestInstall install(QDate(2024, 10, 1), kb::test::TestInstall::Demo);
//     ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
//     kb::Database month = install.openMonth();
class TestInstall
{
public:
    enum Content { Empty, Demo };

    // `month` is any day of the current month. With Demo the month and the two
    // before it get the demo practice (institution 1, 32 patient sheets).
    explicit TestInstall(const QDate &month = QDate(2024, 10, 1), Content content = Empty);
    ~TestInstall();
    TestInstall(const TestInstall &) = delete;
    TestInstall &operator=(const TestInstall &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QDate month() const { return m_month; }      // the first day of the current month
    QString root() const;                        // the install folder, no trailing "/"
    QString exeFolder() const;                   // root + "/Exe"
    QString dataFolder() const;                  // root + "/Data"
    QString reportsFolder() const;               // root + "/Reports"
    QString monthFolder(const QDate &month = QDate()) const; // Data/yyyymm (default: the current month)
    QString monthDbPath(const QDate &month = QDate()) const; // .../ケルボラ.dat
    QString workDbPath() const;
    QString workTemplatePath() const;
    QString formStyleDbPath() const;
    QString postalDbPath() const;
    QString envIniPath() const;                  // Exe/環境設定.INI
    QString marginIniPath() const;               // Exe/印字位置.INI
    QString versionIniPath() const;              // Exe/バージョン.ini

    // Opens a month database with its password (default: the current month).
    kb::Database openMonth(const QDate &month = QDate()) const;
    // Opens Work.mdb; with linkedTables the form-style and postal databases are
    // attached, so M_様式設定 and M_郵便番号 read as they do through the launcher's links.
    kb::Database openWork(bool linkedTables = true) const;

    // Adds Data/yyyymm/ケルボラ.dat for another month (throws on failure).
    void addMonth(const QDate &month, Content content = Empty);

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QDate m_month;
    QString m_error;
    std::optional<QByteArray> m_previousPath;
};

// The first column of every row of a query, as text (NULL as "").
QStringList column(kb::Database &db, const QString &sql);

// Copies the report templates (*.rpt) of the source tree into reportsFolder,
// as the run command lays them out: those of every <folder>/templates/, or of
// the named folders only, keeping their subfolders (Reports/データ). False
// when a template could not be copied.
bool installReportTemplates(const QString &sourceRoot, const QString &reportsFolder,
                            const QStringList &folders = {});

// A large practice: replaces the month's demo sheets by `sheets` copies of
// them, taken in turn, with the IDs from firstId on, every one marked for the
// batch. Throws DbError.
void copyDemoSheets(kb::Database &month, int sheets, int firstId = 10000);

// Reads the lines a program started by a test writes on its read channel
// into `lines`, until one for which `wanted` holds; false when the program
// ended or `limit` expired first.
bool readLinesUntil(QProcess &process, QStringList &lines, const std::function<bool(const QString &)> &wanted,
                    const QDeadlineTimer &limit);

// The permission bits of a file or folder as octal text ("600", "755"); ""
// when it does not exist. For the checks that patient files are owner-only.
QString modeOf(const QString &path);

// While it lives, the process creates files under the umask 022 of a usual
// desktop session (readable by every account unless the code says otherwise),
// so that a test of owner-only files does not pass by a strict umask alone.
class SessionUmask
{
public:
    SessionUmask();
    ~SessionUmask();
    SessionUmask(const SessionUmask &) = delete;
    SessionUmask &operator=(const SessionUmask &) = delete;

private:
    unsigned m_previous = 0;
};

} // namespace kb::test
