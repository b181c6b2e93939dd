// Every printed document that lists amounts and a total, added up from what it
// prints: the words of each page of the recorded PDF, read by their place on
// the form, never from the work tables behind them. A demo practice of the
// month with visits on days outside a visit group, special areas, report
// fees, first-visit fees and both kinds of treatment is printed by
// R_一括出力's preview (claims, welfare claims, the record's back page, the
// month statement), its receipts, and the one-day statement of the sheet's
// print window; on each page the lines make the page's total. So is a set in
// which every sheet issues a report, most of them without a day of the month.
// A sheet whose report has no day of the month and that has no treatment day
// is printed on every path that prints one sheet (the sheet program's print
// window, R_一括出力's 個別印刷 and E_来院暦's amount check): the report
// stands on a line of its own, with no date, and no day is given a one-day
// statement. Every patient's amount check adds up line by line.
#include "batch/batchrun.h"
#include "batch/individualprint.h"
#include "batch/batchvalues.h"
#include "batch/receiptbatch.h"
#include "batch/sheetcounts.h"
#include "batch/tests/headlessstart.h"
#include "calendar/calendarwindow.h"
#include "fees/copaymentstatement.h"
#include "platform/messageservice.h"
#include "printdata/claimdata.h"
#include "printdata/documentrequest.h"
#include "report/printreport.h"
#include "report/tests/pdftext.h"
#include "sheet/pages/sheetwindows.h"
#include "sheet/print/printdocuments.h"
#include "sheet/print/printrequests.h"
#include "sheet/print/sheetonscreen.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/printhost.h"
#include "sheet/screen/tests/screenfixture.h"
#include "testsupport/programenv.h"
#include "testsupport/testsupport.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QRectF>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>

