/*
 * Fills a month database with an invented practice: one institution, four doctors and
 * DemoPatientCount patients. Nothing is random: a patient's data follows from the index i, the
 * constant tables and the two months passed in, so the same arguments give the same patients.
 * addDemoPractice() runs it all in one transaction, and addPatient() first works out the values
 * and then writes them to several tables joined by the patient's id. The rows go through
 * insertCompleteRow(), except the doctors', and name only the columns that matter, while dates are
 * split into era columns by addEra().
 */
#include "schema/demo.h"

#include "common/age.h"
#include "common/agentdefaults.h"
#include "common/eradate.h"
#include "common/rulemonths.h"
#include "schema/schema.h"

#include <QHash>
#include <QList>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <utility>

namespace kb::schema {

// Completes the columns the row does not name with the empty text or 0 by
// their declared type, so that a demo row reads
// like one the programs saved (they never leave Nulls behind).
void insertCompleteRow(kb::Database &db, const QString &table, const CompleteRow &row)
{
    // Indexed by column name; if a row names a column twice, the later value wins.
    QHash<QString, QVariant> given;
    for (const auto &[name, value] : row)
        given.insert(name, value);

    QStringList names;
    QVariantList values;
    // Table names are the demo's own constants; identifiers cannot be bound.
    kb::Statement info = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(kb::quoteIdentifier(table)));
    // table_info yields one row per column in table order, with the name in field 1 and the
    // declared type in field 2.
    while (info.step()) {
        const QString name = info.text(1);
        const QString type = info.text(2).toUpper();
        names.append(QLatin1Char('[') + name + QLatin1Char(']'));
        if (given.contains(name))
            values.append(given.take(name));
        else if (type.startsWith(QLatin1String("TEXT")))
            values.append(QString());
        else
            values.append(0);
    }
    // take() removed the columns that were found, so what is left matches none in the table. A
    // misspelt name thus fails loudly instead of leaving its column at the default. An unknown
    // table ends here too, since it lists no columns.
    if (!given.isEmpty())
        throw kb::DbError(QStringLiteral("%1 has no column %2").arg(table, given.keys().join(u',')));

    // names and values were appended in step, so the nth mark belongs to the nth column.
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks.append(QStringLiteral("?"));
    kb::Statement st = db.prepare(QStringLiteral("INSERT INTO [%1] (%2) VALUES (%3)")
                                      .arg(table, names.join(u','), marks.join(u',')));
    for (qsizetype i = 0; i < values.size(); ++i) {
        // An empty QString must stay the empty text, not Null.
        const QVariant &v = values.at(i);
        if (v.typeId() == QMetaType::QString)
            st.bind(int(i + 1), v.toString());
        else
            st.bind(int(i + 1), v);
    }
    st.exec();
}

