#include "printdata/sheetvaluecheck.h"

#include "common/eradate.h"
#include "common/institutionboxes.h"
#include "common/monthdb.h"
#include "common/storedentry.h"
#include "printdata/printdatacontext.h"
#include "storedsheet/save/sheetchecks.h"
#include "storedsheet/storedsheet.h"

#include <vector>

namespace kb {

PrintMessage sheetValueRefusal(const QString &patient, const sheet::BoxFault &fault, const QString &document)
{
    const QString lead = document.isEmpty() ? QString() : QStringLiteral("【") + document + QStringLiteral("】\r\n");
    return {lead + patientValueText(patient, sheet::boxFaultText(fault)), sheet::boxFaultTitle(fault), MsgIcon::Critical};
}

PrintMessage dayValueRefusal(const QString &patient, const days::UnlistedDayCode &code)
{
    return {patientValueText(patient, code.text()), code.title(), MsgIcon::Critical};
}

ReportRequest::RowOwner patientRowOwner(const PrintDataContext &print)
{
    Database &month = *print.MonthConnection;
    // A row that holds another of the sheet's values under a name names that
    // value's box.
    const auto kept = [held = print.HeldOnClaimRows](const QString &name, const QString &id) {
        if (held) {
            for (const auto &[printed, value] : held->value(id)) {
                if (printed == name)
                    return patientSheetBoxPrintedAs(value);
            }
        }
        return patientSheetBoxPrintedAs(name);
    };
    // Asked only for a refused value: one look-up, without a statement kept.
    return {QStringLiteral("患者ID"), [&month](const QString &id) {
                QString name;
                try {
                    if (const std::optional<QVariant> stored = month.scalar(
                            QStringLiteral("SELECT 患者名 FROM [E_受療者票] WHERE 患者ID=? LIMIT 1"), id))
                        name = stored->toString();
                } catch (const DbError &) {
                    // The refusal names the ID alone rather than fail for the name.
                }
                return QStringLiteral("患者：") + printedPatient(id, name);
            },
            QString(), QString(), kept};
}

std::function<QString(const QString &name, const QString &value, char32_t character)>
institutionKeeper(Database &month)
{
    // Asked only for a refused value: one look-up, without a statement kept.
    return [&month](const QString &name, const QString &value, char32_t character) {
        if (institutionBoxesPrintedAs(name).isEmpty())
            return QString();
        try {
            Statement st = month.prepare(QStringLiteral(
                "SELECT M_機関.* FROM [M_管理] INNER JOIN [M_機関] ON M_管理.機関ID = M_機関.機関ID LIMIT 1"));
            if (!st.step())
                return QString();
            return institutionBoxOf(
                st.text(QStringLiteral("機関ID")), [&st](const QString &column) { return st.text(column); }, name,
                value, character);
        } catch (const DbError &) {
            // The refusal names the row's owner rather than fail for the keeper.
        }
        return QString();
    };
}

QHash<QString, QStringList> patientDocumentCodeLists()
{
    const QStringList none;
    const QStringList unknownSex = {QStringLiteral("9")};
    return {
        {QStringLiteral("生年月日（年号）"), none},
        {QStringLiteral("被保険者生年月日（年号）"), none},
        {QStringLiteral("年号"), none},
        {QStringLiteral("性別"), unknownSex},
        {QStringLiteral("被保険者性別"), unknownSex},
        {QStringLiteral("発病原因"), none},
        {QStringLiteral("転帰"), none},
        {QStringLiteral("金融機関種別"), none},
        {QStringLiteral("支店種別"), {QStringLiteral("5")}},
        {QStringLiteral("預金種別"), none},
        {QStringLiteral("施術種別"), none},
        {QStringLiteral("まる福種別"), none},
        {QStringLiteral("H.まる福種別"), none},
        {QStringLiteral("本人家族区分"), none},
        {QStringLiteral("負担割合"), none},
        {QStringLiteral("負担割数"), none},
    };
}

void nameValueOwners(ReportRequest &request, const PrintDataContext &print)
{
    request.rowOwner = patientRowOwner(print);
    request.keeper = institutionKeeper(*print.MonthConnection);
    request.codeLists = patientDocumentCodeLists();
}

std::optional<PrintMessage> chargedValueRefusal(const sheet::SheetMain &main, const QList<sheet::VisitWorkRow> &places,
                                                std::optional<days::UnlistedDayCode> dayCode)
{
    const QString patient = printedPatient(main.患者ID.trimmed, main.患者名);
    // The codes before the amount: an amount is charged by its kind.
    std::optional<sheet::BoxFault> fault = sheet::unlistedCodeFault(main);
    if (!fault && dayCode)
        return dayValueRefusal(patient, *dayCode);
    if (!fault)
        fault = sheet::placeFlagFault(main, places);
    if (!fault)
        fault = sheet::welfareAmountFault(main);
    if (fault)
        return sheetValueRefusal(patient, *fault);
    return std::nullopt;
}

namespace {

// The statement's column of the first coded column (sheet::codedColumns()),
// after the main row's columns the check reads and whether M_鍼灸施術 holds
// the sheet's acupuncture content.
constexpr int ContentListedAt = 7;
constexpr int CodedColumnsAt = 8;

// Whether M_鍼灸施術 holds the code `code` (an SQL expression) stands for.
QString contentListed(const QString &code)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM [M_鍼灸施術] k WHERE k.[鍼灸施術ｺｰﾄﾞ] = %1)").arg(code);
}

