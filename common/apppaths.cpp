/*
 * Finds the install folder, derives the program's file paths from it and reads or writes the INI
 * settings under those paths. GetApplicationPath fills the one shared AppPaths, and the INI
 * functions for margins, month folder and institution take their file from it, so it has to run
 * before them. Reads go through readIniValue, which turns a missing key into nullopt; each caller
 * then decides whether to repair the key or end the program. Fatal cases meet in fatalExit, which
 * may return when a handler is installed, so callers still return a value after it.
 */
#include "common/apppaths.h"

#include "common/textentry.h"
#include "platform/installsettings.h"
#include "platform/messageservice.h"
#include "platform/profileini.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdlib>

namespace kb {

int LastIniResult = 0;

namespace {

const QString FailureTitle = QStringLiteral("初期化失敗");
const QString FailureText = QStringLiteral("INIファイル初期化に失敗しました。");

std::function<void()> &fatalHandler()
{
    // A static inside the function is built on first use, so the handler can be set at any time,
    // even during static initialisation.
    static std::function<void()> handler;
    return handler;
}

// The leading decimal part of a short INI text: "1.50" 1.5, "12.5" 12.5, "" 0, "x1" 0.
double leadingNumber(const QString &text)
{
    // The number must start the text, after optional blanks; whatever follows it is ignored, so
    // "2.5cm" gives 2.5 and ".5" gives 0.5.
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+))"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return 0.0;
    return m.captured(1).toDouble();
}

// The box of a margin-INI key that could not be read or written.
void showMarginKeyFailure(const QString &section, const QString &key)
{
    MessageService::show(FailureText + QStringLiteral("\r\n(") + section + QLatin1Char('-') + key + QLatin1Char(')'),
                         FailureTitle, MsgIcon::Critical);
}

bool endsWithSeparator(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'));
}

} // namespace

AppPaths &appPaths()
{
    static AppPaths paths;
    return paths;
}

void setApplicationPaths(const QString &installFolder)
{
    // The whole structure is replaced, so an empty folder also clears paths set earlier.
    appPaths() = applicationPathsFor(installFolder);
}

AppPaths applicationPathsFor(const QString &installFolder)
{
    AppPaths p;
    p.InstallFolder = installFolder;
    // Without this return the base would become "/" and the paths would point at the file system
    // root.
    if (installFolder.isEmpty())
        return p;
    const QString base = endsWithSeparator(installFolder) ? installFolder : installFolder + QLatin1Char('/');
    p.EnvIniPath = base + QStringLiteral("Exe/環境設定.INI");
    p.WorkDbPath = base + QStringLiteral("Exe/Work.mdb");
    p.DataFolder = base + QStringLiteral("Data/");
    p.ReportsFolder = base + QStringLiteral("Reports/");
    p.MarginIniPath = base + QStringLiteral("Exe/印字位置.INI");
    p.VersionIniPath = base + QStringLiteral("Exe/バージョン.ini");
    return p;
}

QString applicationPathFromStored(const std::optional<QString> &stored)
{
    if (!stored)
        return QString();
    // The stored text with its terminating NUL must fit the buffer; a longer
    // value fails the query as a whole. The buffer is one of the ANSI code
    // page, so the text is measured in CP932 bytes (a kanji 2, not UTF-8's 3).
    if (AnsiByteLength(*stored) + 1 > ApplicationPathBufferBytes)
        return QString();
    // The length check above ran on the whole text, so characters behind a NUL count toward the
    // limit although they are cut here.
    const qsizetype nul = stored->indexOf(QChar(u'\0'));
    return nul < 0 ? *stored : stored->left(nul);
}

QString GetApplicationPath()
{
    const QString folder = applicationPathFromStored(readApplicationPathSetting());
    setApplicationPaths(folder);
    return folder;
}

bool requireApplicationPath()
{
    if (!GetApplicationPath().isEmpty())
        return true;
    MessageService::show(QStringLiteral("セットアップパスが取得できません"), QStringLiteral("セットアップ情報 不正"),
                         MsgIcon::Critical);
    fatalExit();
    return false;
}

void fatalExit()
{
    if (fatalHandler()) {
        // A handler that returns lets the caller go on, unlike std::exit below.
        fatalHandler()();
        return;
    }
    std::exit(EXIT_FAILURE);
}

