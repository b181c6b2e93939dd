#include "printdata/sheetvaluecheck.h"

#include "storedsheet/save/sheetchecks.h"
#include "storedsheet/storedsheet.h"

namespace kb {

QString printedPatient(const QString &id, const QString &name)
{
    return (id.trimmed() + u' ' + name.trimmed()).trimmed();
}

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

std::optional<PrintMessage> chargedValueRefusal(const sheet::SheetMain &main)
{
    if (const std::optional<sheet::BoxFault> fault = sheet::welfareAmountFault(main))
        return sheetValueRefusal(printedPatient(main.患者ID.trimmed, main.患者名), *fault);
    return std::nullopt;
}

StoredSheetCheck::StoredSheetCheck(Database &month)
    : m_sheet(month.prepare(QStringLiteral("SELECT 患者名, まる福種別, （まる福）自己負担, （まる福）自己負担額 "
                                           "FROM [E_受療者票] WHERE 患者ID=? LIMIT 1")))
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
    row.まる福種別 = int(m_sheet.integer(1));
    row.自己負担 = int(m_sheet.integer(2));
    row.自己負担額 = m_sheet.text(3);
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
