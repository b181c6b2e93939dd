/*
 * Turns database and fee-calculation errors of a print into one message box and a false result, so
 * the caller only has to stop. Exceptions of other types pass through. The check of the stored
 * sheets runs through the same wrapper.
 */
#include "batch/printerrors.h"

#include "fees/feecalc.h"
#include "platform/database.h"
#include "platform/messageservice.h"
#include "printdata/sheetvaluecheck.h"

namespace kb::batch {

namespace {

void showFailure(const QString &lead, const QString &detail, QWidget *parent)
{
    MessageService::show(lead + QStringLiteral("\r\n【エラー内容】") + detail, QStringLiteral("エラー"),
                         MsgIcon::Exclamation, MsgButtons::Ok, 1, parent);
}

} // namespace

bool runCatchingPrintErrors(const QString &lead, QWidget *parent, const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const DbError &e) {
        showFailure(lead, e.message(), parent);
    } catch (const FeeCalcError &e) {
        showFailure(lead, QString::fromUtf8(e.what()), parent);
    }
    return false;
}

QString printFailureLead()
{
    return QStringLiteral("エラーが発生しました。印刷を中断します。");
}

bool storedSheetsPrintable(Database &month, const PatientSelection &patients, QWidget *parent)
{
    std::optional<PrintMessage> refused;
    // A failed read has already shown its box. Without this return, refused would still be empty
    // and the sheets would count as printable.
    if (!runCatchingPrintErrors(printFailureLead(), parent, [&] { refused = storedSheetRefusal(month, patients); }))
        return false;
    if (refused)
        MessageService::show(refused->text, refused->title, refused->icon, MsgButtons::Ok, 1, parent);
    return !refused;
}

} // namespace kb::batch
