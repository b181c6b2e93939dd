#include "tally/tests/tallyfixture.h"

#include "common/apppaths.h"
#include "schema/demo.h"
#include "tally/monthlists.h"
#include "tally/startup.h"

namespace kb::tally::test {

namespace {

using kb::schema::CompleteRow;

void put(CompleteRow &row, const Sheet &sheet, const QString &column, const QVariant &value)
{
    row.append({column, sheet.nullColumns.contains(column) ? QVariant() : value});
}

} // namespace

void addSheet(Database &month, const Sheet &s)
{
    CompleteRow main{{QStringLiteral("患者ID"), s.id}};
    put(main, s, QStringLiteral("患者名"), s.name);
    put(main, s, QStringLiteral("ﾌﾘｶﾞﾅ"), QStringLiteral("ﾐｻｷﾉ"));
    put(main, s, QStringLiteral("施術種別"), s.treatment);
    put(main, s, QStringLiteral("続柄"), s.relation);
    put(main, s, QStringLiteral("保険種別ｺｰﾄﾞ"), s.kind);
    put(main, s, QStringLiteral("負担割合"), s.burden);
    put(main, s, QStringLiteral("まる福種別"), s.welfare);
    put(main, s, QStringLiteral("（まる福）自己負担"), s.selfPayKind);
    put(main, s, QStringLiteral("（まる福）自己負担額"), s.selfPayAmount);
    put(main, s, QStringLiteral("ﾏｯｻｰｼﾞ部位数"), s.regions);
    put(main, s, QStringLiteral("ﾏｯｻｰｼﾞ部位数2"), s.regions2);
    put(main, s, QStringLiteral("変形徒手肢数"), s.limbs);
    put(main, s, QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), s.artCode);
    put(main, s, QStringLiteral("転帰"), s.outcome);
    put(main, s, QStringLiteral("温罨法等"), s.hotCompress);
    put(main, s, QStringLiteral("往療種別"), s.visits);
    put(main, s, QStringLiteral("施術所距離"), s.clinicKm);
    put(main, s, QStringLiteral("集計月度"), s.claimMonth);
    put(main, s, QStringLiteral("レセプト回数"), s.claimCount);
    put(main, s, QStringLiteral("機関ID"), s.institution);
    put(main, s, QStringLiteral("返戻FLG"), s.returned);
    put(main, s, QStringLiteral("世帯主でない本人FLG"), s.notHeadSelf);
    put(main, s, QStringLiteral("初検料FLG"), s.noFirstVisitFee);
    kb::schema::insertCompleteRow(month, QStringLiteral("E_受療者票"), main);

    CompleteRow sick{{QStringLiteral("患者ID"), s.id}};
    put(sick, s, QStringLiteral("初療年月日（年号）"), s.firstEra);
    put(sick, s, QStringLiteral("初療年月日（年）"), s.firstYear);
    put(sick, s, QStringLiteral("初療年月日（月）"), s.firstMonth);
    put(sick, s, QStringLiteral("初療年月日（日）"), s.firstDay);
    put(sick, s, QStringLiteral("施術報告書FLG"), s.report);
    put(sick, s, QStringLiteral("交付日（日）"), s.reportDay);
    kb::schema::insertCompleteRow(month, QStringLiteral("E_受療者票（傷病等）"), sick);

    CompleteRow grid{{QStringLiteral("患者ID"), s.id}};
    CompleteRow orders{{QStringLiteral("患者ID"), s.id}};
    for (int d = 1; d <= 31; ++d) {
        const auto it = s.days.find(d);
        const Day day = it != s.days.end() ? it->second : Day{0, 0, 0};
        const QString n = QString::number(d);
        put(grid, s, QStringLiteral("施術") + n, day.施術);
        put(grid, s, QStringLiteral("施術B") + n, day.施術B);
        put(grid, s, QStringLiteral("温罨") + n, day.温罨);
        put(grid, s, QStringLiteral("前患家名") + n, day.place);
        put(orders, s, QStringLiteral("往療順") + n, day.order);
        put(orders, s, QStringLiteral("同一算定") + n, day.group);
    }
    kb::schema::insertCompleteRow(month, QStringLiteral("E_受療者票（施術）"), grid);
    kb::schema::insertCompleteRow(month, QStringLiteral("E_受療者票（往療順）"), orders);