namespace kb::test {
namespace {

// One word of a page, its box in millimetres from the paper's corner (the
// forms have no margins and 印字位置.INI moves nothing by default).
struct Word
{
    QRectF box;
    QString text;
};
using Page = QList<Word>;

QList<Page> pagesOf(const QString &pdf)
{
    QList<Page> pages;
    for (const PdfWord &w : pdfWords(pdf)) {
        while (pages.size() <= w.page)
            pages.append(Page());
        pages[w.page].append({QRectF(QPointF(w.xMin, w.yMin) / PointsPerMm, QPointF(w.xMax, w.yMax) / PointsPerMm),
                              w.text});
    }
    return pages;
}

// A printed amount ("12,345", "-300", "0"); nullopt for any other word.
std::optional<qint64> yen(const QString &text)
{
    QString digits = text;
    digits.remove(u',');
    bool ok = false;
    const qint64 v = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// The words whose centre lies in the area (x, y, w, h in mm).
QList<Word> wordsIn(const Page &page, double x, double y, double w, double h)
{
    const QRectF area(x, y, w, h);
    QList<Word> in;
    for (const Word &word : page) {
        if (area.contains(word.box.center()))
            in.append(word);
    }
    return in;
}

// The sum of the amounts printed in the area; a word there that is no amount
// fails the test, so that a value never goes unseen.
qint64 sumIn(const Page &page, double x, double y, double w, double h, const QString &where)
{
    qint64 sum = 0;
    for (const Word &word : wordsIn(page, x, y, w, h)) {
        const std::optional<qint64> v = yen(word.text);
        EXPECT_TRUE(v.has_value()) << qPrintable(where) << ": \"" << qPrintable(word.text) << "\" at "
                                   << word.box.x() << ", " << word.box.y();
        sum += v.value_or(0);
    }
    return sum;
}

// The text printed in the area, its words in reading order run together.
QString textIn(const Page &page, double x, double y, double w, double h)
{
    QString text;
    for (const Word &word : wordsIn(page, x, y, w, h))
        text += word.text;
    return text;
}

// What was checked and what the set held, for the report at the end.
struct Tally
{
    std::map<QString, int> pages;    // per document
    std::map<QString, int> holding;  // pages showing each kind of charge
};

// The claim and welfare forms: the fee lines, 初検料 and 施術報告書交付料 make 合計.
void checkClaimPage(const Page &page, const QString &form, bool welfare, bool oldStyle, const QString &where,
                    Tally &tally)
{
    const double top = welfare ? 143 : 127; // the fee grid's top edge
    const double boxes = top + 2;            // 初検料, 施術報告書交付料 and 合計, 8.5 mm apart
    const qint64 lines = sumIn(page, 96, top + 5, 30, 59, where);
    const qint64 first = sumIn(page, 156, boxes, 37, 8, where);
    const qint64 report = sumIn(page, 156, boxes + 8.5, 37, 8, where);
    const qint64 total = sumIn(page, 156, boxes + 17, 37, 8, where);
    EXPECT_EQ(lines + first + report, total)
        << qPrintable(where) << ": lines " << lines << " + 初検料 " << first << " + 報告書 " << report;
    // The home-visit and special-area lines close both grids (three lines of
    // 59/17 mm on the new one, of 4.9 mm on the old).
    const double pitch = oldStyle ? 4.9 : 59.0 / 17;
    const double visitTop = oldStyle ? top + 49.1 : top + 5 + 14 * pitch;
    const char *visitLines[] = {" 往療料・近距離", " 往療料・遠距離", " 特別地域加算"};
    for (int i = 0; i < 3; ++i) {
        if (sumIn(page, 96, visitTop + i * pitch, 30, pitch, where) > 0)
            ++tally.holding[form + QString::fromUtf8(visitLines[i])];
    }
    if (!oldStyle) {
        // Every line of the new grid: its unit times its count is its amount.
        for (int i = 0; i < 17; ++i) {
            const double y = top + 5 + i * 59.0 / 17;
            const qint64 unit = sumIn(page, 52, y, 26, 59.0 / 17, where);
            const qint64 count = sumIn(page, 78, y, 18, 59.0 / 17, where);
            const qint64 amount = sumIn(page, 96, y, 30, 59.0 / 17, where);
            EXPECT_EQ(unit * count, amount) << qPrintable(where) << " line " << i + 1;
        }
    }
    if (first > 0)
        ++tally.holding[form + QStringLiteral(" 初検料")];
    if (report > 0)
        ++tally.holding[form + QStringLiteral(" 施術報告書交付料")];
    const QString title = textIn(page, 50, 6, 96, 9);
    if (title.startsWith(u"はり・きゅう"))
        ++tally.holding[form + QStringLiteral(" 鍼灸")];
    if (title.startsWith(u"あん摩マッサージ"))
        ++tally.holding[form + QStringLiteral(" マッサージ")];
    ++tally.pages[form];
}

// The co-payment statement: the left column and the first four lines on the
// right make 施術料金総額; the art lines below their heading split the
// treatment-fee lines again.
void checkStatementPage(const Page &page, const QString &form, const QString &where, Tally &tally)
{
    const qint64 left = sumIn(page, 71, 38.6, 34, 5.6 * 9, where);
    const qint64 right = sumIn(page, 169, 38.6, 34, 5.6 * 4, where);
    const qint64 total = sumIn(page, 87, 91, 30, 9, where);
    EXPECT_EQ(left + right, total) << qPrintable(where) << ": left " << left << " + right " << right;
    const qint64 treatment = sumIn(page, 71, 44.2, 34, 5.6 * 5, where);
    const qint64 arts = sumIn(page, 169, 66.6, 34, 5.6 * 4, where);
    EXPECT_EQ(arts, treatment) << qPrintable(where) << ": the art lines against the treatment-fee lines";
    // The art lines stand in the right column, under charges of their own:
    // their heading names the lines they split, so that none is read as a
    // further charge.
    const QString heading = textIn(page, 105, 61, 98, 5.6);
    EXPECT_TRUE(heading.startsWith(u"左欄の施術料") && heading.contains(u"別の料金ではありません"))
        << qPrintable(where) << ": " << qPrintable(heading);
    if (sumIn(page, 169, 44.2, 34, 5.6 * 2, where) > 0)
        ++tally.holding[form + QStringLiteral(" 往療料・特別地域加算")];
    if (sumIn(page, 169, 55.4, 34, 5.6, where) > 0)
        ++tally.holding[form + QStringLiteral(" 施術報告書交付料")];
    ++tally.pages[form];
}

// The receipt: 領収金額 is the patient's share and the other charges.
void checkReceiptPage(const Page &page, const QString &where, Tally &tally)
{
    const auto at = [&](double y, double h = 8) { return sumIn(page, 58, y, 74, h, where); };
    if (wordsIn(page, 58, 48, 74, 8).isEmpty())
        return; // an amount-less receipt
    const qint64 copay = at(64), welfare = at(72), self = at(80), material = at(88), other = at(96);
    const qint64 received = at(104, 11);
    // The patient's share is 自己負担額 where the welfare pays a part (all of it: 0 and blank).
    const bool welfarePatient = welfare > 0 || !wordsIn(page, 58, 80, 74, 8).isEmpty();
    EXPECT_EQ((welfarePatient ? self : copay) + material + other, received) << qPrintable(where);
    if (welfarePatient) {
        EXPECT_EQ(welfare + self, copay) << qPrintable(where);
    }
    EXPECT_LE(at(56), at(48)) << qPrintable(where) << ": 施術報告書交付料 within the total";
    ++tally.pages[QStringLiteral("R_領収書")];
}

// The amount columns of a day line, by left edge and width in mm: 初検料,
// 料金1-4, the home-visit fee and its special-area surcharge, then 小計 and 報告書.
struct Column
{
    double x, w;
};
using DayColumns = std::array<Column, 9>;
using DayAmounts = std::array<qint64, 9>;
constexpr int Subtotal = 7, Report = 8;

// The amounts of a line in the columns; its fees make its 小計.
DayAmounts lineAmounts(const Page &row, const DayColumns &columns, const QString &line)
{
    DayAmounts v{};
    for (int c = 0; c < 9; ++c)
        v[c] = sumIn(row, columns[c].x, 0, columns[c].w, 400, line);
    qint64 fees = 0;
    for (int c = 0; c < Subtotal; ++c)
        fees += v[c];
    EXPECT_EQ(fees, v[Subtotal]) << qPrintable(line) << ": the day's fees against 小計";
    return v;
}

// The words of a page's lines, `pitch` mm each from `top` to `bottom`, by their middle.
std::map<int, Page> linesOf(const Page &page, double top, double bottom, double pitch)
{
    std::map<int, Page> rows;
    for (const Word &w : page) {
        const double y = w.box.center().y();
        if (y > top && y < bottom)
            rows[int((y - top) / pitch)].append(w);
    }
    return rows;
}

// The record's back page: each day line's fees make its 小計, each column of
// the total row is that column over the patient's lines, and the total row's
// 小計 and 報告書 make the header's 総額.
void checkBackPages(const QList<Page> &pages, const QString &file, Tally &tally)
{
    const DayColumns columns = {{{24, 15}, {39, 15}, {54, 15}, {69, 15}, {84, 15}, {144, 15}, {159, 14}, {173, 17},
                                 {190, 12}}};
    constexpr int subtotal = Subtotal, report = Report;
    DayAmounts running{};
    for (int p = 0; p < pages.size(); ++p) {
        const Page &page = pages[p];
        const QString where = QStringLiteral("%1 page %2").arg(file).arg(p + 1);
        // The lines 8 mm apart below the 8 mm page header and the 105 mm group header.
        for (const auto &[index, row] : linesOf(page, 113, 283, 8)) {
            const QString line = QStringLiteral("%1 line %2").arg(where).arg(index + 1);
            const DayAmounts v = lineAmounts(row, columns, line);
            if (textIn(row, 8, 0, 16, 400) == u"合計") {
                for (int c = 0; c < 9; ++c)
                    EXPECT_EQ(v[c], running[c]) << qPrintable(line) << " column " << c + 1;
                const qint64 header = sumIn(page, 23, 40, 22.8, 8, where);
                EXPECT_EQ(v[subtotal] + v[report], header) << qPrintable(where) << ": 小計 and 報告書 against 総額";
                if (v[5] + v[6] > 0)
                    ++tally.holding[file + QStringLiteral(" 往療料・特別地域加算")];
                if (v[report] > 0)
                    ++tally.holding[file + QStringLiteral(" 施術報告書交付料")];
                running = {};
            } else {
                for (int c = 0; c < 9; ++c)
                    running[c] += v[c];
                if (v[report] > 0 && textIn(row, 8, 0, 16, 400).isEmpty())
                    ++tally.holding[file + QStringLiteral(" 日付のない行の報告書")];
            }
        }
        ++tally.pages[file];
    }
}

// An amount of the amount check's footer: "8,480円" on the caption's line,
// right of it; nullopt when none is printed there.
std::optional<qint64> footerAmount(const Page &page, const QString &caption)
{
    for (const Word &w : page) {
        if (w.text != caption)
            continue;
        const QString text = textIn(page, 160, w.box.top() - 1, 40, w.box.height() + 2);
        if (text.endsWith(u'円'))
            return yen(text.chopped(1));
    }
    return std::nullopt;
}

// E_来院暦's amount check: each day line's fees make its 小計, the 計 row is
// each column over the lines, its 小計 and 報告書 make 合計金額 and its 報告書
// the 施術報告書交付料 of the claim row. Lines run from below the header (36 mm,
// the 10 mm margin included), 6 mm each, on every page, to the 計 row.
void checkAmountCheck(const QList<Page> &pages, const QString &where, Tally &tally)
{
    const DayColumns columns = {{{26, 16}, {42, 16}, {58, 16}, {74, 16}, {90, 16}, {140, 16}, {156, 14}, {170, 16},
                                 {186, 14}}};
    constexpr int subtotal = Subtotal, report = Report;
    DayAmounts running{};
    bool totalled = false;
    for (int p = 0; p < pages.size() && !totalled; ++p) {
        const Page &page = pages[p];
        double bottom = 287;
        for (const Word &w : page) {
            if (w.text == u"計" && w.box.center().x() < 26 && w.box.top() > 35)
                bottom = std::min(bottom, w.box.top());
        }
        for (const auto &[index, row] : linesOf(page, 36, bottom - 0.5, 6)) {
            const QString line = QStringLiteral("%1 page %2 line %3").arg(where).arg(p + 1).arg(index + 1);
            const DayAmounts v = lineAmounts(row, columns, line);
            for (int c = 0; c < 9; ++c)
                running[c] += v[c];
            if (v[report] > 0 && textIn(row, 10, 0, 16, 400).isEmpty())
                ++tally.holding[QStringLiteral("金額確認 日付のない行の報告書")];
        }
        if (bottom < 287) {
            totalled = true;
            const QString line = QStringLiteral("%1 page %2 計").arg(where).arg(p + 1);
            const Page row = wordsIn(page, 0, bottom - 1, 210, 6);
            for (int c = 0; c < 9; ++c)
                EXPECT_EQ(sumIn(row, columns[c].x, 0, columns[c].w, 400, line), running[c])
                    << qPrintable(line) << " column " << c + 1;
            const std::optional<qint64> total = footerAmount(page, QStringLiteral("合計金額"));
            const std::optional<qint64> fee = footerAmount(page, QStringLiteral("施術報告書交付料"));
            EXPECT_EQ(total, running[subtotal] + running[report]) << qPrintable(line) << ": 小計 and 報告書 against 合計金額";
            EXPECT_EQ(fee, running[report]) << qPrintable(line) << ": 報告書 against 施術報告書交付料";
            if (running[report] > 0)
                ++tally.holding[QStringLiteral("金額確認 施術報告書交付料")];
        }
    }
    EXPECT_TRUE(totalled) << qPrintable(where) << ": no 計 row";
    ++tally.pages[QStringLiteral("金額確認")];
}

struct SumsCase
{
    const char *name;
    QDate month;
    // Every sheet issues a report, their days left empty (Null or 0) or
    // stored out of the month as often as on a day of it.
    bool reportsWithoutADay = false;
};

class PrintedSums : public ::testing::TestWithParam<SumsCase>
{
};

TEST_P(PrintedSums, EveryPageAddsUpAsPrinted)
{
    const QDate month = GetParam().month;
    TestInstall install(month, TestInstall::Demo);
    ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
    ASSERT_TRUE(installReportTemplates(qEnvironmentVariable("KERBORA_TEST_SOURCE_DIR", QStringLiteral(KERBORA_SOURCE_DIR)),
                                       install.reportsFolder(), {QStringLiteral("printdata"), QStringLiteral("batch")}));
    MessageService::setScripted(true);
    QWidget window;
    Database monthDb;
    Database work;
    batch::BatchValues values;
    // The new patient 0032 (acupuncture) is first seen on her first treatment day: a first-visit fee.
    {
        Database sheets = install.openMonth();
        sheets.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET [初療年月日（日）]=5 WHERE 患者ID='0032'"));
        // Visits from the clinic go outside any visit group: a home-visit fee on
        // the day (before 2024/10 every visit has one), near or far from a base
        // of 6 km, which the clinics' distances of the set lie on either side of.
        sheets.exec(QStringLiteral("UPDATE [M_管理] SET 往療基準距離=6"));
        for (int day = 1; day <= 31; ++day) {
            sheets.exec(QStringLiteral("UPDATE [E_受療者票（往療順）] SET [同一算定%1]=0 WHERE 患者ID IN "
                                       "(SELECT 患者ID FROM [E_受療者票（施術）] WHERE [前患家名%1]='施術所')")
                            .arg(day));
        }
        if (GetParam().reportsWithoutADay) {
            const QStringList ids = column(sheets, QStringLiteral("SELECT 患者ID FROM [E_受療者票] ORDER BY 患者ID"));
            const QVariant issueDays[] = {QVariant(), 0, 40, 15};
            for (qsizetype i = 0; i < ids.size(); ++i) {
                sheets.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET 施術報告書FLG=1, [交付日（日）]=? "
                                           "WHERE 患者ID=?"),
                            issueDays[i % 4], ids[i]);
            }
        }
    }
    ASSERT_TRUE(batch::test::startWithoutWindow(window, monthDb, work, values));
    values.ﾚｾﾌﾟﾄ様式 = 1;
    QTemporaryDir pdfs;
    ReportRecorder::start(pdfs.path());
    ReportRecorder::clear();

