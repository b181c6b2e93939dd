#include "common/monthdb.h"

#include "common/apppaths.h"
#include "platform/dbfailure.h"
#include "platform/installsettings.h"
#include "platform/messageservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kb {

namespace {

const QString MonthDatabaseFile = QStringLiteral("ケルボラ.dat");

// The file must be there and hold something: an empty file would open as an
// empty database and fail later with "no such table".
void requireFile(const QString &path, const QString &what, const QString &remedy)
{
    if (!QFile::exists(path))
        throw DbError(QStringLiteral("%1が見つかりません。(%2)").arg(what, path));
    if (QFileInfo(path).size() == 0) {
        throw DbError(QStringLiteral("%1（%2）が空です（0バイト）。\r\n%3")
                          .arg(what, QDir::toNativeSeparators(path), remedy));
    }
}

const QString RestoreFromBackup = QStringLiteral("バックアップからファイルを戻してください。");
const QString RebuildWork = QStringLiteral("すべてのプログラムを終了し、メニュー（ケルボラ）を起動し直すと作り直されます。");

// A file that would not open, said in words the user can act on: a damaged
// file (mended as `remedy` says), or one that does not read as a database
// (damaged, or for a month written with another key: `unreadable` says what
// to check). The engine's text stays in engineText().
DbError openFailure(const DbError &e, const QString &what, const QString &path, const QString &remedy,
                    const QString &unreadable)
{
    const QString file = QDir::toNativeSeparators(path);
    switch (engineFailureKind(e.code())) {
    case EngineFailure::Damaged:
        return DbError(QStringLiteral("%1（%2）が壊れています。\r\n%3").arg(what, file, remedy), e.code(),
                       e.engineText());
    case EngineFailure::NotADatabase:
        return DbError(QStringLiteral("%1（%2）を読めません。\r\n%3").arg(what, file, unreadable), e.code(),
                       e.engineText());
    default:
        break;
    }
    // The engine's causes name the file themselves: it is named once.
    if (e.message().contains(file) || e.message().contains(path))
        return DbError(QStringLiteral("%1を開けません。\r\n%2").arg(what, e.message()), e.code(), e.engineText());
    return DbError(QStringLiteral("%1を開けません。(%2)\r\n%3").arg(what, file, e.message()), e.code(),
                   e.engineText());
}

int intOr(const Statement &st, const QString &column, int fallback = 0)
{
    const int i = st.columnIndex(column);
    return i < 0 || st.isNull(i) ? fallback : static_cast<int>(st.integer(i));
}

int wholeKmOr(const Statement &st, const QString &column)
{
    const int i = st.columnIndex(column);
    return i < 0 ? 0 : controlWholeKm(st.value(i));
}

QString textOr(const Statement &st, const QString &column)
{
    const int i = st.columnIndex(column);
    return i < 0 ? QString() : st.text(i);
}

} // namespace

int shortIntegerOf(const QVariant &stored)
{
    if (stored.isNull())
        return 0;
    bool ok = false;
    const double km = stored.toDouble(&ok);
    if (!ok || !std::isfinite(km))
        return 0;
    return int(std::clamp(std::nearbyint(km), -32768.0, 32767.0));
}

QString databasePassword()
{
    return readSystemSetting(QStringLiteral("DatabasePassword"), QStringLiteral("Talvin")).toString();
}

QString monthDatabasePathIn(const QString &dataFolder, const QString &monthFolder)
{
    return dataFolder + monthFolder + QLatin1Char('/') + MonthDatabaseFile;
}

QString monthDatabasePath(const QString &monthFolder)
{
    return monthDatabasePathIn(appPaths().DataFolder, monthFolder);
}

