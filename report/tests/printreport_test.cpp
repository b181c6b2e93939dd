#include "report/printreport.h"
#include "report/printworktables.h"
#include "report/printqueue.h"
#include "report/tests/pdftext.h"
#include "common/apppaths.h"
#include "common/windowplacement.h"
#include "platform/database.h"
#include "platform/messageservice.h"
#include "platform/money.h"
#include "platform/profileini.h"

#include <QApplication>
#include <QCursor>
#include <QDate>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>


#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace kb {
namespace {

QString sourceDir()
{
    return qEnvironmentVariable("KERBORA_TEST_SOURCE_DIR", QStringLiteral(KERBORA_SOURCE_DIR));
}

QString nfkc(const char *text)
{
    return QString::fromUtf8(text).normalized(QString::NormalizationForm_KC);
}

// The left edge, in points, of the first word of a PDF that begins with `word`.
double wordLeft(const QString &pdf, const QString &word)
{
    const test::PdfWord w = test::pdfWordStarting(test::pdfWords(pdf), word);
    return w.page < 0 ? -1 : w.xMin;
}

class PrintReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString root = m_dir.path() + u'/';
        QDir().mkpath(root + QStringLiteral("Reports/データ"));
        QDir().mkpath(root + QStringLiteral("Exe"));
        setApplicationPaths(root);
        const QString sample = sourceDir() + QStringLiteral("/report/templates/R_サンプル.rpt");
        ASSERT_TRUE(QFile::copy(sample, appPaths().ReportsFolder + QStringLiteral("R_サンプル.rpt")));
        ASSERT_TRUE(QFile::copy(sample, appPaths().ReportsFolder + QStringLiteral("データ/dR_サンプル.rpt")));

        m_db.open(appPaths().WorkDbPath, std::nullopt, Database::OpenMode::ReadWriteCreate);
        m_db.execScript(QStringLiteral(
            "CREATE TABLE [R_サンプル明細] (患者ID TEXT, 行 INTEGER, 内容 TEXT, 金額 CURRENCY, 施術日 DATE);"
            "CREATE TABLE [R_サンプル患者] (患者ID TEXT, 患者名 TEXT, 生年月日 DATE, 医師名 TEXT);"
            "INSERT INTO [R_サンプル明細] VALUES ('0001', 1, 'マッサージ', 12345, '2025-04-02');"
            "INSERT INTO [R_サンプル明細] VALUES ('0001', 2, '灸', 2000, '2025-04-09');"
            "INSERT INTO [R_サンプル明細] VALUES ('0002', 1, '鍼', 1500, '2025-04-03');"
            "INSERT INTO [R_サンプル患者] VALUES ('0001', '岬野 太郎', '1950-04-30', '山田');"
            "INSERT INTO [R_サンプル患者] VALUES ('0002', '岬野 花子', '1960-01-02', '田中');"));

        setMargin(QStringLiteral("TOPMARGIN"), QStringLiteral("1.50"));
        setMargin(QStringLiteral("LEFTMARGIN"), QStringLiteral("1.00"));
        setMargin(QStringLiteral("BOTTOMMARGIN"), QStringLiteral("1.00"));
        setMargin(QStringLiteral("RIGHTMARGIN"), QStringLiteral("0"));

        MessageService::reset();
        MessageService::setScripted(true);
        ReportRecorder::start(root + QStringLiteral("out"));
    }
    void TearDown() override
    {
        ReportRecorder::stop();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ReportPreview *>(w))
                w->close();
        }
        QApplication::processEvents();
        MessageService::reset();
    }

    void setMargin(const QString &key, const QString &value, const QString &section = QStringLiteral("サンプル"))
    {
        ini::writeProfileString(section, key, value, appPaths().MarginIniPath);
    }

    ReportRequest sampleRequest()
    {
        ReportRequest r;
        r.templateName = QStringLiteral("R_サンプル.rpt");
        r.formulas = {{QStringLiteral("出力日付"), QStringLiteral("令和7年5月1日")},
                      {QStringLiteral("月数"), 4.0},
                      {QStringLiteral("存在しない式"), QStringLiteral("無視")},
                      {QStringLiteral("月度"), QStringLiteral("令和 7年 4月分")},
                      // Names compare exactly: a trailing blank or another width is another name.
                      {QStringLiteral("医師名の印字 "), qint16(0)}};
        r.marginSection = QStringLiteral("サンプル");
        r.title = QStringLiteral("サンプル");
        r.zoom = 2;
        r.workDatabase = &m_db;
        return r;
    }

    QTemporaryDir m_dir;
    Database m_db;
};

TEST_F(PrintReportTest, RecordsTheCallAndWritesItsDocument)
{
    ASSERT_TRUE(PrintReportTemplate(sampleRequest()));
    ASSERT_EQ(ReportRecorder::calls().size(), 1);
    const ReportCallRecord rec = ReportRecorder::lastCall();
    EXPECT_EQ(rec.templatePath, appPaths().ReportsFolder + QStringLiteral("R_サンプル.rpt"));
    EXPECT_EQ(rec.formulas.size(), 5);
    // Only the template's own fields are set; the unknown name is passed over.
    EXPECT_EQ(rec.formulasSet, (QStringList{QStringLiteral("出力日付"), QStringLiteral("月度"), QStringLiteral("月数")}));
    EXPECT_DOUBLE_EQ(rec.topMargin.value(), 850.5);
    EXPECT_DOUBLE_EQ(rec.leftMargin.value(), 567.0);
    EXPECT_DOUBLE_EQ(rec.bottomMargin.value(), 567.0);
    EXPECT_DOUBLE_EQ(rec.rightMargin.value(), 0.0);
    EXPECT_EQ(rec.title, QStringLiteral("サンプル"));
    EXPECT_EQ(rec.zoom, 2);
    EXPECT_EQ(rec.window, QRect(10, 10, 1000, 730));
    EXPECT_EQ(rec.output, ReportOutput::Preview);
    EXPECT_TRUE(rec.failure.isEmpty());
    EXPECT_TRUE(MessageService::shown().isEmpty());

    EXPECT_EQ(rec.pageCount, 2);
    EXPECT_EQ(test::pdfPageCount(rec.pdfPath), 2);
    const QString text = test::pdfTextCompact(rec.pdfPath);
    for (const char *expected : {"施術明細サンプル", "令和7年5月1日", "令和7年4月分", "岬野太郎", "昭和25年4月30日",
                                 "岬野花子", "14,345円", "1,500円", "1/2", "2/2", "月数4"}) {
        EXPECT_TRUE(text.contains(nfkc(expected))) << expected << "\n" << text.toStdString();
    }
    EXPECT_FALSE(text.contains(nfkc("無視")));
    // The template's own value of 医師名の印字 (1) stands, since no caller name matched it.
    EXPECT_TRUE(text.contains(nfkc("山田")));
}