    const batch::SheetCounts counts = batch::recountSheets(monthDb, month);
    batch::BatchRunWindow run;
    run.isTicked = [](batch::DocumentGroup) { return true; };
    run.countCaption = [](batch::DocumentGroup) { return QString(); };
    run.parent = &window;
    run.conditionStatements = counts.conditionStatements;
    ASSERT_EQ(batch::runBatchPreview(values, run), batch::BatchRunEnd::Completed)
        << qPrintable(MessageService::lastShown().text);
    ASSERT_TRUE(batch::PrintReceiptBatch(values, QStringLiteral("プレビュー"), false, &window));

    // The one-day statement of each treatment day, every patient's days in one print.
    const QStringList ids = column(monthDb, QStringLiteral("SELECT 患者ID FROM [E_受療者票] ORDER BY 患者ID"));
    work.exec(QStringLiteral("CREATE TEMP TABLE [一日分] AS SELECT * FROM [R_一部負担金明細書] WHERE 0"));
    for (const QString &id : ids) {
        BuildClaimData(values.print, id);
        for (int day = 1; day <= month.daysInMonth(); ++day) {
            BuildCopaymentStatement(values.print.FeeState, work, 1, day);
            work.exec(QStringLiteral("INSERT INTO [一日分] SELECT * FROM [R_一部負担金明細書]"));
        }
    }
    work.exec(QStringLiteral("DELETE FROM [R_一部負担金明細書]"));
    work.exec(QStringLiteral("INSERT INTO [R_一部負担金明細書] SELECT * FROM [一日分]"));
    ReportRequest oneDay = sheet::copaymentStatementRequest(values.CurrentMonth(), 1, 0);
    oneDay.workDatabase = &work;
    ASSERT_TRUE(PrintReportTemplate(oneDay, &window));
    ReportRecorder::stop();

