#pragma once

// What the print-data build tests share: readable QString output, small
// query helpers and a fixture of the demo month of a fresh installation.
#include "printdata/printdatacontext.h"

#include "platform/database.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace kb::test {

inline QString U(const char *utf8) { return QString::fromUtf8(utf8); }

inline qint64 count(Database &db, const QString &sql)
{
    return db.scalar(sql).value_or(QVariant(0)).toLongLong();
}

// The demo installation of 2024/10 with its month and work databases open in
// a context that records the progress texts.
class DemoBuildTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
        month = install.openMonth();
        work = install.openWork();
        ctx.MonthConnection = &month;
        ctx.WorkConnection = &work;
        ASSERT_TRUE(ctx.readInstitution());
        ctx.DataFolder = install.dataFolder();
        ctx.showProgress = [this](const QString &text) { progress << text; };
    }

    // Marks exactly these patients for batch printing.
    void markBatch(const QStringList &ids)
    {
        month.exec(QStringLiteral("UPDATE [E_受療者票] SET 一括出力FLG=0"));
        for (const QString &id : ids)
            month.exec(QStringLiteral("UPDATE [E_受療者票] SET 一括出力FLG=1 WHERE 患者ID=?"), id);
    }

    TestInstall install{QDate(2024, 10, 1), TestInstall::Demo};
    Database month;
    Database work;
    PrintDataContext ctx;
    QStringList progress;
};

} // namespace kb::test