TEST_F(PrintReportTest, MarginsMoveThePrint)
{
    ASSERT_TRUE(PrintReportTemplate(sampleRequest()));
    const double narrow = wordLeft(ReportRecorder::lastCall().pdfPath, nfkc("患者ID"));
    setMargin(QStringLiteral("LEFTMARGIN"), QStringLiteral("3.00"));
    ASSERT_TRUE(PrintReportTemplate(sampleRequest()));
    const double wide = wordLeft(ReportRecorder::lastCall().pdfPath, nfkc("患者ID"));
    ASSERT_GT(narrow, 0);
    // 2 cm further right: 56.7 points.
    EXPECT_NEAR(wide - narrow, 2 / 2.54 * 72, 1.0);
}

TEST_F(PrintReportTest, MarginKeysAndSectionsAsAsked)
{
    // Top, left and right only: the bottom key is never read, so its absence
    // in another section brings no message.
    setMargin(QStringLiteral("TOPMARGIN"), QStringLiteral("0.5"), QStringLiteral("往療内訳表"));
    setMargin(QStringLiteral("LEFTMARGIN"), QStringLiteral("0.5"), QStringLiteral("往療内訳表"));
    setMargin(QStringLiteral("RIGHTMARGIN"), QStringLiteral("0.5"), QStringLiteral("往療内訳表"));
    ReportRequest r = sampleRequest();
    r.marginSection = QStringLiteral("往療内訳表");
    r.marginKeys = ReportMarginKeys::TopLeftRight;
    ASSERT_TRUE(PrintReportTemplate(r));
    EXPECT_FALSE(ReportRecorder::lastCall().bottomMargin.has_value());
    EXPECT_DOUBLE_EQ(ReportRecorder::lastCall().topMargin.value(), 283.5);
    EXPECT_TRUE(MessageService::shown().isEmpty());

    // No section: no margin at all.
    r.marginSection.clear();
    ASSERT_TRUE(PrintReportTemplate(r));
    EXPECT_FALSE(ReportRecorder::lastCall().topMargin.has_value());
    EXPECT_TRUE(MessageService::shown().isEmpty());
}

TEST_F(PrintReportTest, PaperAndDataOnlyVariant)
{
    ReportRequest r = sampleRequest();
    r.paper = ReportPaper::A4Landscape;
    r.dataOnly = true;
    r.output = ReportOutput::Print;
    r.copies = 3;
    ASSERT_TRUE(PrintReportTemplate(r));
    const ReportCallRecord rec = ReportRecorder::lastCall();
    EXPECT_EQ(rec.templatePath, appPaths().ReportsFolder + QStringLiteral("データ/dR_サンプル.rpt"));
    EXPECT_EQ(rec.output, ReportOutput::Print);
    EXPECT_EQ(rec.copies, 3);
    EXPECT_TRUE(rec.title.isEmpty());
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {rec.pdfPath});
    p.waitForFinished();
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_NEAR(size.captured(1).toDouble(), 841.89, 0.5);
    EXPECT_NEAR(size.captured(2).toDouble(), 595.28, 0.5);
}

TEST_F(PrintReportTest, FailuresGiveAMessageAndLeaveTheProgramRunning)
{
    QFile bad(appPaths().ReportsFolder + QStringLiteral("R_壊れた.rpt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("[report]\norientation = sideways\n");
    bad.close();
    QFile noTable(appPaths().ReportsFolder + QStringLiteral("R_表なし.rpt"));
    ASSERT_TRUE(noTable.open(QIODevice::WriteOnly));
    noTable.write("[data]\ntable = R_無い表\n[detail]\nheight = 5\n");
    noTable.close();

    const struct
    {
        const char *name;
        const char *message;
    } cases[] = {
        {"R_無い.rpt", "レポートファイルが見つかりません。"},
        {"R_壊れた.rpt", "レポートファイルを読み込めません。"},
        {"R_表なし.rpt", "レポートのデータを読み込めません。"},
    };
    for (const auto &c : cases) {
        MessageService::clearShown();
        ReportRequest r = sampleRequest();
        r.templateName = QString::fromUtf8(c.name);
        EXPECT_FALSE(PrintReportTemplate(r)) << c.name;
        ASSERT_EQ(MessageService::shown().size(), 1) << c.name;
        EXPECT_TRUE(MessageService::lastShown().text.startsWith(QString::fromUtf8(c.message)))
            << MessageService::lastShown().text.toStdString();
        EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Critical);
        EXPECT_EQ(ReportRecorder::lastCall().failure, MessageService::lastShown().text);
        EXPECT_TRUE(ReportRecorder::lastCall().pdfPath.isEmpty());
    }
    EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("R_無い表")));
}

