/*
 * Builds the program's SQLite databases from SQL scripts compiled in as Qt resources, and fills in
 * what depends on the month: era order, control values and treatment prices. A month key of the
 * form yyyymm selects an entry of the price history, whose two fee sets are then expanded into
 * table rows. The create functions each run inside one write transaction, whereas the row writers
 * leave that to their caller. The postal import checks a whole CSV file before it touches its
 * table. The remaining functions describe the expected tables and views, partly by running the
 * scripts in a scratch database and reading the definitions back.
 */
#include "schema/schema.h"

#include "common/agentdefaults.h"
#include "common/rulemonths.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <array>
#include <utility>

namespace kb::schema {

namespace {

// The trailing slash is needed because sqlText joins the file name on directly.
const QString ResourceFolder = QStringLiteral(":/kerbora/schema/sql/");

// A file that cannot be opened reads as empty text and is skipped without an error, just like a
// blank one. A script renamed in the resources must therefore be renamed in the callers too, or
// its tables are simply not created.
void runFile(kb::Database &db, const QString &fileName)
{
    const QString text = sqlText(fileName);
    if (!text.trimmed().isEmpty())
        db.execScript(text);
}

// Puts year and month into one integer that sorts by time, so months compare with plain < and >=:
// June 2024 becomes 2024 * 100 + 6 = 202406. The day plays no part.
int monthKey(const QDate &month)
{
    return month.year() * 100 + month.month();
}

// Control rows store this date, so two days of one month give the same stored month.
QDate firstOfMonth(const QDate &date)
{
    return QDate(date.year(), date.month(), 1);
}

// The prices of one fee set (料金FLG) in one price period, whole yen.
struct FeeSetPrices
{
    // M_マッサージ料金
    int massageFirst;                 // 初回料金; the ordinary rows have none
    // Index 0 holds the price for one area, so readers subtract 1 from 部位数.
    std::array<int, 5> massageClinic; // 通所 by 部位数 1 to 5
    int hot;                          // 温罨料金
    int hotElectric;                  // 温電料金
    int deformity;                    // 変形徒手料金, per limb
    // M_鍼灸料金, 術数 1 and 2
    std::array<int, 2> acuFirst;      // 初回料金
    // Index 0 is for 術数 1 and index 1 for 術数 2, as in acuFirst.
    std::array<int, 2> acuClinic;     // 通所
    int electro;                      // 電療料金 of both rows
    // A home-visit price is the clinic price plus an amount that depends on
    // the day's visit group alone (訪問1 to 訪問4).
    std::array<int, 4> visitAddOn;
    // M_往療料金: 料金ID 1 (0.1-4.0 km) and 2 (4.1-16.0 km)
    std::array<int, 2> homeVisit;
    int specialArea;                  // 特別地域加算
    // M_変形徒手料金 of the older layout, 肢数 1 to 4: 料金 is per limb × 肢数.
    // Nothing updates it after 2022/10, so from 2024/06 it no longer follows
    // the massage rows' 変形徒手料金.
    int oldDeformityFirst;
    int oldDeformityPerLimb;
};

// The price grows in step with the number of areas: perArea(450) gives 450, 900, 1350, 1800 and
// 2250.
constexpr std::array<int, 5> perArea(int price)
{
    return {price, 2 * price, 3 * price, 4 * price, 5 * price};
}

// The price is the same however many areas are treated: flat(2940) gives 2940 five times. The
// workers' compensation sets use it.
constexpr std::array<int, 5> flat(int price)
{
    return {price, price, price, price, price};
}

// With these zeros the four visit prices come out equal to the clinic price, as they do in the
// sets before 2024/10.
constexpr std::array<int, 4> NoAddOn = {0, 0, 0, 0};

// Each price revision changed one fee set; a month database holds the prices
// of the last revision at or before its month. Columns a revision left alone
// keep the value of the revision before it. For months before 2019/10 the
// installation's own prices are not recorded anywhere, so those months take
// the earliest known ones; so do the columns that the first revisions did not
// set (the massage and needle treatment prices, the home-visit bands, the
// workers'-compensation 温電料金 and every 電療料金 before 2022/06).
// The massage rows' 変形徒手料金 is each fee set's own per-limb price; the
// 2024/10 update carried one price, whichever 肢数 1 row it read first, into
// both fee sets, which matters only in 2020/12 and 2021/01 (450 against 790).

// Ordinary insurance, 2019/10.
constexpr FeeSetPrices Ordinary201910 = {
    .massageFirst = 0, .massageClinic = perArea(350), .hot = 110, .hotElectric = 150, .deformity = 790,
    .acuFirst = {1710, 1760}, .acuClinic = {1550, 1590}, .electro = 34,
    .visitAddOn = NoAddOn, .homeVisit = {2300, 2550}, .specialArea = 0,
    .oldDeformityFirst = 0, .oldDeformityPerLimb = 790};
// Ordinary insurance, 2020/12.
constexpr FeeSetPrices Ordinary202012 = {
    .massageFirst = 0, .massageClinic = perArea(350), .hot = 110, .hotElectric = 150, .deformity = 450,
    .acuFirst = {1770, 1850}, .acuClinic = {1550, 1610}, .electro = 34,
    .visitAddOn = NoAddOn, .homeVisit = {2300, 2550}, .specialArea = 0,
    .oldDeformityFirst = 0, .oldDeformityPerLimb = 450};
// Ordinary insurance, 2022/06.
constexpr FeeSetPrices Ordinary202206 = {
    .massageFirst = 0, .massageClinic = perArea(350), .hot = 125, .hotElectric = 160, .deformity = 450,
    .acuFirst = {1780, 1860}, .acuClinic = {1550, 1610}, .electro = 34,
    .visitAddOn = NoAddOn, .homeVisit = {2300, 2550}, .specialArea = 0,
    .oldDeformityFirst = 0, .oldDeformityPerLimb = 450};
// Ordinary insurance, 2024/06: the visit prices equal the clinic price.
constexpr FeeSetPrices Ordinary202406 = {
    .massageFirst = 0, .massageClinic = perArea(450), .hot = 180, .hotElectric = 300, .deformity = 470,
    .acuFirst = {1950, 2230}, .acuClinic = {1610, 1770}, .electro = 100,
    .visitAddOn = NoAddOn, .homeVisit = {2300, 2550}, .specialArea = 0,
    .oldDeformityFirst = 0, .oldDeformityPerLimb = 450};
// Ordinary insurance, 2024/10: prices by visit group.
constexpr FeeSetPrices Ordinary202410 = {
    .massageFirst = 0, .massageClinic = perArea(450), .hot = 180, .hotElectric = 300, .deformity = 470,
    .acuFirst = {1950, 2230}, .acuClinic = {1610, 1770}, .electro = 100,
    .visitAddOn = {2300, 1150, 460, 150}, .homeVisit = {2300, 2300}, .specialArea = 250,
    .oldDeformityFirst = 0, .oldDeformityPerLimb = 450};

// Workers' compensation, 2019/10.
constexpr FeeSetPrices Workers201910 = {
    .massageFirst = 2910, .massageClinic = flat(2940), .hot = 130, .hotElectric = 550, .deformity = 790,
    .acuFirst = {2910, 2910}, .acuClinic = {2940, 4050}, .electro = 550,
    .visitAddOn = NoAddOn, .homeVisit = {2760, 3060}, .specialArea = 0,
    .oldDeformityFirst = 2910, .oldDeformityPerLimb = 790};
// Workers' compensation, 2021/02.
constexpr FeeSetPrices Workers202102 = {
    .massageFirst = 2970, .massageClinic = flat(2940), .hot = 130, .hotElectric = 550, .deformity = 450,
    .acuFirst = {2970, 2970}, .acuClinic = {2940, 4070}, .electro = 550,
    .visitAddOn = NoAddOn, .homeVisit = {2760, 3060}, .specialArea = 0,
    .oldDeformityFirst = 0, .oldDeformityPerLimb = 450};
// Workers' compensation, 2022/10.
constexpr FeeSetPrices Workers202210 = {
    .massageFirst = 2980, .massageClinic = flat(2940), .hot = 150, .hotElectric = 550, .deformity = 450,
    .acuFirst = {2980, 2980}, .acuClinic = {2940, 4070}, .electro = 550,
    .visitAddOn = NoAddOn, .homeVisit = {2760, 3060}, .specialArea = 0,
    .oldDeformityFirst = 0, .oldDeformityPerLimb = 450};
// Workers' compensation, 2024/06, as the 2024/10 update writes it for these months.
constexpr FeeSetPrices Workers202406 = {
    .massageFirst = 2980, .massageClinic = flat(2940), .hot = 550, .hotElectric = 550, .deformity = 470,
    .acuFirst = {2980, 2980}, .acuClinic = {2940, 4070}, .electro = 550,
    .visitAddOn = NoAddOn, .homeVisit = {2760, 2760}, .specialArea = 0,
    .oldDeformityFirst = 0, .oldDeformityPerLimb = 450};
// Workers' compensation, 2024/10.
constexpr FeeSetPrices Workers202410 = {
    .massageFirst = 0, .massageClinic = flat(3000), .hot = 205, .hotElectric = 553, .deformity = 470,
    .acuFirst = {3150, 3350}, .acuClinic = {3000, 4230}, .electro = 553,
    .visitAddOn = {2760, 1380, 550, 180}, .homeVisit = {2760, 2760}, .specialArea = 300,
    .oldDeformityFirst = 0, .oldDeformityPerLimb = 450};

// Pairs the two fee sets in force from one month on. When a revision changed only one set, the
// other pointer repeats that of the entry before: 202102 still points to Ordinary202012 but moves
// on to Workers202102. The pointers refer to constants of this file, so nothing owns or frees
// them.
struct PriceHistoryEntry
{
    // The month itself is included: 202410 applies from October 2024.
    int fromMonth; // yyyymm; 0 for the first entry
    PricePeriod period;
    const FeeSetPrices *ordinary; // 料金FLG 0
    const FeeSetPrices *workers;  // 料金FLG 1
};

// Oldest first.
constexpr std::array<PriceHistoryEntry, 7> PriceHistory = {{
    {0, PricePeriod::Before202012, &Ordinary201910, &Workers201910},
    {202012, PricePeriod::From202012, &Ordinary202012, &Workers201910},
    {202102, PricePeriod::From202102, &Ordinary202012, &Workers202102},
    {202206, PricePeriod::From202206, &Ordinary202206, &Workers202102},
    {202210, PricePeriod::From202210, &Ordinary202206, &Workers202210},
    {202406, PricePeriod::From202406, &Ordinary202406, &Workers202406},
    {202410, PricePeriod::From202410, &Ordinary202410, &Workers202410},
}};

// Finds the last entry that starts at or before the month. The loop does not stop at the first
// match, so the table must stay sorted oldest first. Key 202409 passes 202406 but not 202410 and
// gets the 2024/06 prices. The 0 of the first entry catches the months before 2020/12.
const PriceHistoryEntry &priceEntryOf(const QDate &month)
{
    const int key = monthKey(month);
    const PriceHistoryEntry *found = &PriceHistory.front();
    for (const PriceHistoryEntry &entry : PriceHistory) {
        if (entry.fromMonth <= key)
            found = &entry;
    }
    return *found;
}

kb::Money yen(int amount)
{
    return kb::Money::fromYen(amount);
}

// Inserts the five eras by position, so the values must keep the column order of M_年号. Nothing is
// deleted first, which means the rows must not be there yet.
void writeEras(kb::Database &db, const QDate &month)
{
    // From 2019/05 the newest era comes first in the lists ordered by 使用FLG.
    const bool reiwaFirst = monthKey(month) >= 201905;
    struct Era
    {
        int code;
        const char *name;
        // startYear is the year before the era's first year, so that subtracting it gives the year
        // of the era: 2024 - 2018 = 令和 6.
        int use, tally, startYear;
    };
    // 平成 and 令和 swap their ranks 1 and 2 in May 2019, while the older eras keep theirs.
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

// The INSERT names no columns, so the eleven values must follow the column order of M_管理.
// institutionId, maxDistance and visitFeePrintFlag are not assigned by controlValuesFor and keep
// what ControlValues starts with.
void writeControlRow(kb::Database &db, const QDate &month)
{
    const ControlValues v = controlValuesFor(month);
    db.exec(QStringLiteral("INSERT INTO [M_管理] VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            v.institutionId, v.month, v.maxDistance, v.prefectureNumber, v.companyName1,
            v.companyName2, v.eraCode, v.visitBaseDistance, v.visitFeePrintFlag, v.reportFee,
            v.specialFeeRate);
}

} // namespace

// The scripts must be saved as UTF-8, since they hold Japanese table and column names. A file that
// cannot be opened gives a null string, which callers see as empty.
QString sqlText(const QString &fileName)
{
    QFile file(ResourceFolder + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Sorting by name gives createWorkTemplate a fixed order in which to run its scripts.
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
    return defaultAgent().agentText();
}

PricePeriod pricePeriodOf(const QDate &month)
{
    return priceEntryOf(month).period;
}

// Works out the control values from the month alone, so the same month gives the same row each
// time. Several values change in months that are not price revisions, which is why they are tested
// here and not kept in PriceHistory.
ControlValues controlValuesFor(const QDate &month)
{
    const int key = monthKey(month);
    ControlValues v;
    v.month = firstOfMonth(month);
    v.prefectureNumber = editionPrefectureNumber();
    v.companyName1 = QStringLiteral("岬野療術連盟");
    v.companyName2 = QString();
    // These are the codes that writeEras gives to 令和 (5) and 平成 (4).
    v.eraCode = key >= 201905 ? 5 : 4;
    // The two distances equal the upper ends of the two home-visit bands written by
    // writeFeeSetRows, 16.0 and 4.0.
    v.visitBaseDistance = isOnOrAfter(month, RuleMonth::October2024) ? 16 : 4;
    // The newest limit has to be tested first, because a month from 2022/06 on also passes the
    // December 2020 test. May 2022 gives 460 yen and June 2022 gives 480.
    if (key >= 202206)
        v.reportFee = yen(480);
    else if (isOnOrAfter(month, RuleMonth::December2020))
        v.reportFee = yen(460);
    else
        v.reportFee = yen(300);
    v.specialFeeRate = key >= 201907 ? 2.5 : 2.0;
    return v;
}

// Replaces one fee set's rows in the massage, acupuncture and home-visit tables, leaving the other
// set alone. Old rows are deleted first, so it can be run again on a filled database. It opens no
// transaction: a caller that wants all three tables changed together must hold one. Pass 0 or 1
// only, since any other flag would take the workers' prices and still be written as given.
void writeFeeSetRows(kb::Database &db, const QDate &month, int feeFlag)
{
    const PriceHistoryEntry &entry = priceEntryOf(month);
    const FeeSetPrices *p = feeFlag == 0 ? entry.ordinary : entry.workers;
    const auto &add = p->visitAddOn;

    db.exec(QStringLiteral("DELETE FROM [M_マッサージ料金] WHERE [料金FLG]=?"), feeFlag);
    kb::Statement massage = db.prepare(QStringLiteral(
        "INSERT INTO [M_マッサージ料金] (料金FLG, 部位数, 初回料金, 温罨料金, 温電料金, 通所, 訪問1, 訪問2, 訪問3, 訪問4, 変形徒手料金) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // One row per number of areas. For ordinary insurance in 2024/10 with two areas, clinic is 900
    // and the visit prices become 900 + 2300 = 3200, 2050, 1360 and 1050. The add-on is not
    // multiplied by the areas.
    for (int n = 1; n <= 5; ++n) {
        const int clinic = p->massageClinic[std::size_t(n - 1)];
        massage.bindAll(feeFlag, n, yen(p->massageFirst), yen(p->hot), yen(p->hotElectric), yen(clinic),
                        yen(clinic + add[0]), yen(clinic + add[1]), yen(clinic + add[2]), yen(clinic + add[3]),
                        yen(p->deformity));
        massage.exec();
        // The statement is prepared once and must be reset before it can be bound and run for the
        // next row.
        massage.reset();
    }

    db.exec(QStringLiteral("DELETE FROM [M_鍼灸料金] WHERE [料金FLG]=?"), feeFlag);
    kb::Statement acu = db.prepare(QStringLiteral(
        "INSERT INTO [M_鍼灸料金] (料金FLG, 術数, 初回料金, 通所, 訪問1, 訪問2, 訪問3, 訪問4, 電療料金) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Same scheme with 術数 in place of areas: for ordinary insurance in 2024/10, 術数 2 has clinic
    // 1770 and visit prices 4070, 2920, 2230 and 1920.
    for (int arts = 1; arts <= 2; ++arts) {
        const int clinic = p->acuClinic[std::size_t(arts - 1)];
        acu.bindAll(feeFlag, yen(arts), yen(p->acuFirst[std::size_t(arts - 1)]), yen(clinic), yen(clinic + add[0]),
                    yen(clinic + add[1]), yen(clinic + add[2]), yen(clinic + add[3]), yen(p->electro));
        acu.exec();
        acu.reset();
    }

    db.exec(QStringLiteral("DELETE FROM [M_往療料金] WHERE [料金FLG]=?"), feeFlag);
    kb::Statement visit = db.prepare(QStringLiteral(
        "INSERT INTO [M_往療料金] (料金FLG, 料金ID, 開始距離, 終了距離, 往療料金, 特別地域加算) VALUES (?, ?, ?, ?, ?, ?)"));
    // The bands meet at 4.0 and 4.1, so they leave no gap for distances kept to one decimal. Both
    // rows carry the same 特別地域加算, which is bound as a plain integer and not through yen.
    visit.bindAll(feeFlag, 1, 0.1, 4.0, yen(p->homeVisit[0]), p->specialArea);
    visit.exec();
    visit.reset();
    visit.bindAll(feeFlag, 2, 4.1, 16.0, yen(p->homeVisit[1]), p->specialArea);
    visit.exec();
}

// Writes the prices of both fee sets and then the older deformity table, which writeFeeSetRows
// does not touch. That table is emptied whole, since both sets are written again below.
void writeFeeRows(kb::Database &db, const QDate &month)
{
    const PriceHistoryEntry &entry = priceEntryOf(month);
    writeFeeSetRows(db, month, 0);
    writeFeeSetRows(db, month, 1);
    db.exec(QStringLiteral("DELETE FROM [M_変形徒手料金]"));
    kb::Statement deformity = db.prepare(QStringLiteral(
        "INSERT INTO [M_変形徒手料金] (料金FLG, 肢数, 初回料金, 料金) VALUES (?, ?, ?, ?)"));
    // 料金 is the per-limb price times the limbs, so 450 gives 1350 for three limbs, while 初回料金 is
    // the same in all four rows.
    for (const auto &[flag, p] : {std::pair{0, entry.ordinary}, std::pair{1, entry.workers}}) {
        for (int limbs = 1; limbs <= 4; ++limbs) {
            deformity.bindAll(flag, limbs, yen(p->oldDeformityFirst), yen(p->oldDeformityPerLimb * limbs));
            deformity.exec();
            deformity.reset();
        }
    }
}

// Meant for a new, empty database, because the era and control rows are inserted without deleting
// earlier ones. Tables come first, then the seed rows, then the rows that depend on the month. All
// steps share one transaction, so an exception on the way leaves before the commit.
void createMonthDatabase(kb::Database &db, const QDate &month)
{
    const QDate first = firstOfMonth(month);
    kb::WriteTransaction tx(db);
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
    kb::WriteTransaction tx(db);
    for (const QString &name : sqlFileNames()) {
        // Scripts are picked by name, so a new work_*.sql in the resources is included without a
        // change here. They run in name order, so one must not rely on another that sorts after
        // it.
        if (name.startsWith(QLatin1String("work_")) && name.endsWith(QLatin1String(".sql")))
            runFile(db, name);
    }
    tx.commit();
}

void createFormStyleDatabase(kb::Database &db)
{
    kb::WriteTransaction tx(db);
    runFile(db, QStringLiteral("formstyle.sql"));
    tx.commit();
}

void createPostalDatabase(kb::Database &db)
{
    kb::WriteTransaction tx(db);
    runFile(db, QStringLiteral("postal.sql"));
    tx.commit();
}

void installPostalSample(kb::Database &db)
{
    kb::WriteTransaction tx(db);
    runFile(db, QStringLiteral("postal_sample.sql"));
    tx.commit();
}

namespace {

// The fields of one line; an unterminated quotation sets `open`.
QStringList splitCsvLine(const QString &line, bool &open)
{
    QStringList fields;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == u'"') {
                // Inside quotes a doubled quotation mark stands for one: "a""b" yields a"b. The
                // extra step of i skips the second mark, which would otherwise close the
                // quotation.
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
    // The last field has no comma after it and is added here. A line ending in a comma thus yields
    // an empty last field, which counts towards the column check.
    fields.append(current);
    open = quoted;
    return fields;
}

struct PostalRow
{
    QString code;
    QString address;
    QString kana;
};

} // namespace

// Reads and checks the whole file before the transaction starts, so a faulty line leaves the
// present table as it was. Returns the number of rows stored, which can be lower than the number
// of lines because continued lines are joined, or -1 with the reason in error.
int importPostalCsv(kb::Database &db, const QString &path, QString *error)
{
    // Lets each check report and leave in one return statement; error may be null when the caller
    // does not want the reason.
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return -1;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // Stateless: a file cut inside a two-byte character is an error too.
    QStringDecoder decoder("Shift_JIS", QStringConverter::Flag::Stateless);
    // Qt has no Shift_JIS decoder of its own; whether one is found depends on ICU or the platform.
    if (!decoder.isValid())
        return fail(QStringLiteral("this build cannot decode Shift_JIS"));
    // decode returns a lazy object, and turning it into a QString is what does the decoding. With
    // auto here, hasError would be asked before any byte had been read.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return fail(QStringLiteral("%1 is not a Shift_JIS file").arg(path));

    // The postal file puts this phrase in the town column for addresses not listed separately. It
    // is no place name, so it and its reading are dropped and the address ends with the
    // municipality.
    static const QString NoTown = QStringLiteral("以下に掲載がない場合");
    static const QString NoTownKana = QStringLiteral("ｲｶﾆｹｲｻｲｶﾞﾅｲﾊﾞｱｲ");

    QList<PostalRow> rows;
    bool continuing = false; // a town name in parentheses runs over several lines
    int lineNumber = 0;
    for (const QString &raw : text.split(u'\n')) {
        ++lineNumber;
        // Splitting at the line feed leaves the carriage return of Windows line ends, which would
        // otherwise stick to the last field. Blank lines are skipped after being counted, so line
        // numbers in messages match the file.
        const QString line = raw.endsWith(u'\r') ? raw.chopped(1) : raw;
        if (line.trimmed().isEmpty())
            continue;
        bool open = false;
        const QStringList f = splitCsvLine(line, open);
        if (open)
            return fail(QStringLiteral("line %1 of %2 ends inside a quotation").arg(lineNumber).arg(path));
        if (f.size() != 15)
            return fail(QStringLiteral("line %1 of %2 has %3 columns; the national postal-code file has 15")
                            .arg(lineNumber).arg(path).arg(f.size()));
        // The digits are compared with 0 to 9 directly because QChar::isDigit would also accept
        // full-width digits.
        const QString digits = f.at(2).trimmed();
        if (digits.size() != 7
            || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return fail(QStringLiteral("line %1 of %2: \"%3\" is not a seven-digit postal code")
                            .arg(lineNumber).arg(path, digits));
        QString town = f.at(8);
        QString townKana = f.at(5);
        if (town == NoTown)
            town.clear();
        if (townKana == NoTownKana)
            townKana.clear();
        // The table holds the code with a hyphen: 1234567 is stored as 123-4567.
        const QString code = digits.left(3) + u'-' + digits.mid(3);
        // Only the town is appended, since the first line already supplied prefecture and
        // municipality. A different code starts a new row even if the parenthesis is still open.
        // Lines that share a code without an open parenthesis stay separate rows.
        if (continuing && !rows.isEmpty() && rows.last().code == code) {
            rows.last().address += town;
            // The kana of a continued line repeats the whole reading: keep the first.
        } else {
            rows.append({code, f.at(6) + f.at(7) + town, f.at(3) + f.at(4) + townKana});
        }
        const QString &address = rows.last().address;
        // Counts over the joined address and not just this line. After an opening line the counts
        // are 1 and 0; a middle line without parentheses keeps them so, and the closing line makes
        // them 1 and 1, which ends the joining.
        continuing = address.count(u'（') > address.count(u'）');
    }

    // A file without a single row would only empty the table.
    if (rows.isEmpty())
        return fail(QStringLiteral("%1 holds no postal codes").arg(path));

    // Deleting and refilling share one transaction, so the table is not left empty or half filled
    // if an insert fails.
    kb::WriteTransaction tx(db);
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

namespace {

// Runs the given SQL files on a scratch in-memory database and reads the
// definitions back from the engine, so that the declarations are exactly what
// the files create.
kb::Database scratchDatabase(const QStringList &files)
{
    kb::Database db;
    // An in-memory database lives only as long as its connection, so callers must keep the
    // returned object while they read from it.
    db.open(QStringLiteral(":memory:"), std::nullopt, kb::Database::OpenMode::ReadWriteCreate);
    for (const QString &file : files)
        runFile(db, file);
    return db;
}

// Lists the tables in the order the script creates them, leaving out SQLite's internal ones. The
// names are collected first; a second pass then asks for the columns of each table.
QList<TableDeclaration> readTableDeclarations(const QString &file)
{
    kb::Database db = scratchDatabase({file});
    QList<TableDeclaration> tables;
    kb::Statement st = db.prepare(QStringLiteral(
        "SELECT name, sql FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid"));
    while (st.step())
        tables.append({st.text(0), {}, st.text(1)});
    for (TableDeclaration &t : tables) {
        kb::Statement info = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(kb::quoteIdentifier(t.table)));
        // In table_info, column 1 is the name, 2 the declared type and 4 the default. The default
        // comes as SQL text, so a text default still has its quotes; a column without one gets an
        // empty string.
        while (info.step())
            t.columns.append({info.text(1), info.text(2), info.isNull(4) ? QString() : info.text(4)});
    }
    return tables;
}

} // namespace

// Gives name, type and default, for example [部位数] INTEGER DEFAULT 0. The default is added unquoted
// because it is already SQL text. NOT NULL and key clauses are not included.
QString ColumnDeclaration::declaration() const
{
    QString text = QStringLiteral("[%1]").arg(name);
    if (!type.isEmpty())
        text += u' ' + type;
    if (!defaultValue.isEmpty())
        text += QStringLiteral(" DEFAULT ") + defaultValue;
    return text;
}

// The scratch database is built on the first call only. The list then lives until the program
// ends, so references and pointers into it stay valid.
const QList<TableDeclaration> &monthTableDeclarations()
{
    static const QList<TableDeclaration> tables = readTableDeclarations(QStringLiteral("month_tables.sql"));
    return tables;
}

const QList<TableDeclaration> &formStyleTableDeclarations()
{
    static const QList<TableDeclaration> tables = readTableDeclarations(QStringLiteral("formstyle.sql"));
    return tables;
}

// Compares names exactly, including case, although SQLite itself ignores the case of ASCII
// letters. Returns null for an unknown table; the pointer belongs to the static list and must not
// be deleted.
const TableDeclaration *monthTableDeclaration(const QString &table)
{
    for (const TableDeclaration &t : monthTableDeclarations()) {
        if (t.table == table)
            return &t;
    }
    return nullptr;
}

const QList<ViewDefinition> &monthViewDefinitions()
{
    // The lambda runs once, and its scratch database is closed when the list is complete. The seed
    // script is left out because only definitions are read, not rows.
    static const QList<ViewDefinition> views = [] {
        kb::Database db = scratchDatabase({QStringLiteral("month_tables.sql"), QStringLiteral("month_views.sql")});
        QList<ViewDefinition> list;
        kb::Statement st = db.prepare(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='view' ORDER BY rowid"));
        while (st.step())
            list.append({st.text(0), st.text(1)});
        return list;
    }();
    return views;
}

// Returns the CREATE VIEW text as SQLite stored it. An unknown name throws, unlike
// monthTableDeclaration, which returns null.
QString monthViewSql(const QString &name)
{
    for (const ViewDefinition &v : monthViewDefinitions()) {
        if (v.name == name)
            return v.createSql;
    }
    throw kb::DbError(QStringLiteral("no view %1 in today's set").arg(name));
}

// These names are compiled in from a list and not read back from month_tables.sql as in
// monthTableDeclarations, so the two sources are independent of each other.
const QList<TableColumns> &monthTableColumns()
{
    static const QList<TableColumns> tables = {
#include "schema/expected_month.inc"
    };
    return tables;
}

const QStringList &monthTableColumnsOf(const QString &table)
{
    for (const TableColumns &t : monthTableColumns()) {
        if (t.table == table)
            return t.columns;
    }
    // A static empty list is needed because the function returns a reference; a local one would be
    // gone on return.
    static const QStringList none;
    return none;
}

const QList<TableColumns> &workTableColumns()
{
    static const QList<TableColumns> tables = {
#include "schema/expected_work.inc"
    };
    return tables;
}

// Written out by hand, apart from formstyle.sql, so a column added there does not appear here by
// itself.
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

// The order matches the values importPostalCsv binds by position: code, address, reading.
const QList<TableColumns> &postalTableColumns()
{
    static const QList<TableColumns> tables = {
        {QStringLiteral("M_郵便番号"), {QStringLiteral("郵便番号"), QStringLiteral("住所"), QStringLiteral("住所ﾌﾘｶﾞﾅ")}},
    };
    return tables;
}

} // namespace kb::schema
