#include "common/formparts.h"

#include "common/apppaths.h"
#include "common/step.h"
#include "common/windowplacement.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QFont>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QStatusBar>
#include <QTranslator>

namespace kb {

namespace {

// Texts of Qt's print and file dialogs that Qt's Japanese catalogue leaves
// in English ("Pages", "Advanced", the page-range error, the kind "Folder" in
// the file list). Asked after the catalogue, so it only fills gaps.
class QtDialogsJapanese : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        struct Text
        {
            const char *context;
            const char *source;
            const char *japanese;
        };
        static const Text texts[] = {
            {"QPrintSettingsOutput", "Pages", "ページ指定"},
            {"QPrintSettingsOutput", "Double Sided Printing", "両面印刷"},
            {"QPrintSettingsOutput", "Off", "オフ"},
            {"QPrintSettingsOutput", "Long side binding", "長辺綴じ"},
            {"QPrintSettingsOutput", "Short side binding", "短辺綴じ"},
            {"QPrintSettingsOutput",
             "Specify pages or ranges separated by commas. Ranges are specified by two numbers separated by a "
             "hyphen. E.g: 3,5-7,9 prints pages 3, 5, 6, 7 and 9.",
             "ページまたは範囲をコンマで区切って指定します。範囲はハイフンでつないだ二つの数で指定します。"
             "例: 3,5-7,9 で 3、5、6、7、9 ページを印刷します。"},
            {"QPrintPropertiesWidget", "Advanced", "詳細設定"},
            {"QPrintPropertiesWidget", "There are conflicts in some options. Please fix them.",
             "一部のオプションが矛盾しています。修正してください。"},
            {"QPrintPropertiesDialog", "Advanced Option Conflicts", "詳細設定の矛盾"},
            {"QPrintPropertiesDialog", "Page Setup Conflicts", "ページ設定の矛盾"},
            {"QPrintPropertiesDialog", "There are conflicts in page setup options. Do you want to fix them?",
             "ページ設定のオプションが矛盾しています。修正しますか?"},
            {"QPrintPropertiesDialog", "There are conflicts in some advanced options. Do you want to fix them?",
             "詳細設定の一部のオプションが矛盾しています。修正しますか?"},
            {"QPrintDialog", "Invalid Pages Definition", "ページ指定が正しくありません"},
            {"QPrintDialog",
             "%1 does not follow the correct syntax. Please use ',' to separate ranges and pages, '-' to define "
             "ranges and make sure ranges do not intersect with each other.",
             "%1 は正しい書き方ではありません。ページと範囲は「,」で区切り、範囲は「-」でつなぎ、"
             "範囲が重ならないように指定してください。"},
            {"QPrintDialog", "Duplex Settings Conflicts", "両面印刷の設定の矛盾"},
            {"QPrintDialog", "There are conflicts in duplex settings. Do you want to fix them?",
             "両面印刷の設定が矛盾しています。修正しますか?"},
            {"QAbstractFileIconProvider", "Folder", "フォルダ"},
            {"QAbstractFileIconProvider", "Drive", "ドライブ"},
            {"QAbstractFileIconProvider", "File", "ファイル"},
            {"QAbstractFileIconProvider", "Shortcut", "ショートカット"},
            {"QAbstractFileIconProvider", "Unknown", "不明"},
        };
        if (!context || !source)
            return {};
        for (const Text &t : texts) {
            if (qstrcmp(t.context, context) == 0 && qstrcmp(t.source, source) == 0)
                return QString::fromUtf8(t.japanese);
        }
        return {};
    }
};

} // namespace

// The environment says Japanese for that one reading and is put back at once:
// the C library's locale (which the application object sets from the
// environment afterwards) and the environment of every program started from
// here stay the machine's.
void readQtSystemLocaleAsJapanese()
{
    struct Saved
    {
        const char *name;
        bool set;
        QByteArray value;
    };
    // LC_ALL outranks every other setting Qt reads; LANGUAGE would override it.
    Saved saved[] = {{"LC_ALL", false, {}}, {"LANGUAGE", false, {}}};
    for (Saved &v : saved) {
        v.set = qEnvironmentVariableIsSet(v.name);
        v.value = qgetenv(v.name);
    }
    qputenv("LC_ALL", "ja_JP.UTF-8");
    qunsetenv("LANGUAGE");
    (void)QLocale::system();
    for (const Saved &v : saved) {
        if (v.set)
            qputenv(v.name, v.value);
        else
            qunsetenv(v.name);
    }
}