// Digit boxes (cells=) print a value whole or not at all: a value with more
// characters than its boxes (a 13-digit insurer number in 8) is named with its
// field, the owner of its row as the request tells it, and its page, and
// refused before anything is shown, printed or saved, whichever the output;
// blanks before a right-aligned value that fits fall outside them. A formula
// is no row's.
TEST_F(PrintReportTest, AValueLongerThanItsDigitBoxesIsRefusedNamedOnEveryOutput)
{
    QFile form(appPaths().ReportsFolder + QStringLiteral("R_桁.rpt"));
    ASSERT_TRUE(form.open(QIODevice::WriteOnly));
    form.write(R"([formula]
機関コード = ""
[data]
table = R_桁
sort = 行
[detail]
height = 10
field   x=0   y=0 w=40 h=5 cells=8 align=right 保険者番号
field   x=50  y=0 w=40 h=5 cells=8 受給者番号
field   x=100 y=0 w=15 h=5 cells=3 align=center 中央
formula x=0   y=5 w=35 h=5 cells=7 align=right 機関コード
)");
    form.close();
    m_db.execScript(QStringLiteral("CREATE TABLE [R_桁] (行 INTEGER, 保険者番号 TEXT, 受給者番号 TEXT, 中央 TEXT);"));
    const QString fits[] = {QStringLiteral("06123456"), QStringLiteral("1234567"), QStringLiteral("123")};
    const struct
    {
        int column; // -1: the formula
        const char *value;
        const char *name; // the field the refusal names; "" when it prints
        int cells;
    } cases[] = {
        {0, "3939001512345", "保険者番号", 8},
        {0, "123456789", "保険者番号", 8},
        {0, "  12345678", "", 8}, // the blanks before it fall outside the boxes
        {1, "123456789", "受給者番号", 8},
        {2, "1234", "中央", 3},
        {-1, "12345678", "機関コード", 7},
        {-1, "1234567", "", 7},
    };
    const ReportOutput outputs[] = {ReportOutput::Preview, ReportOutput::Print};
    for (const auto &c : cases) {
        for (const bool recording : {true, false}) {
            for (const ReportOutput output : outputs) {
                const QString value = QString::fromUtf8(c.value);
                SCOPED_TRACE(value.toStdString() + (recording ? " recorded " : " shown ") + std::to_string(int(output)));
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    if (qobject_cast<ReportPreview *>(w))
                        w->close();
                }
                m_db.exec(QStringLiteral("DELETE FROM [R_桁]"));
                QString row[3] = {fits[0], fits[1], fits[2]};
                if (c.column >= 0)
                    row[c.column] = value;
                // The value on the second row, after one that fits.
                m_db.exec(QStringLiteral("INSERT INTO [R_桁] VALUES (1, ?, ?, ?)"), fits[0], fits[1], fits[2]);
                m_db.exec(QStringLiteral("INSERT INTO [R_桁] VALUES (2, ?, ?, ?)"), row[0], row[1], row[2]);
                ReportRequest r;
                r.templateName = QStringLiteral("R_桁.rpt");
                r.formulas = {{QStringLiteral("機関コード"), c.column < 0 ? value : QStringLiteral("1234567")}};
                r.output = output;
                r.workDatabase = &m_db;
                r.rowOwner = {QStringLiteral("行"), [](const QString &v) { return QStringLiteral("行 ") + v; }};
                if (recording)
                    ReportRecorder::start(m_dir.path() + QStringLiteral("/out"));
                else
                    ReportRecorder::stop();
                ReportRecorder::clear();
                MessageService::clearShown();
                const bool shown = PrintReportTemplate(r);
                const bool refused = *c.name != '\0';
                if (!refused) {
                    if (recording) {
                        EXPECT_TRUE(shown);
                        EXPECT_TRUE(MessageService::shown().isEmpty());
                    }
                    continue;
                }
                EXPECT_FALSE(shown);
                ASSERT_EQ(MessageService::shown().size(), 1);
                const MessageRequest m = MessageService::lastShown();
                EXPECT_EQ(m.text, QStringLiteral("レポートを印刷できません。\nR_桁.rpt\n【エラー内容】[%1]の「%2」は%3桁の欄に収まりません。"
                                                 "（%4）\n値を確認してください。")
                                      .arg(QString::fromUtf8(c.name), value.trimmed())
                                      .arg(c.cells)
                                      .arg(c.column >= 0 ? QStringLiteral("行 2、1ページ") : QStringLiteral("1ページ")));
                EXPECT_EQ(m.title, QStringLiteral("レポート"));
                EXPECT_EQ(m.icon, MsgIcon::Critical);
                if (recording) {
                    ASSERT_EQ(ReportRecorder::calls().size(), 1);
                    EXPECT_EQ(ReportRecorder::lastCall().failure, m.text);
                    EXPECT_TRUE(ReportRecorder::lastCall().pdfPath.isEmpty());
                }
                for (QWidget *w : QApplication::topLevelWidgets())
                    EXPECT_FALSE(qobject_cast<ReportPreview *>(w) && w->isVisible());
            }
        }
    }
    ReportRecorder::start(m_dir.path() + QStringLiteral("/out"));
}

// A character of a stored text is drawn by a face that has it: a name kanji
// beyond the basic plane (𠮷), which the template's face lacks, by the name
// face, the rest as before. A character no installed face draws would print
// as an empty box: the print is refused, naming the value's owner (the
// row's, or the keeper of a value kept outside the rows), the field and the
// character. A value that holds one but does not print passes.
TEST_F(PrintReportTest, ACharacterPrintsWithAFaceThatHasItOrThePrintIsRefused)
{
    QFile form(appPaths().ReportsFolder + QStringLiteral("R_名前.rpt"));
    ASSERT_TRUE(form.open(QIODevice::WriteOnly));
    form.write(R"([formula]
施術者名 = ""
[data]
table = R_名前
sort = 行
[detail]
height = 10
field   x=0  y=0 w=60 h=8 size=14 患者名
field   x=70 y=0 w=60 h=8 if=!備考 行
formula x=140 y=0 w=50 h=8 施術者名
)");
    form.close();
    m_db.execScript(QStringLiteral("CREATE TABLE [R_名前] (行 INTEGER, 患者名 TEXT, 備考 TEXT);"));
    const QString kanji = QString::fromUcs4(U"\U00020BB7") + QStringLiteral("田 花子");
    const QString noFace = QString::fromUcs4(U"\U0010FFFD");
    const struct
    {
        QString name, remark, practitioner;
        QString refusal; // "" when it prints
    } cases[] = {
        {kanji, QString(), QStringLiteral("岬野 一郎"), QString()},
        // Read to decide, never printed.
        {QStringLiteral("岬野 花子"), QStringLiteral("備") + noFace, QStringLiteral("岬野 一郎"), QString()},
        {QStringLiteral("岬野") + noFace + QStringLiteral("子"), QString(), QStringLiteral("岬野 一郎"),
         QStringLiteral("[患者名]の「岬野%1子」の「%1」（U+10FFFD）を印字できるフォントがありません。（行 2、1ページ）")
             .arg(noFace)},
        {QStringLiteral("岬野 花子"), QString(), QStringLiteral("岬野") + noFace,
         QStringLiteral("[施術者名]の「岬野%1」の「%1」（U+10FFFD）を印字できるフォントがありません。（施設届出の[施術者名]）")
             .arg(noFace)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " " + c.practitioner.toStdString());
        m_db.exec(QStringLiteral("DELETE FROM [R_名前]"));
        m_db.exec(QStringLiteral("INSERT INTO [R_名前] VALUES (1, '岬野 太郎', NULL)"));
        m_db.exec(QStringLiteral("INSERT INTO [R_名前] VALUES (2, ?, ?)"), c.name, c.remark);
        ReportRequest r;
        r.templateName = QStringLiteral("R_名前.rpt");
        r.formulas = {{QStringLiteral("施術者名"), c.practitioner}};
        r.workDatabase = &m_db;
        r.rowOwner = {QStringLiteral("行"), [](const QString &v) { return QStringLiteral("行 ") + v; }};
        // The keeper is told the character no face draws, which a value
        // written from several boxes is named by.
        r.keeper = [](const QString &name, const QString &value, char32_t character) {
            return name == QStringLiteral("施術者名") && value.contains(QString::fromUcs4(&character, 1))
                ? QStringLiteral("施設届出の[施術者名]")
                : QString();
        };
        ReportRecorder::clear();
        MessageService::clearShown();
        const bool shown = PrintReportTemplate(r);
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(shown);
            EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
            const QString pdf = ReportRecorder::lastCall().pdfPath;
            // (The PDF's text layer, as Qt writes it, leaves out a character
            // beyond the basic plane: its ink is looked at below.)
            EXPECT_TRUE(test::pdfText(pdf).contains(c.name.right(4))) << qPrintable(test::pdfText(pdf));
            // The name face draws the kanji the template's face lacks, and only that.
            QProcess fonts;
            fonts.start(QStringLiteral("pdffonts"), {pdf});
            ASSERT_TRUE(fonts.waitForFinished());
            const QString listed = QString::fromUtf8(fonts.readAllStandardOutput());
            EXPECT_TRUE(listed.contains(QStringLiteral("IPAPMincho"))) << qPrintable(listed);
            EXPECT_EQ(listed.contains(QStringLiteral("IPAmjMincho")), c.name == kanji) << qPrintable(listed);
            continue;
        }
        EXPECT_FALSE(shown);
        ASSERT_EQ(MessageService::shown().size(), 1);
        EXPECT_EQ(MessageService::lastShown().text,
                  QStringLiteral("レポートを印刷できません。\nR_名前.rpt\n【エラー内容】") + c.refusal
                      + QStringLiteral("\n値を確認してください。"));
        EXPECT_TRUE(ReportRecorder::lastCall().pdfPath.isEmpty());
    }
}