    Tally tally;
    for (const ReportCallRecord &call : ReportRecorder::calls()) {
        ASSERT_TRUE(call.failure.isEmpty()) << qPrintable(call.failure);
        const QString file = QFileInfo(call.templatePath).completeBaseName();
        const QList<Page> pages = pagesOf(call.pdfPath);
        if (file == u"R_施術録（裏面）") {
            checkBackPages(pages, file, tally);
            continue;
        }
        for (int p = 0; p < pages.size(); ++p) {
            const QString where = QStringLiteral("%1 page %2").arg(file).arg(p + 1);
            if (file.startsWith(u"R_レセプト") || file.startsWith(u"R_まる福"))
                checkClaimPage(pages[p], file, file.startsWith(u"R_まる福"), file.endsWith(u"（旧様式）"), where,
                               tally);
            else if (file.startsWith(u"R_一部負担金明細書"))
                checkStatementPage(pages[p], file, where, tally);
            else if (file == u"R_領収書")
                checkReceiptPage(pages[p], where, tally);
        }
    }
    for (const auto &[form, n] : tally.pages)
        std::printf("%s: %d pages added up\n", qPrintable(form), n);
    for (const auto &[what, n] : tally.holding)
        std::printf("  %s on %d pages\n", qPrintable(what), n);

