// Whole builds on the demo month of a fresh installation: the batch and the
// one-patient selections, the fee state read from the stored sheets, what bad
// stored data gets, and a build that fails part-way.
#include "fees/copaymentstatement.h"
#include "printdata/claimdata.h"
#include "printdata/claimrow.h"
#include "printdata/patientcalcstate.h"
#include "printdata/printdatacontext.h"
#include "printdata/recordbackdata.h"

#include "printdata/tests/demobuild.h"

#include <map>

using namespace kb;

namespace {

using namespace kb::test;

// Reads one patient's stored sheet into ctx.FeeState without building any report table, so a test
// can alter the month database with SQL and look at the fee state that follows from it.
class PrintDataBuildTest : public DemoBuildTest
{
protected:
    // The reference returned is ctx.FeeState itself, not a copy. A later load() or build changes
    // what an earlier reference shows, so a value that must survive the next load has to be copied
    // first.
    FeeCalcState &load(const QString &id)
    {
        // The loader takes a PrintBuild, and runPrintBuild hands one to the callback. The state is
        // read after the call returns, from the context.
        runPrintBuild(ctx, [&](PrintBuild &build) { PatientCalcStateLoader(build).load(id); });
        return ctx.FeeState;
    }
};

// The practitioner names fill a fixed set of places: the demo has one at index 2, while index 3 is
// unused and must read as an empty text.
TEST_F(PrintDataBuildTest, ContextReadsTheInstitution)
{
    EXPECT_EQ(ctx.CurrentMonth, QStringLiteral("2024/10/01"));
    EXPECT_EQ(ctx.CurrentInstitution.施術者名, U("浜田 健一"));
    EXPECT_EQ(ctx.CurrentInstitution.登録記号番号, U("契約39-0012345"));
    EXPECT_EQ(ctx.PractitionerNames[0], U("浜田 健一"));
    EXPECT_EQ(ctx.PractitionerNames[2], U("岡本 誠"));
    EXPECT_EQ(ctx.PractitionerNames[3], QString());
    EXPECT_EQ(ctx.CurrentInstitution.施術報告書交付料, Money::fromYen(480));
}

TEST_F(PrintDataBuildTest, BatchClaimSkipsASheetWithoutItsCardButKeepsItsFeeRows)
{
    markBatch({QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003")});
    // Only the card row goes; 0002 keeps its sheet, its days and its batch mark. The claim row
    // depends on the card, but the five fee tables and the day lines do not, so 0002 must be
    // absent from R_レセプト alone.
    month.exec(QStringLiteral("DELETE FROM [E_受療者票（保険証）] WHERE 患者ID='0002'"));

    BuildClaimData(ctx, QString());

    const QStringList three = {QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003")};
    EXPECT_EQ(column(work, QStringLiteral("SELECT 患者ID FROM [R_レセプト] ORDER BY 患者ID")),
              QStringList({QStringLiteral("0001"), QStringLiteral("0003")}));
    for (const char *table : {"R_レセプト（施術日）", "R_レセプト（施術内容）", "R_レセプト（往療）",
                              "R_レセプト（マッサージ）", "R_レセプト（鍼灸）"}) {
        EXPECT_EQ(column(work, QStringLiteral("SELECT 患者ID FROM [%1] ORDER BY 患者ID").arg(U(table))), three)
            << table;
    }
    EXPECT_EQ(column(work, QStringLiteral("SELECT DISTINCT 患者ID FROM [R_施術録（裏面）M] ORDER BY 患者ID")), three);
    // The whole list is compared, so order and number count too: one clearing text, one extracting
    // text for the entire batch, then an empty text at the end.
    EXPECT_EQ(progress, QStringList({U("※※　[レセプト集計] ワークテーブル クリア中　※※"),
                                     U("※※　[レセプト集計] 印刷データ　抽出中　※※"), QString()}));

    // A second build replaces the rows of the first.
    markBatch({QStringLiteral("0003")});
    BuildClaimData(ctx, QString());
    EXPECT_EQ(column(work, QStringLiteral("SELECT 患者ID FROM [R_レセプト]")), QStringList{QStringLiteral("0003")});
    // The day lines are checked as well as the claim row, because lines left from 0001 or 0002
    // would be added to a later page or total.
    EXPECT_EQ(count(work, QStringLiteral("SELECT COUNT(*) FROM [R_施術録（裏面）M] WHERE 患者ID<>'0003'")), 0);
}

TEST_F(PrintDataBuildTest, ClaimRowReadsBackByColumnName)
{
    BuildClaimData(ctx, QStringLiteral("0001"));

    Statement st = work.prepare(QStringLiteral("SELECT * FROM [R_レセプト]"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(QStringLiteral("患者ID")), QStringLiteral("0001"));
    EXPECT_EQ(st.text(QStringLiteral("患者名")),
              month.scalar(QStringLiteral("SELECT 患者名 FROM [E_受療者票] WHERE 患者ID='0001'"))->toString());
    EXPECT_EQ(st.text(QStringLiteral("保険者名（表示）")), U("（　岬　野　市　）"));
    EXPECT_EQ(st.text(QStringLiteral("施術所名")), U("みさきの鍼灸マッサージ院"));
    EXPECT_EQ(st.text(QStringLiteral("施術者記号番号")), U("契約39-0012345"));
    // The month is stored as one number, year times 100 plus month: 2024 * 100 + 10 = 202410.
    EXPECT_EQ(st.integer(QStringLiteral("処理年月")), 202410);
    EXPECT_EQ(st.integer(QStringLiteral("施術日数")),
              month.scalar(QStringLiteral("SELECT 実日数 FROM [Q_一括出力（患者）] WHERE 患者ID='0001'"))->toLongLong());
    // Claim dates are six digits of era year, month and day without the era: 1 October of 令和6 is
    // 06, 10, 01. The era has its own column (施術開始日（年号）).
    EXPECT_EQ(st.text(QStringLiteral("施術開始日")), QStringLiteral("061001"));
    EXPECT_EQ(st.text(QStringLiteral("施術終了日")), QStringLiteral("061031"));
    EXPECT_TRUE(st.text(QStringLiteral("往療施術者別施術日")).startsWith(U("浜田 美咲：")));
    // The month total is every day line's fee and report fee.
    const Money dayTotal = Money::fromYen(count(work, QStringLiteral(
        "SELECT SUM(合計金額) + SUM(施術報告書交付料) FROM [R_施術録（裏面）M] WHERE 患者ID='0001'")));
    EXPECT_GT(dayTotal, Money());
    EXPECT_EQ(st.money(QStringLiteral("施術総料金")), dayTotal);
    // 2割 (stored 3) of the total.
    EXPECT_EQ(st.money(QStringLiteral("一部負担額")), dayTotal.mulRatio(2, 10).roundYen(2));
    // A build for one patient leaves exactly one claim row, so a second step finds nothing.
    EXPECT_FALSE(st.step());
}

// Day lines are numbered 1, 2, 3 and so on for each patient anew. Filler lines are told apart by
// 往療番号 999 and carry numbers above 100, so ordering by 行 puts them after the day lines.
TEST_F(PrintDataBuildTest, BackPageBatchNumbersEachPatientsLinesAndFillsThePage)
{
    markBatch({QStringLiteral("0001"), QStringLiteral("0003"), QStringLiteral("0004")});
    BuildRecordBackData(ctx, QString());

    EXPECT_EQ(column(work, QStringLiteral("SELECT 患者ID FROM [R_施術録（裏面）H] ORDER BY 患者ID")),
              QStringList({QStringLiteral("0001"), QStringLiteral("0003"), QStringLiteral("0004")}));
    for (const QString &id : {QStringLiteral("0001"), QStringLiteral("0003"), QStringLiteral("0004")}) {
        SCOPED_TRACE(id.toStdString());
        const QStringList lines = column(work, QStringLiteral(
            "SELECT 行 FROM [R_施術録（裏面）M] WHERE 患者ID='%1' AND 往療番号<>999 ORDER BY 行").arg(id));
        ASSERT_FALSE(lines.isEmpty());
        // Position i must hold number i + 1, which catches a gap, a duplicate and a count carried
        // over from the previous patient of the batch.
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].toInt(), i + 1);
        // Every day line counts toward the page, one with only the report fee
        // too (0001 has one), so that the lines come to 20 or 41 and the total
        // prints under them.
        QStringList blanks;
        // The fillers depend only on the number of day lines: 6 lines get 107 to 120, which is 14
        // fillers and 20 lines in all; 23 lines get 201 to 218, which is 18 fillers and 41 in all.
        for (const int n : blankLineNumbers(int(lines.size())))
            blanks << QString::number(n);
        EXPECT_EQ(column(work, QStringLiteral(
                      "SELECT 行 FROM [R_施術録（裏面）M] WHERE 患者ID='%1' AND 往療番号=999 ORDER BY 行").arg(id)),
                  blanks);
        const qsizetype all = lines.size() + blanks.size();
        EXPECT_TRUE(all == 20 || all == 41) << all;
    }
    // This confirms that 0001 really has its one line with a report fee and no treatment amount,
    // the case the page count above relies on.
    EXPECT_EQ(count(work, QStringLiteral("SELECT COUNT(*) FROM [R_施術録（裏面）M] WHERE 患者ID='0001' "
                                         "AND 合計金額=0 AND 施術報告書交付料>0")),
              1);
    Statement h = work.prepare(QStringLiteral("SELECT * FROM [R_施術録（裏面）H] WHERE 患者ID='0003'"));
    ASSERT_TRUE(h.step());
    // The back page prints dates as text with the numbers padded by a blank, unlike the six digits
    // of the claim.
    EXPECT_EQ(h.text(QStringLiteral("施術開始日")), U("令和  6年10月 1日"));
    EXPECT_EQ(h.text(QStringLiteral("施術終了日")), U("令和  6年10月31日"));
    EXPECT_EQ(h.integer(QStringLiteral("まる福種別")), 3);
    // With a welfare kind set, what the patient pays is the co-payment less the part the welfare
    // scheme bears.
    EXPECT_EQ(h.money(QStringLiteral("自己負担額")),
              h.money(QStringLiteral("一部負担額")) - h.money(QStringLiteral("（まる福）負担額")));
    EXPECT_EQ(h.text(QStringLiteral("施術経過所見")), U("経過良好"));
    // Without a welfare kind the patient's own share is not printed.
    EXPECT_EQ(count(work, QStringLiteral("SELECT 自己負担額 FROM [R_施術録（裏面）H] WHERE 患者ID='0001'")), 0);
    // The co-payment is above zero, so the 0 just before comes from the absent welfare kind and
    // not from a sheet without fees.
    EXPECT_GT(count(work, QStringLiteral("SELECT 一部負担額 FROM [R_施術録（裏面）H] WHERE 患者ID='0001'")), 0);

    EXPECT_EQ(progress.first(), U("※※（施術料金 集計）ワークテーブル クリア中　※※"));
    // The back page reports its extracting text once per patient, hence 3 for this batch, where
    // the claim build reports its own once for the whole batch.
    EXPECT_EQ(progress.count(U("※※　[施術録（裏）集計] 印刷データ　抽出中　※※")), 3);
    EXPECT_EQ(progress.last(), QString());
}

// A report issued with its day left empty (stored as Null or 0) or stored out
// of the month is charged like any other: every back page and every month
// statement of the set shows it on a line, and their lines make their totals.
TEST_F(PrintDataBuildTest, EveryBackPageAndStatementAddsUpWithReportsWithoutADay)
{
    const QStringList ids = column(month, QStringLiteral("SELECT 患者ID FROM [E_受療者票] ORDER BY 患者ID"));
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET 一括出力FLG=1"));
    // The patients take these in turn by i % 4: Null, 0, a day past the end of the month, and 15,
    // the only one that is a day of October.
    const QVariant issueDays[] = {QVariant(), 0, 40, 15};
    for (qsizetype i = 0; i < ids.size(); ++i) {
        month.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET 施術報告書FLG=1, [交付日（日）]=? WHERE 患者ID=?"),
                   issueDays[i % 4], ids[i]);
    }
    BuildClaimData(ctx, QString());
    BuildRecordBackData(ctx, QString());
    // The statement comes last, after both builds have filled the work tables, and its totals are
    // then compared with the back page's.
    BuildCopaymentStatement(ctx.FeeState, work, 0, 0);

    const Money fee = ctx.CurrentInstitution.施術報告書交付料;
    ASSERT_GT(fee, Money());
    // Reads one amount for one patient. No row gives zero, so a patient without a page is treated
    // like one whose page charges nothing.
    const auto sum = [this](const QString &sql, const QString &id) {
        Statement st = work.prepare(sql);
        st.bind(1, id);
        return st.step() ? st.money(0) : Money();
    };
    int pages = 0;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString &id = ids[i];
        SCOPED_TRACE(id.toStdString() + " issued on " + issueDays[i % 4].toString().toStdString());
        const Money header = sum(QStringLiteral("SELECT 施術総料金 FROM [R_施術録（裏面）H] WHERE 患者ID=?"), id);
        // Nothing was charged, so there is no sum to compare. The index still moves on, which
        // keeps i % 4 in step with the issue day given to each patient above.
        if (header.isZero())
            continue;
        ++pages;
        EXPECT_EQ(sum(QStringLiteral("SELECT 施術報告書交付料 FROM [R_施術録（裏面）H] WHERE 患者ID=?"), id), fee);
        EXPECT_EQ(sum(QStringLiteral("SELECT SUM(施術報告書交付料) FROM [R_施術録（裏面）M] WHERE 患者ID=?"), id), fee);
        // In SQL a Null operand makes the whole addition Null and SUM passes over it, so IFNULL
        // keeps a line that holds only one of the two amounts in the total.
        EXPECT_EQ(sum(QStringLiteral("SELECT SUM(IFNULL(合計金額,0)+IFNULL(施術報告書交付料,0)) "
                                     "FROM [R_施術録（裏面）M] WHERE 患者ID=?"), id),
                  header);
        // A report without a day of the month stands on the first treatment
        // day's line, never on a line of its own for a day without treatment.
        if (i % 4 != 3) {
            // The inner query finds the patient's lowest line number with a treatment amount. The
            // fee has to be on that very line; the sum checked before would also pass if it stood
            // on another.
            EXPECT_EQ(sum(QStringLiteral("SELECT 施術報告書交付料 FROM [R_施術録（裏面）M] AS m WHERE 患者ID=? AND 行="
                                         "(SELECT MIN(行) FROM [R_施術録（裏面）M] WHERE 患者ID=m.患者ID AND 合計金額>0)"),
                          id),
                      fee);
        }
        EXPECT_EQ(sum(QStringLiteral("SELECT 施術報告書交付料 FROM [R_一部負担金明細書] WHERE 患者ID=?"), id), fee);
        // Each part of the statement is added up and compared with its printed total. None of the
        // parts may be Null, since one Null would make the whole sum Null.
        EXPECT_EQ(sum(QStringLiteral("SELECT 初検料+施術料0金額+施術料1金額+施術料2金額+施術料3金額+施術料4金額+電療金額"
                                     "+変形徒手金額+温罨金額+温電金額+往療金額+特別地域金額+施術報告書交付料 "
                                     "FROM [R_一部負担金明細書] WHERE 患者ID=?"), id),
                  sum(QStringLiteral("SELECT 施術総料金 FROM [R_一部負担金明細書] WHERE 患者ID=?"), id));
        // The month statement and the back page must charge the same total, so this check joins
        // the two documents' separate sums.
        EXPECT_EQ(sum(QStringLiteral("SELECT 施術総料金 FROM [R_一部負担金明細書] WHERE 患者ID=?"), id), header);
    }
    // Patients without a charge are skipped above, so this lower bound keeps the test from passing
    // with hardly a page compared.
    EXPECT_GE(pages, 8);
}

TEST_F(PrintDataBuildTest, OnePatientOutsideTheBatchWithAFirstVisitThisMonth)
{
    // The batch is emptied, so the rows below can only come from the ID handed to the builds.
    markBatch({});
    // 0031 came first on the 3rd of this month and is treated from the 3rd.
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET 転帰=2 WHERE 患者ID='0031'"));
    BuildRecordBackData(ctx, QStringLiteral("0031"));
    BuildClaimData(ctx, QStringLiteral("0031"));

    const FeeCalcState &s = ctx.FeeState;
    EXPECT_EQ(s.FirstVisitDay, 3);
    EXPECT_EQ(s.FirstTreatmentDay, 3);
    // The last day is inserted without padding, so the expected text fits a last treatment day of
    // two digits. The claim's 0610%1 below needs the same.
    EXPECT_EQ(column(work, QStringLiteral("SELECT 施術開始日 || '|' || 施術終了日 FROM [R_施術録（裏面）H]")),
              QStringList{U("令和  6年10月 3日|令和  6年10月%1日").arg(s.LastTreatmentDay)});
    EXPECT_EQ(column(work, QStringLiteral("SELECT 今月初療日 || '|' || 施術開始日 || '|' || 終了日（和暦） FROM [R_レセプト]")),
              QStringList{QStringLiteral("3|061003|0610%1").arg(s.LastTreatmentDay)});
}

TEST_F(PrintDataBuildTest, OnePatientWithoutTreatedDaysGetsAnEmptyPage)
{
    QString noDays;
    // A day counts as treated by either 施術 or 施術B, so both are cleared for all 31 days.
    for (int d = 1; d <= 31; ++d)
        noDays += QStringLiteral("%1施術%2=0, 施術B%2=0").arg(d > 1 ? QStringLiteral(", ") : QString()).arg(d);
    month.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET %1 WHERE 患者ID='0005'").arg(noDays));
    BuildRecordBackData(ctx, QStringLiteral("0005"));
    EXPECT_EQ(column(work, QStringLiteral("SELECT 施術日数 || '|' || 施術開始日 || '|' || 施術終了日 FROM [R_施術録（裏面）H]")),
              QStringList{QStringLiteral("0||")});
    // With no day lines the page still gets its full 20 fillers, as blankLineNumbers(0) gives 101
    // to 120.
    EXPECT_EQ(count(work, QStringLiteral("SELECT COUNT(*) FROM [R_施術録（裏面）M] WHERE 往療番号=999")), 20);

    BuildClaimData(ctx, QStringLiteral("0005"));
    Statement claim = work.prepare(QStringLiteral("SELECT * FROM [R_レセプト]"));
    ASSERT_TRUE(claim.step());
    // The era columns must be empty along with the dates, or the form would show an era with no
    // date after it.
    for (const char *c : {"施術開始日（年号）", "施術開始日", "施術終了日（年号）", "施術終了日", "終了日（年号）", "終了日（和暦）"})
        EXPECT_EQ(claim.text(U(c)), QString()) << c;
    EXPECT_EQ(claim.integer(QStringLiteral("施術日数")), 0);
}

TEST_F(PrintDataBuildTest, InvalidFirstVisitDateGivesNoFirstVisitDay)
{
    month.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET [初療年月日（日）]=32 WHERE 患者ID='0031'"));
    BuildClaimData(ctx, QStringLiteral("0031"));

    EXPECT_EQ(ctx.FeeState.FirstVisitDay, 0);
    // With no valid first visit the period starts on the 1st (061001), whereas the 3rd as first
    // visit gives 061003 in the test above. The western date is left empty and not moved into the
    // next month.
    EXPECT_EQ(column(work, QStringLiteral("SELECT 今月初療日 || '|' || 施術開始日 || '|' || 初療年月日（西暦） FROM [R_レセプト]")),
              QStringList{QStringLiteral("0|061001|")});
}

TEST_F(PrintDataBuildTest, NullsAndApostrophesInTheStoredSheet)
{
    // The name is bound as a parameter, so its apostrophe reaches the table unchanged; the builds
    // then have to carry it through their own statements.
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET 患者名=?, 転帰=NULL, レセプト回数=NULL, 性別=NULL WHERE 患者ID='0002'"),
               U("O'Hara 花子"));
    month.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET ﾚｾﾌﾟﾄ摘要=NULL, [傷病名（付記）]=NULL,"
                              " [初療年月日（年）]=NULL WHERE 患者ID='0002'"));
    month.exec(QStringLiteral("UPDATE [E_受療者票（保険証）] SET 保険者名=NULL WHERE 患者ID='0002'"));

    BuildClaimData(ctx, QStringLiteral("0002"));
    BuildRecordBackData(ctx, QStringLiteral("0002"));

    Statement st = work.prepare(QStringLiteral("SELECT * FROM [R_レセプト]"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(QStringLiteral("患者名")), U("O'Hara 花子"));
    // Null is asked for separately, so that a 0 written by the build is told apart from a column
    // left Null.
    EXPECT_FALSE(st.isNull(QStringLiteral("転帰")));
    EXPECT_EQ(st.integer(QStringLiteral("転帰")), 0);
    EXPECT_EQ(st.integer(QStringLiteral("レセプト回数")), 0);
    EXPECT_FALSE(st.isNull(QStringLiteral("保険者名（表示）")));
    EXPECT_EQ(st.text(QStringLiteral("保険者名（表示）")), QString());
    // The stored remark is Null, yet the claim's remark is not empty: the build adds the treatment
    // line itself, ending in a carriage return.
    EXPECT_EQ(st.text(QStringLiteral("ﾚｾﾌﾟﾄ摘要")), U("１術：はり\r"));
    EXPECT_EQ(column(work, QStringLiteral("SELECT 患者名 FROM [R_施術録（裏面）H]")), QStringList{U("O'Hara 花子")});
}

