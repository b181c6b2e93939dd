#include "sheet/print/receiptbuilders.h"

#include "printdata/printdatacontext.h"
#include "sheet/save/valueforms.h"

namespace kb::sheet {

QVariantList receiptRow(const QString &patientId, const ReceiptFields &f)
{
    return {patientId,
            f.年号,
            trimmedText(f.年),
            trimmedText(f.月),
            trimmedText(f.日),
            QVariant::fromValue(numberOf(f.材料代)),
            trimmedText(f.その他名),
            QVariant::fromValue(numberOf(f.その他)),
            trimmedText(f.備考)};
}

void BuildReceipt(PrintBuild &build, const SheetOnScreen &s, const PrintWindowValues &window, const ReceiptFields &f)
{
    BuildClaimTables(build, s, window);
    build.progress(QStringLiteral("※※　ワークテーブル クリア中　※※"));
    build.emptyTables({"R_レセプト（領収書）"});
    build.insertRow(QStringLiteral("R_レセプト（領収書）"), receiptRow(s.main.患者ID, f));
}

void BuildReceiptWithoutAmounts(PrintBuild &build, const SheetOnScreen &s, const PrintWindowValues &window,
                                const QString &eraName)
{
    BuildBackPageInputs(build, s);
    BuildClaimRow(build, s, window);
    Database &work = build.work();
    // The claim row holds this patient only.
    work.exec(QStringLiteral("UPDATE [R_レセプト] SET 施術日数=0, [施術開始日]='', [施術終了日]='', 自己負担額=0, "
                             "[施術報告書交付料]=0, [（まる福）負担額]=0, [施術総料金]=0"));
    build.emptyTables({"R_レセプト（施術内容）", "R_レセプト（往療）", "R_レセプト（領収書）"});
    const QString &id = s.main.患者ID;
    work.exec(QStringLiteral("INSERT INTO [R_レセプト（施術内容）] (患者ID) VALUES(?)"), id);
    work.exec(QStringLiteral("INSERT INTO [R_レセプト（往療）] (患者ID, 往療距離) VALUES(?,?)"), id,
              build.context().CurrentInstitution.往療基準距離);
    work.exec(QStringLiteral("INSERT INTO [R_レセプト（領収書）] (患者ID, 年号名) VALUES(?,?)"), id, eraName);
}

ConsentPatient consentPatientFromScreen(const SheetOnScreen &s)
{
    const MainValues &m = s.main;
    const auto digits = [](const QString &text) { return QString::number(wholeNumberOf(text)); };
    return {m.患者ID,
            rightTrimmedText(m.患者名),
            int(wholeNumberOf(m.年号CD)),
            digits(m.年),
            digits(m.月),
            digits(m.日),
            s.insurance.郵便番号,
            s.insurance.住所,
            m.Opt_マッサージ ? 0 : 1};
}

void BuildConsent(PrintBuild &build, const SheetOnScreen &s, bool patientBlock, bool clinicBlock)
{
    build.progress(QStringLiteral("※※　ワークテーブル クリア中　※※"));
    build.emptyTables({"R_同意書"});
    build.progress(QStringLiteral("※※ 同意書レイアウト 作成中　※※"));
    build.insertRow(QStringLiteral("R_同意書"),
                    consentRow(consentPatientFromScreen(s), patientBlock, clinicBlock, build.context().CurrentInstitution));
}

} // namespace kb::sheet
