#include "report/printreport.h"

#include "common/apppaths.h"
#include "common/institutionboxes.h"
#include "common/progressscope.h"
#include "common/windowplacement.h"
#include "platform/database.h"
#include "platform/messageservice.h"
#include "platform/money.h"
#include "report/printablechars.h"
#include "report/reportdata.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>

#include <functional>
#include <memory>

namespace kb {

namespace {

struct RecorderState
{
    bool on = false;
    QString folder;
    QList<ReportCallRecord> calls;
    std::function<void()> whileReading;
};

RecorderState &recorder()
{
    static RecorderState s;
    return s;
}

const QString kErrorTitle = QStringLiteral("レポート");
constexpr double TwipsPerMm = 56.7; // 567 twips to the centimetre

} // namespace

struct PreparedReport::State
{
    ReportRequest request; // without its connection: the data are read
    ReportCallRecord record;
    std::shared_ptr<const ReportDocument> doc;
    QString failure;
    MsgIcon icon = MsgIcon::Critical;
};

namespace {

// The reading half of one call: template, formulas, margins, paper and data. A
// failure is kept in the state, never shown here.
class Preparation
{
public:
    explicit Preparation(PreparedReport::State &state) : m_state(state), m_req(state.request), m_record(state.record) {}
    bool run(Database *workDatabase);

    bool fail(const QString &text, MsgIcon icon = MsgIcon::Critical)
    {
        m_state.failure = text;
        m_state.icon = icon;
        return false;
    }

private:
    void applyMargins(ReportTemplate &tpl);
    QString rowOwnerText(int row, const QString &name) const;
    QString whereText(const QString &name, const QString &value, int page, int row, char32_t character = 0) const;
    bool refuse(const QString &fault);

