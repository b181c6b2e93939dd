/*
 * Replaces a patient's stored sheet in the month database inside one write transaction. The save
 * first checks that it may overwrite what is stored, then deletes the old rows, inserts those the
 * row builders make, and adds master entries that are not there yet. A database error in a step
 * arrives as DbError in one catch, so the steps need no result checks of their own. The exits of
 * the save clear TransactionOpen and empty the status panel. The digest read back at the end goes
 * to the caller, whose next save compares it with the stored rows.
 */
#include "storedsheet/save/sheetsave.h"

#include "common/doctorid.h"
#include "storedsheet/save/rowwriter.h"
#include "storedsheet/save/sheetdigest.h"
#include "storedsheet/save/sheetrows.h"
#include "storedsheet/save/transactionmark.h"

namespace kb::sheet {

namespace {

// Compared with the text of the insurance kind, not with its code, so it must match the name in
// the list exactly.
const QString LateElderlyKind = QStringLiteral("後期高齢者");

// Answers whether the query yields at least one row; the row's content is not read, hence the
// SELECT 1 of the callers.
bool found(Database &db, const QString &sql, const QVariantList &values)
{
    Statement st = db.prepare(sql);
    // Statement parameters count from 1, list entries from 0.
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values.at(i));
    return st.step();
}

void insertVisitPlaces(Database &db, const SheetValue &sheet)
{
    static const QStringList columns = {
        QStringLiteral("患者ID"), QStringLiteral("行"),   QStringLiteral("往療ID"),      QStringLiteral("前患家名"),
        QStringLiteral("住所"),   QStringLiteral("距離"), QStringLiteral("特別地域FLG"),
    };
    // The rows arrive filtered and renumbered; 往療ID is stored as it was. Without a named place the
    // loop does not run and the table keeps no row for the patient.
    for (const VisitWorkRow &r : buildVisitPlaceRows(sheet)) {
        insertColumns(db, QStringLiteral("E_往療"), columns,
                      {sheet.main.患者ID.shown, r.行, r.往療ID, r.前患家名, r.住所, r.距離.km(), storedPlaceFlag(r)});
    }
}

// Needs both number and name, since the master entry consists of just these two; the name is the
// sheet's 市町村名.
void addLateElderlyInsurer(Database &db, const SheetMain &m)
{
    const QString &number = m.保険者番号.trimmed;
    const QString &name = m.市町村名.trimmed;
    if (m.保険種別.trimmed != LateElderlyKind || number.isEmpty() || name.isEmpty())
        return;
    // A known number is left as it is, even when the sheet gives another name: saving a sheet adds
    // to the master but never corrects it.
    if (found(db, QStringLiteral("SELECT 1 FROM [M_保険者番号（後期高齢者）] WHERE [保険者番号]=?"), {number}))
        return;
    insertPositional(db, QStringLiteral("M_保険者番号（後期高齢者）"), {number, name});
}

// The number alone decides. Unlike the late-elderly insurer, an entry is added even when its
// municipality name is empty.
void addWelfareNumber(Database &db, const SheetMain &m)
{
    const QString &number = m.福祉番号.trimmed;
    if (number.isEmpty())
        return;
    if (found(db, QStringLiteral("SELECT 1 FROM [M_福祉番号] WHERE [福祉番号]=?"), {number}))
        return;
    insertPositional(db, QStringLiteral("M_福祉番号"), {number, m.福祉番号_市町村名.trimmed});
}

// Takes the insurer from the card page, whereas addLateElderlyInsurer() uses the number on the
// main window.
void addInsurer(Database &db, const SheetMain &m, const SheetCard &c)
{
    const QString &number = c.保険者番号.trimmed;
    // A late-elderly sheet's insurer belongs to the late-elderly master alone.
    if (number.isEmpty() || m.保険種別.shown == LateElderlyKind)
        return;
    if (found(db, QStringLiteral("SELECT 1 FROM [M_保険者番号] WHERE [保険者番号]=?"), {number}))
        return;
    // Names its three columns, so further columns of the master would take their defaults.
    insertColumns(db, QStringLiteral("M_保険者番号"),
                  {QStringLiteral("保険者番号"), QStringLiteral("保険者名"), QStringLiteral("所在地")},
                  {number, c.保険者名.trimmed, c.保険者所在地.trimmed});
}

// A doctor is identified by name and hospital together: the same name at a second hospital becomes
// a second entry, and an empty hospital is compared like any other.
void addDoctor(Database &db, const SheetIllness &s)
{
    const QString &name = s.同意医師名.trimmed;
    if (name.isEmpty())
        return;
    const QString &hospital = s.同意医師病院名.trimmed;
    if (found(db, QStringLiteral("SELECT 1 FROM [M_主治者] WHERE [医師名]=? AND [病院名]=?"), {name, hospital}))
        return;
    // The new ID is drawn inside the save's transaction and only once the doctor is known to be
    // missing.
    insertPositional(db, QStringLiteral("M_主治者"),
                     {NextDoctorId(db), name, s.同意医師カナ.trimmed, hospital, s.同意医師所在地.trimmed,
                      s.同意医師電話番号.trimmed});
}

} // namespace

QString clearingStatusText() { return QStringLiteral("※※　既登録データ クリア中  ※※"); }
QString mainRowStatusText() { return QStringLiteral("※※　受療者票 登録中  ※※"); }
QString visitPlacesStatusText() { return QStringLiteral("※※　往療内容 登録中  ※※"); }
QString illnessRowStatusText() { return QStringLiteral("※※　受療者票（傷病等） 登録中  ※※"); }
QString dayRowsStatusText() { return QStringLiteral("※※　受療者票（施術） 登録中  ※※"); }
QString cardRowStatusText() { return QStringLiteral("※※　受療者票（保険証） 登録中  ※※"); }
QString bodyChartRowStatusText() { return QStringLiteral("※※　受療者票（人体図） 登録中  ※※"); }