// The alias of a coded column's table in the statement.
QString tableAlias(const QString &table)
{
    return table == QStringLiteral("E_受療者票（傷病等）") ? QStringLiteral("s")
           : table == QStringLiteral("E_受療者票（保険証）") ? QStringLiteral("c")
           : table == QStringLiteral("E_受療者票（人体図）") ? QStringLiteral("b")
                                                           : QStringLiteral("e");
}

QString codedColumnOf(const sheet::CodedColumn &c)
{
    return QStringLiteral("%1.[%2]").arg(tableAlias(c.table), c.column);
}

// Every coded column of the sheet's three rows, as the statement reads them from CodedColumnsAt on.
QString codedColumnList()
{
    QStringList columns;
    for (const sheet::CodedColumn &c : sheet::codedColumns())
        columns << codedColumnOf(c);
    return columns.join(QStringLiteral(", "));
}

// The sheet's four rows, joined as both statements of the check read them.
const QString SheetRows = QStringLiteral(
    "FROM [E_受療者票] e LEFT JOIN [E_受療者票（傷病等）] s ON s.患者ID = e.患者ID "
    "LEFT JOIN [E_受療者票（保険証）] c ON c.患者ID = e.患者ID "
    "LEFT JOIN [E_受療者票（人体図）] b ON b.患者ID = e.患者ID");

// Whether the value a statement's row holds at `column` is what a choice of
// its box stores: Null or one of its codes (`listed`), stored as a whole
// number. Anything else may still be one the load takes (「1」 stored as
// text); the check then judges it as the load does.
template<typename Listed>
bool storedAsChosen(const Statement &st, int column, Listed listed)
{
    const std::optional<qint64> code = st.wholeNumber(column); // Null reads 0, which every box lists
    return code && listed(*code);
}

