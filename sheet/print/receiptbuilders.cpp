/*
 * Fills the work tables behind the receipt, with or without amounts, and the consent form, from
 * the sheet on screen. Both receipt builders first run the shared claim builders and then replace
 * the rows of the receipt table. Each table is emptied before its new row goes in, so rows of an
 * earlier print do not remain.
 */
#include "sheet/print/receiptbuilders.h"

#include "printdata/printdatacontext.h"

namespace kb::sheet {

// The values carry no column names, so their order must match what the table expects.
QVariantList receiptRow(const QString &patientId, const ReceiptFields &f)
{
    const SheetReceipt &r = f.values;
    return {patientId,
            f.年号,
            r.年.trimmed,
            r.月.trimmed,
            r.日.trimmed,
            QVariant::fromValue(r.材料代),
            r.その他名.trimmed,
            QVariant::fromValue(r.その他),
            r.備考.trimmed};
}

void BuildReceipt(PrintBuild &build, const SheetOnScreen &s, const PrintWindowValues &window, const ReceiptFields &f)
{
    BuildClaimTables(build, s, window);
    build.progress(QStringLiteral("※※　ワークテーブル クリア中　※※"));
    build.emptyTables({"R_レセプト（領収書）"});
    build.insertRow(QStringLiteral("R_レセプト（領収書）"), receiptRow(s.main.患者ID.shown, f));
}

void BuildReceiptWithoutAmounts(PrintBuild &build, const SheetOnScreen &s, const PrintWindowValues &window,
                                const QString &eraName)
{
    // The order matters: the claim row must exist before the update below can blank its day count,
    // dates and amounts.
    BuildBackPageInputs(build, s);
    BuildClaimRow(build, s, window);
    Database &work = build.work();
    // The claim row holds this patient only.
    work.exec(QStringLiteral("UPDATE [R_レセプト] SET 施術日数=0, [施術開始日]='', [施術終了日]='', 自己負担額=0, "
                             "[施術報告書交付料]=0, [（まる福）負担額]=0, [施術総料金]=0"));
    // The tables are emptied and given one bare row each, holding the patient ID plus the base
    // distance or era name, so no treatment or fee figures are written to them.
    build.emptyTables({"R_レセプト（施術内容）", "R_レセプト（往療）", "R_レセプト（領収書）"});
    const QString &id = s.main.患者ID.shown;
    work.exec(QStringLiteral("INSERT INTO [R_レセプト（施術内容）] (患者ID) VALUES(?)"), id);
    work.exec(QStringLiteral("INSERT INTO [R_レセプト（往療）] (患者ID, 往療距離) VALUES(?,?)"), id,
              build.context().CurrentInstitution.往療基準距離);
    work.exec(QStringLiteral("INSERT INTO [R_レセプト（領収書）] (患者ID, 年号名) VALUES(?,?)"), id, eraName);
}

ConsentPatient consentPatientFromScreen(const SheetOnScreen &s)
{
    const SheetMain &m = s.main;
    const SheetDate &birth = m.生年月日;
    // Positional as well: the birth date's era goes as a number but year, month and day as text
    // without padding, and the last value is 0 for massage, 1 otherwise.
    return {m.患者ID.shown,
            m.患者名,
            int(birth.eraCode),
            QString::number(birth.year),
            QString::number(birth.month),
            QString::number(birth.day),
            s.card.郵便番号.shown,
            s.card.住所.shown,
            m.massage() ? 0 : 1};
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
