#include "schema/schema.h"

#include "common/monthdb.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <array>

namespace kb::schema {

namespace {

const QString ResourceFolder = QStringLiteral(":/kerbora/schema/sql/");

void runFile(kb::Database &db, const QString &fileName)
{
    const QString text = sqlText(fileName);
    if (!text.trimmed().isEmpty())
        db.execScript(text);
}

int monthKey(const QDate &month)
{
    return month.year() * 100 + month.month();
}

QDate firstOfMonth(const QDate &date)
{
    return QDate(date.year(), date.month(), 1);
}

struct MassageRow
{
    int flag, areas, first, hot, hotElectric, clinic, visit1, visit2, visit3, visit4, deformity;
};
struct AcuRow
{
    int flag, arts, first, clinic, visit1, visit2, visit3, visit4, electro;
};
struct VisitRow
{
    int flag, id;
    double from, to;
    int fee, specialArea;
};

struct FeeSet
{
    QList<MassageRow> massage;
    QList<AcuRow> acu;
    QList<VisitRow> visit;
};

FeeSet feeSetOf(PricePeriod period)
{
    FeeSet set;
    switch (period) {
    case PricePeriod::Before202406:
        // The prices the updates of 2022/06 (ordinary) and 2022/10 (workers'
        // compensation) wrote, carried into the visit-count columns as the
        // 2024/10 update does for these months: one price in 通所 and 訪問1-4.
        for (int n = 1; n <= 5; ++n)
            set.massage.append({0, n, 0, 125, 160, 350 * n, 350 * n, 350 * n, 350 * n, 350 * n, 450});
        for (int n = 1; n <= 5; ++n)
            set.massage.append({1, n, 2980, 150, 550, 2940, 2940, 2940, 2940, 2940, 450});
        set.acu = {{0, 1, 1780, 1550, 1550, 1550, 1550, 1550, 34},
                   {0, 2, 1860, 1610, 1610, 1610, 1610, 1610, 34},
                   {1, 1, 2980, 2940, 2940, 2940, 2940, 2940, 550},
                   {1, 2, 2980, 4070, 4070, 4070, 4070, 4070, 550}};
        set.visit = {{0, 1, 0.1, 4.0, 2300, 0}, {0, 2, 4.1, 16.0, 2550, 0},
                     {1, 1, 0.1, 4.0, 2760, 0}, {1, 2, 4.1, 16.0, 3060, 0}};
        break;
    case PricePeriod::From202406:
        for (int n = 1; n <= 5; ++n)
            set.massage.append({0, n, 0, 180, 300, 450 * n, 450 * n, 450 * n, 450 * n, 450 * n, 470});
        for (int n = 1; n <= 5; ++n)
            set.massage.append({1, n, 2980, 550, 550, 2940, 2940, 2940, 2940, 2940, 470});
        set.acu = {{0, 1, 1950, 1610, 1610, 1610, 1610, 1610, 100},
                   {0, 2, 2230, 1770, 1770, 1770, 1770, 1770, 100},
                   {1, 1, 2980, 2940, 2940, 2940, 2940, 2940, 550},
                   {1, 2, 2980, 4070, 4070, 4070, 4070, 4070, 550}};
        set.visit = {{0, 1, 0.1, 4.0, 2300, 0}, {0, 2, 4.1, 16.0, 2550, 0},
                     {1, 1, 0.1, 4.0, 2760, 0}, {1, 2, 4.1, 16.0, 2760, 0}};
        break;
    case PricePeriod::From202410: {
        const std::array<std::array<int, 4>, 5> visits = {{{2750, 1600, 910, 600},
                                                          {3200, 2050, 1360, 1050},
                                                          {3650, 2500, 1810, 1500},
                                                          {4100, 2950, 2260, 1950},
                                                          {4550, 3400, 2710, 2400}}};
        for (int n = 1; n <= 5; ++n) {
            const auto &v = visits[std::size_t(n - 1)];
            set.massage.append({0, n, 0, 180, 300, 450 * n, v[0], v[1], v[2], v[3], 470});
        }
        for (int n = 1; n <= 5; ++n)
            set.massage.append({1, n, 0, 205, 553, 3000, 5760, 4380, 3550, 3180, 470});
        set.acu = {{0, 1, 1950, 1610, 3910, 2760, 2070, 1760, 100},
                   {0, 2, 2230, 1770, 4070, 2920, 2230, 1920, 100},
                   {1, 1, 3150, 3000, 5760, 4380, 3550, 3180, 553},
                   {1, 2, 3350, 4230, 6990, 5610, 4780, 4410, 553}};
        set.visit = {{0, 1, 0.1, 4.0, 2300, 250}, {0, 2, 4.1, 16.0, 2300, 250},
                     {1, 1, 0.1, 4.0, 2760, 300}, {1, 2, 4.1, 16.0, 2760, 300}};
        break;
    }
    }
    return set;
}

kb::Money yen(int amount)
{
    return kb::Money::fromYen(amount);
}

void writeEras(kb::Database &db, const QDate &month)
{
    // From 2019/05 the newest era comes first in the lists ordered by 使用FLG.
    const bool reiwaFirst = monthKey(month) >= 201905;
    struct Era
    {
        int code;
        const char *name;
        int use, tally, startYear;
    };
    const Era eras[] = {
        {1, "明治", 0, 0, 1867},
        {2, "大正", 0, 0, 1911},
        {3, "昭和", 3, 0, 1925},
        {4, "平成", reiwaFirst ? 2 : 1, reiwaFirst ? 2 : 1, 1988},
        {5, "令和", reiwaFirst ? 1 : 2, reiwaFirst ? 1 : 2, 2018},
    };
    kb::Statement st = db.prepare(QStringLiteral("INSERT INTO [M_年号] VALUES (?, ?, ?, ?, ?)"));
    for (const Era &era : eras) {
        st.bindAll(era.code, era.name, era.use, era.tally, era.startYear);
        st.exec();
        st.reset();
    }
}

void writeControlRow(kb::Database &db, const QDate &month)
{
    const ControlValues v = controlValuesFor(month);
    db.exec(QStringLiteral("INSERT INTO [M_管理] VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            v.institutionId, v.month, v.maxDistance, v.prefectureNumber, v.companyName1,
            v.companyName2, v.eraCode, v.visitBaseDistance, v.visitFeePrintFlag, v.reportFee,
            v.specialFeeRate);
}

} // namespace

QString monthDatabasePassword()
{
    return kb::databasePassword();
}

QString sqlText(const QString &fileName)
{
    QFile file(ResourceFolder + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QStringList sqlFileNames()
{
    return QDir(ResourceFolder).entryList(QDir::Files, QDir::Name);
}

QString editionPrefectureNumber()
{
    return QStringLiteral("39");
}

QString defaultAgentText()
{
    return QStringLiteral("岬野療術連盟\r\n会長　汐見　正一");
}

PricePeriod pricePeriodOf(const QDate &month)
{
    const int key = monthKey(month);
    if (key >= 202410)
        return PricePeriod::From202410;
    if (key >= 202406)
        return PricePeriod::From202406;
    return PricePeriod::Before202406;
}

ControlValues controlValuesFor(const QDate &month)
{
    const int key = monthKey(month);
    ControlValues v;
    v.month = firstOfMonth(month);
    v.prefectureNumber = editionPrefectureNumber();
    v.companyName1 = QStringLiteral("岬野療術連盟");
    v.companyName2 = QString();
    v.eraCode = key >= 201905 ? 5 : 4;
    v.visitBaseDistance = key >= 202410 ? 16 : 4;
    if (key >= 202206)
        v.reportFee = yen(480);
    else if (key >= 202012)
        v.reportFee = yen(460);
    else
        v.reportFee = yen(300);
    v.specialFeeRate = key >= 201907 ? 2.5 : 2.0;
    return v;
}

void writeFeeRows(kb::Database &db, const QDate &month)
{
    const FeeSet set = feeSetOf(pricePeriodOf(month));
    db.execScript(QStringLiteral("DELETE FROM [M_マッサージ料金]; DELETE FROM [M_鍼灸料金]; DELETE FROM [M_往療料金];"));

    kb::Statement massage = db.prepare(QStringLiteral(
        "INSERT INTO [M_マッサージ料金] (料金FLG, 部位数, 初回料金, 温罨料金, 温電料金, 通所, 訪問1, 訪問2, 訪問3, 訪問4, 変形徒手料金) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const MassageRow &r : set.massage) {
        massage.bindAll(r.flag, r.areas, yen(r.first), yen(r.hot), yen(r.hotElectric), yen(r.clinic),
                        yen(r.visit1), yen(r.visit2), yen(r.visit3), yen(r.visit4), yen(r.deformity));
        massage.exec();
        massage.reset();
    }
    kb::Statement acu = db.prepare(QStringLiteral(
        "INSERT INTO [M_鍼灸料金] (料金FLG, 術数, 初回料金, 通所, 訪問1, 訪問2, 訪問3, 訪問4, 電療料金) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const AcuRow &r : set.acu) {
        acu.bindAll(r.flag, yen(r.arts), yen(r.first), yen(r.clinic), yen(r.visit1), yen(r.visit2),
                    yen(r.visit3), yen(r.visit4), yen(r.electro));
        acu.exec();
        acu.reset();
    }
    kb::Statement visit = db.prepare(QStringLiteral(
        "INSERT INTO [M_往療料金] (料金FLG, 料金ID, 開始距離, 終了距離, 往療料金, 特別地域加算) VALUES (?, ?, ?, ?, ?, ?)"));
    for (const VisitRow &r : set.visit) {
        visit.bindAll(r.flag, r.id, r.from, r.to, yen(r.fee), r.specialArea);
        visit.exec();
        visit.reset();
    }
}

void createMonthDatabase(kb::Database &db, const QDate &month)
{
    const QDate first = firstOfMonth(month);
    kb::Transaction tx(db);
    runFile(db, QStringLiteral("month_tables.sql"));
    runFile(db, QStringLiteral("month_seed.sql"));
    writeEras(db, first);
    writeControlRow(db, first);
    writeFeeRows(db, first);
    // The views come last: they read the tables above and, for a few, their rows.
    runFile(db, QStringLiteral("month_views.sql"));
    tx.commit();
}

void createWorkTemplate(kb::Database &db)
{
    kb::Transaction tx(db);
    for (const QString &name : sqlFileNames()) {
        if (name.startsWith(QLatin1String("work_")) && name.endsWith(QLatin1String(".sql")))
            runFile(db, name);
    }
    tx.commit();
}

void createFormStyleDatabase(kb::Database &db)
{
    kb::Transaction tx(db);
    runFile(db, QStringLiteral("formstyle.sql"));
    tx.commit();
}

void createPostalDatabase(kb::Database &db)
{
    kb::Transaction tx(db);
    runFile(db, QStringLiteral("postal.sql"));
    tx.commit();
}

void installPostalSample(kb::Database &db)
{
    kb::Transaction tx(db);
    runFile(db, QStringLiteral("postal_sample.sql"));
    tx.commit();
}

namespace {

QStringList splitCsvLine(const QString &line)
{
    QStringList fields;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < line.size() && line.at(i + 1) == u'"') {
                    current += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    fields.append(current);
    return fields;
}

struct PostalRow
{
    QString code;
    QString address;
    QString kana;
};

} // namespace

int importPostalCsv(kb::Database &db, const QString &path, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return -1;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder("Shift_JIS");
    if (!decoder.isValid())
        return fail(QStringLiteral("this build cannot decode Shift_JIS"));
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return fail(QStringLiteral("%1 is not a Shift_JIS file").arg(path));

    static const QString NoTown = QStringLiteral("以下に掲載がない場合");
    static const QString NoTownKana = QStringLiteral("ｲｶﾆｹｲｻｲｶﾞﾅｲﾊﾞｱｲ");

    QList<PostalRow> rows;
    bool continuing = false; // a town name in parentheses runs over several lines
    int lineNumber = 0;
    for (const QString &raw : text.split(u'\n')) {
        ++lineNumber;
        const QString line = raw.endsWith(u'\r') ? raw.chopped(1) : raw;
        if (line.trimmed().isEmpty())
            continue;
        const QStringList f = splitCsvLine(line);
        if (f.size() < 9)
            return fail(QStringLiteral("line %1 of %2 has %3 columns; the national postal-code file has 15")
                            .arg(lineNumber).arg(path).arg(f.size()));
        const QString digits = f.at(2).trimmed();
        if (digits.size() != 7 || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
            return fail(QStringLiteral("line %1 of %2: \"%3\" is not a seven-digit postal code")
                            .arg(lineNumber).arg(path, digits));
        QString town = f.at(8);
        QString townKana = f.at(5);
        if (town == NoTown)
            town.clear();
        if (townKana == NoTownKana)
            townKana.clear();
        const QString code = digits.left(3) + u'-' + digits.mid(3);
        if (continuing && !rows.isEmpty() && rows.last().code == code) {
            rows.last().address += town;
            // The kana of a continued line repeats the whole reading: keep the first.
        } else {
            rows.append({code, f.at(6) + f.at(7) + town, f.at(3) + f.at(4) + townKana});
        }
        const QString &address = rows.last().address;
        continuing = address.count(u'（') > address.count(u'）');
    }

    kb::Transaction tx(db);
    db.exec(QStringLiteral("DELETE FROM [M_郵便番号]"));
    kb::Statement st = db.prepare(QStringLiteral("INSERT INTO [M_郵便番号] VALUES (?, ?, ?)"));
    for (const PostalRow &r : rows) {
        st.bindAll(r.code, r.address, r.kana);
        st.exec();
        st.reset();
    }
    tx.commit();
    return int(rows.size());
}

const QList<TableColumns> &monthTableColumns()
{
    static const QList<TableColumns> tables = {
#include "schema/expected_month.inc"
    };
    return tables;
}

const QList<TableColumns> &workTableColumns()
{
    static const QList<TableColumns> tables = {
#include "schema/expected_work.inc"
    };
    return tables;
}

const QList<TableColumns> &formStyleTableColumns()
{
    static const QList<TableColumns> tables = {
        {QStringLiteral("M_様式設定"),
         {QStringLiteral("ID"), QStringLiteral("施術録（表面）"), QStringLiteral("施術録（裏面）"),
          QStringLiteral("まる福"), QStringLiteral("老人保健"), QStringLiteral("国民健保"),
          QStringLiteral("退職者"), QStringLiteral("市町村共済"), QStringLiteral("健康保険協"),
          QStringLiteral("健康保険組"), QStringLiteral("共済組合"), QStringLiteral("同意書"),
          QStringLiteral("ﾚｾﾌﾟﾄ様式"), QStringLiteral("領収書")}},
    };
    return tables;
}

const QList<TableColumns> &postalTableColumns()
{
    static const QList<TableColumns> tables = {
        {QStringLiteral("M_郵便番号"), {QStringLiteral("郵便番号"), QStringLiteral("住所"), QStringLiteral("住所ﾌﾘｶﾞﾅ")}},
    };
    return tables;
}

} // namespace kb::schema