// The patients whose stored sheet holds, in a coded column, in the まる福
// amount or in a home-visit place's 特別地域FLG, anything but what its box
// stores: one pass over every sheet, so the usual sheet is passed over
// without a value read. What such a sheet holds is then judged as the
// sheet's load reads it.
QSet<QString> patientsWithDoubtfulSheets(Database &month)
{
    const QSet<qint64> contents = sheet::acupunctureContentCodes(month);
    const sheet::MasterListed masterListed = [&contents](const sheet::CodedColumn &column, qint64 code) {
        return sheet::chargedMasterCode(column, contents.contains(code));
    };
    const QList<sheet::CodedColumn> &coded = sheet::codedColumns();
    QStringList columns;
    for (const sheet::CodedColumn &c : coded)
        columns << codedColumnOf(c);
    const int amountAt = int(coded.size()) + 1;
    Statement st = month.prepare(QStringLiteral("SELECT e.[患者ID], %1, e.[（まる福）自己負担額] %2")
                                     .arg(columns.join(QStringLiteral(", ")), SheetRows));
    QSet<QString> patients;
    while (st.step()) {
        bool chosen = storedAsChosen(st, amountAt, [](qint64 amount) { return amount >= 0 && amount <= 9999; });
        for (int i = 0; chosen && i < coded.size(); ++i) {
            const sheet::CodedColumn &c = coded[i];
            chosen = storedAsChosen(st, i + 1, [&](qint64 code) { return sheet::listedCode(c, code, masterListed); });
        }
        if (!chosen)
            patients.insert(st.text(0));
    }
    Statement places = month.prepare(QStringLiteral("SELECT [患者ID], [特別地域FLG] FROM [E_往療]"));
    while (places.step()) {
        if (!storedAsChosen(places, 1, [](qint64 flag) { return flag == 0 || flag == 1; }))
            patients.insert(places.text(0));
    }
    return patients;
}

// The days of the month are the days a print charges; the rest hold 0.
int chargedDays(Database &month)
{
    const std::optional<ControlRow> control = readControlRow(month);
    return control && control->月度.isValid() ? control->月度.daysInMonth() : days::MonthDayColumns;
}

// The patients whose stored days hold, on a day of the first `dayCount`, in
// a coded column anything but a whole number its box lists (or none): one
// pass over every sheet's days, so the usual sheet is passed over without a
// value read. What such a patient's row holds is then judged as every
// program reads a stored day.
QSet<QString> patientsWithDoubtfulDays(Database &month, int dayCount)
{
    QStringList columns;
    std::vector<qint64> highest;
    for (int n = 1; n <= dayCount; ++n) {
        for (const days::DayCodeColumn &c : days::dayCodeColumns()) {
            columns << QStringLiteral("[%1%2]").arg(c.column).arg(n);
            highest.push_back(c.highest);
        }
    }
    Statement st = month.prepare(QStringLiteral("SELECT [患者ID], %1 FROM [Q_受療者票（施術・往療順）]")
                                     .arg(columns.join(QStringLiteral(", "))));
    QSet<QString> patients;
    while (st.step()) {
        for (std::size_t i = 0; i < highest.size(); ++i) {
            if (!storedAsChosen(st, int(i) + 1, [h = highest[i]](qint64 code) { return code >= 0 && code <= h; })) {
                patients.insert(st.text(0));
                break;
            }
        }
    }
    return patients;
}

} // namespace

StoredSheetCheck::StoredSheetCheck(Database &month, bool wholeMonth)
    : m_days(month.prepare(QStringLiteral("SELECT * FROM [Q_受療者票（施術・往療順）] WHERE [患者ID]=?")))
    , m_sheet(month.prepare(QStringLiteral("SELECT e.患者名, e.まる福種別, e.（まる福）自己負担, e.（まる福）自己負担額, "
                                           "e.ﾏｯｻｰｼﾞ部位数2, e.往療種別, e.施術種別, %1, %2 %3 WHERE e.患者ID=? LIMIT 1")
                                .arg(contentListed(QStringLiteral("e.[鍼灸施術内容ｺｰﾄﾞ]")), codedColumnList(), SheetRows)))
    , m_places(month.prepare(QStringLiteral("SELECT [行],[往療ID],[前患家名],[住所],[距離],[特別地域FLG] FROM [E_往療] "
                                            "WHERE [患者ID]=? ORDER BY [行]")))
{
    m_dayCount = chargedDays(month);
    if (wholeMonth)
        m_doubtful = std::pair{patientsWithDoubtfulSheets(month), patientsWithDoubtfulDays(month, m_dayCount)};
    for (const QString &table : {QStringLiteral("E_受療者票"), QStringLiteral("E_受療者票（傷病等）"), QStringLiteral("E_受療者票（保険証）"),
                                QStringLiteral("E_受療者票（人体図）")})
        m_codedAt.append({table, {}});
    int at = CodedColumnsAt;
    for (const sheet::CodedColumn &c : sheet::codedColumns()) {
        for (auto &[table, columns] : m_codedAt) {
            if (table == c.table)
                columns.insert(c.column, at);
        }
        ++at;
    }
    for (int n = 1; n <= days::MonthDayColumns; ++n)
        m_dayColumns[std::size_t(n - 1)] = days::storedDayColumns(m_days, n);
}

