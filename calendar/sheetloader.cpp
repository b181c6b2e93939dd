/*
 * Reads one patient's stored sheet and turns its rows into the values the calendar window works
 * with. The queries copy rows into maps keyed by column name, and plain conversion functions then
 * build a LoadedSheet from those maps without touching the database. sheetValues starts the sheet
 * from the main row; takeIllness and takeBodyChart add to it afterwards, and takeBodyChart needs
 * the sheet filled first because it asks whether a second set exists. The places and the small
 * date, caption and patient ID helpers stand beside that path.
 */
#include "calendar/sheetloader.h"

#include "common/eradate.h"
#include "common/textentry.h"
#include "storedsheet/save/sheetsnapshot.h"
#include "storedsheet/storedsheet.h"
#include "storedsheet/visitplacerules.h"

#include <QRegularExpression>

#include <algorithm>

namespace kb::calendar {

namespace {

// Copies the row the statement stands on, so step() must have returned true before the call. The
// map outlives the statement.
QVariantMap rowOf(const Statement &st)
{
    QVariantMap row;
    for (int i = 0; i < st.columnCount(); ++i)
        row.insert(st.columnName(i), st.value(i));
    return row;
}

// Takes the first row and ignores further ones. No row gives nullopt, which callers can tell from
// a row full of nulls.
std::optional<QVariantMap> singleRow(Database &db, const QString &sql, const QString &patientId)
{
    Statement st = db.prepare(sql);
    st.bind(1, patientId);
    if (!st.step())
        return std::nullopt;
    return rowOf(st);
}

// A column missing from the row reads as an empty text just like a null one, so a misspelled
// column name raises no error here.
QString textOf(const QVariantMap &row, const QString &column)
{
    return row.value(column).toString();
}

// Era name, year, "/", month "00", "/", day "00": the text the era date reader takes.
QString eraDateText(const QVariantMap &row, const QString &prefix)
{
    // A null or blank part stays empty instead of becoming "00", so an unfilled date does not turn
    // into digits. A stored 5 gives "05".
    const auto twoDigits = [&](const QString &part) {
        const QVariant v = row.value(prefix + part);
        return v.isNull() || v.toString().trimmed().isEmpty()
                   ? QString()
                   : QStringLiteral("%1").arg(v.toLongLong(), 2, 10, QLatin1Char('0'));
    };
    // The year goes in as stored, without padding: 令和, 6, 10 and 5 give "令和6/10/05".
    return textOf(row, prefix + QStringLiteral("（年号名）")) + textOf(row, prefix + QStringLiteral("（年）"))
           + QLatin1Char('/') + twoDigits(QStringLiteral("（月）")) + QLatin1Char('/')
           + twoDigits(QStringLiteral("（日）"));
}

// The date of an era date's columns; null when they do not make a date.
QDate eraDate(const QVariantMap &row, const QString &prefix)
{
    const QString eraText = eraDateText(row, prefix);
    // Checked before the conversion, so half-filled or impossible dates end as a null QDate.
    if (!IsEraDate(eraText))
        return {};
    return dateFromStored(FormatEra(eraText, QStringLiteral("yyyy/mm/dd")).value_or(QString()));
}

} // namespace

VisitPlaceTable visitPlaceTable(const VisitPlace &clinic, const QList<VisitPlace> &places)
{
    // Value-initialised, so entries past the last place hold the defaults of VisitPlace.
    VisitPlaceTable table{};
    table[0] = clinic;
    // Row number, name and count of the clinic are set here whatever the caller passed; address,
    // distance and special area are kept.
    table[0].row = 0;
    table[0].name = ClinicPlaceName.toString();
    table[0].count = 0;
    const int n = placesInTable(places);
    for (int k = 0; k < n; ++k) {
        // Shifted by one because entry 0 is the clinic: places[0] becomes entry 1. The count
        // restarts at 0.
        table[std::size_t(k + 1)] = places[k];
        table[std::size_t(k + 1)].count = 0;
    }
    return table;
}

int placesInTable(const QList<VisitPlace> &places)
{
    // One entry belongs to the clinic, so 120 places give 99.
    return qMin(int(places.size()), VisitPlaceEntries - 1);
}

std::optional<SheetRow> readSheetRow(Database &db, const QString &patientId)
{
    Statement st = db.prepare(QStringLiteral("SELECT * FROM [Q_受療者票] WHERE 患者ID=?"));
    st.bind(1, patientId);
    if (!st.step())
        return std::nullopt;
    SheetRow row;
    row.values = rowOf(st);
    row.clinicDistance = storedDistance(st, QStringLiteral("施術所距離"));
    row.clinicSpecialArea = int(st.integer(QStringLiteral("施術所特別地域FLG")));
    return row;
}

QList<VisitPlace> readStoredPlaces(Database &db, const QString &patientId)
{
    // The comparison with '' also drops rows whose name is null, since SQL does not count that
    // comparison as true. The fields below are read by position, so the order of the selected
    // columns must match them.
    Statement st = db.prepare(QStringLiteral(
        "SELECT 行, 前患家名, 住所, 距離, 特別地域FLG FROM [E_往療] WHERE (患者ID=?) AND (前患家名<>'') ORDER BY 行"));
    st.bind(1, patientId);
    QList<VisitPlace> places;
    while (st.step()) {
        VisitPlace p;
        p.row = int(st.integer(0));
        p.name = st.text(1);
        p.address = st.text(2);
        p.distance = storedDistance(st, 3);
        p.specialArea = int(st.integer(4));
        places.append(p);
    }
    return places;
}

std::optional<QVariantMap> readIllnessRow(Database &db, const QString &patientId)
{
    std::optional<QVariantMap> row =
        singleRow(db, QStringLiteral("SELECT * FROM [Q_来院暦（傷病等）] WHERE 患者ID=?"), patientId);
    if (!row)
        return row;
    // The view leaves out the report's day, which the amount check charges the
    // report on as every other reader of the sheet does: read from the table.
    Statement st = db.prepare(QStringLiteral("SELECT [交付日（日）] FROM [E_受療者票（傷病等）] WHERE 患者ID=?"));
    st.bind(1, patientId);
    // Without a table row the day becomes 0, so the key is present in the map either way.
    row->insert(QStringLiteral("交付日（日）"), st.step() ? st.integer(0) : qint64(0));
    return row;
}

std::optional<QVariantMap> readBodyChart(Database &db, const QString &patientId)
{
    return singleRow(db, QStringLiteral("SELECT * FROM [E_受療者票（人体図）] WHERE 患者ID=?"), patientId);
}

LoadedSheet sheetValues(const QVariantMap &sheet)
{
    const auto number = [&sheet](const char *column) {
        // Null, missing and non-numeric values all come out as 0.
        return int(sheet.value(QString::fromUtf8(column)).toLongLong());
    };
    LoadedSheet v;
    v.patientName = textOf(sheet, QStringLiteral("患者名"));
    // Any code other than 0 counts as acupuncture. The kind decides which fields are filled below;
    // those of the other kind keep their defaults.
    v.kind = number("施術種別") == 0 ? TreatmentKind::Massage : TreatmentKind::Acupuncture;
    if (v.massage()) {
        v.massageRegions = number("ﾏｯｻｰｼﾞ部位数");
        // A stored 0 means no second set, so the field is left untouched rather than set to 0.
        if (const int second = number("ﾏｯｻｰｼﾞ部位数2"); second != 0)
            v.massageRegions2 = second;
        // The order is right arm, left arm, right leg, left leg and has to match the members of
        // deformityLimbs.
        v.deformityLimbs = {sheet::flagOfCode(number("変形徒手（右上肢）")), sheet::flagOfCode(number("変形徒手（左上肢）")),
                            sheet::flagOfCode(number("変形徒手（右下肢）")), sheet::flagOfCode(number("変形徒手（左下肢）"))};
    } else {
        v.acupunctureContent = number("鍼灸施術内容ｺｰﾄﾞ");
        v.electro = sheet::electroOfStored(textOf(sheet, QStringLiteral("鍼灸電療")));
    }
    const QString insurance = textOf(sheet, QStringLiteral("保険種別ｺｰﾄﾞ")).trimmed();
    // A blank code leaves the field at its default, so it stays distinct from a stored code 0.
    if (!insurance.isEmpty())
        v.insuranceCode = insurance.toInt();
    v.insuranceName = textOf(sheet, QStringLiteral("保険種別名"));
    v.hot = sheet::hotCompressOfCode(number("温罨法等"));
    v.homeVisit = sheet::homeVisitOfCode(number("往療種別"));
    return v;
}

QString kindCaption(TreatmentKind kind)
{
    return kind == TreatmentKind::Massage ? QStringLiteral("（ﾏｯｻｰｼﾞ）") : QStringLiteral("（鍼灸）");
}

MarkCaptions markCaptions(const LoadedSheet &sheet)
{
    return sheet::dayMarks(sheet.kind, sheet.deformityLimbs, sheet.hot, sheet.acupunctureContent, sheet.electro.any());
}

void takeBodyChart(LoadedSheet &sheet, const QVariantMap &chart)
{
    // The column is the region name plus the suffix, such as 後腰 for the first set and 後腰2 for the
    // second. Position k in the chart is position k in bodyRegionNames(), and a value other than 1
    // counts as not ticked.
    const auto boxes = [&chart](const QString &suffix) {
        BodyChart ticked{};
        const auto &names = sheet::bodyRegionNames();
        for (std::size_t k = 0; k < names.size(); ++k)
            ticked[k] = chart.value(names[k] + suffix).toLongLong() == 1;
        return ticked;
    };
    sheet.chart = boxes(QString());
    if (sheet.secondSet())
        sheet.chart2 = boxes(QStringLiteral("2"));
}

void takeIllness(LoadedSheet &sheet, const QVariantMap &row)
{
    sheet.illnessNames = textOf(row, QStringLiteral("傷病名"));
    for (const char *column : {"傷病名（その他）", "傷病名（付記）"}) {
        const QString more = textOf(row, QString::fromUtf8(column));
        if (more.isEmpty())
            continue;
        // The separator goes in only when something precedes it: an empty main name with B and C
        // in the other columns gives "B、C".
        if (!sheet.illnessNames.isEmpty())
            sheet.illnessNames += QStringLiteral("、");
        sheet.illnessNames += more;
    }
    sheet.reportIssued = sheet::flagOfCode(row.value(QStringLiteral("施術報告書FLG")).toLongLong());
    sheet.reportIssueDay = int(row.value(QStringLiteral("交付日（日）")).toLongLong());
    sheet.firstVisit = eraDate(row, QStringLiteral("初療年月日"));
    sheet.consentFrom = eraDate(row, QStringLiteral("同意自"));
    sheet.consentTo = eraDate(row, QStringLiteral("同意至"));
}

TallyMonth tallyMonthFields(const QDate &集計月度)
{
    TallyMonth t;
    // An invalid date returns three empty texts; 2024-10-01 gives year "6" and month "10".
    if (!集計月度.isValid())
        return t;
    t.era = FormatEra(集計月度, QStringLiteral("ggg")).value_or(QString());
    t.year = FormatEra(集計月度, QStringLiteral("e")).value_or(QString());
    t.month = QString::number(集計月度.month());
    return t;
}

std::optional<int> firstVisitDayInMonth(const QDate &firstVisit, const QDate &currentMonth)
{
    // The day of currentMonth plays no part. A first visit on 2024-10-12 gives 12 for any date in
    // October 2024 and nullopt for September.
    if (!firstVisit.isValid() || firstVisit.year() != currentMonth.year() || firstVisit.month() != currentMonth.month())
        return std::nullopt;
    return firstVisit.day();
}

QString firstVisitCaption(int day)
{
    return QStringLiteral("初療\r\n（%1日）").arg(day);
}

QString normalizedPatientId(const QString &typed)
{
    const QString t = typed.trimmed();
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // "1" becomes "0001", while "12345", "A1" and an empty text come back as trimmed, because the
    // pattern wants at least one digit and nothing else.
    return digits.match(t).hasMatch() && t.size() < 4 ? t.rightJustified(4, QLatin1Char('0')) : t;
}

} // namespace kb::calendar
