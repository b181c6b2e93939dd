/*
 * Turns tallied sheets into the rows of three report tables and describes the previews that print
 * them. The per-patient and annual lists share one read of W_集計表 and one copy of its common
 * values, then add what differs between them; the daily list reads the view Q_集計表（日別） instead. For
 * each list a query returns plain rows, a fill function inserts them, and a report function
 * returns a TallyReport whose build step joins the two. Nothing is read or written until that step
 * is called, and W_集計表 must hold the chosen months by then.
 */
#include "tally/tallylists.h"

#include "common/eradate.h"

namespace kb::tally {

namespace {

// The W_集計表 values the per-patient and annual lists take, with the sums
// they share.
struct SheetValues
{
    QString 月度;
    QDate 集計月度;
    QString 患者ID, 患者名, ﾌﾘｶﾞﾅ;
    int 施術種別 = 0, 保険種別ｺｰﾄﾞ = 0;
    QString 保険種別名;
    int 初療日 = 0, 施術日数 = 0, 温罨回数 = 0, 温電回数 = 0;
    Money 施術金額;
    int 特別地域回数 = 0;
    Money 特別地域金額;
    int 往療回数 = 0;
    Money 往療金額, 施術報告書交付料, 施術総料金, 一部負担額;
    int まる福種別 = 0;
    Money まる福自己負担額, 自己負担額;
    int 返戻FLG = 0, 償還FLG = 0;