// A list of the practice whose rows carry 患者ID and 患者名 names the
// patient of the row that holds a value it cannot print, from the row
// itself (listedPatientOwner): the name alone where the template reads no
// name, the page alone on a row of no patient (a filler line).
TEST_F(PrintReportTest, AListNamesThePatientOfTheRowItCannotPrint)
{
    const QString noFace = QString::fromUcs4(U"\U0010FFFD");
    const auto write = [](const QString &file, const QByteArray &detail) {
        QFile form(appPaths().ReportsFolder + file);
        ASSERT_TRUE(form.open(QIODevice::WriteOnly));
        form.write("[data]\ntable = R_一覧\nsort = 行\n[detail]\nheight = 10\n" + detail);
    };
    write(QStringLiteral("R_一覧.rpt"), "field x=0 y=0 w=20 h=8 患者ID\nfield x=20 y=0 w=40 h=8 患者名\n"
                                        "field x=60 y=0 w=60 h=8 保険者名\n");
    write(QStringLiteral("R_一覧（番号）.rpt"), "field x=0 y=0 w=20 h=8 患者ID\nfield x=60 y=0 w=60 h=8 保険者名\n");
    m_db.execScript(QStringLiteral("CREATE TABLE [R_一覧] (行 INTEGER, 患者ID TEXT, 患者名 TEXT, 保険者名 TEXT);"));
    const struct
    {
        const char *templateName;
        const char *id;
        QString where; // whose the refused value is
    } cases[] = {
        // The insurer's name a list copies from the patient's card names the card's box.
        {"R_一覧.rpt", "0002", QStringLiteral("患者：0002 岬野 花子（受療者票の保険証の[保険者名]）、1ページ")},
        {"R_一覧（番号）.rpt", "0002", QStringLiteral("患者：0002（受療者票の保険証の[保険者名]）、1ページ")},
        {"R_一覧.rpt", "", QStringLiteral("1ページ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.templateName) + " " + c.id);
        m_db.exec(QStringLiteral("DELETE FROM [R_一覧]"));
        m_db.exec(QStringLiteral("INSERT INTO [R_一覧] VALUES (1, '0001', '岬野 太郎', '岬野市')"));
        m_db.exec(QStringLiteral("INSERT INTO [R_一覧] VALUES (2, ?, '岬野 花子', ?)"), QString::fromUtf8(c.id),
                  QStringLiteral("岬") + noFace);
        ReportRequest r;
        r.templateName = QString::fromUtf8(c.templateName);
        r.workDatabase = &m_db;
        r.rowOwner = listedPatientOwner();
        MessageService::clearShown();
        EXPECT_FALSE(PrintReportTemplate(r));
        ASSERT_EQ(MessageService::shown().size(), 1);
        EXPECT_EQ(MessageService::lastShown().text,
                  QStringLiteral("レポートを印刷できません。\n%1\n【エラー内容】[保険者名]の「岬%2」の「%2」（U+10FFFD）を"
                                 "印字できるフォントがありません。（%3）\n値を確認してください。")
                      .arg(QString::fromUtf8(c.templateName), noFace, c.where));
    }
}

TEST_F(PrintReportTest, DirectPrintWithoutAPrinterSaysSo)
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "a default printer is installed here";
    ReportRecorder::stop();
    ReportRequest r = sampleRequest();
    r.output = ReportOutput::Print;
    EXPECT_FALSE(PrintReportTemplate(r));
    EXPECT_TRUE(MessageService::lastShown().text.startsWith(QStringLiteral("プリンタが見つかりません。")));
}

QList<ReportPreview *> openPreviews()
{
    QList<ReportPreview *> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *p = qobject_cast<ReportPreview *>(w); p && p->isVisible())
            out.append(p);
    }
    return out;
}

TEST_F(PrintReportTest, PreviewsKeepTheirDataAndStayOpenTogether)
{
    ReportRecorder::stop();
    ASSERT_TRUE(PrintReportTemplate(sampleRequest()));
    // The next print empties the work tables; the open preview keeps what it read.
    m_db.exec(QStringLiteral("DELETE FROM [R_サンプル明細]"));
    ReportRequest second = sampleRequest();
    second.title = QStringLiteral("二つ目");
    second.zoom = 120;
    second.reducedButtons = true;
    ASSERT_TRUE(PrintReportTemplate(second));

    QList<ReportPreview *> previews = openPreviews();
    ASSERT_EQ(previews.size(), 2);
    ReportPreview *first = previews[0]->windowTitle() == u"サンプル" ? previews[0] : previews[1];
    ReportPreview *other = first == previews[0] ? previews[1] : previews[0];
    EXPECT_EQ(first->document().pageCount(), 2);
    EXPECT_EQ(first->document().data().main.rows.size(), 3);
    EXPECT_EQ(first->zoomMode(), PreviewZoomMode::PageWidth);
    // The requested rectangle is the whole window, kept inside the free area
    // of the screen (on a laptop's 1366×768 just as asked).
    const QRect area = first->screen()->availableGeometry();
    EXPECT_EQ(first->frameGeometry(), fitFrameIntoArea(QRect(10, 10, 1000, 730), area));
    EXPECT_TRUE(area.contains(other->frameGeometry()));
    EXPECT_EQ(fitFrameIntoArea(QRect(10, 10, 1000, 730), QRect(0, 0, 1366, 768)), QRect(10, 10, 1000, 730));
    EXPECT_EQ(other->document().data().main.rows.size(), 0);
    EXPECT_EQ(other->zoomMode(), PreviewZoomMode::Percent);
    EXPECT_NEAR(other->pixelsPerMm(), other->logicalDpiX() / 25.4 * 1.2, 1e-9);
    // The reduced set has no print button; both keep PDF保存.
    EXPECT_EQ(other->findChild<QAction *>(QStringLiteral("Cmd_印刷")), nullptr);
    EXPECT_NE(first->findChild<QAction *>(QStringLiteral("Cmd_印刷")), nullptr);
    EXPECT_NE(first->findChild<QAction *>(QStringLiteral("Cmd_PDF保存")), nullptr);
    EXPECT_NE(other->findChild<QAction *>(QStringLiteral("Cmd_PDF保存")), nullptr);

    other->close();
    QApplication::processEvents();
    previews = openPreviews();
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews[0], first);

    // Saved from the preview, the document is the one it opened with.
    const QString pdf = m_dir.filePath(QStringLiteral("saved.pdf"));
    ASSERT_TRUE(first->savePdf(pdf));
    EXPECT_EQ(test::pdfPageCount(pdf), 2);
    EXPECT_TRUE(test::pdfTextCompact(pdf).contains(nfkc("マッサージ")));
}

