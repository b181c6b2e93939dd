#include "common/programs.h"

#include "common/halfdone.h"
#include "common/installationguard.h"
#include "common/updatemark.h"
#include "platform/messageservice.h"
#include "platform/processes.h"
#include "platform/registryfolders.h"
#include "platform/windowregistry.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace kb {

namespace {

ProgramInfo systemProgram(const QString &fileName, const QString &caption)
{
    return {fileName, caption, true};
}

// A program of this system that keeps the work database open while it runs.
ProgramInfo workDatabaseProgram(const QString &fileName, const QString &caption)
{
    return {fileName, caption, true, true};
}

ProgramInfo outsideProgram(const QString &fileName, const QString &caption)
{
    return {fileName, caption, false};
}

// The programs outside this system that the practices have used beside it.
// They are started when the practice has put them into Exe.
const ProgramInfo &accountBook()
{
    static const ProgramInfo p = outsideProgram(QStringLiteral("X_会計帳"), QStringLiteral("会計帳"));
    return p;
}
const ProgramInfo &appointments()
{
    static const ProgramInfo p = outsideProgram(QStringLiteral("X_予約管理"), QStringLiteral("予約管理"));
    return p;
}
const ProgramInfo &backup()
{
    static const ProgramInfo p = outsideProgram(QStringLiteral("X_データ保管"), QStringLiteral("データ保管"));
    return p;
}

struct MenuTables
{
    QList<const ProgramInfo *> main;   // by index of Cmd_メインメニュー
    QList<const ProgramInfo *> master; // by index of Cmd_マスタ業務
};

const QList<ProgramInfo> &allPrograms()
{
    static const QList<ProgramInfo> programs = {
        workDatabaseProgram(QStringLiteral("E_受療者票"), QStringLiteral("受療者票")),           // 0
        workDatabaseProgram(QStringLiteral("E_来院暦"), QStringLiteral("来院暦")),               // 1
        workDatabaseProgram(QStringLiteral("R_一括出力"), QStringLiteral("出力（一括・単票）")), // 2
        workDatabaseProgram(QStringLiteral("R_月計帳"), QStringLiteral("集計表")),               // 3
        accountBook(),                                                                     // 4
        workDatabaseProgram(QStringLiteral("Z_書式切替"), QStringLiteral("書式切替")),           // 5
        appointments(),                                                                    // 6
        workDatabaseProgram(QStringLiteral("M_施設届出"), QStringLiteral("施設届出")),           // 7
        outsideProgram(QStringLiteral("X_保険者番号"), QStringLiteral("保険者番号")),      // 8
        outsideProgram(QStringLiteral("X_福祉番号"), QStringLiteral("福祉番号")),          // 9
        outsideProgram(QStringLiteral("X_傷病名"), QStringLiteral("傷病名")),              // 10
        outsideProgram(QStringLiteral("X_被保険者証記号"), QStringLiteral("被保険者証記号")), // 11
        workDatabaseProgram(QStringLiteral("M_主治者"), QStringLiteral("同意医師")),             // 12
        systemProgram(QStringLiteral("M_単価表（出張）"), QStringLiteral("単価表（出張）")), // 13
        systemProgram(QStringLiteral("M_単価表（手技）"), QStringLiteral("単価表（手技）")), // 14
        systemProgram(QStringLiteral("M_単価表（刺針）"), QStringLiteral("単価表（刺針）")), // 15
        outsideProgram(QStringLiteral("X_保険請求先"), QStringLiteral("保険請求先")),      // 16
        systemProgram(QStringLiteral("R_印字位置"), QStringLiteral("印字位置")),           // 17
        backup(),                                                                          // 18
        workDatabaseProgram(QStringLiteral("M_受療者複写"), QStringLiteral("受療者データ複写")), // 19
    };
    return programs;
}

const MenuTables &menuTables()
{
    static const MenuTables tables = [] {
        const QList<ProgramInfo> &p = allPrograms();
        MenuTables t;
        t.main = {&p[0], &p[2], &p[3], &p[4], nullptr, nullptr, nullptr, &p[5], &p[6], &p[1], nullptr};
        t.master = {&p[7], &p[8], &p[9], &p[10], &p[11], &p[12], &p[13], &p[14], &p[15], nullptr,
                    &p[17], &p[16], &p[19]};
        return t;
    }();
    return tables;
}

} // namespace