    // The set holds what the sums are about, on both kinds of claim.
    const QString claim = isOldStyleMonth(values.CurrentMonth()) ? QStringLiteral("R_レセプト（旧様式）")
                                                                 : QStringLiteral("R_レセプト");
    for (const char *kind : {" 往療料・近距離", " 往療料・遠距離", " 初検料", " 施術報告書交付料", " 鍼灸", " マッサージ"})
        EXPECT_GT(tally.holding[claim + QString::fromUtf8(kind)], 0) << kind;
    if (!isOldStyleMonth(values.CurrentMonth())) { // the surcharge came with the rules of 2024/10
        EXPECT_GT(tally.holding[claim + QStringLiteral(" 特別地域加算")], 0);
    }
    EXPECT_GT(tally.pages[QStringLiteral("R_施術録（裏面）")], 0);
    if (GetParam().reportsWithoutADay) {
        const QString statement = isOldStyleMonth(values.CurrentMonth()) ? QStringLiteral("R_一部負担金明細書（旧様式）")
                                                                         : QStringLiteral("R_一部負担金明細書");
        EXPECT_GT(tally.holding[QStringLiteral("R_施術録（裏面） 施術報告書交付料")], 8);
        EXPECT_GT(tally.holding[statement + QStringLiteral(" 施術報告書交付料")], 8);
    }
    EXPECT_GT(tally.pages[QStringLiteral("R_領収書")], 0);
    EXPECT_GT(tally.pages[claim], 0);
}

INSTANTIATE_TEST_SUITE_P(Months, PrintedSums,
                         ::testing::Values(SumsCase{"202409", QDate(2024, 9, 1)}, SumsCase{"202612", QDate(2026, 12, 1)},
                                           SumsCase{"202612ReportsWithoutADay", QDate(2026, 12, 1), true}),
                         [](const auto &info) { return std::string(info.param.name); });

// E_来院暦 with the patient loaded afresh, and its 金額確認 clicked.
void clickAmountCheck(calendar::CalendarWindow &cal, const QString &id)
{
    cal.画面クリア();
    auto *edit = cal.findChild<QLineEdit *>(QStringLiteral("患者ID"));
    edit->setText(id);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(cal.isLoaded()) << qPrintable(id);
    cal.Cmd_金額確認_Click();
}

// The sheet program's print window on the patient's sheet, loaded by its ID:
// the sheet as it prints it, and the window's choices with the patient's
// insurance system.
std::pair<sheet::SheetOnScreen, sheet::DocumentChoices> loadOnSheet(ScreenEnv &env, const QString &id)
{
    sheet::MeinFrm &w = env.window();
    env.chooseMode(2);
    env.enterId(id);
    sheet::PageOwner &p = w.pages();
    std::pair<sheet::SheetOnScreen, sheet::DocumentChoices> loaded;
    loaded.first = sheet::readSheetOnScreen(sheet::SheetWindows{&w, p.technique(), p.sick(), p.insurance()}, w.workDb());
    loaded.second.window.insuranceSystem =
        env.month
            .scalar(QStringLiteral("SELECT 保険制度 FROM [M_保険種別] WHERE 保険種別ｺｰﾄﾞ=?"), loaded.first.main.保険種別CD)
            .value_or(QVariant())
            .toString();
    return loaded;
}

// A stored sheet with a report whose day is empty, 0 or out of the month and
// no treatment day (a save refuses one; older data and other writers may
// hold it), printed on every path that prints one sheet.
struct NoTreatmentDayCase
{
    const char *name;
    QVariant issued; // 交付日（日）
};

void PrintTo(const NoTreatmentDayCase &c, std::ostream *os) { *os << c.name; }

class AReportWithoutATreatmentDay : public ::testing::TestWithParam<NoTreatmentDayCase>
{
};

TEST_P(AReportWithoutATreatmentDay, StandsOnALineOfItsOwnOnEveryPath)
{
    const QDate month(2026, 12, 1);
    ScreenEnv env(month);
    ASSERT_TRUE(installReportTemplates(qEnvironmentVariable("KERBORA_TEST_SOURCE_DIR", QStringLiteral(KERBORA_SOURCE_DIR)),
                                       env.install->reportsFolder(),
                                       {QStringLiteral("printdata"), QStringLiteral("batch"), QStringLiteral("calendar")}));
    const Money fee = Money::fromDouble(
        env.month.scalar(QStringLiteral("SELECT 施術報告書交付料 FROM M_管理")).value_or(QVariant()).toDouble());
    ASSERT_GT(fee, Money());
    // A massage and an acupuncture sheet, every day untreated.
    QStringList ids;
    for (int kind : {0, 1}) {
        ids << env.month.scalar(QStringLiteral("SELECT MIN(患者ID) FROM [E_受療者票] WHERE 施術種別=?"), kind)
                   .value_or(QVariant())
                   .toString();
        ASSERT_FALSE(ids.last().isEmpty()) << kind;
    }
    QStringList untreated;
    for (int day = 1; day <= 31; ++day)
        untreated << QStringLiteral("[施術%1]=0, [施術B%1]=0, [温罨%1]=0").arg(day);
    for (const QString &id : ids) {
        env.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET %1 WHERE 患者ID=?").arg(untreated.join(u',')), {id});
        env.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET 施術報告書FLG=1, [交付日（日）]=? WHERE 患者ID=?"),
                 {GetParam().issued, id});
    }
    ASSERT_TRUE(env.start());
    sheet::MeinFrm &w = env.window();

