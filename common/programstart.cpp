#include "common/programstart.h"

#include "common/apppaths.h"
#include "common/formparts.h"
#include "common/monthdb.h"
#include "platform/messageservice.h"
#include "platform/windowregistry.h"

namespace kb {

bool openStartupMonth(Database &month, QWidget *window, const QString &caption,
                      const std::function<void(const QString &)> &status)
{
    const std::optional<QString> monthFolder = openProgramWindow(window, status);
    if (!monthFolder)
        return false;
    status(QStringLiteral("※※　データベース接続中　※※"));
    try {
        openMonthDatabase(month, *monthFolder);
    } catch (const DbError &e) {
        failProgramStart(e.message(), caption, window);
        return false;
    }
    return true;
}

std::optional<SheetProgramStart> openSheetProgramDatabases(QWidget *window, Database &month, Database &work,
                                                           const std::function<void(const QString &)> &status,
                                                           const std::function<void(const QString &)> &onDbError)
{
    const std::optional<QString> monthFolder = openProgramWindow(window, status);
    if (!monthFolder)
        return std::nullopt;
    const std::optional<QString> institution = readInstitutionIdSetting();
    if (!institution)
        return std::nullopt;
    try {
        status(QStringLiteral("※※　データベース接続中　※※"));
        openMonthDatabase(month, *monthFolder);
        status(QStringLiteral("※※　ワークデータベース接続中　※※"));
        openWorkDatabase(work);
    } catch (const DbError &e) {
        onDbError(e.message());
        return std::nullopt;
    }
    return SheetProgramStart{*monthFolder, institution->toLongLong()};
}

void failProgramStart(const QString &text, const QString &title, QWidget *window)
{
    MessageService::show(text, title, MsgIcon::Critical, MsgButtons::Ok, 1, window);
    fatalExit();
}

bool announceSingleInstance(WindowRegistry &registry, const QString &caption, const QString &runningText,
                            QWidget *parent)
{
    const QString installFolder = appPaths().InstallFolder;
    if (registry.announce(installFolder, caption) || !WindowRegistry::isRunning(installFolder, caption))
        return true;
    MessageService::show(runningText, QStringLiteral("ロードエラー"), MsgIcon::Exclamation, MsgButtons::Ok, 1, parent);
    return false;
}

void showUpdateErrorBox(const QString &engineText, QWidget *parent)
{
    MessageService::show(QStringLiteral("エラーが発生しました。更新処理を中断します。\r【エラー内容】") + engineText,
                         QStringLiteral("エラー"), MsgIcon::Exclamation, MsgButtons::Ok, 1, parent);
}

} // namespace kb