void prepareJapaneseUi()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || app->property("kbJapaneseUi").toBool())
        return;
    app->setProperty("kbJapaneseUi", true);
    // Dates and numbers that Qt formats for the windows (and the file kinds of
    // the file dialog) in Japanese.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // Installed before Qt's catalogue, so that Qt asks the catalogue first.
    QCoreApplication::installTranslator(new QtDialogsJapanese(app));
    // Qt's own texts (button captions of the question boxes, the file dialog).
    auto *translator = new QTranslator(app);
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
    // One Japanese family for every text that names no face of its own, so
    // that digits and kana of one caption come from the same font.
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
    QApplication::setFont(font);
}

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

QColor bgrColor(unsigned value)
{
    return QColor(int(value & 0xff), int((value >> 8) & 0xff), int((value >> 16) & 0xff));
}

QString ipaFontFamily(const QString &name)
{
    const QString n = name.normalized(QString::NormalizationForm_KC).simplified().toLower();
    if (n.isEmpty())
        return QStringLiteral("IPAPMincho");
    // Forms name the Windows faces; the proportional ones keep their metrics
    // best with the proportional IPA faces.
    if (n == u"ms p明朝" || n == u"mincho" || n == u"明朝")
        return QStringLiteral("IPAPMincho");
    if (n == u"ms 明朝")
        return QStringLiteral("IPAMincho");
    if (n == u"ms pゴシック" || n == u"gothic" || n == u"ゴシック")
        return QStringLiteral("IPAPGothic");
    if (n == u"ms ゴシック")
        return QStringLiteral("IPAGothic");
    return name.trimmed();
}

QLabel *addTitleBox(QWidget *dialog, const QString &text, int left, int top, int width, int height, bool redText)
{
    auto *label = new QLabel(text, dialog);
    label->setObjectName(QStringLiteral("lbl_タイトル"));
    label->setGeometry(twipsRect(left, top, width, height));
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Raised);
    label->setLineWidth(2);
    QFont font = label->font();
    font.setPointSize(14);
    font.setBold(true);
    label->setFont(font);
    if (redText)
        label->setStyleSheet(QStringLiteral("QLabel { color: #ff0000; }"));
    return label;
}

QLabel *addDialogLabel(QWidget *dialog, const QString &objectName, const QString &text, int left, int top, int width,
                       int height, bool redText)
{
    auto *label = new QLabel(text, dialog);
    label->setObjectName(objectName);
    label->setGeometry(twipsRect(left, top, width, height));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (redText)
        label->setStyleSheet(QStringLiteral("QLabel { color: #ff0000; }"));
    return label;
}

QString monthLabelText(const QDate &month)
{
    return QStringLiteral("[ %1月分 ]").arg(month.month());
}

QStatusBar *addStatusBar(QWidget *dialog, int dialogWidth, int dialogHeight)
{
    auto *bar = new QStatusBar(dialog);
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    bar->setGeometry(0, twips(dialogHeight) - 22, twips(dialogWidth), 22);
    return bar;
}

void setProgress(QStatusBar *bar, const QString &text)
{
    if (text.isEmpty())
        bar->clearMessage();
    else
        bar->showMessage(text);
    // The long steps run inside the event handler, without an event loop:
    // paint the text now, before the next step.
    bar->repaint();
}

std::optional<QString> openProgramWindow(QWidget *window, const std::function<void(const QString &)> &progress)
{
    showAtTopLeft(window);
    takeStepEvents();
    if (!requireApplicationPath())
        return std::nullopt;
    progress(QStringLiteral("※※　INIファイル（DATA SOURCE） 読み込み中　※※"));
    return readMonthFolderSetting();
}

} // namespace kb