    QWidget window;
    Database monthDb;
    Database work;
    batch::BatchValues values;
    ASSERT_TRUE(batch::test::startWithoutWindow(window, monthDb, work, values));
    std::vector<std::unique_ptr<calendar::CalendarWindow>> calendars;
    calendar::CalendarWindow *cal = startWindow(calendars);
    ASSERT_NE(cal, nullptr);

    QTemporaryDir pdfs;
    ReportRecorder::start(pdfs.path());
    ReportRecorder::clear();
    MessageService::clearShown();
    std::map<QString, QString> pathOf; // the PDF of each print, by its path and patient
    const auto recorded = [&](const QString &what) {
        ASSERT_FALSE(ReportRecorder::calls().isEmpty()) << qPrintable(what);
        const ReportCallRecord call = ReportRecorder::lastCall();
        EXPECT_TRUE(call.failure.isEmpty()) << qPrintable(what) << ": " << qPrintable(call.failure);
        pathOf[what] = call.pdfPath;
        ReportRecorder::clear();
    };
    for (const QString &id : ids) {
        // The sheet program's print window, on the sheet it loaded.
        auto [onScreen, choices] = loadOnSheet(env, id);
        ASSERT_TRUE(w.editing()) << qPrintable(id);
        for (const auto &[document, name] : {std::pair{sheet::SheetDocument::BackPage, "施術録（裏面）"},
                                             std::pair{sheet::SheetDocument::Copayment, "一部負担金明細書"}}) {
            PrintDataContext ctx = sheet::sheetPrintContext(w);
            EXPECT_TRUE(sheet::printSheetDocument(document, ctx, onScreen, choices, {}, &w)) << name;
            recorded(QStringLiteral("受療者票 %1 %2").arg(id, QString::fromUtf8(name)));
        }
        // No day of the month has a one-day statement.
        for (int day = 1; day <= month.daysInMonth(); ++day) {
            choices.statementMode = 1;
            choices.statementDay = day;
            PrintDataContext ctx = sheet::sheetPrintContext(w);
            sheet::buildSheetDocument(sheet::SheetDocument::Copayment, ctx, onScreen, choices);
            EXPECT_EQ(w.workDb().scalar(QStringLiteral("SELECT COUNT(*) FROM [R_一部負担金明細書]"))->toInt(), 0)
                << qPrintable(id) << " day " << day;
        }
        env.key(QStringLiteral("患者名"), Qt::Key_Escape);

        // R_一括出力's 個別印刷.
        batch::IndividualPrintInput input;
        input.patientId = id;
        input.patientName = monthDb.scalar(QStringLiteral("SELECT 患者名 FROM [E_受療者票] WHERE 患者ID=?"), id)
                                .value_or(QVariant())
                                .toString();
        input.w_保険種別CD = monthDb.scalar(QStringLiteral("SELECT 保険種別ｺｰﾄﾞ FROM [E_受療者票] WHERE 患者ID=?"), id)
                                 .value_or(QVariant())
                                 .toString();
        input.まる福種別 = monthDb.scalar(QStringLiteral("SELECT まる福種別 FROM [E_受療者票] WHERE 患者ID=?"), id)
                               .value_or(QVariant())
                               .toString();
        for (const auto &[document, name] : {std::pair{PatientDocument::RecordBack, "施術録（裏面）"},
                                             std::pair{PatientDocument::Copayment, "一部負担金明細書"}}) {
            EXPECT_TRUE(batch::printPatientDocument(values, document, input, &window)) << name;
            recorded(QStringLiteral("個別印刷 %1 %2").arg(id, QString::fromUtf8(name)));
        }

        // E_来院暦's amount check.
        clickAmountCheck(*cal, id);
        recorded(QStringLiteral("金額確認 %1").arg(id));
    }
    ReportRecorder::stop();
    EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);

    Tally tally;
    for (const auto &[what, pdf] : pathOf) {
        const QList<Page> pages = pagesOf(pdf);
        ASSERT_FALSE(pages.isEmpty()) << qPrintable(what);
        if (what.startsWith(u"金額確認")) {
            checkAmountCheck(pages, what, tally);
        } else if (what.endsWith(u"施術録（裏面）")) {
            checkBackPages(pages, what, tally);
        } else {
            for (int p = 0; p < pages.size(); ++p)
                checkStatementPage(pages[p], what, QStringLiteral("%1 page %2").arg(what).arg(p + 1), tally);
        }
    }
    for (const auto &[what, n] : tally.holding)
        std::printf("  %s on %d pages\n", qPrintable(what), n);
    // Every print shows the report, each on a line without a date.
    for (const QString &id : ids) {
        for (const char *path : {"受療者票", "個別印刷"}) {
            const QString back = QStringLiteral("%1 %2 施術録（裏面）").arg(QString::fromUtf8(path), id);
            const QString statement = QStringLiteral("%1 %2 一部負担金明細書").arg(QString::fromUtf8(path), id);
            EXPECT_EQ(tally.holding[back + QStringLiteral(" 施術報告書交付料")], 1) << qPrintable(back);
            EXPECT_EQ(tally.holding[back + QStringLiteral(" 日付のない行の報告書")], 1) << qPrintable(back);
            EXPECT_EQ(tally.holding[statement + QStringLiteral(" 施術報告書交付料")], 1) << qPrintable(statement);
        }
    }
    EXPECT_EQ(tally.holding[QStringLiteral("金額確認 施術報告書交付料")], 2);
    EXPECT_EQ(tally.holding[QStringLiteral("金額確認 日付のない行の報告書")], 2);
}