// The name PDF保存 offers for one patient's document: the title, the ID, the
// name and the month (the day, for a document of one day), each part fit for
// a file name; parts left empty go.
TEST(PatientDocumentFileNameTest, NamesThePatientAndTheMonth)
{
    const struct { const char *title, *id, *name; QDate month, day; const char *expected; } cases[] = {
        {"レセプト", "0001", "山田　太郎", QDate(2024, 9, 1), QDate(), "レセプト_0001_山田太郎_2024年09月"},
        {"同意書（旧様式）", " 0012 ", "岬野 花子 ", QDate(2026, 12, 1), QDate(), "同意書（旧様式）_0012_岬野花子_2026年12月"},
        {"金額確認", "00/3", "A\\B:C*D?E\"F<G>H|I\t山", QDate(2025, 1, 1), QDate(), "金額確認_003_ABCDEFGHI山_2025年01月"},
        {"施術録（表面）", "", "　", QDate(), QDate(), "施術録（表面）"},
        {"まる福", "0002", "", QDate(2024, 10, 1), QDate(), "まる福_0002_2024年10月"},
        // One day's statement: two days of one month are offered two names.
        {"一部負担金明細書", "0001", "山田　太郎", QDate(2024, 9, 1), QDate(2024, 9, 5),
         "一部負担金明細書_0001_山田太郎_2024年09月05日"},
        {"一部負担金明細書", "0001", "山田　太郎", QDate(2024, 9, 1), QDate(2024, 9, 30),
         "一部負担金明細書_0001_山田太郎_2024年09月30日"},
        {"一部負担金明細書", "0001", "", QDate(), QDate(2024, 9, 5), "一部負担金明細書_0001_2024年09月05日"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(patientDocumentFileName(QString::fromUtf8(c.title), QString::fromUtf8(c.id),
                                          QString::fromUtf8(c.name), c.month, c.day),
                  QString::fromUtf8(c.expected));
    }
}

// A name too long for a file system (255 bytes of UTF-8 with ".pdf") is cut
// between whole characters: the patient's name first, then the ID, never the
// date. "レセプト" and "_2024年09月" take 12 and 13 bytes, "_0001_" 6, which
// leaves the name 220 bytes.
TEST(PatientDocumentFileNameTest, ALongNameIsCutBetweenWholeCharactersKeepingTheDate)
{
    const QString smile = QStringLiteral("🙂");            // 4 bytes, two UTF-16 units
    const QString voiced = QStringLiteral("か\u3099");      // 6 bytes, one character
    const auto times = [](const QString &text, int n) { return text.repeated(n); };
    const struct { QString id, name; QDate day; QString expected; } cases[] = {
        // Exactly full: 12 + 6 + 219 + 13 + 4 = 254; one more kanji would make 257.
        {QStringLiteral("0001"), times(QStringLiteral("山"), 73), QDate(),
         QStringLiteral("レセプト_0001_") + times(QStringLiteral("山"), 73) + QStringLiteral("_2024年09月")},
        {QStringLiteral("0001"), times(QStringLiteral("山"), 200), QDate(),
         QStringLiteral("レセプト_0001_") + times(QStringLiteral("山"), 73) + QStringLiteral("_2024年09月")},
        // A cut never falls inside a pair of surrogates or between a kana and its mark.
        {QStringLiteral("0001"), QStringLiteral("a") + times(smile, 80), QDate(),
         QStringLiteral("レセプト_0001_a") + times(smile, 54) + QStringLiteral("_2024年09月")},
        {QStringLiteral("0001"), times(voiced, 60), QDate(),
         QStringLiteral("レセプト_0001_") + times(voiced, 36) + QStringLiteral("_2024年09月")},
        // The day stays too: 5 bytes more than the month, 5 fewer for the name.
        {QStringLiteral("0001"), times(QStringLiteral("山"), 200), QDate(2024, 9, 5),
         QStringLiteral("レセプト_0001_") + times(QStringLiteral("山"), 71) + QStringLiteral("_2024年09月05日")},
        // An ID longer than the room loses the name whole, then its own end.
        {times(QStringLiteral("9"), 300), QStringLiteral("山田"), QDate(),
         QStringLiteral("レセプト_") + times(QStringLiteral("9"), 225) + QStringLiteral("_2024年09月")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.expected.left(20)));
        const QString name =
            patientDocumentFileName(QStringLiteral("レセプト"), c.id, c.name, QDate(2024, 9, 1), c.day);
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(name.toUtf8().size() + 4, 255);
    }
}