TEST_F(PrintDataBuildTest, FailedBuildLeavesTheTablesAsTheyWere)
{
    markBatch({QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003")});
    // A first build that succeeds gives the tables contents to lose; with empty tables a failed
    // build that wiped them would look the same.
    BuildClaimData(ctx, QString());
    // Row counts of six tables that the build writes, keyed by table name, so that the states
    // before and after compare as one value.
    const auto snapshot = [this] {
        std::map<QString, qint64> rows;
        for (const char *table : {"R_レセプト", "R_レセプト（施術日）", "R_レセプト（施術内容）", "R_施術録（裏面）M",
                                  "R_施術録（裏面）O", "R_施術録（裏面）H"})
            rows[U(table)] = count(work, QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(U(table)));
        return rows;
    };
    const auto before = snapshot();
    ASSERT_EQ(before.at(U("R_レセプト")), 3);

    // The third patient's claim row fails: the build stops there.
    markBatch({QStringLiteral("0001"), QStringLiteral("0004"), QStringLiteral("0005")});
    // The trigger belongs to the temp schema of this connection, which is why the table is named
    // with main and the trigger is dropped as temp.fail. It fires for 0005 only, so 0001 and 0004
    // come before the failure.
    work.execScript(QStringLiteral(
        "CREATE TEMP TRIGGER fail BEFORE INSERT ON main.[R_レセプト] WHEN NEW.患者ID='0005' "
        "BEGIN SELECT RAISE(ABORT, 'forced failure'); END"));
    // Cleared so that the last text checked below comes from the failing build and not from the
    // earlier one.
    progress.clear();
    try {
        BuildClaimData(ctx, QString());
        FAIL() << "the build succeeded";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("forced failure"))) << e.message().toStdString();
    }
    EXPECT_EQ(snapshot(), before);
    // Counts alone would not do, since both batches have three patients. The IDs show that the old
    // rows are back, not rows of the new batch.
    EXPECT_EQ(column(work, QStringLiteral("SELECT 患者ID FROM [R_レセプト] ORDER BY 患者ID")),
              QStringList({QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003")}));
    EXPECT_EQ(progress.last(), QString());
    // A transaction left open on either connection would get in the way of the next build, which
    // is run below.
    EXPECT_FALSE(work.inTransaction());
    EXPECT_FALSE(month.inTransaction());

    // The connections are fit for the next build.
    work.execScript(QStringLiteral("DROP TRIGGER temp.fail"));
    BuildClaimData(ctx, QString());
    EXPECT_EQ(count(work, QStringLiteral("SELECT COUNT(*) FROM [R_レセプト]")), 3);
}

// --- The fee state read from the stored sheet --------------------------------

TEST_F(PrintDataBuildTest, BurdenRatioToTenths)
{
    // Pairs of stored code and tenths borne. Different codes can share a burden (1 and 2 give 3, 3
    // and 4 give 2), and 9 gives none.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 3}, {2, 3}, {3, 2}, {4, 2}, {9, 0}};
    for (const auto &[stored, tenths] : cases) {
        month.exec(QStringLiteral("UPDATE [E_受療者票] SET 負担割合=? WHERE 患者ID='0003'"), stored);
        EXPECT_EQ(load(QStringLiteral("0003")).BurdenTenths, tenths) << stored;
    }
    // A code no burden stands for, Null or empty: the insurance kind's burden,
    // as the sheet's window keeps it (3割 for a kind neither late-elderly nor
    // without burden).
    const QVariant kind = month.scalar(QStringLiteral("SELECT MIN(保険種別ｺｰﾄﾞ) FROM [M_保険種別] "
                                                      "WHERE 老人保健FLG=0 AND 負担なしFLG=0")).value_or(QVariant());
    // MIN over no matching kind yields Null, so without this check the loop below would test a
    // sheet with no insurance kind.
    ASSERT_FALSE(kind.isNull());
    for (const QVariant &stored : {QVariant(7), QVariant(), QVariant(QString())}) {
        month.exec(QStringLiteral("UPDATE [E_受療者票] SET 負担割合=?, 保険種別ｺｰﾄﾞ=? WHERE 患者ID='0003'"), stored, kind);
        EXPECT_EQ(load(QStringLiteral("0003")).BurdenTenths, 3) << stored.toString().toStdString();
    }
}

// The demo's 後期高齢者 bear elderly burdens: their claims mark 高一 (8), or 0
// for 老3割, and never the 4 of a child under school age.
TEST_F(PrintDataBuildTest, DemoLateElderlyClaimsMarkAnElderlyBurden)
{
    const QStringList elderly = column(month, QStringLiteral("SELECT 患者ID FROM [E_受療者票] WHERE 保険種別ｺｰﾄﾞ=1 "
                                                             "ORDER BY 患者ID"));
    ASSERT_FALSE(elderly.isEmpty());
    markBatch(elderly);
    BuildClaimData(ctx, QString());
    QStringList marks;
    for (const QString &id : elderly) {
        const QString burden = month.scalar(QStringLiteral("SELECT 負担割合 FROM [E_受療者票] WHERE 患者ID=?"), id)
                                   .value_or(QVariant())
                                   .toString();
        const QString mark = work.scalar(QStringLiteral("SELECT 本人家族区分 FROM [R_レセプト] WHERE 患者ID=?"), id)
                                 .value_or(QVariant())
                                 .toString();
        // Each entry reads ID, stored burden and printed mark, such as 0001:4>8. The list serves
        // the check of the four named patients and is printed whole when that fails.
        marks << id + QLatin1Char(':') + burden + QLatin1Char('>') + mark;
        EXPECT_EQ(mark, burden == QStringLiteral("1") ? QStringLiteral("0") : QStringLiteral("8")) << qPrintable(id);
    }
    // 0001, 0006, 0026 and 0031 bear 老2割.
    for (const char *id : {"0001", "0006", "0026", "0031"})
        EXPECT_TRUE(marks.contains(QStringLiteral("%1:4>8").arg(QLatin1String(id)))) << qPrintable(marks.join(u' '));
}

TEST_F(PrintDataBuildTest, AcupunctureSettingsAndDayCounts)
{
    // 0006: needle and moxibustion with electrotherapy on its days. Day 1
    // becomes needle only, day 2 moxibustion only, day 3 electrotherapy alone,
    // which is no treated day and so no electrotherapy day either.
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET 鍼灸電療='101', 鍼灸施術内容ｺｰﾄﾞ=3 WHERE 患者ID='0006'"));
    QString noElectro;
    // Electrotherapy is cleared on every day first and then set on day 3 alone by the next
    // statement. In the other order day 3 would lose it too.
    for (int d = 1; d <= 31; ++d)
        noElectro += QStringLiteral("%1温罨%2=0").arg(d > 1 ? QStringLiteral(",") : QString()).arg(d);
    month.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET %1 WHERE 患者ID='0006'").arg(noElectro));
    month.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET 施術1=1, 施術B1=0, 施術2=0, 施術B2=1,"
                              " 施術3=0, 施術B3=0, 温罨3=1 WHERE 患者ID='0006'"));
    int bothDays = 0;
    {
        Statement grid = month.prepare(QStringLiteral("SELECT * FROM [E_受療者票（施術）] WHERE 患者ID='0006'"));
        ASSERT_TRUE(grid.step());
        // Counting starts at day 4 because days 1 to 3 were set by hand. The block closes the
        // statement before the sheet is loaded.
        for (int d = 4; d <= 31; ++d)
            bothDays += grid.integer(QStringLiteral("施術%1").arg(d)) > 0 && grid.integer(QStringLiteral("施術B%1").arg(d)) > 0;
    }
    ASSERT_GT(bothDays, 0);
    const FeeCalcState &s = load(QStringLiteral("0006"));
    EXPECT_EQ(s.施術種別, 1);
    EXPECT_EQ(s.術数, 2);
    // The stored 101 is read digit by digit: needle on, moxibustion device off, light device on.
    EXPECT_EQ(s.電気針FLG, 1);
    EXPECT_EQ(s.電気温灸器FLG, 0);
    EXPECT_EQ(s.電気光線器具FLG, 1);
    EXPECT_EQ(s.NeedleOnlyDays, 1);
    EXPECT_EQ(s.MoxaOnlyDays, 1);
    EXPECT_EQ(s.ElectroDayCount, 0);
    // Days 1 and 2 add one each to the days with both treatments. Day 3 adds nothing, as
    // electrotherapy alone is no treated day.
    EXPECT_EQ(s.施術日数, bothDays + 2);
    EXPECT_EQ(s.ﾏｯｻｰｼﾞ部位数, 0);

    // Content code 3 counted as two techniques above; code 2 counts as one, although the days
    // still hold both marks.
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET 鍼灸施術内容ｺｰﾄﾞ=2 WHERE 患者ID='0006'"));
    EXPECT_EQ(load(QStringLiteral("0006")).術数, 1);
}

TEST_F(PrintDataBuildTest, MassageSettingsNeedTheirCounts)
{
    // 0009, massage with two area sets: with the first count 0 neither set counts.
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET ﾏｯｻｰｼﾞ部位数=0, ﾏｯｻｰｼﾞ部位数2=2, 変形徒手肢数=2,"
                              " [変形徒手（右上肢）]=1, [変形徒手（左上肢）]=1, 温罨法等=2 WHERE 患者ID='0009'"));
    month.exec(QStringLiteral("UPDATE [E_受療者票（人体図）] SET 後腰=1, 前右腕=1, 前左腕=0, 前右足=0, 前左足=0,"
                              " 後腰2=1, 前右腕2=0 WHERE 患者ID='0009'"));
    month.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET 施術報告書FLG=0, [交付日（日）]=15 WHERE 患者ID='0009'"));
    FeeCalcState &s = load(QStringLiteral("0009"));
    EXPECT_EQ(s.ﾏｯｻｰｼﾞ部位数, 0);
    EXPECT_EQ(s.ﾏｯｻｰｼﾞ部位数2, 0);
    EXPECT_EQ(s.RegionSet1, (std::array<int, 5>{}));
    EXPECT_EQ(s.RegionSet2, (std::array<int, 5>{}));
    EXPECT_EQ(s.変形徒手肢数, 2);
    EXPECT_EQ(s.DeformityPresent, 1);
    EXPECT_EQ(s.DeformityLimbs, (std::array<int, 4>{1, 1, 0, 0}));
    EXPECT_EQ(s.温罨法等, 2);
    // The issue day 15 is still stored, but with the report flag at 0 neither the fee nor the day
    // may reach the fee state.
    EXPECT_EQ(s.ReportFee, Money());
    EXPECT_EQ(s.ReportIssueDay, 0);

    month.exec(QStringLiteral("UPDATE [E_受療者票] SET ﾏｯｻｰｼﾞ部位数=1 WHERE 患者ID='0009'"));
    month.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET 施術報告書FLG=1 WHERE 患者ID='0009'"));
    // The result is not taken here because s already refers to ctx.FeeState and shows the new
    // values.
    load(QStringLiteral("0009"));
    EXPECT_EQ(s.ﾏｯｻｰｼﾞ部位数, 1);
    // The second count was 2 all along; it takes effect only now that the first is no longer 0.
    EXPECT_EQ(s.ﾏｯｻｰｼﾞ部位数2, 2);
    // The places are 後腰, 前右腕, 前左腕, 前右足, 前左足, so the two marked on the chart come first. In the
    // second set only 後腰2 is marked.
    EXPECT_EQ(s.RegionSet1, (std::array<int, 5>{1, 1, 0, 0, 0}));
    EXPECT_EQ(s.RegionSet2, (std::array<int, 5>{1, 0, 0, 0, 0}));
    EXPECT_EQ(s.ReportFee, Money::fromYen(480));
    EXPECT_EQ(s.ReportIssueDay, 15);
}