INSTANTIATE_TEST_SUITE_P(IssueDays, AReportWithoutATreatmentDay,
                         ::testing::Values(NoTreatmentDayCase{"Empty", QVariant()}, NoTreatmentDayCase{"Zero", 0},
                                           NoTreatmentDayCase{"Forty", 40}, NoTreatmentDayCase{"MinusThree", -3}),
                         [](const auto &info) { return std::string(info.param.name); });

// The old claim and welfare forms (ﾚｾﾌﾟﾄ様式 0) have no line for the
// 訪問施術料 (施術・訪問) that a month from 2024/10 charges a visit in a group:
// a patient charged one is told so, naming the fee and the form that holds it,
// on every path that prints a claim, and nothing is read or printed. Without
// such a fee the old forms print, and their lines make 合計. In 2024/09, whose
// only forms they are, every path prints them as before.
struct OldFormCase
{
    const char *name;
    QDate month;
    bool refused;
};

void PrintTo(const OldFormCase &c, std::ostream *os) { *os << c.name; }

class OldClaimForms : public ::testing::TestWithParam<OldFormCase>
{
};

TEST_P(OldClaimForms, AFeeWithoutALineIsToldOnEveryPathBeforeAnythingPrints)
{
    const QDate month = GetParam().month;
    const bool refused = GetParam().refused;
    ScreenEnv env(month);
    ASSERT_TRUE(installReportTemplates(qEnvironmentVariable("KERBORA_TEST_SOURCE_DIR", QStringLiteral(KERBORA_SOURCE_DIR)),
                                       env.install->reportsFolder(), {QStringLiteral("printdata"), QStringLiteral("batch")}));
    // A massage patient seen at home, a welfare patient where there is one.
    QStringList visited;
    for (int day = 1; day <= 31; ++day)
        visited << QStringLiteral("IFNULL(t.[前患家名%1], '') NOT IN ('', '施術所')").arg(day);
    const QString id = env.month
                           .scalar(QStringLiteral("SELECT t.患者ID FROM [E_受療者票（施術）] t JOIN [E_受療者票] e "
                                                  "ON e.患者ID = t.患者ID WHERE e.施術種別 = 0 AND (%1) "
                                                  "ORDER BY IFNULL(e.まる福種別, 0) > 0 DESC, t.患者ID")
                                       .arg(visited.join(QStringLiteral(" OR "))))
                           .value_or(QVariant())
                           .toString();
    ASSERT_FALSE(id.isEmpty());
    const int welfareKind =
        env.month.scalar(QStringLiteral("SELECT まる福種別 FROM [E_受療者票] WHERE 患者ID=?"), id).value_or(0).toInt();
    ASSERT_TRUE(env.start());
    sheet::MeinFrm &w = env.window();
    auto [onScreen, choices] = loadOnSheet(env, id);
    ASSERT_TRUE(w.editing()) << qPrintable(id);
    choices.claimStyle = 0;

    QWidget window;
    Database monthDb;
    Database work;
    batch::BatchValues values;
    ASSERT_TRUE(batch::test::startWithoutWindow(window, monthDb, work, values));
    values.ﾚｾﾌﾟﾄ様式 = 0;
    batch::IndividualPrintInput input;
    input.patientId = id;
    input.w_保険種別CD = QString::number(onScreen.main.保険種別CD);
    input.まる福種別 = QString::number(welfareKind);

    QTemporaryDir pdfs;
    ReportRecorder::start(pdfs.path());
    ReportRecorder::clear();
    MessageService::clearShown();
    // The message of a refused print, or the one old form of a print.
    const auto check = [&](const QString &what, bool printed) {
        if (refused) {
            EXPECT_FALSE(printed) << qPrintable(what);
            EXPECT_TRUE(ReportRecorder::calls().isEmpty()) << qPrintable(what);
            const MessageRequest said = MessageService::lastShown();
            EXPECT_EQ(MessageService::shown().size(), 1) << qPrintable(what);
            EXPECT_TRUE(said.text.contains(QStringLiteral("「施術・訪問」（訪問施術料）の欄がない")))
                << qPrintable(what) << ": " << qPrintable(said.text);
            EXPECT_TRUE(said.text.contains(QStringLiteral("新様式（令和6年10月施行様式）"))) << qPrintable(what);
            EXPECT_TRUE(said.text.contains(id)) << qPrintable(what);
            EXPECT_EQ(said.icon, MsgIcon::Exclamation) << qPrintable(what);
        } else {
            EXPECT_TRUE(printed) << qPrintable(what);
            EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
            ASSERT_EQ(ReportRecorder::calls().size(), 1) << qPrintable(what);
            EXPECT_TRUE(ReportRecorder::lastCall().templatePath.endsWith(QStringLiteral("（旧様式）.rpt")))
                << qPrintable(ReportRecorder::lastCall().templatePath);
        }
        ReportRecorder::clear();
        MessageService::clearShown();
    };
    QList<std::pair<sheet::SheetDocument, PatientDocument>> forms = {{sheet::SheetDocument::Claim, PatientDocument::Claim}};
    if (welfareKind > 0)
        forms.append({sheet::SheetDocument::Welfare, PatientDocument::Welfare});
    for (const auto &[onSheet, individual] : forms) {
        PrintDataContext ctx = sheet::sheetPrintContext(w);
        check(QStringLiteral("受療者票 %1").arg(int(onSheet)),
              sheet::printSheetDocument(onSheet, ctx, onScreen, choices, {}, &w));
        check(QStringLiteral("個別印刷 %1").arg(int(individual)),
              batch::printPatientDocument(values, individual, input, &window));
    }
    env.key(QStringLiteral("患者名"), Qt::Key_Escape);

    // The batch: refused as a whole before its first group, or every group.
    batch::BatchRunWindow run;
    run.isTicked = [](batch::DocumentGroup) { return true; };
    run.countCaption = [](batch::DocumentGroup) { return QString(); };
    run.parent = &window;
    const batch::BatchRunEnd end = batch::runBatchPreview(values, run);
    if (refused) {
        EXPECT_EQ(end, batch::BatchRunEnd::Refused);
        EXPECT_TRUE(ReportRecorder::calls().isEmpty());
        EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("連続印刷"));
        EXPECT_TRUE(MessageService::lastShown().text.contains(id));
        // Without a visit in a group the old forms print.
        for (int day = 1; day <= 31; ++day)
            env.exec(QStringLiteral("UPDATE [E_受療者票（往療順）] SET [同一算定%1]=0").arg(day));
        MessageService::clearShown();
        EXPECT_EQ(batch::runBatchPreview(values, run), batch::BatchRunEnd::Completed)
            << qPrintable(MessageService::lastShown().text);
    } else {
        EXPECT_EQ(end, batch::BatchRunEnd::Completed) << qPrintable(MessageService::lastShown().text);
    }
    ReportRecorder::stop();
    Tally tally;
    for (const ReportCallRecord &call : ReportRecorder::calls()) {
        const QString file = QFileInfo(call.templatePath).completeBaseName();
        if (!file.startsWith(u"R_レセプト") && !file.startsWith(u"R_まる福"))
            continue;
        EXPECT_TRUE(file.endsWith(u"（旧様式）")) << qPrintable(file);
        const QList<Page> pages = pagesOf(call.pdfPath);
        for (int i = 0; i < pages.size(); ++i)
            checkClaimPage(pages[i], file, file.startsWith(u"R_まる福"), true,
                           QStringLiteral("%1 page %2").arg(file).arg(i + 1), tally);
    }
    EXPECT_GT(tally.pages[QStringLiteral("R_レセプト（旧様式）")], 0);
    EXPECT_GT(tally.pages[QStringLiteral("R_まる福（旧様式）")], 0);
}

