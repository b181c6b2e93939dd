/*
 * Brings the program from nothing to a filled SheetStartup in a fixed order: application path, INI
 * settings, month and work databases, the institution's row, the master lists, the rounding modes.
 * A step that fails returns nullopt, so later steps can rely on earlier ones. Database errors
 * arrive as DbError and end in one shared box. Besides the returned value, it sets the
 * program-wide CurrentMonthFolder and FeeCalc.
 */
#include "sheet/screen/sheetstartup.h"

#include "common/apppaths.h"
#include "common/monthdb.h"
#include "common/programstart.h"
#include "platform/messageservice.h"
#include "platform/windowregistry.h"
#include "sheet/screen/programvalues.h"

#include <cmath>

namespace kb::sheet {

namespace {

// Callers still return nullopt after this, so they do not depend on fatalExit() ending the program
// at once.
void engineFailure(const QString &engineText)
{
    MessageService::show(QStringLiteral("データベースの処理でエラーが発生しました。\r\n"
                                        "プログラムを起動できません。\r\n【エラー内容】\r\n")
                             + engineText,
                         QStringLiteral("ロードエラー"), MsgIcon::Critical);
    fatalExit();
}

// Column 0 becomes the name and column 1 the code, so the SELECT must put the displayed column
// first. A DbError passes through to runSheetStartup.
QList<CodedItem> codedItems(Database &db, const QString &sql)
{
    QList<CodedItem> items;
    Statement st = db.prepare(sql);
    while (st.step())
        items.append({st.text(0), st.text(1)});
    return items;
}

// [保険請求端数処理] DAY as a whole number (halves to even); a negative value
// keeps the initial 2.
int dayRoundingMode()
{
    // 0.5 gives 0, 1.5 gives 2 and -0.4 gives 0, which is kept; -1 falls back to 2.
    const int mode = int(std::nearbyint(ReadMarginIni(QStringLiteral("保険請求端数処理"), QStringLiteral("DAY"), 0)));
    return mode >= 0 ? mode : 2;
}

} // namespace

QString sheetCaption()
{
    return QStringLiteral("受療者票");
}

QString sheetRunningText()
{
    return QStringLiteral("[受療者票]は既に開かれています。");
}

std::optional<SheetStartup> runSheetStartup(const std::function<void(const QString &)> &status)
{
    const auto say = [&](const char *text) {
        // Calling an empty std::function would throw, so progress is dropped when no receiver was
        // given.
        if (status)
            status(QString::fromUtf8(text));
    };

    if (!requireApplicationPath())
        return std::nullopt;

    say("※※　INIファイル（DATA SOURCE） 読み込み中　※※");
    const std::optional<QString> monthFolder = readMonthFolderSetting();
    if (!monthFolder)
        return std::nullopt;
    const std::optional<QString> institutionId = readInstitutionIdSetting();
    if (!institutionId)
        return std::nullopt;
    // Set once both settings are known, and before openMonthDatabase, which is given it.
    CurrentMonthFolder = *monthFolder;

    SheetStartup result;
    try {
        say("※※　データベース接続中　※※");
        openMonthDatabase(result.month, CurrentMonthFolder);
        say("※※　ワークデータベース接続中　※※");
        openWorkDatabase(result.work);
        say("※※ レコードセット オープン中 ※※");
    } catch (const DbError &e) {
        engineFailure(e.message());
        return std::nullopt;
    }

    try {
        say("※※ 管理マスタ・機関ID 設定中 ※※");
        // Institution text that is no whole number converts to 0, and 0 is then looked up.
        const std::optional<QVariantMap> row = selectCurrentInstitution(result.month, institutionId->toLongLong());
        say("※※ 管理マスタ・施術情報 取得中 ※※");
        if (!row) {
            showControlRowFault(BracketStyle::Square);
            fatalExit();
            return std::nullopt;
        }
        takeInstitutionRow(*row);

        MasterLists &lists = result.lists;
        say("※※ 年号マスタ 取得中 ※※");
        lists.eras = codedItems(result.month,
                                QStringLiteral("SELECT [年号名],[年号ｺｰﾄﾞ] FROM [M_年号] ORDER BY [年号ｺｰﾄﾞ]"));
        say("※※ 続柄マスタ 取得中 ※※");
        lists.relations = result.month.firstColumnTexts(QStringLiteral("SELECT [続柄名] FROM [M_続柄] ORDER BY [続柄ｺｰﾄﾞ]"));
        say("※※ 保険種別マスタ 取得中 ※※");
        lists.insuranceKinds = codedItems(
            result.month, QStringLiteral("SELECT [保険種別名],[保険種別ｺｰﾄﾞ] FROM [M_保険種別] ORDER BY [保険種別ｺｰﾄﾞ]"));
        say("※※ 往療理由マスタ 取得中 ※※");
        lists.visitReasons =
            result.month.firstColumnTexts(QStringLiteral("SELECT [往療理由名] FROM [M_往療理由] ORDER BY [往療理由ｺｰﾄﾞ]"));
        say("※※ 鍼灸施術内容マスタ 取得中 ※※");
        lists.contents = codedItems(
            result.month, QStringLiteral("SELECT [鍼灸施術名],[鍼灸施術ｺｰﾄﾞ] FROM [M_鍼灸施術] ORDER BY [鍼灸施術ｺｰﾄﾞ]"));
        say("※※ マッサージ部位数 取得中 ※※");
        lists.regionCounts = result.month.firstColumnTexts(
            QStringLiteral("SELECT [部位数] FROM [M_マッサージ料金] WHERE [料金FLG]=0 ORDER BY [部位数]"));
    } catch (const DbError &e) {
        engineFailure(e.message());
        return std::nullopt;
    }

    // Reached after both try blocks succeeded, so a failed start assigns neither mode.
    FeeCalc.DayRoundingMode = dayRoundingMode();
    FeeCalc.MonthRoundingMode = readMonthRoundingMode();
    return result;
}

} // namespace kb::sheet