void setFatalExitHandler(std::function<void()> handler)
{
    fatalHandler() = std::move(handler);
}

std::optional<QString> readIniValue(const QString &file, const QString &section, const QString &key,
                                    int sizeLimit, bool wholeNgOnly)
{
    QString buffer;
    const int count = ini::getProfileString(section, key, QStringLiteral("NG"), buffer, sizeLimit, file);
    LastIniResult = count;
    // The count returned by the read, not the buffer's own length, decides how much text is the
    // value.
    const QString value = buffer.left(count);
    // "NG" is also the default passed to the read, so a stored value such as "NG1" counts as
    // missing too unless wholeNgOnly is set.
    const bool missing = wholeNgOnly ? value == QLatin1String("NG") : value.startsWith(QLatin1String("NG"));
    if (missing)
        return std::nullopt;
    return value;
}

double ReadMarginIni(const QString &section, const QString &key, int unitFlag)
{
    const QString &file = appPaths().MarginIniPath;
    const std::optional<QString> text = readIniValue(file, section, key, MarginIniSizeLimit);
    if (!text) {
        showMarginKeyFailure(section, key);
        // Creating the key as "0" means the next read finds it and shows no box. The write result
        // replaces the read count in LastIniResult.
        const bool written = ini::writeProfileString(section, key, QStringLiteral("0"), file);
        LastIniResult = written ? 1 : 0;
        if (!written) {
            MessageService::show(FailureText + QStringLiteral("（作成失敗）"), FailureTitle, MsgIcon::Critical);
            fatalExit();
        }
        return 0.0;
    }
    const double value = leadingNumber(*text);
    // The size limit of 5 leaves four characters, so a stored "12.75" is read as 12.7. With
    // unitFlag 1, "2.5" gives 2.5 * 567 = 1417.5.
    return unitFlag == 1 ? value * 567.0 : value;
}

int monthRoundingModeFrom(double value)
{
    // In the default rounding mode 0.5 becomes 0 and 1.5 becomes 2. The sign is tested after
    // rounding, so -0.4 gives 0 while -1 gives 1.
    const int mode = int(std::nearbyint(value));
    return mode < 0 ? 1 : mode;
}

int readMonthRoundingMode()
{
    return monthRoundingModeFrom(ReadMarginIni(QStringLiteral("保険請求端数処理"), QStringLiteral("MONTH"), 0));
}

void WriteMarginIni(const QString &section, const QString &key, const QString &value)
{
    const bool written = ini::writeProfileString(section, key, value, appPaths().MarginIniPath);
    LastIniResult = written ? 1 : 0;
    if (!written)
        showMarginKeyFailure(section, key);
}

std::optional<QString> readMonthFolderSetting(bool launcherText)
{
    // The limit of 10 leaves nine characters, enough for the six of yyyymm. The form of the value
    // is not checked here.
    const auto value = readIniValue(appPaths().EnvIniPath, QStringLiteral("DATASOURCE"), QStringLiteral("NAME"),
                                    EnvIniSizeLimit);
    if (!value) {
        MessageService::show(launcherText ? FailureText + QStringLiteral("（月度不正）") : FailureText, FailureTitle,
                             MsgIcon::Critical);
        fatalExit();
        return std::nullopt;
    }
    return value;
}

std::optional<QString> readInstitutionIdSetting()
{
    const auto value = readIniValue(appPaths().EnvIniPath, QStringLiteral("PERSON"), QStringLiteral("NO"),
                                    EnvIniSizeLimit);
    // The ID is written into M_管理 and compared with 機関ID, so anything but
    // a whole number is refused here rather than failing later in a statement.
    static const QRegularExpression number(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    // Blanks are dropped before the match and the trimmed text is what is returned: " 12 " gives
    // "12", and leading zeros stay. A value of blanks only becomes empty and is refused, since the
    // pattern needs at least one digit.
    const QString id = value ? value->trimmed() : QString();
    if (!value || !number.match(id).hasMatch()) {
        MessageService::show(FailureText + QStringLiteral("（機関ID不正）"), FailureTitle, MsgIcon::Critical);
        fatalExit();
        return std::nullopt;
    }
    return id;
}

} // namespace kb