INSTANTIATE_TEST_SUITE_P(Months, OldClaimForms,
                         ::testing::Values(OldFormCase{"202612", QDate(2026, 12, 1), true},
                                           OldFormCase{"202409", QDate(2024, 9, 1), false}),
                         [](const auto &info) { return std::string(info.param.name); });

// E_来院暦's amount check of every patient of the month: each line adds up
// to its 小計, and the 計 row's 小計 and 報告書 to 合計金額, whichever day
// the report is issued on.
TEST(AmountCheckSums, EveryPatientsLinesAddUp)
{
    const QDate month(2026, 12, 1);
    ScreenEnv env(month);
    ASSERT_TRUE(installReportTemplates(qEnvironmentVariable("KERBORA_TEST_SOURCE_DIR", QStringLiteral(KERBORA_SOURCE_DIR)),
                                       env.install->reportsFolder(), {QStringLiteral("calendar")}));
    const QStringList ids = column(env.month, QStringLiteral("SELECT 患者ID FROM [E_受療者票] ORDER BY 患者ID"));
    // Reports on a treatment day, a day without one, and without a day.
    const QVariant issueDays[] = {3, 15, QVariant(), 0};
    for (qsizetype i = 0; i < ids.size(); i += 2) {
        env.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET 施術報告書FLG=1, [交付日（日）]=? WHERE 患者ID=?"),
                 {issueDays[(i / 2) % 4], ids[i]});
    }
    std::vector<std::unique_ptr<calendar::CalendarWindow>> calendars;
    calendar::CalendarWindow *cal = startWindow(calendars);
    ASSERT_NE(cal, nullptr);
    QTemporaryDir pdfs;
    ReportRecorder::start(pdfs.path());
    Tally tally;
    for (const QString &id : ids) {
        ReportRecorder::clear();
        clickAmountCheck(*cal, id);
        ASSERT_EQ(ReportRecorder::calls().size(), 1) << qPrintable(id);
        checkAmountCheck(pagesOf(ReportRecorder::lastCall().pdfPath), QStringLiteral("金額確認 ") + id, tally);
    }
    ReportRecorder::stop();
    EXPECT_EQ(tally.pages[QStringLiteral("金額確認")], ids.size());
    EXPECT_GE(tally.holding[QStringLiteral("金額確認 施術報告書交付料")], ids.size() / 2);
}

} // namespace
} // namespace kb::test
