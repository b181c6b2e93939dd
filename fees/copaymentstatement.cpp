/*
 * Refills the co-payment statement table inside one write transaction, either for a whole month or
 * for a single day. The month path copies query rows through a column map and works out one column
 * itself. The day path inserts a row from the claim, fills its counts and amounts from that day's
 * fee row, and last sets the total and the patient's share. Its updates name no row, so they
 * depend on the table having been emptied before the insert.
 */
#include "fees/copaymentstatement.h"

#include "common/eradate.h"
#include "fees/feecalc.h"
#include "platform/database.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace kb {

namespace {

// Table columns of the statement fed from the month query, with the query
// column that feeds each; 変形徒手回数 is worked out from two query columns.
const std::pair<const char *, const char *> kMonthColumns[] = {
    {"患者ID", "患者ID"}, {"患者名", "患者名"}, {"ﾌﾘｶﾞﾅ", "ﾌﾘｶﾞﾅ"}, {"施術種別", "施術種別"},
    {"まる福種別", "まる福種別"}, {"施術日数", "施術日数"},
    {"施術終了日（年号）", "施術終了日（年号）"}, {"施術終了日", "施術終了日"},
    {"一部負担額", "一部負担額"}, {"施術総料金", "施術総料金"}, {"施術所名", "施術所名"},
    {"施術者名", "施術者名"}, {"施術所郵便番号", "施術所郵便番号"}, {"施術所住所", "施術所住所"},
    {"施術所電話番号", "施術所電話番号"}, {"施術所FAX番号", "施術所FAX番号"}, {"初検料", "初検料"},
    {"施術料0回数", "施術料0回数計"}, {"施術料0金額", "施術料0金額計"},
    {"施術料1回数", "施術料1回数計"}, {"施術料1金額", "施術料1金額計"},
    {"施術料2回数", "施術料2回数計"}, {"施術料2金額", "施術料2金額計"},
    {"施術料3回数", "施術料3回数計"}, {"施術料3金額", "施術料3金額計"},
    {"施術料4回数", "施術料4回数計"}, {"施術料4金額", "施術料4金額計"},
    {"電療回数", "電療回数"}, {"電療金額", "電療金額"},
    {"変形徒手回数", nullptr}, {"変形徒手金額", "変形徒手金額"},
    {"温罨回数", "温罨回数"}, {"温罨金額", "温罨金額"}, {"温電回数", "温電回数"}, {"温電金額", "温電金額"},
    {"特別地域回数", "特別地域回数"}, {"特別地域金額", "特別地域金額"},
    {"往療回数", "往療回数計"}, {"往療金額", "往療金額計"},
    {"施術報告書交付回数", "施術報告書交付回数"}, {"施術報告書交付料", "施術報告書交付料"},
    {"鍼回数", "鍼回数"}, {"鍼金額", "鍼金額"}, {"灸回数", "灸回数"}, {"灸金額", "灸金額"},
    {"鍼灸回数", "鍼灸回数"}, {"鍼灸金額", "鍼灸金額"}, {"ﾏｯｻｰｼﾞ回数", "ﾏ回数"}, {"ﾏｯｻｰｼﾞ金額", "ﾏ金額"},
};

// Days of deformity correction from the limb treatments: treatments ÷ limbs per
// day, halves to even. Without a limb count the treatments are shown as they are
// rather than dividing by zero.
qint64 deformityDays(qint64 treatments, qint64 limbs)
{
    if (treatments <= 0 || limbs <= 0)
        return treatments;
    qint64 q = treatments / limbs;
    const qint64 r = treatments % limbs;
    // Doubling the remainder compares it with half a day without fractions. With 4 limbs, 10
    // treatments give q=2, r=2, an exact half on an even q, so 2 days; 14 give q=3, r=2, so 4
    // days.
    if (2 * r > limbs || (2 * r == limbs && (q % 2) != 0))
        ++q;
    return q;
}

void buildMonth(Database &db)
{
    // Names, placeholders and bind positions all follow the order of kMonthColumns, so a column
    // added there needs no change here unless its value is worked out.
    QStringList names;
    for (const auto &c : kMonthColumns)
        names << QString::fromUtf8(c.first);
    QString placeholders = QStringLiteral("?");
    for (int i = 1; i < names.size(); ++i)
        placeholders += QStringLiteral(",?");
    Statement insert = db.prepare(QStringLiteral("INSERT INTO [R_一部負担金明細書](%1) VALUES(%2)")
                                      .arg(names.join(QLatin1Char(',')), placeholders));
    Statement st = db.prepare(QStringLiteral("SELECT * FROM [Q_一部負担金明細書（一ヶ月分）]"));
    // The query's column of each table column, found once by name: a large
    // month has thousands of rows.
    std::vector<int> fed;
    // -1 marks the column without a source, which the row loop fills from deformityDays instead.
    for (const auto &c : kMonthColumns)
        fed.push_back(c.second ? st.requireColumn(QString::fromUtf8(c.second)) : -1);
    const int treatments = st.requireColumn(QStringLiteral("変形徒手回数"));
    const int limbs = st.requireColumn(QStringLiteral("変形徒手肢数"));
    while (st.step()) {
        // The one prepared insert serves every row; each pass binds all of its columns again, so
        // no value of the previous row remains.
        insert.reset();
        for (std::size_t i = 0; i < fed.size(); ++i) {
            if (fed[i] >= 0)
                insert.bind(int(i) + 1, st.value(fed[i]));
            else
                insert.bind(int(i) + 1, deformityDays(st.money(treatments).toYenHalfEven(),
                                                      st.money(limbs).toYenHalfEven()));
        }
        insert.exec();
    }
}

// "␣7␣315": era year and month right-aligned in two places, then the day in two digits.
QString endDateText(const QString &currentMonth, int day)
{
    // October of 令和6 with day 5 gives "␣61005". An invalid month adds no month digits, and the day
    // is still appended.
    const QDate month = dateFromStored(currentMonth.trimmed());
    QString text;
    if (const auto year = FormatEra(month, QStringLiteral("e"))) {
        if (year->toInt() < 10)
            text += QLatin1Char(' ');
        text += *year;
    }
    if (month.isValid()) {
        if (month.month() < 10)
            text += QLatin1Char(' ');
        text += QString::number(month.month());
    }
    return text + QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0'));
}

void buildOneDay(const FeeCalcState &s, Database &db, int day)
{
    // These three outlive the claim statement, which ends with the block below. Without a claim
    // row they stay 0 and nothing is inserted.
    int kind = 0;
    int share = 0;
    int hot = 0;
    {
        Statement claim = db.prepare(QStringLiteral("SELECT * FROM [R_レセプト] ORDER BY rowid LIMIT 1"));
        if (claim.step()) {
            kind = int(claim.integer(QStringLiteral("施術種別")));
            share = int(claim.integer(QStringLiteral("負担割合")));
            hot = int(claim.integer(QStringLiteral("温罨法FLG")));
            db.exec(QStringLiteral(
                        "INSERT INTO [R_一部負担金明細書](患者ID,患者名,ﾌﾘｶﾞﾅ,施術種別,まる福種別,施術日数,"
                        "[施術終了日（年号）],施術終了日,施術所名,施術者名,施術所郵便番号,施術所住所,"
                        "施術所電話番号,施術所FAX番号) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                    claim.value(QStringLiteral("患者ID")), claim.value(QStringLiteral("患者名")),
                    claim.value(QStringLiteral("ﾌﾘｶﾞﾅ")), claim.value(QStringLiteral("施術種別")),
                    claim.value(QStringLiteral("まる福種別")), 1,
                    claim.value(QStringLiteral("施術終了日（年号）")), endDateText(s.CurrentMonth, day),
                    claim.value(QStringLiteral("施術所名")), claim.value(QStringLiteral("施術者名")),
                    claim.value(QStringLiteral("施術所郵便番号")), claim.value(QStringLiteral("施術所住所")),
                    claim.value(QStringLiteral("施術所電話番号")), claim.value(QStringLiteral("施術所FAX番号")));
        }
    }

    Statement dayRow = db.prepare(QStringLiteral(
        "SELECT * FROM [R_施術録（裏面）M] WHERE 日=? ORDER BY rowid LIMIT 1"));
    // The day is bound as text without a leading zero, the form in which computeMonthFees writes
    // 日. A report line that names no day has an empty 日 and so does not match.
    dayRow.bind(1, QString::number(day));
    // The claim row may already be in the table, so it is removed again; the caller then commits
    // an empty table.
    if (!dayRow.step()) {
        db.execScript(QStringLiteral("DELETE FROM [R_一部負担金明細書]"));
        return;
    }
    const Money fee1 = dayRow.money(QStringLiteral("料金1"));
    const Money fee2 = dayRow.money(QStringLiteral("料金2"));
    const Money fee3 = dayRow.money(QStringLiteral("料金3"));
    const Money fee4 = dayRow.money(QStringLiteral("料金4"));
    const Money special = dayRow.money(QStringLiteral("特別地域料金"));
    const Money distance = dayRow.money(QStringLiteral("往療料金"));
    const Money report = dayRow.money(QStringLiteral("施術報告書交付料"));
    const bool massage = kind == 0;

    std::array<Money, 5> groups{};
    // A null group becomes -1 and fills no group, because 0 is itself a valid group (通所) and must
    // stay distinct from a missing one.
    const qint64 group = dayRow.isNull(QStringLiteral("訪問FLG")) ? -1 : dayRow.integer(QStringLiteral("訪問FLG"));
    // For massage 料金3 is the deformity correction, which has its own columns, so it stays out of
    // the group amount. For acupuncture it is the price of two arts and belongs in it.
    if (group >= 0 && group <= 4)
        groups[group] = massage ? fee1 + fee2 : fee1 + fee2 + fee3;

    std::vector<std::pair<QString, Money>> pairs;
    // A one-day statement has a count of 1 where there is an amount and 0 where there is none.
    // Counts are held as Money too, so that one list can carry both kinds of value to the update.
    auto add = [&pairs](const QString &prefix, Money amount, const QString &amountName = {}) {
        pairs.emplace_back(prefix + QStringLiteral("回数"), Money::fromYen(amount.isZero() ? 0 : 1));
        pairs.emplace_back(amountName.isEmpty() ? prefix + QStringLiteral("金額") : amountName, amount);
    };
    if (!massage) {
        const Money first = dayRow.integer(QStringLiteral("初回種別")) != 0
            ? dayRow.money(QStringLiteral("初検料")) : Money();
        pairs.emplace_back(QStringLiteral("初検料"), first);
    }
    for (int k = 0; k < 5; ++k)
        add(QStringLiteral("施術料%1").arg(k), groups[k]);
    if (massage) {
        add(QStringLiteral("変形徒手"), fee3);
        // 料金4 goes to 温罨 when 温罨法FLG is 1 and to 温電 when it is 2. With any other value both
        // columns get 0, while 合計金額 is still taken as stored.
        add(QStringLiteral("温罨"), hot == 1 ? fee4 : Money());
        add(QStringLiteral("温電"), hot == 2 ? fee4 : Money());
    } else {
        add(QStringLiteral("電療"), fee4);
    }
    add(QStringLiteral("特別地域"), special);
    add(QStringLiteral("往療"), distance);
    // The amount column of the report ends in 料 rather than 金額, so its name is passed in full.
    add(QStringLiteral("施術報告書交付"), report, QStringLiteral("施術報告書交付料"));
    if (massage) {
        add(QStringLiteral("ﾏｯｻｰｼﾞ"), fee1 + fee2);
    } else {
        add(QStringLiteral("鍼"), fee1);
        add(QStringLiteral("灸"), fee2);
        add(QStringLiteral("鍼灸"), fee3);
    }
    QStringList sets;
    for (const auto &p : pairs)
        sets << QStringLiteral("[%1]=?").arg(p.first);
    // Without a WHERE this reaches the one row inserted above; when there was no claim row it
    // changes nothing.
    Statement update = db.prepare(QStringLiteral("UPDATE [R_一部負担金明細書] SET ") + sets.join(QLatin1Char(',')));
    int i = 0;
    // Values are bound in the order in which the SET list was built from the same pairs;
    // parameters count from 1, hence the increment first.
    for (const auto &p : pairs)
        update.bind(++i, p.second);
    update.exec();

    // The day's total is held as whole yen (halves to even), so that the share
    // of it has at most one decimal and the statement shows the yen it rounds.
    const Money total = (dayRow.money(QStringLiteral("合計金額")) + report).roundYenHalfEven();
    // With a total of 0 the share and total columns stay as the insert left them.
    if (!total.isZero()) {
        // The share is in tenths: 3455 yen at 3 gives 1036.5, which mode 0 cuts to 1036 and mode 2
        // rounds to 1037.
        const Money copay = RoundYen(total.mulRatio(share, 10), s.DayRoundingMode);
        db.exec(QStringLiteral("UPDATE [R_一部負担金明細書] SET 一部負担額=?,施術総料金=?"), copay, total);
    }
}

} // namespace

void BuildCopaymentStatement(const FeeCalcState &state, Database &workDb, int mode, int day)
{
    // Opened before the delete, so that the old rows and the new ones are exchanged together or
    // not at all.
    WriteTransaction tx(workDb);
    workDb.execScript(QStringLiteral("DELETE FROM [R_一部負担金明細書]"));
    try {
        if (mode == 0)
            buildMonth(workDb);
        else
            buildOneDay(state, workDb, day);
    } catch (const MoneyOverflow &e) {
        // An overflow reaches the caller as the same exception type that computeMonthFees throws;
        // the commit below is then skipped.
        throw FeeCalcError(std::string("co-payment statement: ") + e.what);
    }
    tx.commit();
}

} // namespace kb
