#include "printdata/patientcalcstate.h"

#include "common/eradate.h"
#include "fees/feecalc.h"
#include "platform/textforms.h"
#include "printdata/printdatacontext.h"

#include <QDate>

#include <cmath>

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

std::array<int, 3> electroFlags(const QString &stored)
{
    QString digits = stored;
    if (const std::optional<double> n = numericText(stored); n && *n >= 0 && *n < 1000)
        digits = QStringLiteral("%1").arg(qint64(std::llround(*n)), 3, 10, QLatin1Char('0'));
    std::array<int, 3> flags{};
    for (int i = 0; i < 3 && i < digits.size(); ++i)
        flags[std::size_t(i)] = digits.at(i).isDigit() ? digits.at(i).digitValue() : 0;
    return flags;
}

PatientCalcStateLoader::PatientCalcStateLoader(PrintBuild &build)
    : m_ctx(build.context())
    , m_prices(build.month())
    , m_rows(build.work())
{
    Database &month = build.month();
    m_settings = month.prepare(QStringLiteral("SELECT * FROM [Q_一括出力（印刷前処理）] WHERE 患者ID=?"));
    // Places in their stored order, so that a place's number is its 行.
    m_places = month.prepare(QStringLiteral(
        "SELECT 前患家名, 住所, 距離, 特別地域FLG FROM [E_往療] WHERE 患者ID=? ORDER BY 行"));
    m_days = month.prepare(QStringLiteral("SELECT * FROM [Q_一括出力（施術）] WHERE \"@患者ID\"=?"));
}

void PatientCalcStateLoader::load(const QString &patientId)
{
    FeeCalcState &s = m_ctx.FeeState;
    s.clearPatientInputs();
    readSettings(s, patientId);
    readPlaces(s, patientId);
    readDays(s, patientId);
    CalcMonthFees(s, m_prices, m_rows, patientId, m_ctx.CurrentMonth);
}

void PatientCalcStateLoader::readSettings(FeeCalcState &s, const QString &patientId)
{
    Statement &st = m_settings;
    st.reset();
    st.bind(1, patientId);
    if (!st.step()) {
        st.reset();
        return;
    }
    if (m_settingColumns.isEmpty())
        m_settingColumns = RowColumns(st);
    const RowColumns &c = m_settingColumns;
    const auto num = [&](const char *column) { return int(st.integer(c[QString::fromUtf8(column)])); };
    const auto flag = [&](const char *column) { return num(column) == 1 ? 1 : 0; };

    s.施術種別 = num("施術種別") == 0 ? 0 : 1;
    if (s.施術種別 == 0) {
        const int areas = num("ﾏｯｻｰｼﾞ部位数");
        if (areas >= 1) {
            s.ﾏｯｻｰｼﾞ部位数 = areas;
            s.RegionSet1 = {flag("@躰幹"), flag("@右上肢"), flag("@左上肢"),
                            flag("@右下肢"), flag("@左下肢")};
            const int areas2 = num("ﾏｯｻｰｼﾞ部位数2");
            if (areas2 >= 1) {
                s.ﾏｯｻｰｼﾞ部位数2 = areas2;
                s.RegionSet2 = {flag("@躰幹2"), flag("@右上肢2"), flag("@左上肢2"),
                                flag("@右下肢2"), flag("@左下肢2")};
            }
        }
        const int limbs = num("変形徒手肢数");
        if (limbs >= 1) {
            s.DeformityPresent = 1;
            s.変形徒手肢数 = limbs;
            s.DeformityLimbs = {flag("変形徒手（右上肢）"), flag("変形徒手（左上肢）"),
                                flag("変形徒手（右下肢）"), flag("変形徒手（左下肢）")};
        }
        s.温罨法等 = num("温罨法等");
    } else {
        s.鍼灸施術内容ｺｰﾄﾞ = num("鍼灸施術内容ｺｰﾄﾞ");
        s.術数 = s.鍼灸施術内容ｺｰﾄﾞ == 1 || s.鍼灸施術内容ｺｰﾄﾞ == 2 ? 1 : 2;
        const std::array<int, 3> electro = electroFlags(st.text(c[QStringLiteral("鍼灸電療")]));
        s.電気針FLG = electro[0];
        s.電気温灸器FLG = electro[1];
        s.電気光線器具FLG = electro[2];
    }
    s.往療種別 = num("往療種別");
    s.まる福種別 = num("まる福種別");
    const int selfPay = num("（まる福）自己負担");
    s.まる福自己負担 = selfPay >= 0 && selfPay <= 3 ? selfPay : 0;
    s.まる福自己負担額 = st.money(c[QStringLiteral("（まる福）自己負担額")]);
    if (num("施術報告書交付FLG") == 1) {
        s.ReportFee = m_ctx.CurrentInstitution.施術報告書交付料;
        s.ReportIssueDay = num("交付日（日）");
    }
    s.料金FLG = num("保険種別_料金FLG");
    switch (num("負担割合")) {
    case 0: s.BurdenTenths = 1; break;
    case 1:
    case 2: s.BurdenTenths = 3; break;
    case 3:
    case 4: s.BurdenTenths = 2; break;
    default: s.BurdenTenths = 0; break;
    }
    s.FirstVisitDay = firstVisitDayInMonth(st.text(c[QStringLiteral("初療年月日（年号名）")]),
                                           num("初療年月日（年）"), num("初療年月日（月）"),
                                           num("初療年月日（日）"), m_ctx.CurrentMonth);
    s.初検料FLG = num("初検料FLG");
    s.VisitPlaces[0] = {QStringLiteral("施術所"), m_ctx.CurrentInstitution.所在地,
                        st.real(c[QStringLiteral("施術所距離")]), num("施術所特別地域FLG")};
    st.reset();
}

