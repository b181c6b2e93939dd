#pragma once

#include "batch/mein_frm.h"
#include "batch/tests/batchfixture.h"
#include "report/printreport.h"
#include "report/printworktables.h"
#include "testsupport/programenv.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kb::test {

// A patient of the printing tests: every row the builders need.
FixtureSheet printablePatient(const char *id, const char *name, int insurance, int welfare = 0, int visits = 0,
                              int report = 0, QList<int> days = dayRange(1, 10));

// Ten batch patients: every claim family, the welfare kinds 1 to 4, two with
// home visits, three with a treatment report (one of them untreated) and one
// (0009) first seen two years ago who needs a condition statement.
QList<FixtureSheet> batchPatients();

// The printing tests of the batch window: an installation with the document
// templates, the window started on it, and every report call recorded.
class PrintingTest : public ::testing::Test, public ScriptedProgram
{
protected:
    ~PrintingTest() override;

    // A fresh installation of the month with the sheets (the ten batch patients
    // by default); claimStyle is M_様式設定.ﾚｾﾌﾟﾄ様式.
    batch::MEIN_Frm *startMonth(const QDate &month, int claimStyle = 1,
                                const QList<FixtureSheet> &sheets = batchPatients());

    void click(batch::MEIN_Frm *w, const char *name);
    // Types the ID into 患者ID, with Enter when asked.
    void typeId(batch::MEIN_Frm *w, const QString &id, bool enter = true);

    // The rows of the table in the work tables the last print filled (kept
    // for the test, PrintWorkTables::keepCopiesIn); -1 when no print made any.
    int rows(const char *table);
    // Those work tables, opened.
    Database lastPrint();
    // A row of the shared work database's table with 患者ID "MARK", to see
    // that no print touches it.
    void mark(const char *table);
    bool marked(const char *table);

    // The template path below the Reports folder.
    static QString fileOf(const ReportCallRecord &r);

    QTemporaryDir pdfs;
    std::unique_ptr<BatchInstall> fx;
    std::vector<std::unique_ptr<batch::MEIN_Frm>> windows;
};

} // namespace kb::test
