#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace kb {

// The files of the installation, set once in start-up by GetApplicationPath and
// never changed afterwards. Folder texts end in "/"; all are empty until the
// install folder has been found.
struct AppPaths
{
    QString InstallFolder;  // the stored install folder exactly as stored
    QString EnvIniPath;     // Exe/環境設定.INI
    // Exe/Work.mdb as a plain file path. The work database is opened by path
    // (openWorkDatabase), so the connection-string ";" of an ADO text has no place here.
    QString WorkDbPath;
    QString DataFolder;     // Data/
    QString ReportsFolder;  // Reports/
    QString MarginIniPath;  // Exe/印字位置.INI
    QString VersionIniPath; // Exe/バージョン.ini (used by the programs that read the installed release)
};

// The program-wide path variables.
AppPaths &appPaths();

// The result of the last profile call made by ReadMarginIni or a start-up INI
// read: the number of characters a read returned, or 1/0 for a write.
extern int LastIniResult;

// Longest stored install folder, in bytes of the ANSI code page (CP932) with
// its terminating NUL.
inline constexpr int ApplicationPathBufferBytes = 1024;

// Reads the stored install folder, sets InstallFolder and, when it is not empty,
// the other path variables. Returns the stored text cut at its first NUL, or ""
// when nothing is stored or the value does not fit the 1024-byte buffer. The
// caller shows "セットアップパスが取得できません" and ends on "" (see requireApplicationPath).
QString GetApplicationPath();

// The rule of GetApplicationPath on a given stored value (tests use it for values
// that no environment variable can carry, such as embedded NULs).
QString applicationPathFromStored(const std::optional<QString> &stored);

// Fills the path variables from an install folder (a separator is added when
// the folder ends in neither "/" nor "\").
void setApplicationPaths(const QString &installFolder);
// The path variables of an install folder, leaving the program's own alone.
AppPaths applicationPathsFor(const QString &installFolder);

// GetApplicationPath with its start-up failure: on "" shows the critical box
// "セットアップパスが取得できません" titled "セットアップ情報 不正" and ends the
// program through fatalExit(). Returns false when the program is ending.
bool requireApplicationPath();

// Ends the program after a fatal start-up or settings failure. By default the
// process exits with status 1; tests install their own handler to observe it.
void fatalExit();
void setFatalExitHandler(std::function<void()> handler); // an empty handler restores the default

// The common INI read rule: reads section/key with the default "NG" and the
// size limit (at most sizeLimit-1 characters come back) and keeps the count in
// LastIniResult. nullopt when the key counts as missing: the value begins with
// "NG" (or, with wholeNgOnly, is exactly "NG"), which includes a missing file,
// section or key.
std::optional<QString> readIniValue(const QString &file, const QString &section, const QString &key,
                                    int sizeLimit, bool wholeNgOnly = false);

// Size limits of the INI reads: environment and version keys, and 印字位置.INI.
inline constexpr int EnvIniSizeLimit = 10;
inline constexpr int MarginIniSizeLimit = 5;

// One number of 印字位置.INI: its leading decimal part (empty or no digits: 0),
// times 567 with unitFlag 1 (centimetres to twips). A missing key shows the
// "INIファイル初期化に失敗しました。" box with (section-key), is created as "0"
// and reads as 0; when that write fails the "（作成失敗）" box is shown and the
// program ends through fatalExit() (the result is then 0).
double ReadMarginIni(const QString &section, const QString &key, int unitFlag);

// The monthly rounding mode of the fee calculation from the number read from
// the margin INI: rounded to a whole number (halves to even); 1 when that is
// negative (0 切捨, 1 切上, other 四捨五入).
int monthRoundingModeFrom(double value);
// monthRoundingModeFrom of [保険請求端数処理] MONTH read through ReadMarginIni.
int readMonthRoundingMode();

// Stores value (as the caller formatted it) under section/key of 印字位置.INI,
// creating the file, section or key when missing. A failed write shows the
// critical box "INIファイル初期化に失敗しました。" with (section-key), titled
// "初期化失敗", and returns normally: the caller goes on with its next step.
void WriteMarginIni(const QString &section, const QString &key, const QString &value);

// The start-up reads of 環境設定.INI. On a missing key each shows its critical
// box titled "初期化失敗", ends the program through fatalExit() and returns nullopt.
// [DATASOURCE] NAME: the month folder (yyyymm); launcherText selects the
// launcher's wording "INIファイル初期化に失敗しました。（月度不正）".
std::optional<QString> readMonthFolderSetting(bool launcherText = false);
// [PERSON] NO: the institution ID as decimal text (blanks around dropped). A value
// that is missing or not a whole number gives "INIファイル初期化に失敗しました。（機関ID不正）".
std::optional<QString> readInstitutionIdSetting();

} // namespace kb
