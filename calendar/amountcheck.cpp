#include "calendar/amountcheck.h"

#include "common/apppaths.h"
#include "fees/claimsubtables.h"
#include "platform/ownerfiles.h"
#include "report/printreport.h"
#include "sheet/days/dayrules.h"
#include "sheet/save/storedsheet.h"

#include <QFile>
#include <QTemporaryDir>

namespace kb::calendar {

namespace {

const QStringList WorkTablesInOrder = {
    QStringLiteral("R_施術録（裏面）M"),      QStringLiteral("R_施術録（裏面）O"),
    QStringLiteral("R_レセプト"),             QStringLiteral("R_レセプト（往療）"),
    QStringLiteral("R_レセプト（施術日）"),   QStringLiteral("R_レセプト（施術内容）"),
    QStringLiteral("R_レセプト（マッサージ）"), QStringLiteral("R_レセプト（鍼灸）")};

} // namespace

int feeSetOf(Database &month, std::optional<int> insuranceCode)
{
    if (!insuranceCode)
        return 0;
    const std::optional<QVariant> v =
        month.scalar(QStringLiteral("SELECT 料金FLG FROM M_保険種別 WHERE 保険種別ｺｰﾄﾞ=?"), *insuranceCode);
    return v ? v->toInt() : 0;
}

void fillFeeInputs(FeeCalcState &state, const AmountCheckInput &in, int 料金FLG)
{
    state.clearPatientInputs();
    state.ReportFee = Money();
    state.CurrentMonth = in.currentMonth.toString(QStringLiteral("yyyy/MM/dd"));
    state.往療基準距離 = in.往療基準距離;
    state.MonthRoundingMode = in.monthRoundingMode;
    state.ReportFeeUnit = in.reportFeeUnit;
    const LoadedSheet &sheet = in.sheet;
    if (sheet.massage()) {
        state.施術種別 = 0;
        state.ﾏｯｻｰｼﾞ部位数 = sheet.massageRegions;
        const RegionFlags set1 = massageRegionsOf(sheet.chart);
        for (int k = 0; k < MassageRegionCount; ++k)
            state.RegionSet1[size_t(k)] = set1[size_t(k)] ? 1 : 0;
        if (sheet.massageRegions2) {
            state.ﾏｯｻｰｼﾞ部位数2 = *sheet.massageRegions2;
            const RegionFlags set2 = massageRegionsOf(sheet.chart2);
            for (int k = 0; k < MassageRegionCount; ++k)
                state.RegionSet2[size_t(k)] = set2[size_t(k)] ? 1 : 0;
        }
        // A massage sheet always carries its limb count to the fees, 0 without deformity correction.
        state.DeformityPresent = 1;
        state.変形徒手肢数 = sheet.deformityLimbCount;
        for (int k = 0; k < DeformityLimbCount; ++k)
            state.DeformityLimbs[size_t(k)] = sheet.deformityLimbs[size_t(k)];
        state.温罨法等 = int(sheet::hotCompressCode(sheet.hot));
    } else {
        state.施術種別 = 1;
        state.鍼灸施術内容ｺｰﾄﾞ = sheet.acupunctureContent;
        state.術数 = (state.鍼灸施術内容ｺｰﾄﾞ == 1 || state.鍼灸施術内容ｺｰﾄﾞ == 2) ? 1 : 2;
        state.電気針FLG = sheet.electroNeedle ? 1 : 0;
        state.電気温灸器FLG = sheet.electroMoxaHeater ? 1 : 0;
        state.電気光線器具FLG = sheet.electroLight ? 1 : 0;
    }
    state.往療種別 = sheet.homeVisits() ? 1 : 0;
    if (sheet.reportIssued)
        state.ReportFee = in.reportFeeUnit;
    state.BurdenTenths = sheet::burdenTenths(sheet.burden);
    state.料金FLG = 料金FLG;
    if (const std::optional<int> day = firstVisitDayInMonth(sheet.firstVisit, in.currentMonth))
        state.FirstVisitDay = *day;

    for (int k = 0; k < kVisitPlaceCount; ++k) {
        const VisitPlace &p = in.places[size_t(k)];
        state.VisitPlaces[size_t(k)] = {p.name, p.address, p.distance, p.specialArea};
    }
    for (int i = 0; i < in.cells.size() && i < kDayCount; ++i) {
        const sheet::DayCell &c = in.cells[i];
        DayRecord &d = state.Days[size_t(i)];
        d.日 = i + 1;
        if (!c.treated())
            continue;
        if (c.施術A)
            d.施術 = kb::days::storedCode(c.施術FLG);
        d.施術B = c.施術B ? 1 : 0;
        d.温罨 = c.施術C ? 1 : 0;
        if (!c.前患家名.isEmpty()) {
            d.前患家名 = c.前患家名;
            if (c.訪問)
                d.同一算定 = kb::days::storedCode(c.訪問Group);
            for (int k = 0; k < kVisitPlaceCount; ++k) {
                const kb::VisitPlace &p = state.VisitPlaces[size_t(k)];
                if (p.前患家名 == c.前患家名) {
                    d.往療番号 = k;
                    d.距離 = p.距離;
                    d.住所 = p.住所;
                    d.特別地域FLG = p.特別地域FLG;
                    break;
                }
            }
        }
        d.往療順 = c.施術者番号.isEmpty() ? 0 : c.施術者番号.toInt();
        if (state.施術種別 == 1 && c.施術C)
            ++state.ElectroDayCount;
    }
    state.初検料FLG = in.初検料なし ? 1 : 0;
}

QString runAmountCheck(Database &month, const AmountCheckInput &in,
                       const std::function<void(const QString &)> &status, QWidget *parent)
{
    auto show = [&status](const QString &text) {
        if (status)
            status(text);
    };
    // A private copy of the work template: the shared Work.mdb belongs to the printing programs.
    const QString workPath = appPaths().WorkDbPath;
    const QString templatePath = workPath.left(workPath.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("ZWork.mdb");
    QTemporaryDir scratchFolder;
    const QString scratchPath = scratchFolder.filePath(QStringLiteral("金額確認.mdb"));
    if (!scratchFolder.isValid() || !copyOwnerOnly(templatePath, scratchPath))
        return QStringLiteral("ワークデータベースを作成できません。(%1)").arg(templatePath);
    try {
        Database work;
        work.open(scratchPath, std::nullopt, Database::OpenMode::ReadWrite);
        FeeCalcState state;
        fillFeeInputs(state, in, feeSetOf(month, in.sheet.insuranceCode));
        show(QStringLiteral("※※　ワークテーブル クリア中　※※"));
        for (const QString &table : WorkTablesInOrder)
            work.exec(QStringLiteral("DELETE FROM ") + quoteIdentifier(table));
        CalcMonthFees(state, month, work, in.patientId, state.CurrentMonth);
        BuildClaimSubTables(state, work, in.patientId);
        work.exec(QStringLiteral("INSERT INTO \"R_レセプト\"(患者ID, 施術種別, 負担割合, 施術報告書交付料, 施術総料金, "
                                 "一部負担額) VALUES(?, ?, ?, ?, ?, ?)"),
                  in.patientId, state.施術種別, state.BurdenTenths, state.ReportFee, state.施術総料金,
                  state.一部負担額);
        show(QStringLiteral("※※　金額確認 準備中　※※"));
        ReportRequest r;
        r.templateName = QString::fromUtf16(AmountCheckTemplate);
        r.formulas = {{QStringLiteral("患者名"), in.sheet.patientName.trimmed()}};
        r.title = QStringLiteral("金額確認");
        r.window = QRect(0, 0, 800, 700);
        // The page's width across the window: at 120 % an A4 page is wider
        // than the 800-pixel window and hides the totals at its right.
        r.zoom = 2;
        r.reducedButtons = true;
        r.workDatabase = &work;
        PrintReportTemplate(r, parent); // a failure shows its own message
        show(QString());
    } catch (const DbError &e) {
        show(QString());
        return e.message();
    } catch (const FeeCalcError &e) {
        show(QString());
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace kb::calendar
