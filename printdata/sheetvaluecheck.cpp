#include "printdata/sheetvaluecheck.h"

#include "common/eradate.h"
#include "common/storedentry.h"
#include "storedsheet/save/sheetchecks.h"
#include "storedsheet/storedsheet.h"

namespace kb {

PrintMessage sheetValueRefusal(const QString &patient, const sheet::BoxFault &fault, const QString &document)
{
    const QString crLf = QStringLiteral("\r\n");
    const QString lead = document.isEmpty() ? QString() : QStringLiteral("【") + document + QStringLiteral("】") + crLf;
    return {lead + QStringLiteral("患者：") + patient + crLf + crLf + sheet::boxFaultText(fault),
            sheet::boxFaultTitle(fault), MsgIcon::Critical};
}

ReportRequest::RowOwner patientRowOwner(Database &month)
{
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
            }};
}

namespace {

// A box of 施設届出: its column of M_機関 and the caption its messages give it.
struct InstitutionBox
{
    const char16_t *column;
    const char16_t *caption;
};

// The boxes of 施設届出 a printed column or formula may hold the value of,
// in the order they are looked at.
QList<InstitutionBox> institutionBoxes(const QString &name)
{
    using B = QList<InstitutionBox>;
    static const B practitionerNumbers = {{u"登録記号番号", u"登録記号番号"},
                                          {u"免許番号（鍼）", u"免許番号・鍼"},
                                          {u"免許番号（灸）", u"免許番号・灸"},
                                          {u"免許番号（ﾏｯｻｰｼﾞ）", u"免許番号・マ"}};
    static const QHash<QString, B> boxes = {
        {QStringLiteral("機関コード"), {{u"機関ｺｰﾄﾞ", u"機関コード"}}},
        {QStringLiteral("施術所名"), {{u"施術所名", u"施術所名"}}},
        {QStringLiteral("施術者名"), {{u"施術者名", u"施術者名"}}},
        {QStringLiteral("施術者ﾌﾘｶﾞﾅ"), {{u"施術者ﾌﾘｶﾞﾅ", u"施術者カナ"}}},
        {QStringLiteral("施術所郵便番号"), {{u"郵便番号", u"郵便番号"}}},
        {QStringLiteral("施術所住所"), {{u"所在地", u"所在地"}}},
        {QStringLiteral("施術所電話番号"), {{u"電話番号", u"電話番号"}}},
        {QStringLiteral("施術所FAX番号"), {{u"FAX番号", u"FAX番号"}}},
        {QStringLiteral("施術者記号番号"), practitionerNumbers},
        {QStringLiteral("施術者記号番号２"), practitionerNumbers},
        {QStringLiteral("番号欄１"), practitionerNumbers},
        {QStringLiteral("番号欄２"), practitionerNumbers},
        {QStringLiteral("金融機関名"), {{u"金融機関名", u"金融機関名"}, {u"代理人金融機関名", u"代理人・金融機関名"}}},
        {QStringLiteral("支店名"), {{u"支店名", u"支店名"}, {u"代理人支店名", u"代理人・支店名"}}},
        {QStringLiteral("口座番号"), {{u"口座番号", u"口座番号"}, {u"代理人口座番号", u"代理人・口座番号"}}},
        {QStringLiteral("金融機関種別"), {{u"金融機関種別", u"金融機関種別"}, {u"代理人金融機関種別", u"代理人・金融機関種別"}}},
        {QStringLiteral("支店種別"), {{u"支店種別", u"支店種別"}, {u"代理人支店種別", u"代理人・支店種別"}}},
        {QStringLiteral("預金種別"), {{u"預金種別", u"預金種別"}, {u"代理人預金種別", u"代理人・預金種別"}}},
        {QStringLiteral("口座名義人"), {{u"口座名義人", u"口座名義人"}, {u"代理人口座名義人", u"代理人・口座名義人"}}},
        {QStringLiteral("口座名義人ﾌﾘｶﾞﾅ"),
         {{u"口座名義人ﾌﾘｶﾞﾅ", u"口座名義人カナ"}, {u"代理人口座名義人ﾌﾘｶﾞﾅ", u"代理人・口座名義人カナ"}}},
        {QStringLiteral("委任先名"), {{u"施術者名", u"施術者名"}, {u"代理人名", u"代理人名"}, {u"委任人名", u"委任人名"}}},
        {QStringLiteral("委任先郵便番号"),
         {{u"郵便番号", u"郵便番号"}, {u"代理人郵便番号", u"代理人・郵便番号"}, {u"委任人郵便番号", u"委任人・郵便番号"}}},
        {QStringLiteral("委任先住所"),
         {{u"所在地", u"所在地"}, {u"代理人住所", u"代理人・住所"}, {u"委任人住所", u"委任人・住所"}}},
        {QStringLiteral("担当施術者名"),
         {{u"施術者名", u"施術者名"}, {u"往療施術者名1", u"従事施術者名・１"}, {u"往療施術者名2", u"従事施術者名・２"},
          {u"往療施術者名3", u"従事施術者名・３"}, {u"往療施術者名4", u"従事施術者名・４"},
          {u"往療施術者名5", u"従事施術者名・５"}, {u"往療施術者名6", u"従事施術者名・６"},
          {u"往療施術者名7", u"従事施術者名・７"}, {u"往療施術者名8", u"従事施術者名・８"}}},
    };
    return boxes.value(name);
}

} // namespace

