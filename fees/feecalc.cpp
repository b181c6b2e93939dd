#include "fees/feecalc.h"

#include "fees/feerowwriter.h"
#include "fees/unitpricereader.h"
#include "common/rulemonths.h"
#include "platform/database.h"

#include <QDate>

namespace kb {

namespace {

// The decimal text of a day; the days of a month share theirs, since every
// row of every patient carries one.
QString dayText(int day)
{
    static const std::array<QString, kDayCount + 1> texts = [] {
        std::array<QString, kDayCount + 1> t;
        for (int i = 0; i <= kDayCount; ++i)
            t[std::size_t(i)] = QString::number(i);
        return t;
    }();
    return day >= 0 && day <= kDayCount ? texts[std::size_t(day)] : QString::number(day);
}

// Band fee of a distance: the first band, in ascending start, that holds it.
Money bandFee(const FeeCalcState &s, Distance d)
{
    for (int i = 0; i < s.DistanceBandCount && i < kBandCount; ++i) {
        const DistanceBand &b = s.DistanceBands[i];
        if (b.開始距離 <= d && d <= b.終了距離)
            return b.往療料金;
    }
    return Money();
}

} // namespace

Money VisitKindPrices::forGroup(int group) const
{
    if (group == 0)
        return 通所;
    if (group >= 1 && group <= 4)
        return 訪問[group - 1];
    return Money();
}

void FeeCalcState::clearPatientInputs()
{
    施術種別 = 料金FLG = ﾏｯｻｰｼﾞ部位数 = ﾏｯｻｰｼﾞ部位数2 = 変形徒手肢数 = 0;
    鍼灸施術内容ｺｰﾄﾞ = 術数 = 温罨法等 = 往療種別 = BurdenTenths = 0;
    まる福種別 = まる福自己負担 = 0;
    まる福自己負担額 = Money();
    ReportFee = Money();
    ReportIssueDay = FirstVisitDay = 初検料FLG = 0;
    RegionSet1.fill(0);
    RegionSet2.fill(0);
    DeformityLimbs.fill(0);
    DeformityPresent = 電気針FLG = 電気温灸器FLG = 電気光線器具FLG = ElectroDayCount = 0;
    NeedleOnlyDays = MoxaOnlyDays = 0;
    Days.fill(DayRecord());
    VisitPlaces.fill(VisitPlace());
}

Money RoundYen(Money amount, int mode)
{
    return amount.roundYen(mode);
}

void LoadUnitPrices(FeeCalcState &state, Database &monthDb)
{
    UnitPriceReader(monthDb).load(state);
}

MonthFeeRows computeMonthFees(FeeCalcState &s, const QString &patientId,
                              const QString &processingMonth)
{
    s.FirstTreatmentDay = s.LastTreatmentDay = s.施術日数 = 0;
    s.施術総料金 = s.一部負担額 = s.まる福負担額 = s.自己負担額 = Money();
    s.DelegationFlag = 0;
    for (QString &list : s.PractitionerDayLists)
        list.clear();

    MonthFeeRows out;
    try {
        const QDate month = dateFromStored(processingMonth);
        const QString datePrefix = month.isValid() ? month.toString(QStringLiteral("yyyy/MM/"))
                                                   : processingMonth.left(8);
        // From October 2024 a visit group is paid without a distance fee.
        const bool distanceFeeForGroups = !isOnOrAfter(month, RuleMonth::October2024);
        const bool massage = s.施術種別 == 0;
        // The limb count is the number of four flags; a value outside 0..4 is a
        // caller's slip and must not give a negative or inflated day fee.
        const int limbs = qBound(0, s.変形徒手肢数, 4);

        // A report issued without a day of this month (its day left empty,
        // as the save allows, 0, or stored out of the month) is charged all
        // the same; it stands on the first treatment day's line then, so that
        // every document that totals it shows it, and no document or tally
        // shows a day the patient was not seen because of it. Without a
        // treatment day it has a line of its own that names no day (below).
        // A report issued on a day of the month stands on its own day,
        // treated or not.
        bool reportDayInMonth = false;
        int firstTreated = 0;
        for (const DayRecord &d : s.Days) {
            if (d.日 == 0)
                break;
            reportDayInMonth = reportDayInMonth || d.日 == s.ReportIssueDay;
            if (firstTreated == 0 && (d.施術 > 0 || d.施術B > 0))
                firstTreated = d.日;
        }
        const int reportDay = reportDayInMonth ? s.ReportIssueDay : firstTreated;

        int rowNo = 0;
        for (const DayRecord &d : s.Days) {
            if (d.日 == 0)
                break;
            BackPageDayRow r;
            const bool treated = d.施術 > 0 || d.施術B > 0;
            if (treated) {
                if (s.FirstTreatmentDay == 0)
                    s.FirstTreatmentDay = d.日;
                s.LastTreatmentDay = d.日;
                ++s.施術日数;
                r.初回種別 = (d.日 == s.FirstVisitDay && s.初検料FLG == 0) ? 1 : 0;

                // The fee tables hold whole yen; a visit-kind price is used as whole yen.
                if (massage) {
                    const Money p1 = s.Prices.massageSet1.forGroup(d.同一算定).roundYenHalfEven();
                    const Money p2 = s.Prices.massageSet2.forGroup(d.同一算定).roundYenHalfEven();
                    if (d.施術 == 1)
                        r.料金1 = p1;
                    else if (d.施術 > 1)
                        r.料金2 = p2;
                    if (d.施術 >= 1 && r.初回種別 == 1)
                        r.初検料 = s.Prices.massageFirstVisit;
                    if (d.施術B > 0)
                        r.料金3 = s.Prices.deformityPerLimb * limbs;
                    if (d.温罨 == 1)
                        r.料金4 = s.Prices.hotCompress;
                } else {
                    const Money pa = s.Prices.acuSetA.forGroup(d.同一算定).roundYenHalfEven();
                    const Money pb = s.Prices.acuSetB.forGroup(d.同一算定).roundYenHalfEven();
                    if (d.施術 >= 1 && d.施術B >= 1)
                        r.料金3 = pb;
                    else if (d.施術 > 0)
                        r.料金1 = pa;
                    else
                        r.料金2 = pa;
                    if (d.温罨 == 1)
                        r.料金4 = s.Prices.electro;
                    if (r.初回種別 == 1)
                        r.初検料 = s.Prices.acuFirstVisit;
                }

                if (!d.前患家名.isEmpty()) {
                    r.往療名 = d.前患家名;
                    r.施術者番号 = d.往療順;
                    r.訪問FLG = d.同一算定;
                    r.往療番号 = d.往療番号;
                    r.往療住所 = d.住所;
                    r.往療距離 = d.距離;
                    if (d.特別地域FLG == 1)
                        r.特別地域料金 = s.特別地域加算;
                    if (d.距離.isPositive() && (distanceFeeForGroups || d.同一算定 == 0))
                        r.往療料金 = bandFee(s, d.距離);
                }

                // Only the further practitioners 1..8 have a list; other numbers
                // (the main practitioner, "not printed", or anything out of range) none.
                if (d.往療順 >= 1 && d.往療順 <= 8) {
                    QString &list = s.PractitionerDayLists[d.往療順];
                    list += dayText(d.日);
                    list += QLatin1Char(',');
                }

                r.合計金額 = r.初検料 + r.料金1 + r.料金2 + r.料金3 + r.料金4 + r.往療料金
                          + r.特別地域料金;
                s.施術総料金 += r.合計金額;
            }
            if (d.日 == reportDay)
                r.施術報告書交付料 = s.ReportFee;

            if (r.合計金額 + r.施術報告書交付料 > Money()) {
                r.患者ID = patientId;
                r.行 = ++rowNo;
                r.日 = dayText(d.日);
                r.日付 = datePrefix + r.日;
                out.dayRows.push_back(std::move(r));
            }
        }
        // The report had no day to stand on: its line carries no day, so
        // that no one-day statement, claim mark or daily list takes it for
        // a day the patient was seen.
        if (reportDay == 0 && s.ReportFee > Money()) {
            BackPageDayRow r;
            r.患者ID = patientId;
            r.行 = ++rowNo;
            r.施術報告書交付料 = s.ReportFee;
            out.dayRows.push_back(std::move(r));
        }
        s.施術総料金 += s.ReportFee;

        if (s.往療種別 == 1) {
            for (int j = 0; j < kVisitPlaceCount; ++j) {
                const VisitPlace &place = s.VisitPlaces[j];
                if (place.前患家名.isEmpty())
                    continue;
                BackPageOriginRow o;
                int n = 0;
                for (const DayRecord &d : s.Days) {
                    if (d.日 > 0 && d.前患家名 == place.前患家名)
                        o.days[n++] = d.日;
                }
                if (n == 0)
                    continue;
                o.患者ID = patientId;
                o.往療番号 = j;
                o.往療名 = place.前患家名;
                o.往療住所 = place.住所;
                o.往療距離 = place.距離;
                out.originRows.push_back(o);
            }
        }

        // The ratio is applied exactly: a total in yen times tenths has at most
        // one decimal more than the total, so no double is needed.
        if (s.BurdenTenths != 0)
            s.一部負担額 = RoundYen(s.施術総料金.mulRatio(s.BurdenTenths, 10), s.MonthRoundingMode);

        if (s.まる福種別 != 0) {
            if (s.まる福自己負担 == 1 || s.まる福自己負担 == 2) {
                const Money share = s.まる福自己負担 == 1
                    ? RoundYen(s.施術総料金.mulRatio(1, 10), s.MonthRoundingMode)
                    : s.まる福自己負担額;
                // The patient's own share never exceeds the co-payment: with a
                // smaller co-payment (or none) the subsidy pays nothing and the
                // patient pays just the co-payment.
                s.まる福負担額 = s.一部負担額 < share ? Money() : s.一部負担額 - share;
            } else {
                s.まる福負担額 = s.一部負担額;
            }
        }
        s.自己負担額 = s.一部負担額 - s.まる福負担額;
    } catch (const MoneyOverflow &e) {
        throw FeeCalcError(QStringLiteral("金額が範囲を超えました（患者ID %1）: %2")
                               .arg(patientId, QString::fromLatin1(e.what))
                               .toStdString());
    }
    return out;
}

void CalcMonthFees(FeeCalcState &state, UnitPriceReader &prices, FeeRowWriter &rows,
                   const QString &patientId, const QString &processingMonth)
{
    prices.load(state);
    rows.write(computeMonthFees(state, patientId, processingMonth));
}

void CalcMonthFees(FeeCalcState &state, Database &monthDb, Database &workDb,
                   const QString &patientId, const QString &processingMonth)
{
    UnitPriceReader prices(monthDb);
    FeeRowWriter rows(workDb);
    CalcMonthFees(state, prices, rows, patientId, processingMonth);
}

} // namespace kb
