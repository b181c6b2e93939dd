#pragma once

#include "platform/database.h"
#include "platform/money.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kb {

// The password of every month database: the system setting "DatabasePassword",
// "Talvin" when none is stored. It is handed to the database layer only; it
// never appears in a message or a log.
QString databasePassword();

// Data/<yyyymm>/ケルボラ.dat below the install folder (appPaths()).
QString monthDatabasePath(const QString &monthFolder);
QString monthDatabasePath(const QDate &month); // the folder of the month's yyyymm
// The same below a given data folder (ending in "/").
QString monthDatabasePathIn(const QString &dataFolder, const QString &monthFolder);
// Whether a month folder name is one (six digits, yyyymm).
bool isMonthFolderName(const QString &monthFolder);

// Opens the month database of a month folder (six digits, yyyymm) with the
// database password. Throws DbError: for a folder name that is not six digits,
// when the file does not exist ("月度データベースが見つかりません。"), and when
// the file cannot be opened (a wrong password included), with the engine's text.
// A reader that never writes (the tally) opens it ReadOnly.
void openMonthDatabase(Database &db, const QString &monthFolder,
                       Database::OpenMode mode = Database::OpenMode::ReadWrite);
void openMonthDatabase(Database &db, const QDate &month);

// Schema names under which the work database reaches its linked tables.
inline constexpr char PostalSchema[] = "postal";       // Exe/郵便番号.mdb: M_郵便番号
inline constexpr char FormStyleSchema[] = "formstyle"; // Exe/様式設定.mdb: M_様式設定

// Opens Exe/Work.mdb (no password) and attaches Exe/郵便番号.mdb and
// Exe/様式設定.mdb, so that [M_郵便番号] and [M_様式設定] are reachable by
// their plain names as the links of the work database were. Work.mdb itself
// is written without waiting for the disk (it is rebuilt at every start of the
// launcher); the two attached files are not. Throws DbError
// when one of the three files is missing or cannot be opened.
void openWorkDatabase(Database &db);

// A stored number taken as a 16-bit integer of the institution's row: the
// nearest whole number, halves to even, held within 16 bits. NULL, a text that
// is no number and a value that is not finite give 0.
int shortIntegerOf(const QVariant &stored);

// A whole-km value of the control row (最大距離, 往療基準距離) as every program
// takes it: 4.5 is 4, 5.5 is 6. The sheet, the batch, the calendar and the
// tally all read these through it, so that one stored base distance splits a
// claim's home-visit lines alike in each.
inline int controlWholeKm(const QVariant &stored)
{
    return shortIntegerOf(stored);
}

// The control row M_管理 of a month database.
struct ControlRow
{
    qint64 機関ID = 0;
    QDate 月度;
    int 最大距離 = 0;
    QString 県番号;
    QString 会社名1;
    QString 会社名2;
    int 年号ｺｰﾄﾞ = 0;
    int 往療基準距離 = 0;
    int 往療料印刷FLG = 0;
    Money 施術報告書交付料;
    double 特別会費率 = 0.0; // a column the migrations add: 0 where it is still missing
};

// The control row; nullopt when M_管理 has no row. Database failures throw DbError.
std::optional<ControlRow> readControlRow(Database &db);

// Makes the institution the current one of the month database for every
// program that reads the views joined on M_管理 (UPDATE [M_管理] SET 機関ID,
// outside any transaction, only where a row holds another ID: a start that
// changes nothing writes nothing), then reads the one row of [Q_施術者]: every column
// of M_機関 and the control values, by column name. nullopt when the view is
// empty (no M_管理 row, or an ID that names no institution). Throws DbError.
std::optional<QVariantMap> selectCurrentInstitution(Database &db, qint64 institutionId);

// How each program writes the word 管理マスタ in its start-up failure box.
enum class BracketStyle {
    Square, // [管理マスタ]: the patient-sheet and calendar programs
    Corner, // 『管理マスタ』: batch printing, form style, patient copy, roll-over
    None    // 管理マスタ: tally, launcher, doctor master
};
// "管理マスタに不備があります。" CR LF "プログラムを起動できません。" in that style.
QString controlRowFaultText(BracketStyle style);
// Shows it as a critical box titled "管理マスタ 不正". The caller then ends the program.
void showControlRowFault(BracketStyle style);

} // namespace kb