// PDF保存 offers the request's file name, and where it has none (a list of the
// whole practice) its title, as before; what a file name cannot hold becomes "_".
TEST_F(PrintReportTest, PdfSaveOffersTheDocumentsOwnName)
{
    ReportRecorder::stop();
    const struct { const char *title, *fileName, *offered; } cases[] = {
        {"レセプト", "レセプト_0001_岬野太郎_2025年04月", "レセプト_0001_岬野太郎_2025年04月.pdf"},
        {"発行一覧表", "", "発行一覧表.pdf"},
        {"A/B", "", "A_B.pdf"},
        // Cut to the file system's 255 bytes, ".pdf" kept, between whole characters.
        {"発行一覧表", "a🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂",
         "a🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂.pdf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offered);
        ReportRequest request = sampleRequest();
        request.title = QString::fromUtf8(c.title);
        request.fileName = QString::fromUtf8(c.fileName);
        ASSERT_TRUE(PrintReportTemplate(request));
        const QList<ReportPreview *> previews = openPreviews();
        ASSERT_EQ(previews.size(), 1);
        // The save dialog as the button opens it, read and cancelled.
        QString offered;
        QTimer::singleShot(0, [&offered] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                offered = QFileInfo(dialog->selectedFiles().value(0)).fileName();
                dialog->reject();
            }
        });
        previews[0]->findChild<QAction *>(QStringLiteral("Cmd_PDF保存"))->trigger();
        EXPECT_EQ(offered, QString::fromUtf8(c.offered));
        EXPECT_EQ(previews[0]->suggestedFileName(), QString::fromUtf8(c.offered));
        previews[0]->close();
        QApplication::processEvents();
    }
    // The recorder keeps what a preview would offer.
    ReportRecorder::start(m_dir.filePath(QStringLiteral("out")));
    ReportRequest request = sampleRequest();
    request.fileName = QStringLiteral("サンプル_0001");
    ASSERT_TRUE(PrintReportTemplate(request));
    EXPECT_EQ(ReportRecorder::lastCall().fileName, QStringLiteral("サンプル_0001"));
}

// A print job and a print to a file take the name PDF保存 offers: the job the
// name without ".pdf" (so that one patient's print is told from another's in
// the queue), the print dialog's file box the same folder and name, never the
// folder the program started in (its installation).
TEST_F(PrintReportTest, APrintJobAndAPrintToAFileTakeThePdfsName)
{
    ReportRecorder::stop();
    // Names of direct prints and previews alike: the file name, else the
    // title, else the template's name; made safe and cut as a file name.
    const struct { const char *fileName, *title, *expected; } names[] = {
        {"レセプト_0001_岬野太郎_2025年04月", "レセプト", "レセプト_0001_岬野太郎_2025年04月"},
        {"", "発行一覧表", "発行一覧表"},
        {"", "", "R_サンプル"},
        {"A/B:C", "", "A_B_C"},
    };
    for (const auto &c : names) {
        ReportRequest request = sampleRequest();
        request.fileName = QString::fromUtf8(c.fileName);
        request.title = QString::fromUtf8(c.title);
        EXPECT_EQ(reportDocumentName(request), QString::fromUtf8(c.expected));
    }

    // The program runs in its installation's Exe folder.
    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.filePath(QStringLiteral("Exe"))));
    ReportRequest request = sampleRequest();
    request.fileName = QStringLiteral("レセプト_0001_岬野太郎_2025年04月");
    ASSERT_TRUE(PrintReportTemplate(request));
    const QList<ReportPreview *> previews = openPreviews();
    ASSERT_EQ(previews.size(), 1);
    ReportPreview *preview = previews[0];
    EXPECT_EQ(preview->documentName(), reportDocumentName(request));
    EXPECT_EQ(preview->suggestedFileName(), reportDocumentName(request) + QStringLiteral(".pdf"));

    const auto printToFileOffers = [preview] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(preview->documentName());
        QPrintDialog dialog(&printer);
        preview->prepareDialog(dialog);
        auto *file = dialog.findChild<QLineEdit *>(QStringLiteral("filename"));
        return file ? file->text() : QStringLiteral("(no file box)");
    };
    // At first the user's documents folder (or home), as PDF保存 offers.
    QString offered = printToFileOffers();
    EXPECT_EQ(offered, preview->suggestedPdfPath());
    EXPECT_EQ(QFileInfo(offered).fileName(), preview->suggestedFileName());
    EXPECT_FALSE(offered.startsWith(m_dir.path())) << qPrintable(offered);

    // A PDF saved in another folder: both offer that folder next.
    const QString elsewhere = m_dir.filePath(QStringLiteral("保存先"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    QTimer::singleShot(0, [&elsewhere] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            dialog->selectFile(QDir(elsewhere).filePath(QStringLiteral("別名.pdf")));
            static_cast<QDialog *>(dialog)->accept(); // as its Save button does
        }
    });
    preview->findChild<QAction *>(QStringLiteral("Cmd_PDF保存"))->trigger();
    EXPECT_TRUE(QFileInfo::exists(QDir(elsewhere).filePath(QStringLiteral("別名.pdf"))));
    offered = printToFileOffers();
    EXPECT_EQ(offered, QDir(elsewhere).filePath(preview->suggestedFileName()));
    EXPECT_EQ(preview->suggestedPdfPath(), offered);
    QDir::setCurrent(started);
}

// The work-database template beside Work.mdb: the sample tables, empty.
void makeWorkTemplate()
{
    Database z;
    z.open(PrintWorkTables::templatePath(), std::nullopt, Database::OpenMode::ReadWriteCreate);
    z.execScript(QStringLiteral(
        "CREATE TABLE [R_サンプル明細] (患者ID TEXT, 行 INTEGER, 内容 TEXT, 金額 CURRENCY, 施術日 DATE);"
        "CREATE TABLE [R_サンプル患者] (患者ID TEXT, 患者名 TEXT, 生年月日 DATE, 医師名 TEXT);"));
}

int sampleRows(Database &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM [R_サンプル明細]"))->toInt();
}