TEST_F(PrintDataBuildTest, PlacesFollowTheStoredRowsUpToThirty)
{
    // 0001 gets 32 places; the day columns name the 17th, the 30th and the 31st.
    month.exec(QStringLiteral("DELETE FROM [E_往療] WHERE 患者ID='0001'"));
    for (int n = 32; n >= 1; --n) // stored out of order: 行 decides
        month.exec(QStringLiteral("INSERT INTO [E_往療](患者ID, 行, 前患家名, 住所, 距離, 特別地域FLG)"
                                  " VALUES('0001', ?, ?, ?, ?, 0)"),
                   n, QStringLiteral("家%1").arg(n), QStringLiteral("住所%1").arg(n), 0.5 * n);
    month.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET 施術1=1, 前患家名1='家17', 施術2=1, 前患家名2='家30',"
                              " 施術3=1, 前患家名3='家31', 施術4=0, 施術B4=0, 前患家名4='家5' WHERE 患者ID='0001'"));
    const FeeCalcState &s = load(QStringLiteral("0001"));
    // Index 0 is the treatment office itself with the institution's address, so the patient's
    // places begin at 1 and a day's 往療番号 is the place's own number.
    EXPECT_EQ(s.VisitPlaces[0].前患家名, U("施術所"));
    EXPECT_EQ(s.VisitPlaces[0].住所, ctx.CurrentInstitution.所在地);
    EXPECT_EQ(s.Days[0].往療番号, 17);
    // The distance was stored as half a kilometre times the line number: 0.5 * 17 = 8.5.
    EXPECT_EQ(s.Days[0].距離, Distance::ofKm(8.5));
    EXPECT_EQ(s.Days[0].住所, U("住所17"));
    EXPECT_EQ(s.Days[1].往療番号, 30);
    EXPECT_EQ(s.Days[2].前患家名, QString()); // beyond the 30 places: not one of the sheet's places
    EXPECT_EQ(s.Days[2].往療番号, 0);
    EXPECT_EQ(s.Days[2].距離, Distance());
    EXPECT_EQ(s.Days[3].前患家名, QString()); // a place without a treatment is no visit
    EXPECT_EQ(s.Days[30].日, 31);
}