void PatientCalcStateLoader::readPlaces(FeeCalcState &s, const QString &patientId)
{
    Statement &st = m_places;
    st.reset();
    st.bind(1, patientId);
    // Entry 0 is the clinic; the stored places fill 1..30, any further ones are ignored.
    for (int i = 1; i < kVisitPlaceCount && st.step(); ++i)
        s.VisitPlaces[std::size_t(i)] = {st.text(0), st.text(1), st.real(2), int(st.integer(3))};
    st.reset();
}

void PatientCalcStateLoader::readDays(FeeCalcState &s, const QString &patientId)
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
    const bool acupuncture = s.施術種別 == 1;
    for (int n = 1; n <= kDayCount; ++n) {
        DayRecord &d = s.Days[std::size_t(n - 1)];
        const int i = n - 1;
        d.日 = n;
        d.施術 = num(m_dayColumns[0][i]);
        d.施術B = num(m_dayColumns[1][i]);
        d.温罨 = num(m_dayColumns[2][i]);
        const QString place = m_dayColumns[3][i] < 0 ? QString() : st.text(m_dayColumns[3][i]);
        if ((d.施術 > 0 || d.施術B > 0) && !place.isEmpty()) {
            d.前患家名 = place;
            d.同一算定 = num(m_dayColumns[4][i]);
            for (int p = 0; p < kVisitPlaceCount; ++p) {
                const VisitPlace &v = s.VisitPlaces[std::size_t(p)];
                if (v.前患家名 == place) {
                    d.往療番号 = p;
                    d.距離 = v.距離;
                    d.住所 = v.住所;
                    d.特別地域FLG = v.特別地域FLG;
                    break;
                }
            }
        }
        d.往療順 = num(m_dayColumns[5][i]);
        if (acupuncture) {
            if (d.施術 > 0 && d.施術B == 0)
                ++s.NeedleOnlyDays;
            if (d.施術 == 0 && d.施術B > 0)
                ++s.MoxaOnlyDays;
            if (d.温罨 > 0)
                ++s.ElectroDayCount;
        }
    }
    st.reset();
}

} // namespace kb