namespace {

using Row = CompleteRow;

// A date as the sheets store it: the era's number and the year within that era. The zeros stand
// for no date.
struct EraDate
{
    int code = 0;
    int year = 0;
    int month = 0;
    int day = 0;
};

// All 0 for no date (or one before the first era).
EraDate toEra(const QDate &d)
{
    // Null for an invalid date as well, which is how addEra() can be given QDate() to write an
    // empty date.
    const kb::Era *era = kb::eraOf(d);
    if (!era)
        return {};
    // The offset turns a calendar year into an era year: with an offset of 2018, 2024 becomes 6.
    return {era->number, d.year() - era->offset, d.month(), d.day()};
}

// For the columns that hold the era as text instead of its number; a number without an era gives
// the empty text.
QString eraName(int code)
{
    const kb::Era *era = kb::eraByNumber(code);
    return era ? era->name : QString();
}

// Appends the four columns of one date, whose names differ only in the suffix. They are checked
// when the row is inserted, so a prefix without such columns makes insertCompleteRow() throw.
void addEra(Row &row, const QString &prefix, const QDate &date)
{
    const EraDate e = toEra(date);
    row.append({prefix + QStringLiteral("（年号）"), e.code});
    row.append({prefix + QStringLiteral("（年）"), e.year});
    row.append({prefix + QStringLiteral("（月）"), e.month});
    row.append({prefix + QStringLiteral("（日）"), e.day});
}

// Name and kana need an ASCII space after the family name: addPatient() cuts there to name the
// insured person of a dependant.
struct Person
{
    const char *name;
    const char *kana;
    // Written unchanged into the sex column, 1 for female and 0 for male.
    int female;
};

// Thirty-two patients; the kana is the full-width reading the sheet stores.
const Person People[DemoPatientCount] = {
    {"青木 ハル", "アオキ ハル", 1},       {"石田 正夫", "イシダ マサオ", 0},
    {"上野 千代", "ウエノ チヨ", 1},       {"江口 健司", "エグチ ケンジ", 0},
    {"大西 和子", "オオニシ カズコ", 1},   {"岡本 茂", "オカモト シゲル", 0},
    {"加藤 節子", "カトウ セツコ", 1},     {"木村 勇", "キムラ イサム", 0},
    {"久保 トメ", "クボ トメ", 1},         {"小林 博", "コバヤシ ヒロシ", 0},
    {"坂本 幸子", "サカモト サチコ", 1},   {"佐々木 進", "ササキ ススム", 0},
    {"島田 洋子", "シマダ ヨウコ", 1},     {"杉山 隆", "スギヤマ タカシ", 0},
    {"関 美代子", "セキ ミヨコ", 1},       {"高橋 義男", "タカハシ ヨシオ", 0},
    {"田中 キヨ", "タナカ キヨ", 1},       {"土屋 昭", "ツチヤ アキラ", 0},
    {"中村 静江", "ナカムラ シズエ", 1},   {"西田 清", "ニシダ キヨシ", 0},
    {"野口 房子", "ノグチ フサコ", 1},     {"橋本 実", "ハシモト ミノル", 0},
    {"平野 春江", "ヒラノ ハルエ", 1},     {"藤井 一男", "フジイ カズオ", 0},
    {"星野 文子", "ホシノ フミコ", 1},     {"前田 武", "マエダ タケシ", 0},
    {"三浦 ミツ", "ミウラ ミツ", 1},       {"村上 正", "ムラカミ タダシ", 0},
    {"森 久子", "モリ ヒサコ", 1},         {"山口 修", "ヤマグチ オサム", 0},
    {"吉田 恵子", "ヨシダ ケイコ", 1},     {"渡辺 浩一", "ワタナベ コウイチ", 0},
};

// Insurance kind of each patient (codes of M_保険種別).
const int Kinds[DemoPatientCount] = {1, 1, 2, 2, 5, 1, 6, 1, 7, 3, 2, 4, 8, 2, 1, 9,
                                     1, 5, 2, 1, 6, 8, 1, 2, 7, 1, 5, 2, 1, 4, 1, 2};

struct Insurer
{
    const char *number;
    const char *name;
    const char *address;
};

// Kinds 1 and 2 have three insurers, chosen by i % 3; patient 2 has kind 2 and so gets the third,
// 浜崎町. Kinds 3 to 7 have one each. Others, here 8 and 9, get empty texts, so their cards show no
// insurer.
Insurer insurerOf(int kind, int i)
{
    switch (kind) {
    case 1: {
        static const Insurer late[] = {{"39390015", "岬野市", ""}, {"39390023", "汐見市", ""}, {"39390031", "浜崎町", ""}};
        return late[i % 3];
    }
    case 2: {
        static const Insurer nhi[] = {{"390013", "岬野市", "岬野県岬野市本町１－１"},
                                      {"390021", "汐見市", "岬野県汐見市港町２－３"},
                                      {"390039", "浜崎町", "岬野県浜崎郡浜崎町中央５"}};
        return nhi[i % 3];
    }
    case 3: return {"67390012", "岬野市（退職者）", "岬野県岬野市本町１－１"};
    case 4: return {"32390011", "岬野県市町村職員共済組合", "岬野県岬野市県庁通２"};
    case 5: return {"01390016", "全国健康保険協会岬野支部", "岬野県岬野市駅前通３－１０"};
    case 6: return {"06390018", "岬野電機健康保険組合", "岬野県岬野市工業団地１"};
    case 7: return {"31390012", "岬野県職員共済組合", "岬野県岬野市県庁通１"};
    default: return {"", "", ""};
    }
}

struct Address
{
    const char *postal;
    const char *address;
    const char *kana;
};

// Picked by i % 8. The postal code of the last entry is compared in addPatient() to set the
// special-area flag, so change both together.
const Address Addresses[] = {
    {"780-0001", "岬野県岬野市本町４－１２", "ﾐｻｷﾉｹﾝﾐｻｷﾉｼﾎﾝﾏﾁ"},
    {"780-0002", "岬野県岬野市駅前通１－８", "ﾐｻｷﾉｹﾝﾐｻｷﾉｼｴｷﾏｴﾄﾞｵﾘ"},
    {"780-0011", "岬野県岬野市桜ケ丘３－２", "ﾐｻｷﾉｹﾝﾐｻｷﾉｼｻｸﾗｶﾞｵｶ"},
    {"780-0012", "岬野県岬野市緑町２－１５", "ﾐｻｷﾉｹﾝﾐｻｷﾉｼﾐﾄﾞﾘﾏﾁ"},
    {"781-0101", "岬野県汐見市港町６－３", "ﾐｻｷﾉｹﾝｼｵﾐｼﾐﾅﾄﾏﾁ"},
    {"781-0102", "岬野県汐見市潮風台１－１", "ﾐｻｷﾉｹﾝｼｵﾐｼｼｵｶｾﾞﾀﾞｲ"},
    {"782-0201", "岬野県浜崎郡浜崎町中央８", "ﾐｻｷﾉｹﾝﾊﾏｻｷｸﾞﾝﾊﾏｻｷﾁｮｳﾁｭｳｵｳ"},
    {"783-0301", "岬野県北浦郡北浦村２２", "ﾐｻｷﾉｹﾝｷﾀｳﾗｸﾞﾝｷﾀｳﾗﾑﾗ"},
};

struct Doctor
{
    const char *id, *name, *kana, *hospital, *address, *phone;
};

// Given out by i % 4.
const Doctor Doctors[] = {
    {"001", "岬野 一郎", "ミサキノ イチロウ", "岬野中央病院", "岬野県岬野市本町３－１", "088-111-2222"},
    {"002", "汐見 花子", "シオミ ハナコ", "汐見クリニック", "岬野県汐見市港町１－５", "088-222-3333"},
    {"003", "松原 健", "マツバラ ケン", "浜崎町立診療所", "岬野県浜崎郡浜崎町松原２", "088-333-4444"},
    {"004", "北浦 直樹", "キタウラ ナオキ", "北浦整形外科", "岬野県北浦郡北浦村５", "088-444-5555"},
};

// The order of the table counts: addPatient() picks places by index and treats index 0 as the care
// home, and the day grid looks for that home by its name. Renaming or moving it means changing
// those lines too.
struct Place
{
    const char *name;
    const char *address;
    double distance;
    int specialArea;
};

// Places a practitioner comes from on a visit: a care home, another patient's
// house and a far village in a special area.
const Place Places[] = {
    {"さくら苑", "岬野県岬野市緑町１－２", 1.5, 0},
    {"潮風ホーム", "岬野県汐見市潮風台３－７", 5.2, 0},
    {"青木宅", "岬野県岬野市本町４－１２", 2.0, 0},
    {"北浦の家", "岬野県北浦郡北浦村１２", 12.0, 1},
};

// The id written here is the one the patients' sheets carry and the one addDemoPractice() puts
// into M_管理; the three have to agree.
void addInstitution(kb::Database &db)
{
    // The agent's details come from the shared defaults, so the demo follows them when they
    // change.
    const kb::DefaultAgent agent = kb::defaultAgent();
    Row r = {
        {"機関ID", DemoInstitutionId},
        {"機関ｺｰﾄﾞ", "3900123"},
        {"施術所名", "みさきの鍼灸マッサージ院"},
        {"施術所ﾌﾘｶﾞﾅ", "ミサキノシンキュウマッサージイン"},
        {"施術者名", "浜田 健一"},
        {"施術者ﾌﾘｶﾞﾅ", "ハマダ ケンイチ"},
        {"郵便番号", "780-0011"},
        {"所在地", "岬野県岬野市桜ケ丘２－５－８"},
        {"電話番号", "088-123-4567"},
        {"支部", "岬野支部"},
        {"地区", "中央地区"},
        {"預金種別", 1},
        {"金融機関名", "岬野"},
        {"金融機関種別", 1},
        {"支店名", "桜ケ丘"},
        {"支店種別", 2},
        {"口座番号", "1234567"},
        {"口座名義人", "浜田 健一"},
        {"口座名義人ﾌﾘｶﾞﾅ", "ハマダ ケンイチ"},
        {"代理人名", defaultAgentText()},
        {"代理人ﾌﾘｶﾞﾅ", agent.kana},
        {"代理人郵便番号", agent.postalCode},
        {"代理人住所", agent.address},
        {"代理人預金種別", 1},
        {"代理人金融機関名", agent.bankName},
        {"代理人金融機関種別", 1},
        {"代理人支店名", agent.branchName},
        {"代理人支店種別", 2},
        {"代理人口座番号", agent.accountNumber},
        {"代理人口座名義人", agent.holder},
        {"代理人口座名義人ﾌﾘｶﾞﾅ", agent.holderKana},
        {"保健所登録区分", 0},
        {"免許番号（鍼）", "第012345号"},
        {"免許番号（灸）", "第012346号"},
        {"免許番号（ﾏｯｻｰｼﾞ）", "第045678号"},
        {"FAX番号", "088-123-4568"},
        {"往療施術者名1", "浜田 美咲"},
        {"往療施術者名2", "岡本 誠"},
        {"登録記号番号", "契約39-0012345"},
    };
    insertCompleteRow(db, QStringLiteral("M_機関"), r);
}

void addDoctors(kb::Database &db)
{
    // The statement names no columns, so the six values must match the table's columns in number
    // and order.
    for (const Doctor &d : Doctors)
        db.exec(QStringLiteral("INSERT INTO [M_主治者] VALUES (?, ?, ?, ?, ?, ?)"), d.id, d.name, d.kana,
                d.hospital, d.address, d.phone);
}

// In February 2024 this is the 29th.
QDate lastOfMonth(const QDate &d)
{
    return QDate(d.year(), d.month(), d.daysInMonth());
}

// `month` is the month being filled and `current` the one the upcoming events are counted from;
// both must be the first of their month. Birth dates and consent periods depend on `current`, so
// an earlier month filled with the same `current` holds the same people with the same consents.
void addPatient(kb::Database &db, int i, const QDate &month, const QDate &current)
{
    const Person &p = People[i];
    // The id counts from 1 and is padded to four digits: index 0 becomes 0001.
    const QString id = QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0'));
    const int kind = Kinds[i];
    // Odd indexes are acupuncture patients, even ones massage patients. The settings of the other
    // treatment stay 0.
    const bool acupuncture = i % 2 == 1;
    // Every third patient is visited at home, and so are some more of kind 1: index 5 is not a
    // multiple of 3, but has kind 1 and 5 % 4 == 1.
    const bool visits = i % 3 == 0 || (kind == 1 && i % 4 == 1);
    const QDate next = current.addMonths(1);
    const QDate afterNext = current.addMonths(2);

    // Birth date: a few patients reach 65, 70 or 75 in one of the next two months.
    QDate birth;
    // These four all have kind 2, so the two who are about to turn 75 are not yet insured as kind
    // 1.
    switch (i) {
    case 3: birth = QDate(next.year() - 65, next.month(), 10); break;
    case 10: birth = QDate(afterNext.year() - 70, afterNext.month(), 18); break;
    case 13: birth = QDate(next.year() - 75, next.month(), 2); break;
    case 23: birth = QDate(afterNext.year() - 75, afterNext.month(), 25); break;
    default: {
        // Kind 1 gets 76 to 92 years and the others 42 to 67, which keeps the ordinary patients
        // off the ages 70 and 75. Index 5 has kind 1: 76 + 35 % 17 = 77.
        const int age = kind == 1 ? 76 + (i * 7) % 17 : 42 + (i * 5) % 26;
        // The day stays within 1 to 28, so it exists in any month and survives the shift below
        // unchanged.
        birth = QDate(current.year() - age, 1 + (i * 5) % 12, 1 + (i * 3) % 28);
        // Keep the other patients clear of the milestone months.
        if (birth.month() == next.month() || birth.month() == afterNext.month())
            birth = birth.addMonths(3);
    }
    }
    // The age on the first day of the month being filled, not on the current one.
    const int age = ageOn(birth, month);

    // Of the kind 1 patients, index 22 is the single one to get code 1: index 0 is divisible by 11
    // too, but the test for 5 comes first. The last branch catches those at 70 or more outside
    // kind 1; with `month` equal to `current` these are indexes 13 and 23, both 74.
    int burden = 2; // 3割
    // 後期高齢者 bear 1割, some 老2割 and one 老3割: never the ordinary 2割,
    // which their claims would mark as a child's.
    if (kind == 1)
        burden = i % 5 == 0 ? 4 : (i % 11 == 0 ? 1 : 0);
    else if (kind == 8 || kind == 9)
        burden = 9;
    else if (age >= 70)
        burden = 4;

    // Welfare cases.
    int welfare = 0;
    QString welfareNumber, welfareCity, recipient;
    int selfPay = 0;
    int selfPayAmount = 0;
    // Five patients have a welfare case. The rest keep 0 and empty texts, and get no recipient
    // number either.
    switch (i) {
    case 2: welfare = 3; welfareNumber = "82390011"; welfareCity = "岬野市"; selfPay = 1; break;
    case 9: welfare = 2; welfareNumber = "81390020"; welfareCity = "汐見市"; selfPay = 0; break;
    case 14: welfare = 1; welfareNumber = "81390012"; welfareCity = "岬野市"; selfPay = 2; selfPayAmount = 500; break;
    case 20: welfare = 4; welfareNumber = "82390029"; welfareCity = "汐見市"; selfPay = 1; break;
    case 27: welfare = 5; welfareNumber = "83390010"; welfareCity = "浜崎町"; selfPay = 0; break;
    default: break;
    }
    // Seven digits, different for each index: index 2 gives 1200300 + 34 = 1200334.
    if (welfare)
        recipient = QStringLiteral("%1").arg(1200300 + i * 17, 7, 10, QLatin1Char('0'));

    // Dependants occur only with the employees' insurances, kinds 5 to 7. Index 17 is odd and so
    // the one insured in person there. The card below names somebody else as the insured for these
    // patients.
    const bool family = (kind == 5 || kind == 6 || kind == 7) && i % 2 == 0;
    const QString relation = family ? QStringLiteral("家族") : QStringLiteral("本人");
    const Insurer insurer = insurerOf(kind, i);

    // Massage settings.
    // A sheet with the deformity treatment has at least as many areas as limbs.
    const bool deformity = !acupuncture && i % 4 == 2;
    // Index 10 shows why the maximum is needed: 1 + 10 % 5 is 1, which the deformity treatment
    // raises to 2.
    const int areas = acupuncture ? 0 : std::max(1 + i % 5, deformity ? 2 : 0);
    // One patient has a second set of areas, and the day grid switches between the two sets for
    // that sheet.
    const int areas2 = (!acupuncture && i == 8) ? 2 : 0;
    const int hotCompress = acupuncture ? 0 : i % 3;
    // Acupuncture settings.
    const int acuContent = acupuncture ? 1 + (i / 2) % 3 : 0;
    const QString electro = acupuncture && i % 4 == 1 ? QStringLiteral("100") : QStringLiteral("000");

    // Home-visit places: one to three places per visited patient.
    QList<int> places;
    // The offsets 0, 1 and 2 modulo 4 never pick a place twice. Index 0 gets places 0, 1 and 2;
    // index 15 is odd and gets places 3 and 1.
    if (visits) {
        places.append(i % 4);
        if (i % 2 == 0)
            places.append((i + 1) % 4);
        if (i % 5 == 0)
            places.append((i + 2) % 4);
    }
    const Address &home = Addresses[i % 8];
    // No place is farther from the patient than the clinic is.
    double clinicDistance = visits ? 1.0 + (i % 6) * 1.5 : 0.0;
    // Index 15 starts at 1 + 3 * 1.5 = 5.5 and is raised to 12.0 by its farthest place.
    for (int p : places)
        clinicDistance = std::max(clinicDistance, Places[p].distance);
    // Set for visited patients whose home is the last address, such as index 15.
    const int clinicSpecial = visits && std::strcmp(home.postal, "783-0301") == 0 ? 1 : 0;

    // First visit: two patients start in the month, the others earlier.
    const bool newPatient = i >= 30;
    // The earlier patients started 6 to 35 months before the current month. With May 2024 as
    // current, index 1 goes back 7 months and on by 1 day, to 2 October 2023.
    const QDate firstVisit = newPatient ? QDate(month.year(), month.month(), 3)
                                        : current.addMonths(-(6 + i % 30)).addDays(i % 20);
    // Consent: some periods end in one of the next two months.
    QDate consentEnd;
    // Index 1 runs out next month and index 4 the month after; the others have three to five
    // months left.
    if (i % 7 == 1)
        consentEnd = lastOfMonth(next);
    else if (i % 7 == 4)
        consentEnd = lastOfMonth(afterNext);
    else
        consentEnd = lastOfMonth(current.addMonths(3 + i % 3));
    // The period covers six calendar months. One ending on 30 June 2024 starts on 1 January 2024,
    // and the consent is dated three days earlier, 29 December 2023.
    const QDate consentStart = QDate(consentEnd.addMonths(-5).year(), consentEnd.addMonths(-5).month(), 1);
    const QDate consentDate = consentStart.addDays(-3);
    const Doctor &doctor = Doctors[i % 4];
    const bool report = i % 6 == 0;

    // The day grid.
    const int days = month.daysInMonth();
    // The grouping of visits is filled in from October 2024 on; earlier months keep 0 there.
    const bool visitGroups = isOnOrAfter(month, RuleMonth::October2024);
    // There are 31 slots whatever the month's length, with day d at index d - 1. Days without
    // treatment and days past the month's end keep 0 or the empty text.
    QList<int> t1(31, 0), tB(31, 0), tC(31, 0), order(31, 0), group(31, 0);
    QStringList from(31, QString());
    int treated = 0;
    for (int d = 1; d <= days; ++d) {
        const QDate day(month.year(), month.month(), d);
        bool on;
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday. New patients are not treated before
        // the 3rd, the date of their first visit; the ordinary ones come every third day but not
        // on Sundays.
        if (i == 6) // frequent visits: every weekday
            on = day.dayOfWeek() <= 5;
        else if (newPatient)
            on = d >= 3 && (d + i) % 3 == 0;
        else
            on = (d + i) % 3 == 0 && day.dayOfWeek() != 7;
        if (!on)
            continue;
        // Counted before it is used, so the first treated day is number 1 in the alternations
        // below.
        ++treated;
        const int k = d - 1;
        if (acupuncture) {
            // Content 1 is the needle alone, 2 moxibustion alone and 3 both.
            t1[k] = acuContent == 2 ? 0 : 1;     // needle
            tB[k] = acuContent >= 2 ? 1 : 0;     // moxibustion
            tC[k] = electro == QLatin1String("100") ? 1 : 0;
        } else {
            // With a second set of areas, odd treatments use the first and even ones the second.
            t1[k] = (areas2 > 0 && treated % 2 == 0) ? 2 : 1;
            tB[k] = deformity ? 1 : 0;
            tC[k] = hotCompress > 0 ? 1 : 0;
        }
        if (visits) {
            // One slot more than there are places stands for starting from the clinic. With a
            // single place the first treatment starts at the clinic (1 % 2 = 1), the second at the
            // place (2 % 2 = 0), and so on.
            const int slot = treated % (places.size() + 1);
            from[k] = slot == places.size() ? QStringLiteral("施術所") : QString::fromUtf8(Places[places[slot]].name);
            if (visitGroups)
                group[k] = from[k] == QStringLiteral("さくら苑") ? 2 : 1;
            order[k] = (i % 5 == 0 && treated % 4 == 0) ? 1 : 0;
        }
    }

    // Collects what was worked out above. Columns not named here are completed on insertion, so a
    // new column needs an entry only if its empty text or 0 will not do.
    Row sheet = {
        {"患者ID", id},
        {"患者名", p.name},
        {"ﾌﾘｶﾞﾅ", p.kana},
        {"施術種別", acupuncture ? 1 : 0},
        {"性別", p.female},
        {"続柄", relation},
        {"保険種別ｺｰﾄﾞ", kind},
        {"負担割合", burden},
        {"（老保）都道府県名", kind == 1 ? QStringLiteral("岬野県") : QString()},
        {"（老保）市町村名", kind == 1 ? QString::fromUtf8(insurer.name) : QString()},
        {"まる福種別", welfare},
        {"（まる福）福祉番号", welfareNumber},
        {"（まる福）市町村名", welfareCity},
        {"（まる福）受給者番号", recipient},
        {"（まる福）自己負担", selfPay},
        {"（まる福）自己負担額", selfPayAmount},
        {"ﾏｯｻｰｼﾞ部位数", areas},
        {"変形徒手肢数", deformity ? 2 : 0},
        {"鍼灸施術内容ｺｰﾄﾞ", acuContent},
        {"転帰", 1},
        {"温罨法等", hotCompress},
        {"鍼灸電療", electro},
        {"往療種別", visits ? 1 : 0},
        {"往療理由", visits ? QStringLiteral("独歩による公共交通機関を使っての外出が困難") : QString()},
        {"施術所距離", clinicDistance},
        {"ﾚｾﾌﾟﾄ患家名", "施術所"},
        {"集計月度", month},
        {"ﾃﾞｰﾀ登録日", QDate(month.year(), month.month(), qMin(days, 25))},
        {"レセプト回数", 1},
        {"一括出力FLG", 1},
        {"機関ID", DemoInstitutionId},
        {"領収書（年号）", toEra(lastOfMonth(month)).code},
        {"領収書（年）", QString::number(toEra(lastOfMonth(month)).year)},
        {"領収書（月）", QString::number(month.month())},
        {"領収書（日）", QString::number(days)},
        {"ﾏｯｻｰｼﾞ部位数2", areas2},
        {"年齢", age},
        {"往療理由1", visits ? 1 : 0},
        {"往療理由2", visits && i % 2 == 0 ? 1 : 0},
        {"要介護度", visits ? QString::number(1 + i % 5) : QString()},
        {"初検料FLG", 0},
        {"変形徒手（右上肢）", deformity ? 1 : 0},
        {"変形徒手（左上肢）", deformity ? 1 : 0},
        {"施術所特別地域FLG", clinicSpecial},
        {"福祉施術所名FLG", 0},
    };
    addEra(sheet, QStringLiteral("生年月日"), birth);
    insertCompleteRow(db, QStringLiteral("E_受療者票"), sheet);

    // Lines count from 1 in the order the places were picked. A patient without visits has none of
    // these rows.
    for (int n = 0; n < places.size(); ++n) {
        const Place &pl = Places[places[n]];
        insertCompleteRow(db, QStringLiteral("E_往療"),
                  {{"患者ID", id}, {"行", n + 1}, {"往療ID", QString()}, {"前患家名", pl.name},
                   {"住所", pl.address}, {"距離", pl.distance}, {"特別地域FLG", pl.specialArea},
                   {"ﾚｾﾌﾟﾄ患家名", pl.name}});
    }

    static const char *illnessMassage[] = {"筋麻痺", "関節拘縮", "脳血管障害後遺症による筋麻痺"};
    static const char *illnessAcu[] = {"神経痛", "腰痛症", "五十肩", "頸腕症候群", "リウマチ", "頸椎捻挫後遺症"};
    const QString illness = acupuncture ? QString::fromUtf8(illnessAcu[i % 6]) : QString::fromUtf8(illnessMassage[i % 3]);
    // The illness began two months before the first visit, so the two dates stay in order.
    const EraDate onset = toEra(firstVisit.addMonths(-2));
    // This table holds the date of onset as texts, with the era by name, so it is not written by
    // addEra(). For indexes with i % 9 == 4 the era reads 不詳 and the rest stays empty; the day is
    // empty in all rows.
    Row sick = {
        {"患者ID", id},
        {"傷病名", illness},
        {"傷病名（その他）", i % 8 == 5 ? QStringLiteral("変形性膝関節症") : QString()},
        {"主要症状", acupuncture ? QStringLiteral("腰部から下肢にかけての疼痛") : QStringLiteral("四肢の筋力低下と関節の可動域制限")},
        {"その経過", QStringLiteral("徐々に増悪")},
        {"発病原因", i % 5 == 0 ? 1 : 0},
        {"業務上その他", i % 5 == 0 ? QStringLiteral("不詳") : QString()},
        {"発病原因理由", QString()},
        {"ﾚｾﾌﾟﾄ摘要", QString()},
        {"既往症", i % 4 == 0 ? QStringLiteral("高血圧症") : QString()},
        {"症状", QStringLiteral("疼痛・しびれ")},
        {"経過等1", QStringLiteral("施術により症状は緩和傾向")},
        {"施術経過所見", QStringLiteral("経過良好")},
        {"施術録備考", QString()},
        {"発病年月日（年号）", i % 9 == 4 ? QStringLiteral("不詳") : eraName(onset.code)},
        {"発病年月日（年）", i % 9 == 4 ? QString() : QString::number(onset.year)},
        {"発病年月日（月）", i % 9 == 4 ? QString() : QString::number(onset.month)},
        {"発病年月日（日）", QString()},
        {"同意医師名", doctor.name},
        {"同意医師ｶﾅ", doctor.kana},
        {"同意医師病院名", doctor.hospital},
        {"同意医師所在地", doctor.address},
        {"同意医師電話番号", doctor.phone},
        {"傷病名（付記）", QString()},
        {"施術報告書FLG", report ? 1 : 0},
        {"施術報告書（内容）", report ? QStringLiteral("週２回の施術を継続") : QString()},
        {"施術報告書（経過）", report ? QStringLiteral("疼痛は軽減している") : QString()},
        {"施術報告書（特記）", QString()},
        {"状態記入書（必要な理由）", i == 6 ? QStringLiteral("症状の改善に頻回の施術が必要なため") : QString()},
        {"施術報告書（平均）", report ? QStringLiteral("08") : QString()},
    };
    addEra(sick, QStringLiteral("初療年月日"), firstVisit);
    addEra(sick, QStringLiteral("同意年月日"), consentDate);
    addEra(sick, QStringLiteral("同意要加療期間年月日_自"), consentStart);
    addEra(sick, QStringLiteral("同意要加療期間年月日_至"), consentEnd);
    if (report) {
        addEra(sick, QStringLiteral("交付日"), QDate(month.year(), month.month(), qMin(days, 28)));
    } else {
        // An invalid date makes all four columns 0.
        addEra(sick, QStringLiteral("交付日"), QDate());
    }
    const EraDate lastReport = toEra(month.addMonths(-6));
    // Without a report the era is 5 while year and month are 0, unlike the all-zero date that
    // addEra() writes.
    sick.append({QStringLiteral("前回交付日（年号）"), report ? lastReport.code : 5});
    sick.append({QStringLiteral("前回交付日（年）"), report ? lastReport.year : 0});
    sick.append({QStringLiteral("前回交付日（月）"), report ? lastReport.month : 0});
    insertCompleteRow(db, QStringLiteral("E_受療者票（傷病等）"), sick);

    // Two tables are filled in one pass. Their column names end in the day without padding, from 1
    // to 31, and all 31 are written even in a shorter month.
    Row grid = {{"患者ID", id}};
    Row orders = {{"患者ID", id}};
    for (int d = 1; d <= 31; ++d) {
        const int k = d - 1;
        grid.append({QStringLiteral("施術%1").arg(d), t1[k]});
        grid.append({QStringLiteral("施術B%1").arg(d), tB[k]});
        grid.append({QStringLiteral("温罨%1").arg(d), tC[k]});
        grid.append({QStringLiteral("前患家名%1").arg(d), from[k]});
        orders.append({QStringLiteral("往療順%1").arg(d), order[k]});
        orders.append({QStringLiteral("同一算定%1").arg(d), group[k]});
    }
    insertCompleteRow(db, QStringLiteral("E_受療者票（施術）"), grid);
    insertCompleteRow(db, QStringLiteral("E_受療者票（往療順）"), orders);

    // True for a patient whose first place is the care home. The card then carries the home's
    // address next to the patient's own.
    const bool facility = visits && !places.isEmpty() && places.first() == 0;
    // For a dependant the card names a relative: 大西 和子 gets 大西 一郎, with the kana made the same way
    // and the sex set to 0. Kinds 8 and 9 have neither symbol nor number.
    Row card = {
        {"患者ID", id},
        {"被保険者証記号", kind == 8 || kind == 9 ? QString() : QStringLiteral("岬")},
        {"被保険者証番号", kind == 8 || kind == 9 ? QString() : QString::number(10230 + i * 31)},
        {"被保険者名", family ? QStringLiteral("%1 一郎").arg(QString::fromUtf8(p.name).section(u' ', 0, 0)) : QString::fromUtf8(p.name)},
        {"被保険者ｶﾅ", family ? QStringLiteral("%1 イチロウ").arg(QString::fromUtf8(p.kana).section(u' ', 0, 0)) : QString::fromUtf8(p.kana)},
        {"性別", family ? 0 : p.female},
        {"郵便番号", home.postal},
        {"住所", home.address},
        {"住所ｶﾅ", home.kana},
        {"電話番号", QStringLiteral("088-5%1-%2").arg(i % 10).arg(1000 + i * 37)},
        {"事業所の名称", kind >= 5 && kind <= 7 ? QStringLiteral("岬野精工株式会社") : QString()},
        {"事業所の所在地", kind >= 5 && kind <= 7 ? QStringLiteral("岬野県岬野市工業団地３") : QString()},
        {"保険者番号", insurer.number},
        {"保険者名", insurer.name},
        {"保険者所在地", insurer.address},
        {"患者住所", facility ? QString::fromUtf8(Places[0].address) : QString()},
        {"患者住所ｶﾅ", QString()},
        {"患者電話番号", facility ? QStringLiteral("088-777-0001") : QString()},
        {"患者郵便番号", facility ? QStringLiteral("780-0012") : QString()},
    };
    // The invented relative is three years older than the patient.
    addEra(card, QStringLiteral("生年月日"), family ? birth.addYears(-3) : birth);
    addEra(card, QStringLiteral("資格取得"), QDate(2015 + i % 8, 4, 1));
    // Kind 1 cards expire on 31 July of the year after the current one; the others get zeros for
    // no date.
    addEra(card, QStringLiteral("有効期限"), kind == 1 ? QDate(current.year() + 1, 7, 31) : QDate());
    insertCompleteRow(db, QStringLiteral("E_受療者票（保険証）"), card);

    // Body chart: the first `areas` of the five regions (trunk, right arm,
    // left arm, right leg, left leg), each by one of its boxes.
    static const char *regionBoxes[] = {"後腰", "前右腕", "前左腕", "前右足", "前左足"};
    Row chart = {{"患者ID", id}};
    // The boxes are marked from the front of the list, so the count on the chart equals the areas
    // on the sheet: index 8 has 1 + 8 % 5 = 4 areas and marks the first four, and two of the
    // second set.
    for (int r = 0; r < 5; ++r) {
        chart.append({QString::fromUtf8(regionBoxes[r]), r < areas ? 1 : 0});
        chart.append({QString::fromUtf8(regionBoxes[r]) + u'2', r < areas2 ? 1 : 0});
    }
    // Acupuncture sheets have 0 areas, so the loop marked nothing for them; this box keeps their
    // chart from being blank.
    if (acupuncture)
        chart.append({QStringLiteral("後体幹"), 1});
    insertCompleteRow(db, QStringLiteral("E_受療者票（人体図）"), chart);
}

} // namespace

// Either date may be any day of its month. The target needs the month tables in place, since rows
// are only added here and no table is created.
void addDemoPractice(kb::Database &monthDb, const QDate &month, const QDate &currentMonth)
{
    // Both are moved to the first, because adding months to a day such as the 31st would be cut to
    // a shorter month's end, and because the sheets store this date as their month.
    const QDate first(month.year(), month.month(), 1);
    const QDate current(currentMonth.year(), currentMonth.month(), 1);
    // An insertion may throw, and then commit() at the end is not reached.
    kb::WriteTransaction tx(monthDb);
    addInstitution(monthDb);
    addDoctors(monthDb);
    for (int i = 0; i < DemoPatientCount; ++i)
        addPatient(monthDb, i, first, current);
    // Updates the existing control row and does not create one; on an empty table it changes
    // nothing.
    monthDb.exec(QStringLiteral("UPDATE [M_管理] SET [機関ID] = ?"), DemoInstitutionId);
    tx.commit();
}

} // namespace kb::schema