    PreparedReport::State &m_state;
    const ReportRequest &m_req;
    ReportCallRecord &m_record;
};

void Preparation::applyMargins(ReportTemplate &tpl)
{
    if (m_req.marginSection.isEmpty())
        return;
    struct Key
    {
        const char *name;
        double *mm;
        std::optional<double> *record;
    } keys[] = {
        {"TOPMARGIN", &tpl.marginTop, &m_record.topMargin},
        {"LEFTMARGIN", &tpl.marginLeft, &m_record.leftMargin},
        {"BOTTOMMARGIN", &tpl.marginBottom, &m_record.bottomMargin},
        {"RIGHTMARGIN", &tpl.marginRight, &m_record.rightMargin},
    };
    for (const Key &k : keys) {
        if (m_req.marginKeys == ReportMarginKeys::TopLeftRight && k.record == &m_record.bottomMargin)
            continue;
        const double twips = ReadMarginIni(m_req.marginSection, QString::fromLatin1(k.name), 1);
        *k.record = twips;
        *k.mm = twips / TwipsPerMm;
    }
}

// The request's name for whose the main row is, with where it keeps the
// value printed under `name`; empty when it names none.
QString Preparation::rowOwnerText(int row, const QString &name) const
{
    const ReportRequest::RowOwner &owner = m_req.rowOwner;
    if (row < 0 || (!owner.name && owner.nameColumn.isEmpty()))
        return QString();
    const ReportTable &main = m_state.doc->data().main;
    const int column = main.column(owner.column);
    if (column < 0 || row >= main.rows.size())
        return QString();
    const QString value = main.rows[row][column].toString();
    const QString box = owner.keptIn ? owner.keptIn(name, value) : QString();
    const QString where = box.isEmpty() ? QString() : QStringLiteral("（") + box + QStringLiteral("）");
    if (owner.name)
        return owner.name(value) + where;
    if (value.trimmed().isEmpty())
        return QString(); // a filler or a separator line: the page names it
    const int nameColumn = main.column(owner.nameColumn);
    return owner.label + printedPatient(value, nameColumn < 0 ? QString() : main.rows[row][nameColumn].toString())
           + where;
}

// Where a refused value is mended: its keeper's box for a value kept
// outside the rows, else the row's owner and the page.
QString Preparation::whereText(const QString &name, const QString &value, int page, int row, char32_t character) const
{
    if (m_req.keeper) {
        if (const QString kept = m_req.keeper(name, value, character); !kept.isEmpty())
            return kept;
    }
    QString where = QStringLiteral("%1ページ").arg(page + 1);
    if (const QString owner = rowOwnerText(row, name); !owner.isEmpty())
        where = owner + QStringLiteral("、") + where;
    return where;
}

bool Preparation::refuse(const QString &fault)
{
    return fail(QStringLiteral("レポートを印刷できません。\n%1\n【エラー内容】%2\n値を確認してください。")
                    .arg(QFileInfo(m_record.templatePath).fileName(), fault));
}

bool Preparation::run(Database *workDatabase)
{
    m_record.templatePath = reportTemplatePath(m_req);
    m_record.formulas = m_req.formulas;
    m_record.marginSection = m_req.marginSection;
    m_record.paper = m_req.paper;
    m_record.output = m_req.output;
    m_record.fileName = m_req.fileName;
    if (m_req.output == ReportOutput::Preview) {
        m_record.title = m_req.title;
        m_record.window = m_req.window;
        m_record.zoom = m_req.zoom;
        m_record.reducedButtons = m_req.reducedButtons;
        m_record.printButtonEvent = m_req.printButtonEvent;
    } else {
        m_record.copies = m_req.copies;
    }

    // 1. The template.
    const QString path = m_record.templatePath;
    if (!QFileInfo::exists(path))
        return fail(QStringLiteral("レポートファイルが見つかりません。\n%1").arg(QDir::toNativeSeparators(path)));
    const TemplateParseResult parsed = loadReportTemplate(path);
    if (!parsed.report) {
        return fail(QStringLiteral("レポートファイルを読み込めません。\n%1\n【エラー内容】%2")
                        .arg(QDir::toNativeSeparators(path), parsed.error));
    }
    ReportTemplate tpl = *parsed.report;

    // 2. Formula fields: each field of the template takes the value of the
    // caller's name that equals its own exactly; names it lacks are passed over.
    QHash<QString, QVariant> formulas;
    for (const auto &f : tpl.formulas) {
        QVariant value = f.second;
        bool set = false;
        for (const auto &given : m_req.formulas) {
            if (given.first == f.first) {
                value = given.second;
                set = true;
            }
        }
        if (set)
            m_record.formulasSet.append(f.first);
        formulas.insert(f.first, value);
    }

    // 3. Margins and paper.
    applyMargins(tpl);
    if (m_req.paper != ReportPaper::Template) {
        tpl.paperMm = QSizeF(210, 297);
        tpl.landscape = m_req.paper == ReportPaper::A4Landscape;
    }

    // 4. The data, read now: the preview keeps it while the work tables are reused.
    Database *db = workDatabase;
    if (!db && (!tpl.main.table.isEmpty() || !tpl.lookups.isEmpty()))
        return fail(QStringLiteral("レポートのデータを読み込めません。\n%1\n【エラー内容】ワークテーブルが渡されていません。")
                        .arg(QFileInfo(path).fileName()));
    ReportData data;
    if (db) {
        QString error;
        std::optional<ReportData> loaded =
            m_req.reads ? m_req.reads->load(*db, path, tpl, &error) : loadReportData(*db, tpl, &error);
        if (!loaded)
            return fail(QStringLiteral("レポートのデータを読み込めません。\n%1\n【エラー内容】%2")
                            .arg(QFileInfo(path).fileName(), error));
        data = std::move(*loaded);
    } else {
        const QString error = data.prepare(tpl);
        if (!error.isEmpty())
            return fail(QStringLiteral("レポートのデータを読み込めません。\n%1\n【エラー内容】%2")
                            .arg(QFileInfo(path).fileName(), error));
    }
    m_state.doc = std::make_shared<const ReportDocument>(std::move(tpl), std::move(data), std::move(formulas));
    // A document never prints a number other than the stored one: a value
    // its digit boxes would cut is named, and nothing is shown or printed.
    if (const std::optional<ReportDocument::CutCells> cut = m_state.doc->firstCutCells()) {
        return refuse(QStringLiteral("[%1]の「%2」は%3桁の欄に収まりません。（%4）")
                          .arg(cut->name, cut->value, QString::number(cut->cells),
                               whereText(cut->name, cut->value, cut->page, cut->row)));
    }
    // Nor a coded value as no choice: one that none of the form's options is.
    if (const std::optional<ReportDocument::UnknownCode> code = m_state.doc->firstUnknownCode(m_req.codeLists)) {
        return refuse(QStringLiteral("[%1]の「%2」は用紙の選択肢（%3）のどれでもありません。（%4）")
                          .arg(code->name, code->value, code->options.join(u'、'),
                               whereText(code->name, code->value, code->page, code->row)));
    }
    // Nor a character as an empty box: a character no installed face draws.
    if (const std::optional<ReportDocument::Unprintable> bad = m_state.doc->firstUnprintable()) {
        return refuse(QStringLiteral("[%1]の「%2」の%3を印字できるフォントがありません。（%4）")
                          .arg(bad->name, bad->value, unprintableCharacterText(bad->character),
                               whereText(bad->name, bad->value, bad->page, bad->row, bad->character)));
    }
    m_record.pageCount = m_state.doc->pageCount();
    return true;
}

// The showing half of one call, so that the record sees what was done.
class Output
{
public:
    Output(const PreparedReport::State &state, QWidget *parent)
        : m_record(state.record), m_req(state.request), m_parent(parent)
    {
    }
    bool run(const std::shared_ptr<const ReportDocument> &doc);