const ProgramInfo *mainMenuProgram(int index)
{
    const auto &m = menuTables().main;
    return index >= 0 && index < m.size() ? m[index] : nullptr;
}

const ProgramInfo *masterMenuProgram(int index)
{
    const auto &m = menuTables().master;
    return index >= 0 && index < m.size() ? m[index] : nullptr;
}

const ProgramInfo &rolloverProgram()
{
    static const ProgramInfo p = workDatabaseProgram(QStringLiteral("Z_期末繰越"), QStringLiteral("期末繰越"));
    return p;
}

const ProgramInfo &restoreProgram()
{
    static const ProgramInfo p = outsideProgram(QStringLiteral("X_システム復元"), QStringLiteral("システム復元"));
    return p;
}

QString programPath(const QString &installFolder, const QString &fileName)
{
    return QDir(installFolder).filePath(QStringLiteral("Exe/") + fileName);
}

bool isInstalled(const QString &installFolder, const ProgramInfo &program, QWidget *parent)
{
    if (QFileInfo(programPath(installFolder, program.fileName)).isFile())
        return true;
    if (program.partOfSystem) {
        MessageService::show(QStringLiteral("プログラム［%1］がインストールされていません。\r\n"
                                            "Exeフォルダを確認してください。")
                                 .arg(program.fileName),
                             QStringLiteral("起動エラー"), MsgIcon::Exclamation, MsgButtons::Ok, 1, parent);
    } else {
        MessageService::show(QStringLiteral("［%1］はケルボラに含まれないプログラムです。\r\n"
                                            "Exeフォルダに［%2］が置かれていないため起動できません。")
                                 .arg(program.caption, program.fileName),
                             QStringLiteral("起動エラー"), MsgIcon::Information, MsgButtons::Ok, 1, parent);
    }
    return false;
}

bool startMenuProgram(const QString &installFolder, const ProgramInfo &program, QWidget *parent)
{
    if (!isInstalled(installFolder, program, parent))
        return false;
    if (!startProgram(programPath(installFolder, program.fileName))) {
        MessageService::show(QStringLiteral("プログラム［%1］を起動できませんでした。").arg(program.fileName),
                             QStringLiteral("起動エラー"), MsgIcon::Exclamation, MsgButtons::Ok, 1, parent);
        return false;
    }
    return true;
}

const QStringList &subProgramCaptions()
{
    static const QStringList captions = [] {
        QStringList list;
        for (const ProgramInfo &p : allPrograms())
            list.append(p.caption);
        return list;
    }();
    return captions;
}

QString programLines(const QStringList &captions)
{
    QStringList lines;
    for (const QString &caption : captions)
        lines.append(QStringLiteral("・") + caption);
    return lines.join(QStringLiteral("\r\n"));
}

namespace {

// The captions of the programs of this system (the menu's own too when
// withMenu) that counts takes, in menu order, the roll-over last.
QStringList captionsOf(bool withMenu, bool (*counts)(const ProgramInfo &))
{
    QStringList captions;
    if (withMenu)
        captions.append(QString::fromUtf16(LauncherCaption));
    QList<ProgramInfo> programs = allPrograms();
    programs.append(rolloverProgram());
    for (const ProgramInfo &p : programs) {
        if (counts(p))
            captions.append(p.caption);
    }
    return captions;
}

// The programs of this system that write the installation's files or hold
// them open: the menu, the programs it starts, the roll-over and the updater.
QStringList systemCaptions()
{
    QStringList captions = captionsOf(true, [](const ProgramInfo &p) { return p.partOfSystem; });
    captions.append(QString::fromUtf16(UpdaterCaption));
    return captions;
}

// Those of them that are running now.
QStringList runningOf(const QString &installFolder, bool withMenu, bool (*counts)(const ProgramInfo &))
{
    return WindowRegistry::runningCaptions(installFolder, captionsOf(withMenu, counts));
}

} // namespace

QStringList runningWorkDatabasePrograms(const QString &installFolder)
{
    return runningOf(installFolder, false, [](const ProgramInfo &p) { return p.keepsWorkDatabase; });
}

QStringList runningWorkDatabaseHolders(const QString &installFolder)
{
    return runningOf(installFolder, true, [](const ProgramInfo &p) { return p.keepsWorkDatabase; });
}

QStringList runningSystemPrograms(const QString &installFolder)
{
    return WindowRegistry::runningCaptions(installFolder, systemCaptions());
}

QList<RegistrationLockHolder> registeringSystemPrograms(const QString &installFolder)
{
    return WindowRegistry::lockHolders(installFolder, systemCaptions());
}

