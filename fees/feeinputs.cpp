/*
 * Translates a treatment sheet into the patient inputs of the fee calculation. feeDayOfCell
 * reduces a day cell to the codes that matter for fees, and fillFeeInputs clears the state, sets
 * the patient-wide inputs by treatment kind, then walks the days, joining each to its visit place
 * by name.
 */
#include "fees/feeinputs.h"

#include "storedsheet/daycell.h"
#include "storedsheet/valueforms.h"

#include <algorithm>

namespace kb::sheet {

FeeDay feeDayOfCell(const days::DayCell &c)
{
    FeeDay d;
    // The code counts only while its flag is set; otherwise the field keeps its default. The visit
    // group below works the same way.
    if (c.施術A)
        d.first = days::storedCode(c.施術FLG);
    d.second = c.施術B;
    d.third = c.施術C;
    d.place = c.前患家名;
    if (c.訪問)
        d.visitGroup = days::storedCode(c.訪問Group);
    d.practitioner = int(wholeNumberOf(c.施術者番号));
    return d;
}

void fillFeeInputs(FeeCalcState &st, const FeeSheet &s, const Money &reportFee)
{
    const auto flag = [](bool b) { return b ? 1 : 0; };
    // Must come first: the limb and day counts below are added up from 0, and inputs of branches
    // not taken keep their cleared values.
    st.clearPatientInputs();
    st.BurdenTenths = burdenTenths(s.burden);
    st.往療種別 = flag(s.homeVisits);
    st.まる福種別 = std::max(0, s.welfareKind);
    if (st.まる福種別 > 0) {
        st.まる福自己負担 = int(selfPayCode(s.selfPay));
        if (s.selfPay == WelfareSelfPay::Amount)
            st.まる福自己負担額 = s.selfPayAmount;
    }
    st.料金FLG = s.feeFlag;

    const bool acupuncture = s.kind == TreatmentKind::Acupuncture;
    if (s.kind == TreatmentKind::Massage) {
        st.施術種別 = 0;
        if (s.regions) {
            st.ﾏｯｻｰｼﾞ部位数 = *s.regions;
            for (int k = 0; k < MassageRegionCount; ++k)
                st.RegionSet1[std::size_t(k)] = flag(s.regionSet1[std::size_t(k)]);
            if (s.regions2) {
                st.ﾏｯｻｰｼﾞ部位数2 = *s.regions2;
                for (int k = 0; k < MassageRegionCount; ++k)
                    st.RegionSet2[std::size_t(k)] = flag(s.regionSet2[std::size_t(k)]);
            }
        }
        st.温罨法等 = int(hotCompressCode(s.hot));
        for (std::size_t k = 0; k < s.limbs.size(); ++k) {
            st.DeformityLimbs[k] = flag(s.limbs[k]);
            // Two flagged limbs give 2, by which computeMonthFees multiplies the price per limb.
            st.変形徒手肢数 += st.DeformityLimbs[k];
        }
        st.DeformityPresent = flag(st.変形徒手肢数 > 0);
    } else if (acupuncture) {
        st.施術種別 = 1;
        st.鍼灸施術内容ｺｰﾄﾞ = s.acupunctureContent;
        // Codes 1 and 2 mean one art; any other code, 0 included, counts as two.
        st.術数 = st.鍼灸施術内容ｺｰﾄﾞ == 1 || st.鍼灸施術内容ｺｰﾄﾞ == 2 ? 1 : 2;
        st.電気針FLG = flag(s.electro.needle);
        st.電気温灸器FLG = flag(s.electro.moxaHeater);
        st.電気光線器具FLG = flag(s.electro.light);
    }

    // Copied before the day loop, which looks its places up here.
    st.VisitPlaces = s.places;
    st.FirstVisitDay = s.firstVisitDay;
    if (s.reportIssued) {
        st.ReportFee = reportFee;
        st.ReportIssueDay = s.reportIssueDay;
    }

    // Days past the count keep 日 at 0, which ends the list for computeMonthFees.
    const int dayCount = std::min(s.dayCount, kDayCount);
    for (int i = 0; i < dayCount; ++i) {
        const FeeDay &f = s.days[std::size_t(i)];
        DayRecord &d = st.Days[std::size_t(i)];
        d.日 = i + 1;
        if (f.treated()) {
            d.施術 = f.first;
            d.施術B = flag(f.second);
            d.温罨 = flag(f.third);
            d.往療順 = f.practitioner;
        }
        if (!f.place.isEmpty()) {
            d.前患家名 = f.place;
            // The first place of that name wins; without a match the distance stays unset and no
            // visit group is assigned.
            for (int p = 0; p < kVisitPlaceCount; ++p) {
                const VisitPlace &v = st.VisitPlaces[std::size_t(p)];
                if (v.前患家名 == f.place) {
                    d.往療番号 = p;
                    d.距離 = v.距離;
                    d.住所 = v.住所;
                    d.特別地域FLG = v.特別地域FLG;
                    break;
                }
            }
            // A visit is priced as one only from a place with a distance.
            if (d.距離.isPositive() && f.visitGroup >= 1 && f.visitGroup <= 4)
                d.同一算定 = f.visitGroup;
        }
        // A day with both arts adds to neither count.
        if (acupuncture && f.treated()) {
            if (f.first > 0 && !f.second)
                ++st.NeedleOnlyDays;
            if (f.second && f.first == 0)
                ++st.MoxaOnlyDays;
            if (f.third)
                ++st.ElectroDayCount;
        }
    }
    st.初検料FLG = flag(s.noFirstVisitFee);
}

} // namespace kb::sheet