QString saveErrorText(const QString &engineText)
{
    return QStringLiteral("エラーが発生しました。更新処理を中断します。") + QChar(13) + QStringLiteral("【エラー内容】")
           + engineText;
}

QString patientIdTakenText(const QString &patientId)
{
    return QStringLiteral("[患者ＩＤ]「%1」は、既に他の受療者票で使われています。\r\n受療者票は保存されていません。")
        .arg(patientId);
}

SaveOutcome saveSheetRows(Database &month, const SheetValue &sheet, const StatusSink &status)
{
    // The sink is optional, and calling an empty std::function would throw std::bad_function_call,
    // which the catch below does not handle.
    auto show = [&status](const QString &text) {
        if (status)
            status(text);
    };
    const QString &id = sheet.main.患者ID.trimmed;
    // Declared outside the try block because the success return comes after it.
    QByteArray written;
    try {
        // From here until the commit the checks and the writes belong to one transaction, so what
        // the checks found still holds when the rows are deleted.
        WriteTransaction transaction(month);
        TransactionOpen = true;

        // A new sheet's ID was proposed when it was started; another program may
        // have stored a sheet under it since. Deleting that sheet's rows would
        // lose it, so the save stops before any change.
        if (sheet.neverStored
            && found(month, QStringLiteral("SELECT 1 FROM [E_受療者票] WHERE [患者ID]=?"), {id})) {
            TransactionOpen = false;
            transaction.rollback();
            show(QString());
            return {-1, SaveFailure::PatientIdTaken, {}, {}};
        }

        // The rows this save replaces must be those the sheet was loaded from
        // (or last saved as); otherwise another program's committed change
        // would be undone without a word.
        if (!sheet.neverStored && storedSheetChanged(month, id, sheet.loadedDigest)) {
            TransactionOpen = false;
            transaction.rollback();
            show(QString());
            return {-1, SaveFailure::ChangedElsewhere, {}, {}};
        }

        show(clearingStatusText());
        // Runs for never-stored sheets as well, which clears rows left under the ID in the other
        // tables. Without it the inserts below would add a second set of rows beside the old one.
        for (const QString &table : sheetTables())
            month.exec(QStringLiteral("DELETE FROM [%1] WHERE [患者ID]=?").arg(table), id);

        show(mainRowStatusText());
        insertPositional(month, QStringLiteral("E_受療者票"), buildMainRow(sheet));

        show(visitPlacesStatusText());
        insertVisitPlaces(month, sheet);
        // The master entries share the transaction, so a failure in a later step takes them back
        // together with the sheet.
        addLateElderlyInsurer(month, sheet.main);
        addWelfareNumber(month, sheet.main);
        addInsurer(month, sheet.main, sheet.card);

        show(illnessRowStatusText());
        insertColumns(month, QStringLiteral("E_受療者票（傷病等）"), illnessColumns(), buildIllnessRow(sheet));
        addDoctor(month, sheet.illness);

        show(dayRowsStatusText());
        insertDayRows(month, buildSheetDayRows(sheet));

        show(cardRowStatusText());
        insertPositional(month, QStringLiteral("E_受療者票（保険証）"), buildCardRow(sheet));

        show(bodyChartRowStatusText());
        insertPositional(month, QStringLiteral("E_受療者票（人体図）"), buildBodyChartRow(sheet));
        // Must follow the last insert and precede the commit: it then covers the complete sheet,
        // before another program can change it. It is read from the tables, not computed from the
        // sheet value, because the next save compares it with stored rows.
        written = storedSheetDigest(month, id);

        TransactionOpen = false;
        transaction.commit();
    } catch (const DbError &e) {
        // The guard has rolled back what the save began, a failed commit
        // included, and only that: a transaction of a caller that the save
        // joined stays open for its owner to end.
        TransactionOpen = false;
        // Nothing of the save is under way any more.
        show(QString());
        // The digest stays empty on failure, even if it was already computed when the commit
        // failed.
        return {-1, SaveFailure::DatabaseError, e.message(), {}};
    }
    show(QString());
    return {0, SaveFailure::None, {}, written};
}

// The save runs its DELETE on each name listed here, so a table added to the list needs a 患者ID
// column.
const QStringList &sheetTables()
{
    static const QStringList tables = {
        QStringLiteral("E_受療者票"),         QStringLiteral("E_往療"),
        QStringLiteral("E_受療者票（傷病等）"), QStringLiteral("E_受療者票（施術）"),
        QStringLiteral("E_受療者票（保険証）"), QStringLiteral("E_受療者票（人体図）"),
        QStringLiteral("E_受療者票（往療順）"),
    };
    return tables;
}

QList<VisitWorkRow> readVisitWorkRows(Database &work, bool namedOnly)
{
    // With namedOnly a NULL name is left out too, because comparing NULL with <> is not true in
    // SQL. The blank at the end of each piece keeps the clauses apart. storedVisitRow() reads the
    // statement's current row, so the selected columns must stay as it expects them.
    Statement st = work.prepare(QStringLiteral("SELECT [行],[往療ID],[前患家名],[住所],[距離],[特別地域FLG] FROM [W_往療] ")
                                + (namedOnly ? QStringLiteral("WHERE [前患家名]<>'' ") : QString())
                                + QStringLiteral("ORDER BY [行]"));
    QList<VisitWorkRow> rows;
    while (st.step())
        rows << storedVisitRow(st);
    return rows;
}

} // namespace kb::sheet
