#include "calendar/sheetloader.h"

#include "common/eradate.h"
#include "common/textentry.h"

#include <QRegularExpression>

namespace kb::calendar {

namespace {

QVariantMap rowOf(const Statement &st)
{
    QVariantMap row;
    for (int i = 0; i < st.columnCount(); ++i)
        row.insert(st.columnName(i), st.value(i));
    return row;
}

std::optional<QVariantMap> singleRow(Database &db, const QString &sql, const QString &patientId)
{
    Statement st = db.prepare(sql);
    st.bind(1, patientId);
    if (!st.step())
        return std::nullopt;
    return rowOf(st);
}

QString textOf(const QVariantMap &row, const QString &column)
{
    return row.value(column).toString();
}

// A number column as the labels show it: Null reads as 0.
QString numberOf(const QVariantMap &row, const QString &column)
{
    return QString::number(row.value(column).toLongLong());
}

// Era name, year, "/", month "00", "/", day "00": the text the era date reader takes.
QString eraDateText(const QVariantMap &row, const QString &prefix)
{
    const auto twoDigits = [&](const QString &part) {
        const QVariant v = row.value(prefix + part);
        return v.isNull() || v.toString().trimmed().isEmpty()
                   ? QString()
                   : QStringLiteral("%1").arg(v.toLongLong(), 2, 10, QLatin1Char('0'));
    };
    return textOf(row, prefix + QStringLiteral("（年号名）")) + textOf(row, prefix + QStringLiteral("（年）"))
           + QLatin1Char('/') + twoDigits(QStringLiteral("（月）")) + QLatin1Char('/')
           + twoDigits(QStringLiteral("（日）"));
}

QString westernDate(const QString &eraText)
{
    if (!IsEraDate(eraText))
        return QString();
    return FormatEra(eraText, QStringLiteral("yyyy/mm/dd")).value_or(QString());
}

} // namespace

VisitPlaceTable visitPlaceTable(const VisitPlace &clinic, const QList<VisitPlace> &places)
{
    VisitPlaceTable table{};
    table[0] = clinic;
    table[0].row = 0;
    table[0].name = QString::fromUtf16(ClinicPlaceName);
    table[0].count = 0;
    const int n = placesInTable(places);
    for (int k = 0; k < n; ++k) {
        table[std::size_t(k + 1)] = places[k];
        table[std::size_t(k + 1)].count = 0;
    }
    return table;
}

int placesInTable(const QList<VisitPlace> &places)
{
    return qMin(int(places.size()), VisitPlaceEntries - 1);
}

std::optional<QVariantMap> readSheetRow(Database &db, const QString &patientId)
{
    return singleRow(db, QStringLiteral("SELECT * FROM [Q_受療者票] WHERE 患者ID=?"), patientId);
}

QList<VisitPlace> readStoredPlaces(Database &db, const QString &patientId)
{
    Statement st = db.prepare(QStringLiteral(
        "SELECT 行, 前患家名, 住所, 距離, 特別地域FLG FROM [E_往療] WHERE (患者ID=?) AND (前患家名<>'') ORDER BY 行"));
    st.bind(1, patientId);
    QList<VisitPlace> places;
    while (st.step()) {
        VisitPlace p;
        p.row = int(st.integer(0));
        p.name = st.text(1);
        p.address = st.text(2);
        p.distance = st.real(3);
        p.specialArea = int(st.integer(4));
        places.append(p);
    }
    return places;
}

std::optional<QVariantMap> readIllnessRow(Database &db, const QString &patientId)
{
    return singleRow(db, QStringLiteral("SELECT * FROM [Q_来院暦（傷病等）] WHERE 患者ID=?"), patientId);
}

std::optional<QVariantMap> readBodyChart(Database &db, const QString &patientId)
{
    return singleRow(db, QStringLiteral("SELECT * FROM [E_受療者票（人体図）] WHERE 患者ID=?"), patientId);
}

LabelValues patientIdDefaults()
{
    LabelValues v;
    for (const char *name : {"患者名", "保険種別", "傷病名", "lbl_施術別", "lbl_初療", "dbマ部位数1", "dbマ部位数2",
                             "db鍼灸", "保険種別CD", "負担割合"})
        v.insert(QString::fromUtf8(name), QString());
    for (const char *name :
         {"db施術別", "db往療", "db温罨法", "db変肢数", "db変形部位_右上肢", "db変形部位_左上肢", "db変形部位_右下肢",
          "db変形部位_左下肢", "db施術部位_躯幹", "db施術部位_右上肢", "db施術部位_左上肢", "db施術部位_右下肢",
          "db施術部位_左下肢", "db施術部位2_躯幹", "db施術部位2_右上肢", "db施術部位2_左上肢", "db施術部位2_右下肢",
          "db施術部位2_左下肢", "db電気針", "db電気温灸器", "db電気光線器具", "施術報告書FLG"})
        v.insert(QString::fromUtf8(name), QStringLiteral("0"));
    return v;
}

LabelValues sheetLabels(const QVariantMap &sheet)
{
    LabelValues v;
    v.insert(QStringLiteral("患者名"), textOf(sheet, QStringLiteral("患者名")));
    const QString kind = numberOf(sheet, QStringLiteral("施術種別"));
    v.insert(QStringLiteral("db施術別"), kind);
    if (kind != QLatin1String("0")) {
        v.insert(QStringLiteral("lbl_施術別"), QStringLiteral("（鍼灸）"));
        v.insert(QStringLiteral("db鍼灸"), numberOf(sheet, QStringLiteral("鍼灸施術内容ｺｰﾄﾞ")));
        // 鍼灸電療 formatted "000": three 0/1 characters.
        QString electro = textOf(sheet, QStringLiteral("鍼灸電療")).trimmed();
        bool isNumber = false;
        const qlonglong number = electro.toLongLong(&isNumber);
        electro = isNumber ? QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'))
                           : electro.rightJustified(3, QLatin1Char('0'));
        v.insert(QStringLiteral("db電気針"), electro.mid(0, 1));
        v.insert(QStringLiteral("db電気温灸器"), electro.mid(1, 1));
        v.insert(QStringLiteral("db電気光線器具"), electro.mid(2, 1));
    } else {
        v.insert(QStringLiteral("lbl_施術別"), QStringLiteral("（ﾏｯｻｰｼﾞ）"));
        v.insert(QStringLiteral("dbマ部位数1"), numberOf(sheet, QStringLiteral("ﾏｯｻｰｼﾞ部位数")));
        if (sheet.value(QStringLiteral("ﾏｯｻｰｼﾞ部位数2")).toLongLong() != 0)
            v.insert(QStringLiteral("dbマ部位数2"), numberOf(sheet, QStringLiteral("ﾏｯｻｰｼﾞ部位数2")));
        if (sheet.value(QStringLiteral("変形徒手肢数")).toLongLong() > 0) {
            v.insert(QStringLiteral("db変肢数"), numberOf(sheet, QStringLiteral("変形徒手肢数")));
            for (const char *limb : {"右上肢", "左上肢", "右下肢", "左下肢"}) {
                const QString l = QString::fromUtf8(limb);
                v.insert(QStringLiteral("db変形部位_") + l,
                         numberOf(sheet, QStringLiteral("変形徒手（") + l + QStringLiteral("）")));
            }
        }
    }
    v.insert(QStringLiteral("保険種別CD"), textOf(sheet, QStringLiteral("保険種別ｺｰﾄﾞ")));
    v.insert(QStringLiteral("保険種別"), textOf(sheet, QStringLiteral("保険種別名")));
    v.insert(QStringLiteral("負担割合"), textOf(sheet, QStringLiteral("負担割合")));
    v.insert(QStringLiteral("db温罨法"), numberOf(sheet, QStringLiteral("温罨法等")));
    v.insert(QStringLiteral("db往療"), numberOf(sheet, QStringLiteral("往療種別")));
    return v;
}

MarkCaptions markCaptions(const LabelValues &labels)
{
    MarkCaptions c;
    if (labels.value(QStringLiteral("db施術別")) == QLatin1String("0")) {
        c.a = QStringLiteral("マ");
        if (labels.value(QStringLiteral("db変肢数"), QStringLiteral("0")).toLongLong() != 0)
            c.b = QStringLiteral("変");
        if (labels.value(QStringLiteral("db温罨法"), QStringLiteral("0")).toLongLong() != 0)
            c.c = QStringLiteral("温");
        return c;
    }
    const QString code = labels.value(QStringLiteral("db鍼灸"));
    if (code != QLatin1String("2"))
        c.a = QStringLiteral("鍼");
    if (code != QLatin1String("1"))
        c.b = QStringLiteral("灸");
    for (const char *name : {"db電気針", "db電気温灸器", "db電気光線器具"}) {
        if (labels.value(QString::fromUtf8(name), QStringLiteral("0")) != QLatin1String("0"))
            c.c = QStringLiteral("電");
    }
    return c;
}

LabelValues bodyChartLabels(const QVariantMap &chart, bool secondSet)
{
    struct Region
    {
        const char *label;
        std::initializer_list<const char *> cells;
    };
    static const Region regions[] = {
        {"躯幹", {"前体幹", "後首", "後体幹", "後腰"}},
        {"右上肢", {"前右腕", "後右肩", "後右腕"}},
        {"左上肢", {"前左腕", "後左肩", "後左腕"}},
        {"右下肢", {"前右足", "後右足"}},
        {"左下肢", {"前左足", "後左足"}},
    };
    LabelValues v;
    for (const QString &suffix : {QString(), QStringLiteral("2")}) {
        if (!suffix.isEmpty() && !secondSet)
            break;
        for (const Region &r : regions) {
            bool marked = false;
            for (const char *cell : r.cells)
                marked = marked || chart.value(QString::fromUtf8(cell) + suffix).toLongLong() == 1;
            if (marked)
                v.insert(QStringLiteral("db施術部位") + suffix + QLatin1Char('_') + QString::fromUtf8(r.label),
                         QStringLiteral("1"));
        }
    }
    return v;
}

IllnessValues illnessValues(const QVariantMap &row)
{
    IllnessValues v;
    v.傷病名 = textOf(row, QStringLiteral("傷病名"));
    for (const char *column : {"傷病名（その他）", "傷病名（付記）"}) {
        const QString more = textOf(row, QString::fromUtf8(column));
        if (more.isEmpty())
            continue;
        if (!v.傷病名.isEmpty())
            v.傷病名 += QStringLiteral("、");
        v.傷病名 += more;
    }
    v.施術報告書FLG = numberOf(row, QStringLiteral("施術報告書FLG"));
    v.初療年月日 = westernDate(eraDateText(row, QStringLiteral("初療年月日")));
    v.ConsentFrom = westernDate(eraDateText(row, QStringLiteral("同意自")));
    v.ConsentTo = westernDate(eraDateText(row, QStringLiteral("同意至")));
    return v;
}

TallyMonth tallyMonthFields(const QDate &集計月度)
{
    TallyMonth t;
    if (!集計月度.isValid())
        return t;
    t.era = FormatEra(集計月度, QStringLiteral("ggg")).value_or(QString());
    t.year = FormatEra(集計月度, QStringLiteral("e")).value_or(QString());
    t.month = QString::number(集計月度.month());
    return t;
}

std::optional<int> firstVisitDayInMonth(const QString &初療年月日, const QDate &currentMonth)
{
    const QDate d = dateFromStored(初療年月日);
    if (!d.isValid() || d.year() != currentMonth.year() || d.month() != currentMonth.month())
        return std::nullopt;
    return d.day();
}

QString firstVisitCaption(int day)
{
    return QStringLiteral("初療\r\n（%1日）").arg(day);
}

QString normalizedPatientId(const QString &typed)
{
    const QString t = typed.trimmed();
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(t).hasMatch() && t.size() < 4 ? t.rightJustified(4, QLatin1Char('0')) : t;
}

} // namespace kb::calendar
