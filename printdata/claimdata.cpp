/*
 * Builds the claim rows of one run inside a single runPrintBuild: it empties the work tables,
 * lists the patients, then for each of them loads the calculation state, writes the sub-tables and
 * composes and inserts one R_レセプト row. The practice part of the input is read once and reused,
 * while sheet, kind and print setting are replaced for each patient. The fee state in the context
 * is shared by these steps, so the order inside the loop matters.
 */
#include "printdata/claimdata.h"

#include "fees/claimsubtables.h"
#include "printdata/patientcalcstate.h"
#include "printdata/printdatacontext.h"
#include "schema/schema.h"

namespace kb {

ClaimRowInput practiceClaimInput(PrintBuild &build)
{
    PrintDataContext &ctx = build.context();
    ClaimRowInput input;
    {
        Statement practice = build.month().prepare(QStringLiteral("SELECT * FROM [Q_施術者]"));
        if (practice.step())
            input.practice = claimPracticeFromView(practice);
    }
    // The numbers as the program read them at start-up.
    const InstitutionValues &institution = ctx.CurrentInstitution;
    // These four replace what claimPracticeFromView has just read, so they must stay after the
    // view's step; they are set even when the view has no row.
    input.practice.登録記号番号 = institution.登録記号番号;
    input.practice.免許番号鍼 = institution.免許番号鍼;
    input.practice.免許番号灸 = institution.免許番号灸;
    input.practice.免許番号ﾏｯｻｰｼﾞ = institution.免許番号ﾏｯｻｰｼﾞ;
    input.currentMonth = ctx.CurrentMonth;
    input.practitionerNames = ctx.PractitionerNames;
    input.applicantNamePrint = ctx.ApplicantNamePrint;
    input.welfareClinicNamePrint = ctx.WelfareClinicNamePrint;
    input.prefectureNumber = schema::editionPrefectureNumber();
    // A pointer, not a copy: each patient's composeClaimRow reads the state as it stands at that
    // moment, and the context must outlive the input.
    input.fees = &ctx.FeeState;
    return input;
}

void BuildClaimData(PrintDataContext &ctx, const QString &patientId)
{
    runPrintBuild(ctx, [&](PrintBuild &build) {
        ClaimRowInput input = practiceClaimInput(build);

        build.progress(QStringLiteral("※※　[レセプト集計] ワークテーブル クリア中　※※"));
        build.emptyTables({"R_レセプト", "R_レセプト（施術日）", "R_レセプト（マッサージ）", "R_レセプト（鍼灸）",
                           "R_レセプト（往療）", "R_レセプト（施術内容）", "R_施術録（裏面）M",
                           "R_施術録（裏面）O"});
        ctx.HeldOnClaimRows->clear();

        build.progress(QStringLiteral("※※　[レセプト集計] 印刷データ　抽出中　※※"));
        QStringList patients;
        {
            Statement list = build.selectPatients(QStringLiteral("Q_一括出力（患者）"), QStringLiteral("患者ID"),
                                                  {patientId});
            while (list.step())
                patients << list.text(0);
        }

        PatientCalcStateLoader loader(build);
        // One writer for the run: its statements are prepared once, not for each patient.
        ClaimSubTableWriter subTables(build.work());
        Statement claimView = build.month().prepare(
            QStringLiteral("SELECT * FROM [Q_一括出力（レセプト）] WHERE 患者ID=?"));
        Statement printSetting = build.month().prepare(
            QStringLiteral("SELECT 支払機関, 委任, 施術者番号 FROM [M_印刷設定] WHERE 保険者番号=?"));
        Statement row = build.prepareInsert(QStringLiteral("R_レセプト"), ClaimColumnCount);

        const ClaimRowOptions options = ClaimRowOptions::storedSheet();
        RowColumns claimColumns;
        for (const QString &id : patients) {
            loader.load(id);
            // Stays ahead of the view check, so that a patient the view does not return still gets
            // sub-table rows.
            subTables.write(ctx.FeeState, id);

            claimView.reset();
            claimView.bind(1, id);
            if (!claimView.step())
                continue;
            // The view joins the kind by its code; the kind's columns come with the row.
            if (claimColumns.isEmpty())
                claimColumns = RowColumns(claimView);
            input.sheet = claimSheetFromView(claimView, claimColumns);
            // Must come after the sheet is read and before the row is composed, which derives
            // several columns from these codes.
            takeChargedCodes(input.sheet, loader.sheet());
            input.kind = {claimView.text(claimColumns[QStringLiteral("保険制度")]),
                          int(claimView.integer(claimColumns[QStringLiteral("制度FLG")])),
                          int(claimView.integer(claimColumns[QStringLiteral("老人保健FLG")])),
                          int(claimView.integer(claimColumns[QStringLiteral("ﾚｾﾌﾟﾄ支払機関")])),
                          int(claimView.integer(claimColumns[QStringLiteral("ﾚｾﾌﾟﾄ代理人")])),
                          claimView.text(claimColumns[QStringLiteral("保険種別名")])};
            claimView.reset();

            printSetting.reset();
            printSetting.bind(1, input.sheet.保険者番号);
            // Cleared first, or an insurer without a settings row would take over the settings of
            // the patient before.
            input.printSetting.reset();
            if (printSetting.step())
                input.printSetting = ClaimPrintSetting{int(printSetting.integer(0)), int(printSetting.integer(1)),
                                                       int(printSetting.integer(2))};
            printSetting.reset();

            const ComposedClaim claim = composeClaimRow(input, options);
            // The flag is a result of composing the row, so the fee state can only receive it
            // here.
            ctx.FeeState.DelegationFlag = claim.reimbursement;
            ctx.HeldOnClaimRows->insert(id, claim.row.held);
            row.reset();
            // Parameters and row positions both count from 1, in the order of claimColumnNames.
            for (int i = 1; i <= ClaimColumnCount; ++i)
                row.bind(i, claim.row.at(i));
            row.exec();
        }
    });
}

} // namespace kb