TEST(PrintDataRules, ElectroFlagsAndFirstVisitDay)
{
    // The digits are needle, moxibustion device, light device and are matched from the right: a
    // lone 1 means the light device, as 001 would. Anything but a 1 leaves its flag off.
    const struct { const char *stored; sheet::ElectroTreatments flags; } electro[] = {
        {"101", {true, false, true}}, {"1", {false, false, true}}, {"010", {false, true, false}},
        {"", {false, false, false}}, {"ab1", {false, false, true}}, {"2", {false, false, false}}};
    for (const auto &c : electro)
        EXPECT_EQ(sheet::electroOfStored(QString::fromUtf8(c.stored)), c.flags) << c.stored;

    const QString october = QStringLiteral("2024/10/01");
    EXPECT_EQ(firstVisitDayInMonth(U("令和"), 6, 10, 12, october), 12);
    EXPECT_EQ(firstVisitDayInMonth(U("令和"), 6, 9, 12, october), 0);
    // 平成36 is past the end of that era but still counts as 1988 + 36 = 2024, so the visit falls in
    // the month.
    EXPECT_EQ(firstVisitDayInMonth(U("平成"), 36, 10, 12, october), 12);
    EXPECT_EQ(firstVisitDayInMonth(U("令和"), 6, 10, 32, october), 0);
    EXPECT_EQ(firstVisitDayInMonth(QString(), 0, 0, 0, october), 0);
    EXPECT_EQ(firstVisitDayInMonth(U("不詳"), 6, 10, 12, october), 0);
}