    // What the patient pays at the clinic: the whole fee on reimbursement.
    Money patientPayment() const { return 償還FLG == 1 ? 施術総料金 : 自己負担額; }
};

// The eleven treatment classes; the massage first-visit fee is not one of them.
const char16_t *const ClassAmounts[] = {u"ﾏｯｻｰｼﾞ金額", u"変形徒手金額", u"温罨金額", u"温電金額",
                                        u"鍼初金額",   u"鍼金額",       u"灸初金額", u"灸金額",
                                        u"鍼灸初金額", u"鍼灸金額",     u"電療金額"};

// Reads every W_集計表 row into memory. Values are taken by position, so the select list and the
// reads below must keep the same order; the class amounts come last, where %1 puts them.
QList<SheetValues> sheetValues(Database &workDb)
{
    QStringList amounts;
    for (const char16_t *c : ClassAmounts)
        amounts << QStringLiteral("[%1]").arg(QString::fromUtf16(c));
    // Column names are the code's own; nothing here comes from input.
    Statement st = workDb.prepare(
        QStringLiteral("SELECT [月度], [集計月度], [患者ID], [患者名], [ﾌﾘｶﾞﾅ], [施術種別], [保険種別ｺｰﾄﾞ], [保険種別名], "
                       "[初療日], [施術日数], [温罨回数], [温電回数], [特別地域回数], [特別地域金額], [往療回数], "
                       "[往療金額], [施術報告書交付料], [施術総料金], [一部負担額], [まる福種別], "
                       "[（まる福）自己負担額], [自己負担額], [返戻FLG], [償還FLG], %1 "
                       "FROM [W_集計表] ORDER BY rowid")
            .arg(amounts.join(QStringLiteral(", "))));
    QList<SheetValues> out;
    while (st.step()) {
        SheetValues v;
        // c moves one column per read. A column added to the query needs its read at the same
        // place, or every later value shifts into the wrong field without an error from the
        // compiler.
        int c = 0;
        v.月度 = st.text(c++);
        v.集計月度 = st.date(c++);
        v.患者ID = st.text(c++);
        v.患者名 = st.text(c++);
        v.ﾌﾘｶﾞﾅ = st.text(c++);
        v.施術種別 = int(st.integer(c++));
        v.保険種別ｺｰﾄﾞ = int(st.integer(c++));
        v.保険種別名 = st.text(c++);
        v.初療日 = int(st.integer(c++));
        v.施術日数 = int(st.integer(c++));
        v.温罨回数 = int(st.integer(c++));
        v.温電回数 = int(st.integer(c++));
        v.特別地域回数 = int(st.integer(c++));
        v.特別地域金額 = st.money(c++);
        v.往療回数 = int(st.integer(c++));
        v.往療金額 = st.money(c++);
        v.施術報告書交付料 = st.money(c++);
        v.施術総料金 = st.money(c++);
        v.一部負担額 = st.money(c++);
        v.まる福種別 = int(st.integer(c++));
        v.まる福自己負担額 = st.money(c++);
        v.自己負担額 = st.money(c++);
        v.返戻FLG = int(st.integer(c++));
        v.償還FLG = int(st.integer(c++));
        // The loop runs over the same list that built the query, so a class added to ClassAmounts
        // is selected and summed with no change here. For example, 鍼初金額 1000 and 鍼金額 3000 with the
        // other nine at 0 give 4000.
        for (qsizetype i = 0; i < amounts.size(); ++i)
            v.施術金額 += st.money(c++);
        out << v;
    }
    return out;
}

// Binds each row's values in order and inserts it, all in one transaction.
template<typename Row, typename BindFn>
void fillTable(Database &workDb, const QString &table, int columns, const QList<Row> &rows, BindFn bindRow)
{
    // The commit is reached only after the last row; an exception from a bind or an insert skips
    // it.
    WriteTransaction tx(workDb);
    // The column count must equal the number of values bindRow binds, and their order must be the
    // table's, since no column names are passed.
    Statement insert = prepareInsert(workDb, table, columns);
    for (const Row &row : rows) {
        // One prepared statement serves every row, so it has to be reset before the next values
        // are bound.
        insert.reset();
        bindRow(insert, row);
        insert.exec();
    }
    tx.commit();
}

// The values the per-patient and annual rows take from a sheet alike.
template<typename Row>
void copySheetValues(Row &r, const SheetValues &v)
{
    // Works for both row types because their fields have the same names. Fields that only one list
    // has, such as 温罨回数 or 保険者負担額, are left at their defaults for the caller to set.
    r.月度 = v.月度;
    r.集計月度 = v.集計月度;
    r.患者ID = v.患者ID;
    r.患者名 = v.患者名;
    r.ﾌﾘｶﾞﾅ = v.ﾌﾘｶﾞﾅ;
    r.施術種別 = v.施術種別;
    r.保険種別ｺｰﾄﾞ = v.保険種別ｺｰﾄﾞ;
    r.保険種別名 = v.保険種別名;
    r.初療日 = v.初療日;
    r.施術日数 = v.施術日数;
    r.施術金額 = v.施術金額;
    r.特別地域回数 = v.特別地域回数;
    r.特別地域金額 = v.特別地域金額;
    r.往療回数 = v.往療回数;
    r.往療金額 = v.往療金額;
    r.施術報告書交付料 = v.施術報告書交付料;
    r.施術総料金 = v.施術総料金;
    // The one value here that is worked out, not copied: with 施術総料金 10000 and 自己負担額 3000 it is
    // 3000, but 10000 when 償還FLG is 1.
    r.患者負担額 = v.patientPayment();
    r.返戻FLG = v.返戻FLG;
    r.償還FLG = v.償還FLG;
}

} // namespace

// --- Per-patient tally ---

QList<PerPatientRow> perPatientRows(Database &workDb)
{
    QList<PerPatientRow> out;
    for (const SheetValues &v : sheetValues(workDb)) {
        PerPatientRow r;
        copySheetValues(r, v);
        // The tally run fills only one of the two counts for a massage sheet, depending on 温罨法等,
        // so the sum is whichever applies: 0 + 8 gives 8.
        r.温罨回数 = v.温罨回数 + v.温電回数;
        out << r;
    }
    return out;
}

void fillPerPatientTable(Database &workDb, const QList<PerPatientRow> &rows)
{
    // Rows are added to what the table already holds; nothing is deleted first. The 21 must change
    // together with the values bound below.
    fillTable(workDb, QStringLiteral("R_月計帳（患者別）"), 21, rows, [](Statement &st, const PerPatientRow &r) {
        st.bindAll(r.月度, r.集計月度, r.患者ID, r.患者名, r.ﾌﾘｶﾞﾅ, r.施術種別, r.保険種別ｺｰﾄﾞ, r.保険種別名, r.初療日,
                   r.施術日数, r.温罨回数, r.施術金額, r.特別地域回数, r.特別地域金額, r.往療回数, r.往療金額,
                   r.施術報告書交付料, r.施術総料金, r.患者負担額, r.返戻FLG, r.償還FLG);
    });
}

TallyReport perPatientTallyReport(const TallySettings &settings)
{
    TallyReport r;
    r.monthFolders = settings.VisitMonths;
    // Mode 0 selects sheets with 返戻FLG 0 whose 集計月度 is the current month, and from the current
    // month's own database also those with 返戻FLG 1, whatever their 集計月度.
    r.mode = 0;
    // The rows are read completely before the fill opens its write transaction, so no read of
    // W_集計表 is still open while the table is written.
    r.build = [](Database &workDb, const ProgressFn &) { fillPerPatientTable(workDb, perPatientRows(workDb)); };
    r.checkedTable = QStringLiteral("R_月計帳（患者別）");
    r.request.templateName = QStringLiteral("R_月計帳（患者別）.rpt");
    r.request.formulas = commonFormulas(settings);
    r.request.title = QStringLiteral("患者別");
    r.request.zoom = 1;
    return r;
}

// --- Daily tally ---

QList<DailyRow> dailyRows(Database &workDb)
{
    // Columns are read by fixed number below, so the select list must keep its order. The query
    // sets no order of its own.
    Statement st = workDb.prepare(
        QStringLiteral("SELECT [日], [患者ID], [患者名], [施術種別], [施術者番号], [初回種別], [料金１], [料金２], "
                       "[料金３], [料金４], [特別地域料金], [往療料金], [施術報告書交付料], [合計金額] "
                       "FROM [Q_集計表（日別）]"));
    QList<DailyRow> out;
    while (st.step()) {
        DailyRow r;
        r.日 = int(st.integer(0));
        r.患者ID = st.text(1);
        r.患者名 = st.text(2);
        r.施術種別 = int(st.integer(3));
        r.施術者番号 = int(st.integer(4));
        r.初回種別 = int(st.integer(5));
        // The four fee columns become one printed amount: 1500, 0, 0 and 300 give 1800.
        r.施術料金 = st.money(6) + st.money(7) + st.money(8) + st.money(9);
        r.特別地域料金 = st.money(10);
        r.往療料金 = st.money(11);
        r.施術報告書交付料 = st.money(12);
        // Uses the report fee read just above, so that read must come first. A stored 合計金額 of 3000
        // with a fee of 480 gives 3480.
        r.合計金額 = st.money(13) + r.施術報告書交付料;
        out << r;
    }
    return out;
}

void fillDailyTable(Database &workDb, const QList<DailyRow> &rows)
{
    fillTable(workDb, QStringLiteral("R_月計帳（日別）"), 11, rows, [](Statement &st, const DailyRow &r) {
        st.bindAll(r.日, r.患者ID, r.患者名, r.施術種別, r.施術者番号, r.初回種別, r.施術料金, r.特別地域料金, r.往療料金,
                   r.施術報告書交付料, r.合計金額);
    });
}

TallyReport dailyTallyReport(const TallySettings &settings)
{
    TallyReport r;
    // first() must not be called on an empty list; without visit months the report simply has no
    // month folder.
    if (!settings.VisitMonths.isEmpty())
        r.monthFolders = {settings.VisitMonths.first()};
    // Mode 2 selects by 機関ID alone, so neither 集計月度 nor 返戻FLG leaves a sheet out.
    r.mode = 2;
    r.build = [](Database &workDb, const ProgressFn &) { fillDailyTable(workDb, dailyRows(workDb)); };
    r.checkedTable = QStringLiteral("R_月計帳（日別）");
    r.request.templateName = QStringLiteral("R_月計帳（日別）.rpt");
    // A month that FormatEra cannot format is passed on as empty text.
    r.request.formulas = {
        {QStringLiteral("月度"), FormatEra(settings.CurrentMonth, QStringLiteral("ggg e年 m月度")).value_or(QString())},
        {QStringLiteral("施術者名"), settings.施術者名.trimmed()}};
    r.request.title = QStringLiteral("日別");
    r.request.zoom = 1;
    return r;
}

// --- Annual tally ---

QList<AnnualRow> annualRows(Database &workDb)
{
    QList<AnnualRow> out;
    for (const SheetValues &v : sheetValues(workDb)) {
        AnnualRow r;
        copySheetValues(r, v);
        // The fee less the co-payment before any welfare subsidy: 10000 - 3000 gives 7000. 償還FLG
        // does not change it, although it does raise 患者負担額 to the whole fee.
        r.保険者負担額 = v.施術総料金 - v.一部負担額;
        // The amount counts only with a welfare kind: 500 stored with まる福種別 0 is listed as 0.
        r.まる福負担額 = v.まる福種別 != 0 ? v.まる福自己負担額 : Money();
        out << r;
    }
    return out;
}

void fillAnnualTable(Database &workDb, const QList<AnnualRow> &rows)
{
    fillTable(workDb, QStringLiteral("R_月計帳（年間集計）"), 22, rows, [](Statement &st, const AnnualRow &r) {
        st.bindAll(r.月度, r.集計月度, r.患者ID, r.患者名, r.ﾌﾘｶﾞﾅ, r.施術種別, r.保険種別ｺｰﾄﾞ, r.保険種別名, r.初療日,
                   r.施術日数, r.施術金額, r.特別地域回数, r.特別地域金額, r.往療回数, r.往療金額, r.施術報告書交付料,
                   r.施術総料金, r.保険者負担額, r.まる福負担額, r.患者負担額, r.返戻FLG, r.償還FLG);
    });
}

TallyReport annualTallyReport(const TallySettings &settings, const AnnualChoice &choice)
{
    TallyReport r;
    // From the start month forward to the newest, oldest first.
    const int start = qMin(choice.startIndex, int(settings.StartMonths.size()) - 1);
    // Index 0 is the newest month, so counting down gives oldest first: start 2 adds the months at
    // 2, 1 and 0. An index past the end is cut to the last item; with no start months start is -1
    // and no folder is added.
    for (int n = start; n >= 0; --n)
        r.monthFolders << settings.StartMonths.at(n).toString(QStringLiteral("yyyyMM"));
    r.mode = 2;
    r.connectingStatus = false;
    // A blank box (trimmed) lists everyone; the name itself is compared as typed.
    const QString name = choice.byPatient && !choice.patientName.trimmed().isEmpty() ? choice.patientName : QString();
    // name is captured by value because the step runs after this function has returned, when
    // choice may be gone.
    r.build = [name](Database &workDb, const ProgressFn &) {
        // A null name means no filter. The other patients' rows must go before annualRows reads
        // the table. IFNULL makes rows without a name go too, since comparing Null with <> is
        // never true in SQL and would keep them.
        if (!name.isNull())
            workDb.exec(QStringLiteral("DELETE FROM [W_集計表] WHERE IFNULL([患者名], '') <> ?"), name);
        fillAnnualTable(workDb, annualRows(workDb));
    };
    r.checkedTable = QStringLiteral("R_月計帳（年間集計）");
    r.request.templateName = choice.byPatient ? QStringLiteral("R_月計帳（年間／患者別）.rpt")
                                              : QStringLiteral("R_月計帳（年間／月別）.rpt");
    // The practitioner's name goes in untrimmed here, unlike on the daily list.
    r.request.formulas = {{QStringLiteral("開始月度"), choice.startLabel + QStringLiteral("～")},
                          {QStringLiteral("施術者名"), settings.施術者名}};
    r.request.title = QStringLiteral("年間集計");
    // Lists from different start months, by month or by patient, or of
    // another patient, are different files.
    r.request.fileName = practiceDocumentFileName(
        choice.byPatient ? QStringLiteral("年間集計（患者別）") : QStringLiteral("年間集計（月別）"),
        settings.StartMonths.value(start), settings.StartMonths.value(0), name);
    r.request.zoom = 2;
    return r;
}

} // namespace kb::tally