namespace {

// The user that owns path where it is not this one (its name, else its
// number); nullopt where it is this user's, or is not there.
std::optional<QString> otherOwner(const QString &path)
{
#ifdef Q_OS_UNIX
    const QFileInfo info(path);
    if (!info.exists() || info.ownerId() == uint(::geteuid()))
        return std::nullopt;
    const QString name = info.owner();
    return name.isEmpty() ? QString::number(info.ownerId()) : name;
#else
    Q_UNUSED(path);
    return std::nullopt;
#endif
}

// This process's user, by name where it has one.
QString thisUser()
{
#ifdef Q_OS_UNIX
    if (const passwd *entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(::geteuid());
#else
    return QString();
#endif
}

// A process that holds a registration's lock, as a person finds it: by its
// number, or where this process cannot number it, by the lock file it holds.
QString holderText(const RegistrationLockHolder &holder)
{
    if (const std::optional<QString> process = lockHolderProcess(holder)) {
        return QStringLiteral("%1プロセス %2が %3 の記録ファイルを使用しています")
            .arg(holder.stopped ? QStringLiteral("停止している") : QString(), *process, holder.caption);
    }
    const QString file = QDir::toNativeSeparators(holder.lockFile);
    return QStringLiteral("ここからは番号の分からないプロセス（別の PID 名前空間で動いているものなど）が %1 の記録ファイル %2 を"
                          "使用しています（そのプロセスが動いている側で %3 を実行すると、その番号が分かります）")
        .arg(holder.caption, file, lockHolderFinder(holder.lockFile));
}

} // namespace

namespace {

// Another user's programs are not seen from here, and what this user would
// write there would be this user's, which that user's programs cannot open.
std::optional<QString> otherUsersInstallation(const QString &root)
{
    for (const QString &path : {root, root + QStringLiteral("/Exe"), root + QStringLiteral("/Data")}) {
        if (const std::optional<QString> owner = otherOwner(path)) {
            return QStringLiteral("%1 はユーザー %2 のインストールです。このユーザー（%3）からは %2 のプログラムが起動して"
                                  "いるかどうかを確かめられず、作ったファイルは %2 のプログラムから開けなくなります。%2 として"
                                  "実行してください。何も変更していません。")
                .arg(root, *owner, thisUser());
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> installationInUse(const QString &installFolder, const QString &ownCaption)
{
    const QString root = folderPath(installFolder);
    if (const std::optional<QString> other = otherUsersInstallation(root))
        return other;
    // The updater changes the installation, or stopped half way through.
    if (const std::optional<UpdateMark> mark = updateMark(root))
        return updateMarkRefusal(root, *mark);
    // Another command changes it (this process's own guard is no refusal).
    if (const std::optional<QString> writer = writerAtWork(root, false))
        return writer;
    return programsUseInstallation(root, ownCaption);
}

std::optional<QString> programsUseInstallation(const QString &installFolder, const QString &ownCaption)
{
    const QString root = folderPath(installFolder);
    if (const std::optional<QString> other = otherUsersInstallation(root))
        return other;
    const QString unknown = QStringLiteral("%1 のプログラムが起動しているかどうかを確かめられません。").arg(root);
    // With nowhere left for a program to register, none could be seen running.
    if (usableRegistryPlace().isEmpty())
        return unknown
               + QStringLiteral("起動中のプログラムを記録するフォルダ（%1）がどれも使用できません。何も変更していません。")
                     .arg(registryPlaces().join(QStringLiteral("、")));
    // A program stopped in the middle of its registration (or not letting go
    // of its lock) may run without being seen.
    const QList<RegistrationLockHolder> registering = registeringSystemPrograms(root);
    QStringList held;
    for (const RegistrationLockHolder &holder : registering) {
        if (holder.caption != ownCaption)
            held.append(holderText(holder));
    }
    if (!held.isEmpty())
        return unknown + held.join(QStringLiteral("。"))
               + QStringLiteral("。そのプロセスを再開するか終了してから、もう一度実行してください。何も変更していません。");
    QStringList running = runningSystemPrograms(root);
    running.removeAll(ownCaption);
    if (running.isEmpty())
        return std::nullopt;
    return QStringLiteral("%1（%2）を閉じてから、もう一度実行してください。何も変更していません。")
        .arg(running.join(QStringLiteral("、")), root);
}

} // namespace kb
