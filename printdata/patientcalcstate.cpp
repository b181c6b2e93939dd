#include "printdata/patientcalcstate.h"

#include "common/eradate.h"
#include "fees/feecalc.h"
#include "storedsheet/storedday.h"
#include "printdata/printdatacontext.h"

#include <QDate>


namespace kb {

namespace {

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}


const char *const kDayColumnNames[6] = {"施術", "施術B", "温罨", "前患家名", "同一算定", "往療順"};

} // namespace

int firstVisitDayInMonth(const QString &eraName, int year, int month, int day,
                         const QString &currentMonth)
{
    if (year == 0 && month == 0 && day == 0)
        return 0;
    const QString text = eraName + twoDigits(year) + QLatin1Char('/') + twoDigits(month)
        + QLatin1Char('/') + twoDigits(day);
    if (!IsEraDate(text))
        return 0;
    const std::optional<QString> western = FormatEra(text, QStringLiteral("yyyy/mm/dd"));
    if (!western)
        return 0;
    const QDate date = dateFromStored(*western);
    const QDate current = dateFromStored(currentMonth);
    if (!date.isValid() || !current.isValid())
        return 0;
    return date.year() == current.year() && date.month() == current.month() ? date.day() : 0;
}

PatientCalcStateLoader::PatientCalcStateLoader(PrintBuild &build)
    : m_ctx(build.context())
    , m_prices(build.month())
    , m_rows(build.work())
{
    Database &month = build.month();
    m_settings = month.prepare(QStringLiteral("SELECT * FROM [Q_一括出力（印刷前処理）] WHERE 患者ID=?"));
    // The named places in their stored order, as the sheet's windows read them,
    // so that a place's number is its 行.
    m_places = month.prepare(QStringLiteral("SELECT 前患家名, 住所, 距離, 特別地域FLG FROM [E_往療] "
                                            "WHERE 患者ID=? AND 前患家名<>'' ORDER BY 行"));
    m_days = month.prepare(QStringLiteral("SELECT * FROM [Q_一括出力（施術）] WHERE \"@患者ID\"=?"));
}

void PatientCalcStateLoader::load(const QString &patientId)
{
    sheet::FeeSheet sheet;
    m_placeItems.clear();
    readSettings(sheet, patientId);
    readPlaces(sheet, patientId);
    readDays(sheet, patientId);
    FeeCalcState &s = m_ctx.FeeState;
    sheet::fillFeeInputs(s, sheet, m_ctx.CurrentInstitution.施術報告書交付料);
    CalcMonthFees(s, m_prices, m_rows, patientId, m_ctx.CurrentMonth);
}

void PatientCalcStateLoader::readSettings(sheet::FeeSheet &f, const QString &patientId)
{
    Statement &st = m_settings;
    st.reset();
    st.bind(1, patientId);
    m_secondSet = false;
    if (!st.step()) {
        st.reset();
        return;
    }
    if (m_settingColumns.isEmpty())
        m_settingColumns = RowColumns(st);
    const RowColumns &c = m_settingColumns;
    const auto num = [&](const char *column) { return int(st.integer(c[QString::fromUtf8(column)])); };
    const auto flag = [&](const char *column) { return sheet::flagOfCode(num(column)); };

    if (num("施術種別") == 0) {
        f.kind = sheet::TreatmentKind::Massage;
        const int areas = num("ﾏｯｻｰｼﾞ部位数");
        const int areas2 = num("ﾏｯｻｰｼﾞ部位数2");
        m_secondSet = areas2 != 0;
        if (areas >= 1) {
            f.regions = areas;
            f.regionSet1 = {flag("@躰幹"), flag("@右上肢"), flag("@左上肢"), flag("@右下肢"), flag("@左下肢")};
            if (areas2 >= 1) {
                f.regions2 = areas2;
                f.regionSet2 = {flag("@躰幹2"), flag("@右上肢2"), flag("@左上肢2"), flag("@右下肢2"), flag("@左下肢2")};
            }
        }
        f.limbs = {flag("変形徒手（右上肢）"), flag("変形徒手（左上肢）"), flag("変形徒手（右下肢）"), flag("変形徒手（左下肢）")};
        f.hot = sheet::hotCompressOfCode(num("温罨法等"));
    } else {
        f.kind = sheet::TreatmentKind::Acupuncture;
        f.acupunctureContent = num("鍼灸施術内容ｺｰﾄﾞ");
        f.electro = sheet::electroOfStored(st.text(c[QStringLiteral("鍼灸電療")]));
    }
    f.homeVisits = sheet::homeVisitOfCode(num("往療種別")) == sheet::HomeVisit::Yes;
    f.welfareKind = sheet::welfareKindOfCode(num("まる福種別"));
    f.selfPay = sheet::selfPayOfCode(num("（まる福）自己負担"));
    f.selfPayAmount = st.money(c[QStringLiteral("（まる福）自己負担額")]);
    f.reportIssued = flag("施術報告書交付FLG");
    f.reportIssueDay = num("交付日（日）");
    f.feeFlag = num("保険種別_料金FLG");
    if (const std::optional<sheet::Burden> burden = sheet::burdenOfStored(st.value(c[QStringLiteral("負担割合")])))
        f.burden = *burden;
    else
        f.burden = kindBurden(patientId);
    f.firstVisitDay = firstVisitDayInMonth(st.text(c[QStringLiteral("初療年月日（年号名）")]), num("初療年月日（年）"),
                                           num("初療年月日（月）"), num("初療年月日（日）"), m_ctx.CurrentMonth);
    f.noFirstVisitFee = flag("初検料FLG");
    f.places[0] = {QStringLiteral("施術所"), m_ctx.CurrentInstitution.所在地, st.real(c[QStringLiteral("施術所距離")]),
                   num("施術所特別地域FLG")};
    m_placeItems << f.places[0].前患家名;
    st.reset();
}

