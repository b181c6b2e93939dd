#include "common/formparts.h"

#include "common/apppaths.h"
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

void prepareJapaneseUi()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || app->property("kbJapaneseUi").toBool())
        return;
    app->setProperty("kbJapaneseUi", true);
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

namespace {
// Every window program links these form parts, so its start runs this too.
void prepareJapaneseUiAtStart()
{
    prepareJapaneseUi();
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(prepareJapaneseUiAtStart)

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
    // The original forms name the Windows faces; the proportional ones keep
    // their metrics best with the proportional IPA faces.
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
    QCoreApplication::processEvents();
    if (!requireApplicationPath())
        return std::nullopt;
    progress(QStringLiteral("※※　INIファイル（DATA SOURCE） 読み込み中　※※"));
    return readMonthFolderSetting();
}

} // namespace kb