// Each print fills and reads work tables of its own: a copy of the template,
// empty whatever Work.mdb holds, that no other print sees, with the linked
// databases of the program's connection. Another program writes Work.mdb
// and the linked databases without waiting while a print is in the middle
// of its write. The copy is
// owner-only and its rows go when the print ends; its report keeps what it read.
TEST_F(PrintReportTest, EachPrintFillsAndReadsWorkTablesOfItsOwn)
{
    makeWorkTemplate();
    const QString linkedPath = m_dir.filePath(QStringLiteral("Exe/様式設定.mdb"));
    {
        Database linked;
        linked.open(linkedPath, std::nullopt, Database::OpenMode::ReadWriteCreate);
        linked.execScript(QStringLiteral("CREATE TABLE [M_様式設定] (領収書 INTEGER); INSERT INTO [M_様式設定] VALUES (1)"));
    }
    m_db.attach(linkedPath, QStringLiteral("formstyle"));
    Database other;
    other.open(appPaths().WorkDbPath);
    sqlite3_busy_handler(other.handle(), nullptr, nullptr); // a lock refuses it at once

    PreparedReport prepared;
    QString folder;
    {
        PrintWorkTables mine(&m_db);
        PrintWorkTables theirs(&m_db);
        Database &work = mine.work();
        folder = QFileInfo(work.path()).absolutePath();
        EXPECT_NE(work.path(), theirs.work().path());
        EXPECT_EQ(sampleRows(work), 0);
        EXPECT_EQ(work.scalar(QStringLiteral("SELECT 領収書 FROM [M_様式設定]"))->toInt(), 1);
        WriteTransaction fill(work);
        work.exec(QStringLiteral("INSERT INTO [R_サンプル明細] VALUES ('0002', 1, '鍼', 1500, '2025-04-03')"));
        theirs.work().exec(QStringLiteral("INSERT INTO [R_サンプル明細] VALUES ('0001', 1, 'マッサージ', 12345, NULL)"));
        EXPECT_NO_THROW(other.exec(QStringLiteral("DELETE FROM [R_サンプル明細] WHERE 行=2")));
        // The linked files are other programs' too: the fill holds none of their write locks.
        Database linkedWriter;
        linkedWriter.open(linkedPath);
        sqlite3_busy_handler(linkedWriter.handle(), nullptr, nullptr);
        EXPECT_NO_THROW(linkedWriter.exec(QStringLiteral("UPDATE [M_様式設定] SET 領収書=1")));
        fill.commit();
        EXPECT_EQ(sampleRows(theirs.work()), 1);
        prepared = mine.prepare(sampleRequest());
#ifdef Q_OS_UNIX
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ASSERT_EQ(::stat(QFile::encodeName(work.path()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
    }
    {
        // What the prints filled is gone with them.
        PrintWorkTables next(&m_db);
        EXPECT_EQ(sampleRows(next.work()), 0);
    }
    EXPECT_EQ(sampleRows(m_db), 2);
    ASSERT_TRUE(ShowReport(prepared));
    const QString text = test::pdfTextCompact(ReportRecorder::lastCall().pdfPath);
    EXPECT_TRUE(text.contains(nfkc("1,500円")));
    EXPECT_FALSE(text.contains(nfkc("マッサージ")));
}

// The print path: the caller fills, the path checks for rows and reads, and
// shows the caller's own message when there are none. What the fill throws
// reaches the caller, and the rows filled go either way. Without the template
// nothing is made and the message names the file. The engine reads no work
// tables it is not given: never the shared Work.mdb.
TEST_F(PrintReportTest, ThePrintPathFillsChecksReadsAndShowsOrSaysThereIsNoData)
{
    makeWorkTemplate();
    WorkTablePrint print;
    print.linked = &m_db;
    print.checkedTable = QStringLiteral("R_サンプル明細");
    print.noData = {QStringLiteral("印刷データはありません。"), QStringLiteral("印刷データ"), MsgIcon::Critical};
    print.report = [this](Database &) {
        ReportRequest r = sampleRequest();
        r.workDatabase = nullptr;
        return r;
    };
    QStringList statuses;
    print.status = [&statuses](const QString &t) { statuses << t; };

    // Nothing filled: the caller's message, no report.
    ASSERT_FALSE(showPrint(preparePrint(print)));
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_EQ(MessageService::shown().last().text, QStringLiteral("印刷データはありません。"));
    EXPECT_EQ(MessageService::shown().last().title, QStringLiteral("印刷データ"));
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());
    EXPECT_EQ(statuses, QStringList{QString()});

    // Filled: read from the print's own tables, shown after they have gone.
    statuses.clear();
    print.fill = [](Database &work) {
        work.exec(QStringLiteral("INSERT INTO [R_サンプル明細] VALUES ('0002', 1, '鍼', 1500, '2025-04-03')"));
    };
    const PreparedPrint prepared = preparePrint(print);
    EXPECT_FALSE(prepared.noData);
    ASSERT_TRUE(showPrint(prepared));
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("※※　レポート 準備中　※※"), QString()}));
    const QString text = test::pdfTextCompact(ReportRecorder::lastCall().pdfPath);
    EXPECT_TRUE(text.contains(nfkc("1,500円")));
    EXPECT_FALSE(text.contains(nfkc("マッサージ"))); // the shared file's rows

    // A failing fill: its error reaches the caller; what it filled goes.
    print.fill = [](Database &work) {
        work.exec(QStringLiteral("INSERT INTO [R_サンプル明細] VALUES ('0003', 1, '灸', 900, NULL)"));
        work.exec(QStringLiteral("INSERT INTO [R_無い] VALUES (1)"));
    };
    EXPECT_THROW(preparePrint(print), DbError);
    {
        PrintWorkTables next(&m_db);
        EXPECT_EQ(sampleRows(next.work()), 0);
    }
    EXPECT_EQ(sampleRows(m_db), 3);

    // Asked without work tables, the engine reads none.
    ReportRecorder::clear();
    ReportRequest unread = sampleRequest();
    unread.workDatabase = nullptr;
    EXPECT_FALSE(PrintReportTemplate(unread));
    EXPECT_TRUE(ReportRecorder::lastCall().failure.startsWith(QStringLiteral("レポートのデータを読み込めません。")))
        << qPrintable(ReportRecorder::lastCall().failure);

    ASSERT_TRUE(QFile::remove(PrintWorkTables::templatePath()));
    try {
        preparePrint(print);
        ADD_FAILURE() << "made without a template";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("ワークデータベースを作成できません。"))) << qPrintable(e.message());
        EXPECT_TRUE(e.message().contains(QStringLiteral("ZWork.mdb"))) << qPrintable(e.message());
    }
}

// The status line says that the report is read while it is read, under the
// busy cursor, and is cleared when the read ends, read whole or not; a direct
// print then says that it prints. The amount check's own text goes the same
// way.
TEST_F(PrintReportTest, TheStatusLineSaysWhileTheReportIsRead)
{
    makeWorkTemplate();
    QStringList statuses;
    QStringList whileRead;
    ReportRecorder::whileReading([&] {
        const QCursor *cursor = QApplication::overrideCursor();
        whileRead << (statuses.isEmpty() ? QString() : statuses.last())
                         + (cursor && cursor->shape() == Qt::WaitCursor ? QStringLiteral("/wait") : QString());
    });
    WorkTablePrint print;
    print.linked = &m_db;
    print.fill = [](Database &work) {
        work.exec(QStringLiteral("INSERT INTO [R_サンプル明細] VALUES ('0002', 1, '鍼', 1500, '2025-04-03')"));
    };
    print.status = [&statuses](const QString &t) { statuses << t; };
    const QString preparing = QStringLiteral("※※　レポート 準備中　※※");
    struct Case
    {
        const char *what;
        QString templateName;
        ReportOutput output;
        QString preparing;
        QStringList statuses;
    } cases[] = {
        {"preview", QStringLiteral("R_サンプル.rpt"), ReportOutput::Preview, QString(), {preparing, QString()}},
        {"missing template", QStringLiteral("R_無い.rpt"), ReportOutput::Preview, QString(), {preparing, QString()}},
        {"direct print", QStringLiteral("R_サンプル.rpt"), ReportOutput::Print, QString(),
         {preparing, QString(), QStringLiteral("※※　印刷中　※※"), QString()}},
        {"own text", QStringLiteral("R_サンプル.rpt"), ReportOutput::Preview, QStringLiteral("※※　金額確認 準備中　※※"),
         {QStringLiteral("※※　金額確認 準備中　※※"), QString()}},
    };
    for (const Case &c : cases) {
        statuses.clear();
        whileRead.clear();
        print.report = [this, &c](Database &) {
            ReportRequest r = sampleRequest();
            r.templateName = c.templateName;
            r.output = c.output;
            if (!c.preparing.isEmpty())
                r.preparing = c.preparing;
            return r;
        };
        print.printing = c.output == ReportOutput::Print ? QStringLiteral("※※　印刷中　※※") : QString();
        const PreparedPrint prepared = preparePrint(print);
        EXPECT_EQ(whileRead, QStringList{c.statuses.first() + QStringLiteral("/wait")}) << c.what;
        EXPECT_EQ(statuses.last(), QString()) << c.what;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.what;
        showPrint(prepared);
        EXPECT_EQ(statuses, c.statuses) << c.what;
    }
    ReportRecorder::whileReading({});
}