sheet::Burden PatientCalcStateLoader::kindBurden(const QString &patientId)
{
    Database &month = *m_ctx.MonthConnection;
    const std::optional<QVariant> kind =
        month.scalar(QStringLiteral("SELECT 保険種別ｺｰﾄﾞ FROM [E_受療者票] WHERE 患者ID=?"), patientId);
    return sheet::storedBurden(month, QVariant(), kind ? kind->toLongLong() : 0);
}

void PatientCalcStateLoader::readPlaces(sheet::FeeSheet &f, const QString &patientId)
{
    if (m_placeItems.isEmpty())
        m_placeItems << QStringLiteral("施術所"); // no settings row: the clinic has no entry of its own
    Statement &st = m_places;
    st.reset();
    st.bind(1, patientId);
    // Entry 0 is the clinic; the stored places fill 1..30, any further ones are ignored.
    for (int i = 1; i < kVisitPlaceCount && st.step(); ++i) {
        f.places[std::size_t(i)] = {st.text(0), st.text(1), st.real(2), int(st.integer(3))};
        m_placeItems << f.places[std::size_t(i)].前患家名;
    }
    st.reset();
}

void PatientCalcStateLoader::readDays(sheet::FeeSheet &f, const QString &patientId)
{
    Statement &st = m_days;
    st.reset();
    st.bind(1, patientId);
    if (!st.step()) {
        st.reset();
        return;
    }
    if (!m_dayColumnsKnown) {
        for (int c = 0; c < 6; ++c)
            for (int n = 1; n <= kDayCount; ++n)
                m_dayColumns[c][n - 1] = st.columnIndex(QString::fromUtf8(kDayColumnNames[c]) + QString::number(n));
        m_dayColumnsKnown = true;
    }
    const auto num = [&st](int column) { return column < 0 ? 0 : int(st.integer(column)); };
    const days::DayReading reading{m_secondSet, f.homeVisits};
    const days::PlaceDistance distance = [&f](int item) {
        return item < kVisitPlaceCount ? f.places[std::size_t(item)].距離 : 0.0;
    };
    const QDate month = dateFromStored(m_ctx.CurrentMonth);
    f.dayCount = month.isValid() ? month.daysInMonth() : kDayCount;
    for (int i = 0; i < f.dayCount; ++i) {
        days::StoredDay stored;
        stored.施術 = num(m_dayColumns[0][i]);
        stored.施術B = num(m_dayColumns[1][i]);
        stored.温罨 = num(m_dayColumns[2][i]);
        if (m_dayColumns[3][i] >= 0)
            stored.前患家名 = st.text(m_dayColumns[3][i]);
        stored.同一算定 = num(m_dayColumns[4][i]);
        stored.往療順 = num(m_dayColumns[5][i]);
        const days::DecodedDay d = days::decodeStoredDay(stored, reading, m_placeItems, distance);
        sheet::FeeDay &day = f.days[std::size_t(i)];
        day.first = days::storedCode(d.first);
        day.second = d.second;
        day.third = d.third;
        if (d.place >= 0)
            day.place = m_placeItems.at(d.place);
        day.visitGroup = days::storedCode(d.visitGroup);
        day.practitioner = d.practitioner;
    }
    st.reset();
}

} // namespace kb