bool isMonthFolderName(const QString &monthFolder)
{
    static const QRegularExpression month(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{6}")));
    return month.match(monthFolder).hasMatch();
}

QString monthDatabasePath(const QDate &month)
{
    return monthDatabasePath(month.toString(QStringLiteral("yyyyMM")));
}

void openMonthDatabase(Database &db, const QString &monthFolder, Database::OpenMode mode)
{
    // The folder name comes from the environment INI; anything but a month
    // would point the path somewhere else below (or above) the data folder.
    if (!isMonthFolderName(monthFolder))
        throw DbError(QStringLiteral("月度フォルダ名が正しくありません。(%1)").arg(monthFolder));
    const QString path = monthDatabasePath(monthFolder);
    requireFile(path, QStringLiteral("月度データベース"), RestoreFromBackup);
    try {
        db.open(path, databasePassword(), mode);
    } catch (const DbError &e) {
        // A month that does not read with the password in use is damaged, or
        // was written under another DatabasePassword setting (the password
        // itself is never shown).
        throw openFailure(e, QStringLiteral("月度データベース"), path, RestoreFromBackup,
                          QStringLiteral("ファイルが壊れているか、システム設定のデータベースパスワード"
                                         "（DatabasePassword）がこのデータベースを作ったときのものと違います。\r\n"
                                         "設定を確かめ、同じであればバックアップからファイルを戻してください。"));
    }
}

void openMonthDatabase(Database &db, const QDate &month)
{
    openMonthDatabase(db, month.toString(QStringLiteral("yyyyMM")));
}

void openWorkDatabase(Database &db)
{
    const QString workPath = appPaths().WorkDbPath;
    const QString exeFolder = workPath.left(workPath.lastIndexOf(QLatin1Char('/')) + 1);
    const QString postalPath = exeFolder + QStringLiteral("郵便番号.mdb");
    const QString formStylePath = exeFolder + QStringLiteral("様式設定.mdb");
    requireFile(workPath, QStringLiteral("ワークデータベース"),
                RebuildWork);
    requireFile(postalPath, QStringLiteral("郵便番号データベース"), RestoreFromBackup);
    requireFile(formStylePath, QStringLiteral("様式設定データベース"), RestoreFromBackup);
    // Each file is named on its own, so that a broken postal or form-style
    // database is not reported as a broken Work.mdb.
    const auto openStep = [&db](const QString &what, const QString &path, const QString &remedy, const auto &step) {
        try {
            step();
        } catch (const DbError &e) {
            db.close();
            throw openFailure(e, what, path, remedy, QStringLiteral("ファイルが壊れています。") + remedy);
        }
    };
    openStep(QStringLiteral("ワークデータベース"), workPath, RebuildWork,
             [&] {
                 db.open(workPath, std::nullopt, Database::OpenMode::ReadWrite);
                 // Work.mdb is scratch space that the launcher rebuilds when no
                 // program holds it: its writes need no flush to disk. The attached postal and
                 // form-style databases keep their full sync.
                 db.exec(QStringLiteral("PRAGMA main.synchronous=OFF"));
             });
    openStep(QStringLiteral("郵便番号データベース"), postalPath, RestoreFromBackup,
             [&] {
                 db.attach(postalPath, QLatin1String(PostalSchema));
                 db.exec(QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(QLatin1String(PostalSchema)));
             });
    openStep(QStringLiteral("様式設定データベース"), formStylePath, RestoreFromBackup,
             [&] {
                 db.attach(formStylePath, QLatin1String(FormStyleSchema));
                 db.exec(QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(QLatin1String(FormStyleSchema)));
             });
}

std::optional<ControlRow> readControlRow(Database &db)
{
    Statement st = db.prepare(QStringLiteral("SELECT * FROM [M_管理]"));
    if (!st.step())
        return std::nullopt;
    ControlRow row;
    row.機関ID = st.columnIndex(QStringLiteral("機関ID")) < 0 ? 0 : st.integer(QStringLiteral("機関ID"));
    const int monthColumn = st.columnIndex(QStringLiteral("月度"));
    if (monthColumn >= 0)
        row.月度 = st.date(monthColumn);
    row.最大距離 = wholeKmOr(st, QStringLiteral("最大距離"));
    row.県番号 = textOr(st, QStringLiteral("県番号"));
    row.会社名1 = textOr(st, QStringLiteral("会社名1"));
    row.会社名2 = textOr(st, QStringLiteral("会社名2"));
    row.年号ｺｰﾄﾞ = intOr(st, QStringLiteral("年号ｺｰﾄﾞ"));
    row.往療基準距離 = wholeKmOr(st, QStringLiteral("往療基準距離"));
    row.往療料印刷FLG = intOr(st, QStringLiteral("往療料印刷FLG"));
    const int fee = st.columnIndex(QStringLiteral("施術報告書交付料"));
    if (fee >= 0)
        row.施術報告書交付料 = st.money(fee);
    const int rate = st.columnIndex(QStringLiteral("特別会費率"));
    if (rate >= 0)
        row.特別会費率 = st.real(rate);
    return row;
}

std::optional<QVariantMap> selectCurrentInstitution(Database &db, qint64 institutionId)
{
    // A start that finds the institution already current writes nothing: the
    // write would wait for another program's long write (a tally, a roll-over)
    // and fail at the end of the wait, for no change. Reading goes on beside
    // such a write.
    if (db.scalar(QStringLiteral("SELECT 1 FROM [M_管理] WHERE 機関ID IS NOT ? LIMIT 1"), institutionId))
        db.exec(QStringLiteral("UPDATE [M_管理] SET 機関ID=?"), institutionId);
    Statement st = db.prepare(QStringLiteral("SELECT * FROM [Q_施術者]"));
    if (!st.step())
        return std::nullopt;
    QVariantMap row;
    for (int i = 0; i < st.columnCount(); ++i)
        row.insert(st.columnName(i), st.value(i));
    return row;
}

QString controlRowFaultText(BracketStyle style)
{
    QString word = QStringLiteral("管理マスタ");
    switch (style) {
    case BracketStyle::Square:
        word = QLatin1Char('[') + word + QLatin1Char(']');
        break;
    case BracketStyle::Corner:
        word = QStringLiteral("『") + word + QStringLiteral("』");
        break;
    case BracketStyle::None:
        break;
    }
    return word + QStringLiteral("に不備があります。\r\nプログラムを起動できません。");
}

void showControlRowFault(BracketStyle style)
{
    MessageService::show(controlRowFaultText(style), QStringLiteral("管理マスタ 不正"), MsgIcon::Critical);
}

} // namespace kb