    bool fail(const QString &text, MsgIcon icon = MsgIcon::Critical)
    {
        m_record.failure = text;
        MessageService::show(text, kErrorTitle, icon, MsgButtons::Ok, 1, m_parent);
        return false;
    }

    ReportCallRecord m_record;

private:
    const ReportRequest &m_req;
    QWidget *m_parent;
};

bool Output::run(const std::shared_ptr<const ReportDocument> &doc)
{
    if (recorder().on) {
        const int n = int(recorder().calls.size()) + 1;
        const QString file = QStringLiteral("%1_%2.pdf")
                                 .arg(n, 3, 10, QChar(u'0'))
                                 .arg(fileNameSafe(QFileInfo(m_record.templatePath).completeBaseName()));
        QDir().mkpath(recorder().folder);
        const QString pdf = QDir(recorder().folder).filePath(file);
        QString error;
        if (!doc->writePdf(pdf, m_req.title, &error))
            return fail(QStringLiteral("PDFファイルを保存できません。\n%1").arg(pdf));
        m_record.pdfPath = pdf;
        return true;
    }
    if (m_req.output == ReportOutput::Print) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull())
            return fail(QStringLiteral("プリンタが見つかりません。\nプリンタの設定を確認してください。"), MsgIcon::Exclamation);
        QPrinter printer(info, QPrinter::HighResolution);
        // The job carries the name the document's PDF would have.
        printer.setDocName(reportDocumentName(m_req));
        if (m_req.copies && *m_req.copies > 0)
            printer.setCopyCount(*m_req.copies);
        if (const PrintOutcome printed = doc->print(printer); !printed.ok())
            return fail(printFailureText(printed, printer.printerName()));
        return true;
    }
    PreviewButtons buttons = m_req.reducedButtons ? PreviewButtons::reduced() : PreviewButtons::standard();
    buttons.printButtonEvent = m_req.printButtonEvent;
    auto *preview = new ReportPreview(doc, m_req.title, buttons);
    // The same name as a direct print's job, by the same rule.
    preview->setFileName(reportDocumentName(m_req));
    // The requested rectangle is the whole window, title bar included, kept
    // inside the free area of the screen.
    showFramed(preview, m_req.window);
    preview->setZoom(m_req.zoom);
    return true;
}

// Runs one half of a call. A print is started from a window's handler: whatever
// goes wrong inside becomes the text "レポートを作成できません。" returned here,
// never an exception that ends the program. Empty when nothing was thrown.
QString runCatching(const ReportRequest &request, const std::function<void()> &work)
{
    QString detail;
    try {
        work();
        return QString();
    } catch (const DbError &e) {
        detail = e.message();
    } catch (const MoneyOverflow &e) {
        detail = QString::fromLatin1(e.what);
    } catch (const std::exception &e) {
        detail = QString::fromLocal8Bit(e.what());
    }
    return QStringLiteral("レポートを作成できません。\n%1\n【エラー内容】%2")
        .arg(QDir::toNativeSeparators(reportTemplatePath(request)), detail);
}

} // namespace