// The print dialog offers the document's pages; the chosen pages and copies
// print, so one spoiled form of a batch can be printed again; a queue that
// refuses the job gives the message instead of losing the document.
TEST_F(PrintReportTest, PreviewPrintsTheChosenPagesAndSaysWhenTheQueueRefuses)
{
    ReportRecorder::stop();
    ASSERT_TRUE(PrintReportTemplate(sampleRequest()));
    ASSERT_EQ(openPreviews().size(), 1);
    ReportPreview *preview = openPreviews().first();
    ASSERT_EQ(preview->document().pageCount(), 2);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    {
        QPrintDialog dialog(&printer);
        preview->prepareDialog(dialog);
        EXPECT_EQ(dialog.minPage(), 1);
        EXPECT_EQ(dialog.maxPage(), 2);
        EXPECT_EQ(printer.fromPage(), 1);
        EXPECT_EQ(printer.toPage(), 2);
        EXPECT_EQ(printer.printRange(), QPrinter::AllPages);
        EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintPageRange));
        EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintCurrentPage));
    }

    // The copies are in the file whether the engine makes them (with CUPS
    // installed) or the document draws them (Qt's plain PDF engine).
    const struct
    {
        QPrinter::PrintRange range;
        int from, to, copies;
        int pages;
        const char *shown;
        const char *notShown;
    } cases[] = {
        {QPrinter::PageRange, 2, 2, 2, 2, "2/2", "1/2"},
        {QPrinter::PageRange, 1, 1, 1, 1, "1/2", "2/2"},
        {QPrinter::CurrentPage, 0, 0, 1, 1, "1/2", "2/2"},
        {QPrinter::AllPages, 0, 0, 2, 4, "2/2", nullptr},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString pdf = m_dir.filePath(QStringLiteral("printed%1.pdf").arg(++n));
        printer.setOutputFileName(pdf);
        printer.setPrintRange(c.range);
        if (c.from > 0)
            printer.setFromTo(c.from, c.to);
        printer.setCopyCount(c.copies);
        ASSERT_TRUE(preview->printOn(printer)) << n;
        EXPECT_EQ(test::pdfPageCount(pdf), c.pages) << n;
        const QString text = test::pdfTextCompact(pdf);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.shown))) << n;
        if (c.notShown) {
            EXPECT_FALSE(text.contains(QString::fromUtf8(c.notShown))) << n;
        }
    }
    EXPECT_TRUE(MessageService::shown().isEmpty());

    // Refused before the job starts, or by the queue after it was handed
    // over: the message names the cause and what to do, and the queue's own
    // text where it gave one.
    printer.setPrintRange(QPrinter::AllPages);
    printer.setCopyCount(1);
    const auto before = [](PrintFailure f) { return PrintQueueProbe{[f](const QString &) { return f; }, nullptr}; };
    const struct
    {
        PrintQueueProbe probe;
        const char *cause;
        const char *todo;
    } refusals[] = {
        {before(PrintFailure::NotAccepting), "印刷を受け付けない設定になっています。", "受け付けを再開してから"},
        {before(PrintFailure::Stopped), "停止しています。", "プリンタを再開してから"},
        {before(PrintFailure::QueueMissing), "が見つかりません。", "プリンタの設定を確かめてから"},
        {{nullptr, [](const QString &) { return PrintOutcome{PrintFailure::JobRefused, QStringLiteral("Quota limit reached.")}; }},
         "この印刷を断りました", "プリンタの管理者に確かめてください。\n【エラー内容】Quota limit reached."},
        {{nullptr, [](const QString &) { return PrintOutcome{PrintFailure::NotStarted, {}}; }}, "を使えませんでした。",
         "接続を確かめてから"},
    };
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.cause);
        setPrintQueueProbe(refusal.probe);
        MessageService::clearShown();
        EXPECT_FALSE(preview->printOn(printer));
        ASSERT_EQ(MessageService::shown().size(), 1);
        const QString text = MessageService::lastShown().text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("印刷できませんでした。\nプリンタ「%1」").arg(printer.printerName())))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(refusal.cause))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(refusal.todo))) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("【エラー内容】")), text.contains(QStringLiteral("Quota"))) << text.toStdString();
        // Short enough that the box does not break a line in the middle.
        for (const QString &line : QString(text).remove(printer.printerName()).split(u'\n')) {
            if (!line.startsWith(QStringLiteral("【エラー内容】"))) {
                EXPECT_LE(line.size(), 34) << line.toStdString();
            }
        }
        EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Critical);
    }
    setPrintQueueProbe({});
}

#ifdef Q_OS_UNIX
TEST_F(PrintReportTest, APdfSavedFromThePreviewIsItsOwnersOnly)
{
    ReportRecorder::stop();
    ASSERT_TRUE(PrintReportTemplate(sampleRequest()));
    const QList<ReportPreview *> previews = openPreviews();
    ASSERT_EQ(previews.size(), 1);
    // Under a usual session's umask, a new file and one written over (it was readable by all).
    const mode_t previous = ::umask(022);
    const QString fresh = m_dir.filePath(QStringLiteral("new.pdf"));
    const QString old = m_dir.filePath(QStringLiteral("old.pdf"));
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an older file of the same name");
    }
    QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const bool saved = previews[0]->savePdf(fresh) && previews[0]->savePdf(old);
    ::umask(previous);
    ASSERT_TRUE(saved);
    for (const QString &pdf : {fresh, old}) {
        EXPECT_EQ(QFileInfo(pdf).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                  QFile::ReadOwner | QFile::WriteOwner)
            << qPrintable(pdf);
        EXPECT_EQ(test::pdfPageCount(pdf), 2);
    }
}
#endif

} // namespace
} // namespace kb