std::optional<days::UnlistedDayCode> StoredSheetCheck::unlistedDay(const QString &patientId)
{
    if (m_doubtful && !m_doubtful->second.contains(patientId))
        return std::nullopt;
    m_days.reset();
    m_days.bind(1, patientId);
    std::optional<days::UnlistedDayCode> code;
    if (m_days.step()) {
        days::StoredMonth month;
        for (int i = 0; i < m_dayCount; ++i)
            month[std::size_t(i)] = days::readStoredDay(m_days, m_dayColumns[std::size_t(i)]);
        code = days::unlistedDayCode(month, m_dayCount);
    }
    m_days.reset();
    return code;
}

std::optional<PrintMessage> StoredSheetCheck::refusal(const QString &patientId)
{
    if (m_doubtful && !m_doubtful->first.contains(patientId) && !m_doubtful->second.contains(patientId))
        return std::nullopt;
    m_sheet.reset();
    m_sheet.bind(1, patientId);
    if (!m_sheet.step())
        return std::nullopt;
    // The columns the check reads, made a sheet the one way a load makes one.
    sheet::MainRow row;
    row.患者名 = m_sheet.text(0);
    row.まる福種別 = m_sheet.integer(1);
    row.自己負担 = int(m_sheet.integer(2));
    row.自己負担額 = m_sheet.text(3);
    row.ﾏｯｻｰｼﾞ部位数2 = int(m_sheet.integer(4));
    row.往療種別 = int(m_sheet.integer(5));
    row.施術種別 = int(m_sheet.integer(6)); // the kind says whether the second body chart prints
    // The coded columns, the dates' era codes among them (a code that names
    // no era would print a date without one), judged as each row's load
    // judges them.
    const bool listedContent = m_sheet.integer(ContentListedAt) != 0;
    for (const auto &[table, columns] : m_codedAt)
        row.unlisted += sheet::unlistedCodes(
            table,
            [&](const QString &column) {
                const int at = columns.value(column, -1);
                return at < 0 ? QVariant() : m_sheet.value(at);
            },
            [listedContent](const sheet::CodedColumn &column, qint64) {
                return sheet::chargedMasterCode(column, listedContent);
            });
    m_sheet.reset();
    sheet::SheetMain main = sheet::storedMain(row);
    main.患者ID = sheet::sheetText(patientId);
    // The places as the sheet's load reads them, each flag as stored.
    QList<sheet::VisitWorkRow> places;
    m_places.reset();
    m_places.bind(1, patientId);
    while (m_places.step())
        places << sheet::storedVisitRow(m_places);
    m_places.reset();
    return chargedValueRefusal(main, places, unlistedDay(patientId));
}

std::optional<PrintMessage> storedSheetRefusal(Database &month, const PatientSelection &patients)
{
    // One patient's sheet is looked up by its ID alone: a print of one
    // document reads no view of every patient for it.
    StoredSheetCheck check(month, patients.isBatch());
    if (!patients.isBatch())
        return check.refusal(patients.patientId);
    Statement list = selectPatients(month, QStringLiteral("Q_一括出力（患者）"), QStringLiteral("患者ID"), patients);
    while (list.step()) {
        if (std::optional<PrintMessage> refused = check.refusal(list.text(0)))
            return refused;
    }
    return std::nullopt;
}

} // namespace kb
