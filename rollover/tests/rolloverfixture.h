#pragma once

#include "common/apppaths.h"
#include "platform/database.h"
#include "platform/messageservice.h"
#include "report/printreport.h"
#include "rollover/rolloverrun.h"
#include "testsupport/programenv.h"
#include "testsupport/testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

namespace kb::test {

// An installation whose latest month is `latest`, with the message boxes
// scripted, the program's end observed instead of done and prints recorded.
class RolloverEnv : public ScriptedProgram
{
public:
    explicit RolloverEnv(const QDate &latest = QDate(2024, 4, 1), TestInstall::Content content = TestInstall::Empty)
    {
        install = std::make_unique<TestInstall>(latest, content);
        GetApplicationPath();
        ReportRecorder::start(m_prints.path());
        ReportRecorder::clear();
    }
    ~RolloverEnv()
    {
        rollover::setCheckpointHook({});
        ReportRecorder::stop();
    }

    QDate latest() const { return install->month(); }
    QDate next() const { return install->month().addMonths(1); }

    // The list templates of the source tree, installed into Reports/.
    void installListTemplates() const
    {
        installReportTemplates(qEnvironmentVariable("KERBORA_TEST_SOURCE_DIR", QStringLiteral(KERBORA_SOURCE_DIR)),
                               install->reportsFolder(), {QStringLiteral("launcher")});
    }

    // What start-up would find for the latest month, without the window.
    rollover::RolloverSetup setup(bool lists = false) const
    {
        rollover::RolloverSetup s;
        s.installFolder = appPaths().InstallFolder;
        s.dataFolder = appPaths().DataFolder;
        s.latestFolder = latest().toString(QStringLiteral("yyyyMM"));
        s.latestMonth = latest();
        s.newMonth = next();
        s.listFlag = lists;
        return s;
    }

    rollover::RolloverOutcome run(bool lists = false)
    {
        Database work = install->openWork();
        return rollover::RunMonthlyRollOver(setup(lists), work, {});
    }

    // Inserts one row with the given columns (names from the tests' own lists).
    static void insert(Database &db, const QString &table, const QVariantMap &values)
    {
        QStringList columns, marks;
        for (auto it = values.begin(); it != values.end(); ++it) {
            columns << QLatin1Char('[') + it.key() + QLatin1Char(']');
            marks << QStringLiteral("?");
        }
        Statement st = db.prepare(QStringLiteral("INSERT INTO [%1] (%2) VALUES (%3)")
                                      .arg(table, columns.join(u','), marks.join(u',')));
        int i = 0;
        for (const QVariant &v : values)
            st.bind(++i, v);
        st.exec();
    }

    // The rows of a query, cells joined by separator; NULL cells as nullText.
    static QStringList queryRows(Database &db, const QString &sql, QChar separator = u'|',
                                 const QString &nullText = QString())
    {
        QStringList rows;
        Statement st = db.prepare(sql);
        while (st.step()) {
            QStringList cells;
            for (int c = 0; c < st.columnCount(); ++c)
                cells << (st.isNull(c) ? nullText : st.text(c));
            rows << cells.join(separator);
        }
        return rows;
    }

    // The rows of a table in stored order.
    static QStringList dumpTable(Database &db, const QString &table)
    {
        return queryRows(db, QStringLiteral("SELECT * FROM [%1] ORDER BY rowid").arg(table), u'|',
                         QStringLiteral("<null>"));
    }

    // Every table of a database but the excluded ones, as "table: row" lines.
    static QStringList dump(Database &db, const QStringList &excluded = {})
    {
        QStringList lines;
        Statement tables =
            db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
        while (tables.step()) {
            const QString table = tables.text(0);
            if (excluded.contains(table))
                continue;
            for (const QString &row : dumpTable(db, table))
                lines << table + QStringLiteral(": ") + row;
        }
        return lines;
    }

    QStringList dumpMonth(const QDate &month, const QStringList &excluded = {}) const
    {
        Database db = install->openMonth(month);
        return dump(db, excluded);
    }

    // Every entry below Data/ (hidden ones included) with a hash of each file.
    QStringList dataListing() const
    {
        QStringList entries;
        QDirIterator it(install->dataFolder(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        const QDir base(install->dataFolder());
        while (it.hasNext()) {
            const QString path = it.next();
            QString entry = base.relativeFilePath(path);
            if (it.fileInfo().isFile())
                entry += QLatin1Char(' ') + fileHash(path);
            entries << entry;
        }
        entries.sort();
        return entries;
    }

    static QString fileHash(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("<unreadable>");
        return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }

    std::unique_ptr<TestInstall> install;

private:
    QTemporaryDir m_prints;
};

} // namespace kb::test
