/*
 * Brings the tally program from its settings to a filled TallyStartup: it reads the month folder
 * and institution, opens the month and work databases, copies the institution's data and the
 * insurer lists into the settings, and derives the month lists. The order is fixed by dependence:
 * the month folder selects the database, the database gives the current month, and the month lists
 * need that month. The month database is open only during this sequence, whereas the work database
 * is handed on in the result. Database errors are caught at each stage and end the program with a
 * message naming that stage.
 */
#include "tally/startup.h"

#include "common/apppaths.h"
#include "common/monthdb.h"
#include "common/programstart.h"
#include "platform/messageservice.h"
#include "platform/windowregistry.h"
#include "tally/monthlists.h"

namespace kb::tally {

namespace {

void failStartup(const QString &text)
{
    MessageService::show(text, QStringLiteral("ロードエラー"), MsgIcon::Critical);
    fatalExit();
}

QString databaseFailure(const QString &what, const QString &engineText)
{
    return what + QStringLiteral("\r\nプログラムを起動できません。\r\n【エラー内容】\r\n") + engineText;
}

// Reads one column of a list; an empty entry ends the list.
QStringList readList(Database &db, const QString &sql, int limit)
{
    QStringList list;
    Statement st = db.prepare(sql);
    // The limit is tested first, so no row is fetched once the list is full. An empty entry ends
    // the list even when filled rows follow it.
    while (list.size() < limit && st.step()) {
        const QString number = st.text(0);
        if (number.isEmpty())
            break;
        list << number;
    }
    return list;
}

} // namespace

void readTallyLists(Database &monthDb, TallySettings &settings)
{
    // The claim targets are appended one by one, so a repeated call would double them without
    // this; the two insurer lists are assigned whole.
    settings.ClaimTargets.clear();
    // The ordering decides which rows are kept when the table holds more than ClaimTargetLimit
    // entries, and brings empty numbers to the front, where they end the reading.
    Statement targets = monthDb.prepare(
        QStringLiteral("SELECT [保険者番号], [請求先番号], [請求先名] FROM [M_保険請求先番号] ORDER BY [保険者番号]"));
    while (settings.ClaimTargets.size() < ClaimTargetLimit && targets.step()) {
        if (targets.text(0).isEmpty())
            break;
        settings.ClaimTargets.append({targets.text(0), targets.text(1), targets.text(2)});
    }
    settings.SummaryInsurers =
        readList(monthDb, QStringLiteral("SELECT [保険者番号] FROM [M_印刷設定] WHERE ([総括票]=1)"), InsurerListLimit);
    settings.ReimbursementInsurers =
        readList(monthDb, QStringLiteral("SELECT [保険者番号] FROM [M_印刷設定] WHERE ([委任]=4)"), InsurerListLimit);
}

// The progress function is called without a test and must therefore be callable, unlike the one
// BuildMonthlyTally takes.
std::optional<TallyStartup> runTallyStartup(const ProgressFn &progress)
{
    if (!requireApplicationPath())
        return std::nullopt;
    const AppPaths &paths = appPaths();

    TallyStartup result;
    TallySettings &s = result.settings;

    progress(QStringLiteral("※※　INIファイル（DATA SOURCE） 読み込み中　※※"));
    const std::optional<QString> monthFolder = readMonthFolderSetting();
    if (!monthFolder)
        return std::nullopt;
    const std::optional<QString> institution = readInstitutionIdSetting();
    if (!institution)
        return std::nullopt;
    s.CurrentMonthFolder = *monthFolder;
    s.CurrentInstitutionId = *institution;

    progress(QStringLiteral("※※　データベース接続中　※※"));
    Database monthDb;
    try {
        openMonthDatabase(monthDb, s.CurrentMonthFolder);
    } catch (const DbError &e) {
        failStartup(databaseFailure(QStringLiteral("月度データ（%1）を開くことができません。").arg(s.CurrentMonthFolder),
                                    e.message()));
        // Leaves before anything below can use the database that did not open.
        return std::nullopt;
    }

    progress(QStringLiteral("※※　ワークデータベース接続中　※※"));
    try {
        openWorkDatabase(result.workDb);
    } catch (const DbError &e) {
        failStartup(databaseFailure(QStringLiteral("作業用データベース（Work.mdb）を開くことができません。"),
                                    e.message()));
        return std::nullopt;
    }

    progress(QStringLiteral("※※ レコードセット オープン中 ※※"));

    try {
        progress(QStringLiteral("※※ 管理マスタ・機関ID 設定中 ※※"));
        // The institution ID is a whole number: readInstitutionIdSetting refuses anything else.
        s.機関ID = s.CurrentInstitutionId.toLongLong();
        progress(QStringLiteral("※※ 管理マスタ・機関ID 取得中 ※※"));
        const std::optional<QVariantMap> row = selectCurrentInstitution(monthDb, s.機関ID);
        // A missing row is turned into an invalid date, so the one test below covers both a
        // missing row and an unreadable month. Past that test, row is known to hold a value.
        const QDate month = row ? dateFromStored(row->value(QStringLiteral("月度")).toString()) : QDate();
        if (!month.isValid()) {
            showControlRowFault(BracketStyle::None);
            fatalExit();
            return std::nullopt;
        }
        // Set to the first of the month whatever day is stored, which the MonthEnd calculation
        // relies on.
        s.CurrentMonth = QDate(month.year(), month.month(), 1);
        auto text = [&](const char16_t *column) { return row->value(QString::fromUtf16(column)).toString(); };
        s.機関ｺｰﾄﾞ = text(u"機関ｺｰﾄﾞ");
        s.登録記号番号 = text(u"登録記号番号");
        s.施術者名 = text(u"施術者名");
        s.施術所名 = text(u"施術所名");
        s.所在地 = text(u"所在地");
        s.電話番号 = text(u"電話番号");
        s.支部 = text(u"支部");
        s.地区 = text(u"地区");
        s.県番号 = text(u"県番号");
        // A column absent from the row reads as 0 here, and as empty text in the lines above.
        s.特別会費率 = row->value(QStringLiteral("特別会費率")).toDouble();

        readTallyLists(monthDb, s);
    } catch (const DbError &e) {
        failStartup(databaseFailure(QStringLiteral("月度データ（%1）を読み込むことができません。").arg(s.CurrentMonthFolder),
                                    e.message()));
        return std::nullopt;
    }

    // A missing key shows the margin reader's own box and reads as 0.
    s.MonthRoundingMode = readMonthRoundingMode();

    // Nothing below reads from this connection; startMonthTable opens the month databases it needs
    // through its own.
    monthDb.close();
    // Stepping back one day from the next month's first gives the right length: 2024-02-01 becomes
    // 2024-03-01 and then 2024-02-29.
    s.MonthEnd = s.CurrentMonth.addMonths(1).addDays(-1);
    s.VisitMonths = visitMonthFolders(paths.DataFolder, s.CurrentMonth);
    s.StartMonths = startMonthTable(paths.DataFolder, s.CurrentMonth);
    progress(QString());
    return result;
}

} // namespace kb::tally