PreparedReport::PreparedReport() = default;
PreparedReport::~PreparedReport() = default;
PreparedReport::PreparedReport(const PreparedReport &) = default;
PreparedReport &PreparedReport::operator=(const PreparedReport &) = default;

QString PreparedReport::failure() const
{
    return m_state ? m_state->failure : QString();
}

PreparedReport PrepareReport(const ReportRequest &request)
{
    PreparedReport prepared;
    prepared.m_state = std::make_shared<PreparedReport::State>();
    PreparedReport::State &state = *prepared.m_state;
    state.request = request;
    state.request.workDatabase = nullptr;
    state.request.status = nullptr; // the window's, which may be gone when the report is shown
    // A template and its tables take a large report most of a second to
    // read, inside the handler that asked: for as long as it reads, the
    // program says so on its status line and shows the busy cursor.
    ProgressScope reading(request.status, ProgressScope::Cursor::Busy);
    reading(request.preparing);
    if (recorder().whileReading)
        recorder().whileReading();
    Preparation preparation(state);
    if (const QString failure = runCatching(request, [&] { preparation.run(request.workDatabase); });
        !failure.isEmpty())
        preparation.fail(failure);
    if (!state.failure.isEmpty())
        state.doc.reset();
    state.request.rowOwner = {}; // it may read the caller's connections, which the report outlives
    state.request.keeper = nullptr;
    state.request.reads.reset(); // the run's, not the report's
    return prepared;
}

bool ShowReport(const PreparedReport &report, QWidget *parent)
{
    if (!report.m_state)
        return false;
    const PreparedReport::State &state = *report.m_state;
    Output output(state, parent);
    bool ok = false;
    if (!state.failure.isEmpty()) {
        ok = output.fail(state.failure, state.icon);
    } else if (const QString failure = runCatching(state.request, [&] { ok = output.run(state.doc); });
               !failure.isEmpty()) {
        ok = output.fail(failure);
    }
    if (recorder().on)
        recorder().calls.append(output.m_record);
    return ok;
}

ReportRequest::RowOwner listedPatientOwner()
{
    return {QStringLiteral("患者ID"), nullptr, QStringLiteral("患者名"), QStringLiteral("患者："),
            [](const QString &name, const QString &) { return patientSheetBoxPrintedAs(name); }};
}

QString reportTemplatePath(const ReportRequest &request)
{
    const QFileInfo given(request.templateName);
    QString folder = given.isAbsolute() ? given.absolutePath() + u'/' : appPaths().ReportsFolder;
    const QString name = given.isAbsolute() ? given.fileName() : request.templateName;
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    if (request.dataOnly)
        return folder + QStringLiteral("データ/d") + name;
    return folder + name;
}

QString reportDocumentName(const ReportRequest &request)
{
    return documentOutputName(!request.fileName.isEmpty() ? request.fileName
                              : !request.title.isEmpty()  ? request.title
                                                          : QFileInfo(request.templateName).completeBaseName());
}

bool PrintReportTemplate(const ReportRequest &request, QWidget *parent)
{
    return ShowReport(PrepareReport(request), parent);
}

void ReportRecorder::start(const QString &outputFolder)
{
    recorder().on = true;
    recorder().folder = outputFolder;
    recorder().calls.clear();
}

void ReportRecorder::stop()
{
    recorder().on = false;
}

bool ReportRecorder::isRecording()
{
    return recorder().on;
}

QVariant ReportCallRecord::formula(const QString &name) const
{
    for (const auto &[key, value] : formulas) {
        if (key == name)
            return value;
    }
    return QVariant();
}

QStringList ReportCallRecord::formulaNames() const
{
    QStringList names;
    for (const auto &f : formulas)
        names << f.first;
    return names;
}

QList<ReportCallRecord> ReportRecorder::calls()
{
    return recorder().calls;
}

ReportCallRecord ReportRecorder::lastCall()
{
    return recorder().calls.isEmpty() ? ReportCallRecord() : recorder().calls.last();
}

void ReportRecorder::clear()
{
    recorder().calls.clear();
}

void ReportRecorder::whileReading(std::function<void()> probe)
{
    recorder().whileReading = std::move(probe);
}

} // namespace kb