TEST(PrintDataRules, PeriodTextsAndBlankLines)
{
    EXPECT_EQ(periodText(QDate(2024, 5, 1), 1), U("令和  6年 5月 1日"));
    EXPECT_EQ(periodText(QDate(2024, 5, 1), 31), U("令和  6年 5月31日"));
    EXPECT_EQ(periodText(QDate(2028, 11, 1), 3), U("令和 10年11月 3日"));
    // The first year of an era is printed as the number 1: 2019 - 2018 = 1.
    EXPECT_EQ(periodText(QDate(2019, 5, 1), 7), U("令和  1年 5月 7日"));

    const auto range = [](int from, int to) {
        QList<int> r;
        for (int i = from; i <= to; ++i)
            r << i;
        return r;
    };
    // A page holds 20 lines, and fillers continue the count from 100: 6 lines leave 107 to 120.
    // Beyond 20 the lines run to 41 and fillers start at 201, so 25 lines need 41 - 25 = 16, up to
    // 216. Exactly 20 or 41 lines need none.
    EXPECT_EQ(blankLineNumbers(6), range(107, 120));
    EXPECT_EQ(blankLineNumbers(5), range(106, 120));
    EXPECT_EQ(blankLineNumbers(0), range(101, 120));
    EXPECT_EQ(blankLineNumbers(20), QList<int>());
    EXPECT_EQ(blankLineNumbers(23), range(201, 218));
    EXPECT_EQ(blankLineNumbers(25), range(201, 216));
    EXPECT_EQ(blankLineNumbers(41), QList<int>());
}

} // namespace
