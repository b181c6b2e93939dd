/*
 * Turns the codes of a stored sheet into the FeeSheet that the fee calculation reads.
 * storedFeeSheet makes the sheet with the clinic as place 0, addStoredPlaces then appends the
 * visit places, and addStoredDays decodes the calendar last, because it looks up place names and
 * distances in the finished list. The first-visit day is worked out separately by converting an
 * era date to a western one and comparing it with the sheet's month.
 */
#include "fees/storedfeesheet.h"

#include "common/eradate.h"
#include "platform/database.h"
#include "storedsheet/visitplacerules.h"

namespace kb {

namespace {

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

int firstVisitDayInMonth(const QString &eraName, int year, int month, int day, const QDate &monthDate)
{
    if (year == 0 && month == 0 && day == 0)
        return 0;
    // An era date keeps the western month: another month number is never in
    // the month, and the era reading (the costly part) is not needed.
    if (!monthDate.isValid() || month != monthDate.month())
        return 0;
    // Year 7, month 3, day 5 become the era name followed by 07/03/05.
    const QString text = eraName + twoDigits(year) + QLatin1Char('/') + twoDigits(month) + QLatin1Char('/') + twoDigits(day);
    if (!IsEraDate(text))
        return 0;
    const std::optional<QString> western = FormatEra(text, QStringLiteral("yyyy/mm/dd"));
    if (!western)
        return 0;
    const QDate date = dateFromStored(*western);
    if (!date.isValid())
        return 0;
    // The year must match as well: the same month of another year gives 0.
    return date.year() == monthDate.year() && date.month() == monthDate.month() ? date.day() : 0;
}

int firstVisitDayInMonth(const QString &eraName, int year, int month, int day, const QString &currentMonth)
{
    // A month text that cannot be read becomes an invalid date, for which the other overload
    // returns 0.
    return firstVisitDayInMonth(eraName, year, month, day, dateFromStored(currentMonth));
}

} // namespace kb

namespace kb::sheet {

bool storedSecondSet(const StoredSheetCodes &c)
{
    return hasSecondChart(c.施術種別 == 0 ? TreatmentKind::Massage : TreatmentKind::Acupuncture, c.ﾏｯｻｰｼﾞ部位数2);
}

FeeSheet storedFeeSheet(const StoredSheetCodes &c, Burden kindBurden, const QDate &month, const QString &clinicAddress)
{
    FeeSheet f;
    // Code 0 is massage and every other code acupuncture, the same split as in storedSecondSet.
    // Only the fields of the chosen kind are filled; the others keep their defaults.
    if (c.施術種別 == 0) {
        f.kind = TreatmentKind::Massage;
        // A count below 1 leaves the optional empty rather than holding 0. The second set is taken
        // only along with a first one.
        if (c.ﾏｯｻｰｼﾞ部位数 >= 1) {
            f.regions = int(c.ﾏｯｻｰｼﾞ部位数);
            f.regionSet1 = c.regionSet1;
            if (c.ﾏｯｻｰｼﾞ部位数2 >= 1) {
                f.regions2 = int(c.ﾏｯｻｰｼﾞ部位数2);
                f.regionSet2 = c.regionSet2;
            }
        }
        // Read outside the region check, so limbs count even on a sheet without regions.
        for (std::size_t k = 0; k < f.limbs.size(); ++k)
            f.limbs[k] = flagOfCode(c.変形徒手[k]);
        f.hot = hotCompressOfCode(c.温罨法等);
    } else {
        f.kind = TreatmentKind::Acupuncture;
        f.acupunctureContent = int(c.鍼灸施術内容ｺｰﾄﾞ);
        f.electro = electroOfStored(c.鍼灸電療);
    }
    f.homeVisits = homeVisitOfCode(c.往療種別) == HomeVisit::Yes;
    f.welfareKind = welfareKindOfCode(c.まる福種別);
    f.selfPay = selfPayOfCode(c.自己負担);
    f.selfPayAmount = c.自己負担額;
    f.reportIssued = flagOfCode(c.施術報告書FLG);
    f.reportIssueDay = int(c.交付日);
    f.feeFlag = int(c.料金FLG);
    f.burden = storedBurden(c.負担割合, kindBurden);
    f.firstVisitDay = firstVisitDayInMonth(c.初療年号名, int(c.初療年), int(c.初療月), int(c.初療日), month);
    f.noFirstVisitFee = flagOfCode(c.初検料FLG);
    f.places[0] = {ClinicPlaceName.toString(), clinicAddress, c.施術所距離, int(c.施術所特別地域FLG)};
    f.dayCount = month.isValid() ? month.daysInMonth() : kDayCount;
    return f;
}

void addStoredPlaces(FeeSheet &f, const QList<VisitPlace> &places)
{
    // Entry 0 is the clinic. Nameless places use up no entry: the names A, empty, B fill entries 1
    // and 2, so the list has no gaps.
    std::size_t next = 1;
    for (const VisitPlace &p : places) {
        if (next >= f.places.size())
            break;
        if (!p.前患家名.isEmpty())
            f.places[next++] = p;
    }
}

void addStoredDays(FeeSheet &f, const days::StoredMonth &stored, bool secondSet)
{
    // A day names its place by the place's name, as the lists of the sheet's
    // windows offer them: the clinic, then the sheet's places in order.
    QStringList items;
    // As the list has no gaps, a position in items is also the index in f.places; the distance
    // look-up and the place name below depend on that.
    for (const VisitPlace &p : f.places) {
        if (p.前患家名.isEmpty())
            break;
        items << p.前患家名;
    }
    const days::DayReading reading{secondSet, f.homeVisits};
    const days::PlaceDistance distance = [&f](int item) {
        return item < kVisitPlaceCount ? f.places[std::size_t(item)].距離 : Distance();
    };
    // Bounded by both the month and the stored row; days beyond the bound are left untouched.
    const int dayCount = std::min<int>(f.dayCount, int(stored.size()));
    for (int i = 0; i < dayCount; ++i) {
        const days::DecodedDay d = days::decodeStoredDay(stored[std::size_t(i)], reading, items, distance);
        FeeDay &day = f.days[std::size_t(i)];
        day = FeeDay();
        day.first = days::storedCode(d.first);
        day.second = d.second;
        day.third = d.third;
        // A negative index means the day names no place, and the text stays empty.
        if (d.place >= 0)
            day.place = items.at(d.place);
        day.visitGroup = days::storedCode(d.visitGroup);
        day.practitioner = d.practitioner;
    }
}

} // namespace kb::sheet
