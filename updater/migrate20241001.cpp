// The 2024/10 migration: the special-area and receipt columns, the default
// agent, the visit groups of the calendar, the three acupuncture codes, the
// visit-count fee tables with the prices of the database's month, and the
// views of the batch, claim, calendar and tally readers.

#include "common/agentdefaults.h"
#include "platform/money.h"
#include "schema/schema.h"
#include "storedsheet/distance.h"
#include "storedsheet/visitplacerules.h"
#include "updater/layoutcheck.h"
#include "updater/migration.h"

#include <array>

namespace kb::updater {

namespace {

QString day(const QString &prefix, int d)
{
    return QStringLiteral("[%1%2]").arg(prefix).arg(d);
}

// Step 5: the visit groups 訪１..訪４ of 同一算定1..31.
void visitGroups(MigrationContext &c)
{
    kb::Database &db = c.db();
    if (c.yyyymm() != 202410) {
        for (int d = 1; d <= 31; ++d)
            c.passOver(QStringLiteral("UPDATE [E_受療者票（往療順）] SET %1=? WHERE (%1=?)").arg(day(QStringLiteral("同一算定"), d)), 2, 1);
        return;
    }
    // The first month of the visit-count fees: a visit away from the clinic
    // (a distance whose tenth is not 0, as every program charges it) gets the
    // group 訪１ unless it has one. The distance is looked up afresh for every
    // visit; none found counts as 0.
    for (int d = 1; d <= 31; ++d) {
        c.run(ErrorMode::PassOver, [&] {
            kb::Statement visits = db.prepare(QStringLiteral(
                "SELECT [患者ID], %1 FROM [E_受療者票（施術）] WHERE %1<>''").arg(day(QStringLiteral("前患家名"), d)));
            kb::Statement clinic = db.prepare(QStringLiteral("SELECT [施術所距離] FROM [E_受療者票] WHERE ([患者ID]=?)"));
            kb::Statement place = db.prepare(
                QStringLiteral("SELECT [距離] FROM [E_往療] WHERE ([患者ID]=?) AND ([前患家名]=?)"));
            kb::Statement mark = db.prepare(QStringLiteral(
                "UPDATE [E_受療者票（往療順）] SET %1=1 WHERE ([患者ID]=?) AND (%1=0)").arg(day(QStringLiteral("同一算定"), d)));
            while (visits.step()) {
                const QString patient = visits.text(0);
                const QString from = visits.text(1);
                kb::Statement &lookUp = from == ClinicPlaceName ? clinic : place;
                lookUp.reset();
                lookUp.clearBindings();
                lookUp.bind(1, patient);
                if (&lookUp == &place)
                    lookUp.bind(2, from);
                Distance distance;
                if (lookUp.step())
                    distance = storedDistance(lookUp, 0);
                lookUp.reset();
                if (distance != Distance()) {
                    mark.reset();
                    mark.bind(1, patient);
                    mark.exec();
                }
            }
        });
    }
}

// The old massage price of a row carried into 通所 and the four visit
// columns; each fee set takes the deformity price of its own 肢数 1 row.
void massagePricesBefore202406(MigrationContext &c)
{
    for (int flag : {0, 1}) {
        c.run(ErrorMode::PassOver, [&] {
            kb::Money deformity = kb::Money::fromYen(450);
            kb::Statement st = c.db().prepare(
                QStringLiteral("SELECT [料金] FROM [M_変形徒手料金] WHERE ([肢数]=1) AND ([料金FLG]=?) ORDER BY rowid"));
            st.bind(1, flag);
            if (st.step())
                deformity = kb::Money::fromYen(st.money(0).toYenHalfEven());
            st = kb::Statement();
            c.db().exec(QStringLiteral("UPDATE [M_マッサージ料金] SET [通所]=[料金], [訪問1]=[料金], [訪問2]=[料金], "
                                       "[訪問3]=[料金], [訪問4]=[料金], [変形徒手料金]=? WHERE ([料金FLG]=?)"),
                        deformity, flag);
        });
    }
}

// One row of the acupuncture fee table in the visit-count layout.
struct AcuRow
{
    int first, clinic;
    std::array<int, 4> visits;
    int electro;
};

// A row whose visit prices equal the clinic price.
constexpr AcuRow flatAcupuncture(int first, int price, int electro)
{
    return {first, price, {price, price, price, price}, electro};
}

void insertAcupunctureRow(kb::Database &db, int flag, int arts, const AcuRow &r)
{
    auto yen = [](int v) { return kb::Money::fromYen(v); };
    db.exec(QStringLiteral("INSERT INTO [M_鍼灸料金] ([料金FLG], [術数], [初回料金], [通所], [訪問1], [訪問2], "
                           "[訪問3], [訪問4], [電療料金]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            flag, yen(arts), yen(r.first), yen(r.clinic), yen(r.visits[0]), yen(r.visits[1]), yen(r.visits[2]),
            yen(r.visits[3]), yen(r.electro));
}

// The acupuncture prices of one fee set as the old rows give them.
struct AcuPrices
{
    int firstOne, one, firstTwo, two, electro;
};

// Step D: the four rows of the visit-count layout from the old rows of codes
// 1 (one technique) and 6 (two techniques), the defaults where a row is missing.
void acupuncturePricesBefore202406(MigrationContext &c, const std::array<AcuPrices, 2> &prices)
{
    c.run(ErrorMode::PassOver, [&] {
        c.db().exec(QStringLiteral("DELETE FROM [M_鍼灸料金]"));
        for (int flag : {0, 1}) {
            const AcuPrices &p = prices[std::size_t(flag)];
            insertAcupunctureRow(c.db(), flag, 1, flatAcupuncture(p.firstOne, p.one, p.electro));
            insertAcupunctureRow(c.db(), flag, 2, flatAcupuncture(p.firstTwo, p.two, p.electro));
        }
    });
}

std::array<AcuPrices, 2> readOldAcupuncturePrices(MigrationContext &c)
{
    std::array<AcuPrices, 2> prices = {AcuPrices{1780, 1550, 1860, 1610, 34}, AcuPrices{2970, 2940, 2970, 4070, 550}};
    c.run(ErrorMode::PassOver, [&] {
        kb::Statement st = c.db().prepare(QStringLiteral(
            "SELECT [料金FLG], [鍼灸施術ｺｰﾄﾞ], [初回鍼料金], [鍼料金], [初回鍼灸料金], [鍼灸料金], [電気料金] "
            "FROM [M_鍼灸料金] WHERE [鍼灸施術ｺｰﾄﾞ] IN (1, 6) AND [料金FLG] IN (0, 1) ORDER BY rowid"));
        while (st.step()) {
            AcuPrices &p = prices[std::size_t(st.integer(0))];
            auto yen = [&st](int col) { return int(st.money(col).toYenHalfEven()); };
            if (st.integer(1) == 1) {
                p.firstOne = yen(2);
                p.one = yen(3);
            } else {
                p.firstTwo = yen(4);
                p.two = yen(5);
                p.electro = yen(6);
            }
        }
    });
    return prices;
}

// Step 9: moxibustion days to their own column, six codes to three.
void acupunctureCodes(MigrationContext &c)
{
    QStringList copy, clear;
    for (int d = 1; d <= 31; ++d) {
        copy << QStringLiteral("%1=%2").arg(day(QStringLiteral("施術B"), d), day(QStringLiteral("施術"), d));
        clear << QStringLiteral("%1=0").arg(day(QStringLiteral("施術"), d));
    }
    const QString sheets = QStringLiteral(
        " WHERE [患者ID] IN (SELECT [患者ID] FROM [E_受療者票] WHERE ([施術種別]=1) AND (%1))");
    c.passOver(QStringLiteral("UPDATE [E_受療者票（施術）] SET ") + copy.join(QStringLiteral(", "))
               + sheets.arg(QStringLiteral("[鍼灸施術内容ｺｰﾄﾞ]>=3")));
    c.passOver(QStringLiteral("UPDATE [E_受療者票（施術）] SET ") + clear.join(QStringLiteral(", "))
               + sheets.arg(QStringLiteral("[鍼灸施術内容ｺｰﾄﾞ]=3 OR [鍼灸施術内容ｺｰﾄﾞ]=4")));
    const int recode[][2] = {{2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}};
    for (const auto &[from, to] : recode)
        c.passOver(QStringLiteral("UPDATE [E_受療者票] SET [鍼灸施術内容ｺｰﾄﾞ]=? WHERE ([鍼灸施術内容ｺｰﾄﾞ]=?)"), to, from);
}

// The fee rows of one fee set in the visit-count layout.
struct MassageRow
{
    int first, clinic;
    std::array<int, 4> visits;
    int deformity, hot, hotElectric;
};
struct VisitRow
{
    int id;
    double from, to;
    int fee, specialArea;
};
struct FeeSet
{
    std::array<MassageRow, 5> massage; // 部位数 1 to 5
    std::array<AcuRow, 2> acupuncture; // 術数 1 and 2
    std::array<VisitRow, 2> visits;
};

constexpr MassageRow flatMassage(int first, int price, int deformity, int hot, int hotElectric)
{
    return {first, price, {price, price, price, price}, deformity, hot, hotElectric};
}

// Set A, months 2024/06 to 2024/09: the visit prices equal the clinic price.
constexpr std::array<FeeSet, 2> SetA = {{
    {{flatMassage(0, 450, 470, 180, 300), flatMassage(0, 900, 470, 180, 300), flatMassage(0, 1350, 470, 180, 300),
      flatMassage(0, 1800, 470, 180, 300), flatMassage(0, 2250, 470, 180, 300)},
     {flatAcupuncture(1950, 1610, 100), flatAcupuncture(2230, 1770, 100)},
     {VisitRow{1, 0.1, 4.0, 2300, 0}, VisitRow{2, 4.1, 16.0, 2550, 0}}},
    {{flatMassage(2980, 2940, 470, 550, 550), flatMassage(2980, 2940, 470, 550, 550),
      flatMassage(2980, 2940, 470, 550, 550), flatMassage(2980, 2940, 470, 550, 550),
      flatMassage(2980, 2940, 470, 550, 550)},
     {flatAcupuncture(2980, 2940, 550), flatAcupuncture(2980, 4070, 550)},
     {VisitRow{1, 0.1, 4.0, 2760, 0}, VisitRow{2, 4.1, 16.0, 2760, 0}}},
}};

// Set B, months from 2024/10 on: prices by visit group.
constexpr std::array<FeeSet, 2> SetB = {{
    {{MassageRow{0, 450, {2750, 1600, 910, 600}, 470, 180, 300}, MassageRow{0, 900, {3200, 2050, 1360, 1050}, 470, 180, 300},
      MassageRow{0, 1350, {3650, 2500, 1810, 1500}, 470, 180, 300},
      MassageRow{0, 1800, {4100, 2950, 2260, 1950}, 470, 180, 300},
      MassageRow{0, 2250, {4550, 3400, 2710, 2400}, 470, 180, 300}},
     {AcuRow{1950, 1610, {3910, 2760, 2070, 1760}, 100}, AcuRow{2230, 1770, {4070, 2920, 2230, 1920}, 100}},
     {VisitRow{1, 0.1, 4.0, 2300, 250}, VisitRow{2, 4.1, 16.0, 2300, 250}}},
    {{MassageRow{0, 3000, {5760, 4380, 3550, 3180}, 470, 205, 553}, MassageRow{0, 3000, {5760, 4380, 3550, 3180}, 470, 205, 553},
      MassageRow{0, 3000, {5760, 4380, 3550, 3180}, 470, 205, 553}, MassageRow{0, 3000, {5760, 4380, 3550, 3180}, 470, 205, 553},
      MassageRow{0, 3000, {5760, 4380, 3550, 3180}, 470, 205, 553}},
     {AcuRow{3150, 3000, {5760, 4380, 3550, 3180}, 553}, AcuRow{3350, 4230, {6990, 5610, 4780, 4410}, 553}},
     {VisitRow{1, 0.1, 4.0, 2760, 300}, VisitRow{2, 4.1, 16.0, 2760, 300}}},
}};

// Step F: the fee rows of the database's month and the two control values.
void feeRowsOfTheMonth(MigrationContext &c)
{
    const int month = c.yyyymm();
    if (month < 202406)
        return;
    const std::array<FeeSet, 2> &sets = month >= 202410 ? SetB : SetA;
    kb::Database &db = c.db();
    auto yen = [](int v) { return kb::Money::fromYen(v); };
    for (int flag : {0, 1}) {
        const FeeSet &set = sets[std::size_t(flag)];
        c.run(ErrorMode::PassOver, [&] {
            db.exec(QStringLiteral("DELETE FROM [M_マッサージ料金] WHERE ([料金FLG]=?)"), flag);
            for (int n = 1; n <= 5; ++n) {
                const MassageRow &r = set.massage[std::size_t(n - 1)];
                db.exec(QStringLiteral("INSERT INTO [M_マッサージ料金] ([料金FLG], [部位数], [初回料金], [温罨料金], [温電料金], "
                                       "[通所], [訪問1], [訪問2], [訪問3], [訪問4], [変形徒手料金]) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        flag, n, yen(r.first), yen(r.hot), yen(r.hotElectric), yen(r.clinic), yen(r.visits[0]),
                        yen(r.visits[1]), yen(r.visits[2]), yen(r.visits[3]), yen(r.deformity));
            }
        });
        c.run(ErrorMode::PassOver, [&] {
            db.exec(QStringLiteral("DELETE FROM [M_鍼灸料金] WHERE ([料金FLG]=?)"), flag);
            for (int arts = 1; arts <= 2; ++arts)
                insertAcupunctureRow(db, flag, arts, set.acupuncture[std::size_t(arts - 1)]);
        });
        c.run(ErrorMode::PassOver, [&] {
            db.exec(QStringLiteral("DELETE FROM [M_往療料金] WHERE ([料金FLG]=?)"), flag);
            for (const VisitRow &r : set.visits)
                db.exec(QStringLiteral("INSERT INTO [M_往療料金] ([料金FLG], [料金ID], [開始距離], [終了距離], [往療料金], "
                                       "[特別地域加算]) VALUES (?, ?, ?, ?, ?, ?)"),
                        flag, r.id, r.from, r.to, yen(r.fee), r.specialArea);
        });
    }
    c.passOver(QStringLiteral("UPDATE [M_管理] SET [施術報告書交付料]=?"), yen(480));
    c.passOver(QStringLiteral("UPDATE [M_管理] SET [往療基準距離]=?"), month >= 202410 ? 16 : 4);
}

// Steps C and E: the fee table rebuilt to today's declaration, which drops
// the old key and the old columns.
void rebuildFeeTable(MigrationContext &c, const QString &table)
{
    c.run(ErrorMode::PassOver, [&] {
        const kb::schema::TableDeclaration *t = kb::schema::monthTableDeclaration(table);
        if (t && c.db().columnNames(table) != kb::schema::monthTableColumnsOf(table))
            rebuildTable(c.db(), *t);
    });
}

} // namespace

void MigrateBefore20241001(MigrationContext &c)
{
    // The layout before 2024/10: the acupuncture fee table still has its codes.
    const bool oldLayout = c.hasColumn(QStringLiteral("M_鍼灸料金"), QStringLiteral("鍼灸施術ｺｰﾄﾞ"));
    const bool before202406 = c.yyyymm() < 202406;

    // 1, 2 (A): the added columns, with today's declarations.
    const std::pair<const char *, const char *> added[] = {
        {"E_受療者票", "施術所特別地域FLG"}, {"E_受療者票", "領収書（その他名）"}, {"E_受療者票（傷病等）", "業務上その他"},
        {"E_往療", "特別地域FLG"}, {"M_往療料金", "特別地域加算"},
        {"M_マッサージ料金", "通所"}, {"M_マッサージ料金", "訪問1"}, {"M_マッサージ料金", "訪問2"},
        {"M_マッサージ料金", "訪問3"}, {"M_マッサージ料金", "訪問4"}, {"M_マッサージ料金", "変形徒手料金"},
        {"M_鍼灸料金", "術数"}, {"M_鍼灸料金", "初回料金"}, {"M_鍼灸料金", "通所"}, {"M_鍼灸料金", "訪問1"},
        {"M_鍼灸料金", "訪問2"}, {"M_鍼灸料金", "訪問3"}, {"M_鍼灸料金", "訪問4"}, {"M_鍼灸料金", "電療料金"},
    };
    for (const auto &[table, column] : added)
        c.addColumnAsToday(QString::fromUtf8(table), QString::fromUtf8(column));

    // 3: the default agent, two lines, into every institution.
    c.passOver(QStringLiteral("UPDATE [M_機関] SET [代理人名]=?"), kb::defaultAgent().agentText());

    // 4: the fills.
    c.passOver(QStringLiteral("UPDATE [E_受療者票] SET [施術所特別地域FLG]=0 WHERE ([施術所特別地域FLG] IS NULL)"));
    c.passOver(QStringLiteral("UPDATE [E_受療者票] SET [領収書（その他名）]=? WHERE ([領収書（その他名）] IS NULL) "
                              "AND ([領収書（その他）]<>0)"),
               QStringLiteral("その他"));
    c.passOver(QStringLiteral("UPDATE [E_受療者票] SET [領収書（その他名）]=? WHERE ([領収書（その他名）] IS NULL)"), QString(""));
    c.passOver(QStringLiteral("UPDATE [E_往療] SET [特別地域FLG]=0 WHERE ([特別地域FLG] IS NULL)"));
    c.passOver(QStringLiteral("UPDATE [M_往療料金] SET [特別地域加算]=0 WHERE ([特別地域加算] IS NULL)"));
    c.passOver(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET [業務上その他]=? WHERE ([業務上その他] IS NULL)"), QString(""));
    if (oldLayout)
        c.passOver(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET [業務上その他]=? WHERE ([発病原因]=1)"),
                   QStringLiteral("不詳"));

    // 5: the visit groups, once.
    if (oldLayout)
        visitGroups(c);

    // 6 (B): the massage prices of months before 2024/06.
    if (oldLayout && before202406 && c.hasColumn(QStringLiteral("M_マッサージ料金"), QStringLiteral("料金")))
        massagePricesBefore202406(c);

    // 7, 8 (C, D): the acupuncture table in the visit-count layout.
    if (oldLayout) {
        const std::array<AcuPrices, 2> prices = readOldAcupuncturePrices(c);
        rebuildFeeTable(c, QStringLiteral("M_鍼灸料金"));
        if (before202406)
            acupuncturePricesBefore202406(c, prices);
    }

    // 9, 10: the acupuncture codes, while the master has its code 6; the master anew.
    bool sixCodes = false;
    c.run(ErrorMode::PassOver, [&] {
        sixCodes = c.db().scalar(QStringLiteral("SELECT 1 FROM [M_鍼灸施術] WHERE ([鍼灸施術ｺｰﾄﾞ]=?)"), 6).has_value();
    });
    if (sixCodes)
        acupunctureCodes(c);
    c.passOver(QStringLiteral("DELETE FROM [M_鍼灸施術]"));
    for (const auto &[code, name] : {std::pair{1, "鍼"}, std::pair{2, "灸"}, std::pair{3, "鍼・灸"}})
        c.passOver(QStringLiteral("INSERT INTO [M_鍼灸施術] VALUES (?, ?)"), code, QString::fromUtf8(name));

    // 11 (E): the massage table without its one price.
    if (oldLayout)
        rebuildFeeTable(c, QStringLiteral("M_マッサージ料金"));

    // 12, 13: four views go for good; eleven are defined anew.
    for (const char *gone : {"Q_集計表（往療日報）", "Q_集計表（日別）", "Q_一括出力（レセプト患家）", "Q_一括出力（施術録_裏面）"})
        c.passOver(QStringLiteral("DROP VIEW %1").arg(kb::quoteIdentifier(QString::fromUtf8(gone))));
    const char *views[] = {"Q_受療者票（施術・往療順）", "Q_集計表", "Q_一括出力（印刷前処理）", "Q_一括出力（レセプト）",
                           "Q_一括出力（施術）", "Q_一括出力（E傷病等）", "Q_一括出力（施術録_表面）", "Q_一括出力（件数確認）",
                           "Q_一括出力（患者）", "Q_一括出力（領収書）", "Q_一括出力（往療内訳表）"};
    for (const char *view : views)
        c.passOver(QStringLiteral("DROP VIEW %1").arg(kb::quoteIdentifier(QString::fromUtf8(view))));
    for (const char *view : views)
        c.passOver(kb::schema::monthViewSql(QString::fromUtf8(view)));

    // 14 (F): the fee rows of the month, on the old layout only.
    if (oldLayout)
        feeRowsOfTheMonth(c);
}

} // namespace kb::updater
