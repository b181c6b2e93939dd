// The first look for a character that no face draws, as the first print of a
// started program makes it (report/printablechars.h): one call of
// firstUnprintableCharacter on a claim's texts in a fresh window program, in
// which nothing of the faces is known yet (a name kanji that only the name
// fallback draws with the argument "kanji"). Prints the resident memory before
// and after the look and the peak by then, in kilobytes;
// bench/first_character_look.sh counts the look's instructions under
// callgrind.
#include "common/programstart.h"
#include "report/printablechars.h"

#include <QApplication>
#include <QFile>
#include <QLabel>

#include <cstdio>

namespace {

long statusKb(const QByteArray &status, const char *key)
{
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

QByteArray status()
{
    QFile file(QStringLiteral("/proc/self/status"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QApplication> app = kb::makeWindowApplication(argc, argv);
    // What a program has done before its first print: a window of Japanese
    // texts drawn, which made the font database and the window's faces.
    QLabel window(QStringLiteral("患者ID 岬野 太郎 レセプト 印刷"));
    window.show();
    window.grab();
    // A claim's names, address and institution; with the argument "kanji" a
    // name kanji beyond the basic plane too, which only IPAmj明朝 draws.
    QString text = QStringLiteral("岬野 太郎 ミサキノ タロウ 岬野県岬野市本町一丁目２番３号 岬野はり・きゅう治療院 "
                                  "令和８年１２月分 施術料金 ￥１２，３４０ 〒１２３－４５６７ 髙橋 﨑");
    if (argc > 1 && qstrcmp(argv[1], "kanji") == 0)
        text += QString::fromUcs4(U"\U00020BB7") + QStringLiteral("田");
    const QByteArray before = status();
    const std::optional<char32_t> unprintable = kb::firstUnprintableCharacter(text);
    const QByteArray after = status();
    std::printf("unprintable %s\nrss_before %ld\nrss_after %ld\npeak %ld\n",
                unprintable ? qPrintable(kb::unprintableCharacterText(*unprintable)) : "none",
                statusKb(before, "VmRSS"), statusKb(after, "VmRSS"), statusKb(after, "VmHWM"));
    return 0;
}
