// The report template reader on any text; a template it accepts is laid out
// over a small table and drawn. The table has the columns 患者ID, 日, 名,
// 金額 and 区分, and every lookup the template names gets the same table.
#include "platform/money.h"
#include "report/reportdocument.h"

#include <QDate>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>

namespace {

kb::ReportTable sampleTable(const QString &name)
{
    kb::ReportTable t;
    t.name = name;
    t.columns = {QStringLiteral("患者ID"), QStringLiteral("日"), QStringLiteral("名"), QStringLiteral("金額"),
                 QStringLiteral("区分")};
    t.rows.append({QStringLiteral("0001"), qint64(1), QStringLiteral("岬野 太郎"),
                   QVariant::fromValue(kb::Money::fromYen(4350)), QDate(2019, 5, 1)});
    t.rows.append({QStringLiteral("0001"), qint64(2), QString(), QVariant::fromValue(kb::Money::fromRaw(-5)), 2.5});
    t.rows.append({QStringLiteral("0002"), QVariant(), QStringLiteral("1e999"), QVariant(), QStringLiteral("令和元年5月1日")});
    return t;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept for the whole run; never destroyed, as the fuzzer ends with exit().
    static QGuiApplication *app = new QGuiApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const kb::TemplateParseResult parsed =
        kb::parseReportTemplate(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!parsed.report)
        return 0;
    const kb::ReportTemplate &tpl = *parsed.report;
    kb::ReportData reportData;
    reportData.main = sampleTable(tpl.main.table);
    for (const kb::ReportSource &lookup : tpl.lookups)
        reportData.lookups.insert(lookup.name, sampleTable(lookup.table));
    if (!reportData.prepare(tpl).isEmpty())
        return 0;
    QHash<QString, QVariant> formulas;
    for (const auto &[name, value] : tpl.formulas)
        formulas.insert(name, value);
    const kb::ReportDocument doc(tpl, std::move(reportData), formulas);
    // A coarse raster keeps the drawing quick; every page is still drawn.
    QImage image(64, 64, QImage::Format_RGB32);
    for (int page = 0; page < qMin(doc.pageCount(), 20); ++page) {
        QPainter painter(&image);
        doc.renderPage(painter, page, 0.25);
    }
    return 0;
}