std::function<QString(const QString &name, const QString &value)> institutionKeeper(Database &month)
{
    // Asked only for a refused value: one look-up, without a statement kept.
    return [&month](const QString &name, const QString &value) {
        const QList<InstitutionBox> boxes = institutionBoxes(name);
        if (boxes.isEmpty() || value.isEmpty())
            return QString();
        try {
            Statement st = month.prepare(QStringLiteral(
                "SELECT M_機関.* FROM [M_管理] INNER JOIN [M_機関] ON M_管理.機関ID = M_機関.機関ID LIMIT 1"));
            if (!st.step())
                return QString();
            // The box whose value the document printed: whole, or else the
            // end a form prints of it (the seven digits of a 機関コード).
            for (const bool whole : {true, false}) {
                for (const InstitutionBox &box : boxes) {
                    const QString stored = st.text(QString::fromUtf16(box.column)).trimmed();
                    if (whole ? stored == value : !stored.isEmpty() && stored.endsWith(value))
                        return QStringLiteral("施設届出（機関ID %1）の[%2]")
                            .arg(st.text(QStringLiteral("機関ID")), QString::fromUtf16(box.caption));
                }
            }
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

void nameValueOwners(ReportRequest &request, Database &month)
{
    request.rowOwner = patientRowOwner(month);
    request.keeper = institutionKeeper(month);
    request.codeLists = patientDocumentCodeLists();
}

std::optional<PrintMessage> chargedValueRefusal(const sheet::SheetMain &main)
{
    // The codes before the amount: an amount is charged by its kind.
    std::optional<sheet::BoxFault> fault = sheet::unlistedCodeFault(main);
    if (!fault)
        fault = sheet::welfareAmountFault(main);
    if (fault)
        return sheetValueRefusal(printedPatient(main.患者ID.trimmed, main.患者名), *fault);
    return std::nullopt;
}

namespace {

// The statement's column of the first coded column (sheet::codedColumns()),
// after the main row's columns the check reads.
constexpr int CodedColumnsAt = 4;

// The alias of a coded column's table in the statement.
QString tableAlias(const QString &table)
{
    return table == QStringLiteral("E_受療者票（傷病等）") ? QStringLiteral("s")
           : table == QStringLiteral("E_受療者票（保険証）") ? QStringLiteral("c")
                                                           : QStringLiteral("e");
}

// Every coded column of the sheet's three rows, as the statement reads them from CodedColumnsAt on.
QString codedColumnList()
{
    QStringList columns;
    for (const sheet::CodedColumn &c : sheet::codedColumns())
        columns << QStringLiteral("%1.[%2]").arg(tableAlias(c.table), c.column);
    return columns.join(QStringLiteral(", "));
}

} // namespace

StoredSheetCheck::StoredSheetCheck(Database &month)
    : m_sheet(month.prepare(QStringLiteral(
          "SELECT e.患者名, e.まる福種別, e.（まる福）自己負担, e.（まる福）自己負担額, %1 "
          "FROM [E_受療者票] e LEFT JOIN [E_受療者票（傷病等）] s ON s.患者ID = e.患者ID "
          "LEFT JOIN [E_受療者票（保険証）] c ON c.患者ID = e.患者ID WHERE e.患者ID=? LIMIT 1")
                               .arg(codedColumnList())))
{
}

std::optional<PrintMessage> StoredSheetCheck::refusal(const QString &patientId)
{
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
    // The coded columns, the dates' era codes among them (a code that names
    // no era would print a date without one), judged as each row's load
    // judges them.
    QHash<QString, QVariant> coded;
    int at = CodedColumnsAt;
    for (const sheet::CodedColumn &c : sheet::codedColumns())
        coded.insert(c.table + u'.' + c.column, m_sheet.value(at++));
    for (const QString table : {QStringLiteral("E_受療者票"), QStringLiteral("E_受療者票（傷病等）"), QStringLiteral("E_受療者票（保険証）")})
        row.unlisted += sheet::unlistedCodes(
            table, [&](const QString &column) { return coded.value(table + u'.' + column); },
            // A stored sheet prints its kind by its code, with or without its
            // row of M_保険種別; only the sheet's list cannot show one it lacks.
            [](qint64) { return true; });
    m_sheet.reset();
    sheet::SheetMain main = sheet::storedMain(row);
    main.患者ID = sheet::sheetText(patientId);
    return chargedValueRefusal(main);
}

std::optional<PrintMessage> storedSheetRefusal(Database &month, const PatientSelection &patients)
{
    StoredSheetCheck check(month);
    // One patient's sheet is looked up by its ID alone: a print of one
    // document reads no view of every patient for it.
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