    CompleteRow card{{QStringLiteral("患者ID"), s.id}};
    put(card, s, QStringLiteral("保険者番号"), s.insurer);
    put(card, s, QStringLiteral("保険者名"), s.insurerName);
    put(card, s, QStringLiteral("被保険者証記号"), QStringLiteral("岬"));
    put(card, s, QStringLiteral("被保険者証番号"), QStringLiteral("1234"));
    put(card, s, QStringLiteral("被保険者名"), QStringLiteral("岬野　一郎"));
    put(card, s, QStringLiteral("被保険者ｶﾅ"), QStringLiteral("ﾐｻｷﾉ ｲﾁﾛｳ"));
    kb::schema::insertCompleteRow(month, QStringLiteral("E_受療者票（保険証）"), card);
    kb::schema::insertCompleteRow(month, QStringLiteral("E_受療者票（人体図）"), {{QStringLiteral("患者ID"), s.id}});

    for (int i = 0; i < s.places.size(); ++i) {
        const Place &p = s.places.at(i);
        CompleteRow place{{QStringLiteral("患者ID"), s.id}, {QStringLiteral("行"), i + 1}};
        put(place, s, QStringLiteral("前患家名"), p.name);
        put(place, s, QStringLiteral("住所"), QStringLiteral("岬野市"));
        put(place, s, QStringLiteral("距離"), p.km);
        put(place, s, QStringLiteral("特別地域FLG"), p.special);
        kb::schema::insertCompleteRow(month, QStringLiteral("E_往療"), place);
    }
}

void addInstitution(Database &month, int id, const QString &practitioner)
{
    kb::schema::insertCompleteRow(month, QStringLiteral("M_機関"),
                                  {{QStringLiteral("機関ID"), id},
                                   {QStringLiteral("機関ｺｰﾄﾞ"), QStringLiteral("39001%1").arg(id)},
                                   {QStringLiteral("施術者名"), practitioner},
                                   {QStringLiteral("施術所名"), QStringLiteral("みさきの治療院")}});
}

TallyInstall::TallyInstall(const QList<QDate> &earlierMonths)
{
    if (!install.isValid())
        return;
    for (const QDate &m : earlierMonths)
        install.addMonth(m);
    QList<QDate> all = earlierMonths;
    all.prepend(current);
    for (const QDate &m : all) {
        Database db = install.openMonth(m);
        addInstitution(db, 1, QStringLiteral(" 浜田 健一 "));
        addInstitution(db, 2, QStringLiteral("岡本 誠"));
    }
    setApplicationPaths(install.root());
}

TallySettings TallyInstall::settings() const
{
    TallySettings s;
    s.CurrentMonthFolder = current.toString(QStringLiteral("yyyyMM"));
    s.CurrentInstitutionId = QStringLiteral("1");
    s.CurrentMonth = current;
    s.MonthEnd = current.addMonths(1).addDays(-1);
    s.機関ID = 1;
    s.施術者名 = QStringLiteral(" 浜田 健一 ");
    Database db = install.openMonth(current);
    readTallyLists(db, s);
    s.VisitMonths = visitMonthFolders(install.dataFolder(), current);
    s.StartMonths = startMonthTable(install.dataFolder(), current);
    return s;
}

QList<QVariantMap> tallyRows(Database &work)
{
    QList<QVariantMap> rows;
    Statement st = work.prepare(QStringLiteral("SELECT * FROM [W_集計表] ORDER BY rowid"));
    while (st.step()) {
        QVariantMap row;
        for (int i = 0; i < st.columnCount(); ++i)
            row.insert(st.columnName(i), st.value(i));
        rows << row;
    }
    return rows;
}

} // namespace kb::tally::test
