#include "report/reportpreview.h"

#include "common/command.h"
#include "platform/messageservice.h"
#include "platform/ownerfiles.h"
#include "platform/textforms.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QStandardPaths>
#include <QFileInfo>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kb {

namespace {
constexpr int PageGap = 12; // pixels between pages and around them

// What no file system takes in a file name (Windows refuses the most).
bool refusedInFileName(QChar c)
{
    return c.category() == QChar::Other_Control || QStringView(u"\\/:*?\"<>|").contains(c);
}

// The longest file name a file system here takes: 255 bytes of UTF-8 (ext4,
// XFS, Btrfs). NTFS counts 255 UTF-16 units, which is never the tighter.
constexpr qsizetype FileNameBytes = 255;
constexpr QStringView PdfExtension = u".pdf";

qsizetype utf8Bytes(QStringView text)
{
    return text.toUtf8().size();
}

// A part of a patient's file name: without blanks (a name is stored as
// "山田　太郎") and without what a file name cannot hold.
QString namePart(const QString &text)
{
    QString part;
    for (const QChar c : text) {
        if (!c.isSpace() && !refusedInFileName(c))
            part.append(c);
    }
    return part;
}
} // namespace

QString fileNameSafe(QString text)
{
    for (QChar &c : text) {
        if (refusedInFileName(c))
            c = u'_';
    }
    return text;
}

namespace {

// The month a document covers, in the one form every file name gives it.
QString monthPart(const QDate &month)
{
    return month.isValid() ? month.toString(QStringLiteral("yyyy年MM月")) : QString();
}

// The title, the patient's ID and name and the period joined by "_", a part
// left empty left out.
QString joinedFileName(QString head, QString id, QString name, const QString &period)
{
    const auto joined = [&] {
        QStringList parts{head};
        for (const QString *part : std::initializer_list<const QString *>{&id, &name, &period}) {
            if (!part->isEmpty())
                parts.append(*part);
        }
        return parts.join(u'_');
    };
    // Too long a name gives up the patient's name first, then the ID, then the
    // title: the period is what tells one month's or day's file from another.
    const qsizetype room = FileNameBytes - PdfExtension.size();
    for (QString *part : {&name, &id, &head}) {
        const qsizetype over = utf8Bytes(joined()) - room;
        if (over <= 0)
            break;
        *part = fittingStart(*part, std::max<qsizetype>(0, utf8Bytes(*part) - over), utf8Bytes);
    }
    return joined();
}

// The folder PDF保存 and a print to a file offer, one for every preview of the
// program: the one used last, at first the user's documents folder; never the
// folder the program happened to start in.
QString &lastPdfFolder()
{
    static QString folder;
    return folder;
}

QString pdfFolder()
{
    QString &folder = lastPdfFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QDir::homePath();
    }
    return folder;
}

void rememberPdfFolder(const QString &file)
{
    lastPdfFolder() = QFileInfo(file).absolutePath();
}

void showPdfRefused(const QString &path, QWidget *parent)
{
    MessageService::show(QStringLiteral("PDFファイルを保存できません。\n%1").arg(path), QStringLiteral("PDF保存"),
                         MsgIcon::Critical, MsgButtons::Ok, 1, parent);
}

} // namespace

QString patientDocumentFileName(const QString &title, const QString &patientId, const QString &patientName,
                                const QDate &month, const QDate &day)
{
    const QString period = day.isValid() ? day.toString(QStringLiteral("yyyy年MM月dd日")) : monthPart(month);
    return joinedFileName(title, namePart(patientId), namePart(patientName), period);
}

QString practiceDocumentFileName(const QString &title, const QDate &from, const QDate &to, const QString &patientName)
{
    QString period = monthPart(from);
    if (from.isValid() && to.isValid() && monthPart(to) != period)
        period += u'～' + monthPart(to);
    return joinedFileName(title, QString(), namePart(patientName), period);
}

QString documentOutputName(const QString &name)
{
    return fittingStart(fileNameSafe(name), FileNameBytes - PdfExtension.size(), utf8Bytes);
}

// The pages one under the other, drawn at the preview's scale.
class ReportPreview::PageView : public QWidget
{
public:
    explicit PageView(ReportPreview *owner) : QWidget(owner), m_owner(owner)
    {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
        setPalette(pal);
    }

    QSize pagePixels() const
    {
        const QSizeF mm = m_owner->document().pageSizeMm();
        const double s = m_owner->pixelsPerMm();
        return QSize(int(std::ceil(mm.width() * s)), int(std::ceil(mm.height() * s)));
    }
    int pageTop(int index) const { return PageGap + index * (pagePixels().height() + PageGap); }

    void relayout()
    {
        const QSize page = pagePixels();
        const int pages = std::max(1, m_owner->document().pageCount());
        setFixedSize(page.width() + 2 * PageGap, pages * (page.height() + PageGap) + PageGap);
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        const QSize page = pagePixels();
        const double s = m_owner->pixelsPerMm();
        for (int i = 0; i < m_owner->document().pageCount(); ++i) {
            const QRect r(PageGap, pageTop(i), page.width(), page.height());
            if (!r.intersects(event->rect()))
                continue;
            p.fillRect(r.translated(3, 3), QColor(0x50, 0x50, 0x50));
            p.fillRect(r, Qt::white);
            p.save();
            p.translate(r.topLeft());
            p.setClipRect(QRect(QPoint(0, 0), r.size()));
            m_owner->document().renderPage(p, i, s);
            p.restore();
        }
    }

private:
    ReportPreview *m_owner;
};

ReportPreview::ReportPreview(std::shared_ptr<const ReportDocument> document, const QString &title,
                             const PreviewButtons &buttons, QWidget *parent)
    : QWidget(parent, Qt::Window), m_document(std::move(document)), m_buttons(buttons), m_title(title)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // A preview shows patient data on behalf of its program's window: it never
    // keeps the program running once that window has closed, and it ends with
    // the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QWidget::close);
    setWindowTitle(title);
    setObjectName(QStringLiteral("ReportPreview"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("previewToolBar"));
    layout->addWidget(bar);

    const auto action = [&](const QString &name, const QString &text) {
        QAction *a = bar->addAction(text);
        a->setObjectName(name);
        return a;
    };
    // The print and the PDF are commands; the pages shown, a change of the view.
    const auto addAction = [&](const QString &name, const QString &text, std::function<void()> slot) {
        onChange(action(name, text), this, std::move(slot));
    };
    if (m_buttons.print)
        onTrigger(action(QStringLiteral("Cmd_印刷"), QStringLiteral("印刷")), this, [this] { print(); });
    if (m_buttons.pdfExport)
        onTrigger(action(QStringLiteral("Cmd_PDF保存"), QStringLiteral("PDF保存")), this, [this] { askAndSavePdf(); });
    bar->addSeparator();
    if (m_buttons.navigation) {
        addAction(QStringLiteral("Cmd_先頭"), QStringLiteral("|<"), [this] { showPage(0); });
        addAction(QStringLiteral("Cmd_前"), QStringLiteral("<"), [this] { showPage(m_page - 1); });
        m_pageLabel = new QLabel(this);
        m_pageLabel->setObjectName(QStringLiteral("lbl_ページ"));
        m_pageLabel->setMinimumWidth(70);
        m_pageLabel->setAlignment(Qt::AlignCenter);
        bar->addWidget(m_pageLabel);
        addAction(QStringLiteral("Cmd_次"), QStringLiteral(">"), [this] { showPage(m_page + 1); });
        addAction(QStringLiteral("Cmd_最終"), QStringLiteral(">|"), [this] { showPage(m_document->pageCount() - 1); });
        bar->addSeparator();
    }
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("cmb_倍率"));
    m_zoomBox->addItem(QStringLiteral("ページ全体"), 1);
    m_zoomBox->addItem(QStringLiteral("ページ幅"), 2);
    for (int pct : {50, 75, 100, 120, 150, 200})
        m_zoomBox->addItem(QStringLiteral("%1%").arg(pct), pct);
    bar->addWidget(m_zoomBox);
    connect(m_zoomBox, &QComboBox::activated, this, [this](int index) { setZoom(m_zoomBox->itemData(index).toInt()); });
    if (m_buttons.close) {
        bar->addSeparator();
        addAction(QStringLiteral("Cmd_閉じる"), QStringLiteral("閉じる"), [this] { close(); });
    }

    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PageView(this);
    m_scroll->setWidget(m_view);
    layout->addWidget(m_scroll, 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        const int pitch = m_view->pagePixels().height() + PageGap;
        const int page = std::clamp((value + pitch / 2) / std::max(pitch, 1), 0, std::max(0, m_document->pageCount() - 1));
        if (page != m_page) {
            m_page = page;
            updatePageLabel();
        }
    });
    updateZoom();
    updatePageLabel();
}

void ReportPreview::setZoom(int zoom)
{
    if (zoom == 1) {
        m_mode = PreviewZoomMode::WholePage;
    } else if (zoom == 2) {
        m_mode = PreviewZoomMode::PageWidth;
    } else {
        m_mode = PreviewZoomMode::Percent;
        m_percent = std::clamp(zoom, 10, 400);
    }
    const int index = m_zoomBox->findData(m_mode == PreviewZoomMode::Percent ? m_percent : zoom);
    if (index >= 0) {
        m_zoomBox->setCurrentIndex(index);
    } else {
        m_zoomBox->addItem(QStringLiteral("%1%").arg(m_percent), m_percent);
        m_zoomBox->setCurrentIndex(m_zoomBox->count() - 1);
    }
    updateZoom();
}

double ReportPreview::pixelsPerMm() const
{
    const QSizeF mm = m_document->pageSizeMm();
    const QSize room = m_scroll ? m_scroll->viewport()->size() - QSize(2 * PageGap, 2 * PageGap) : QSize(800, 600);
    const double real = logicalDpiX() / 25.4;
    switch (m_mode) {
    case PreviewZoomMode::WholePage:
        return std::max(0.5, std::min(room.width() / mm.width(), room.height() / mm.height()));
    case PreviewZoomMode::PageWidth:
        // Leave room for the vertical scroll bar that a page's width brings.
        return std::max(0.5, (room.width() - 20) / mm.width());
    case PreviewZoomMode::Percent:
        break;
    }
    return real * m_percent / 100.0;
}

void ReportPreview::updateZoom()
{
    if (!m_view)
        return;
    m_view->relayout();
    showPage(m_page);
}

void ReportPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_mode != PreviewZoomMode::Percent)
        updateZoom();
}

void ReportPreview::showPage(int index)
{
    m_page = std::clamp(index, 0, std::max(0, m_document->pageCount() - 1));
    m_scroll->verticalScrollBar()->setValue(m_view->pageTop(m_page) - PageGap);
    updatePageLabel();
}

void ReportPreview::updatePageLabel()
{
    if (m_pageLabel)
        m_pageLabel->setText(QStringLiteral("%1 / %2").arg(m_page + 1).arg(m_document->pageCount()));
}

bool ReportPreview::savePdf(const QString &path)
{
    QString error;
    // The forms carry patient data: the file is its owner's only from its first byte.
    if (!prepareOwnerOnlyFile(path) || !m_document->writePdf(path, m_title, &error)) {
        showPdfRefused(path, this);
        return false;
    }
    return true;
}

QString ReportPreview::documentName() const
{
    return documentOutputName(!m_fileName.isEmpty() ? m_fileName
                              : !m_title.isEmpty()  ? m_title
                                                    : QStringLiteral("report"));
}

QString ReportPreview::suggestedFileName() const
{
    return documentName() + PdfExtension.toString();
}

QString ReportPreview::suggestedPdfPath() const
{
    return QDir(pdfFolder()).filePath(suggestedFileName());
}

void ReportPreview::askAndSavePdf()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("PDF保存"), suggestedPdfPath(),
                                                      QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    rememberPdfFolder(path);
    savePdf(path);
}

void ReportPreview::print()
{
    if (m_buttons.printButtonEvent)
        emit printButtonClicked();
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull() && QPrinterInfo::availablePrinterNames().isEmpty()) {
        MessageService::show(QStringLiteral("プリンタが見つかりません。\nプリンタの設定を確認してください。"),
                             QStringLiteral("印刷"), MsgIcon::Exclamation, MsgButtons::Ok, 1, this);
        return;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    // The queue shows the job by the name its PDF would have, so that one
    // patient's print is told from another's.
    printer.setDocName(documentName());
    if (m_buttons.printSetup) {
        QPrintDialog dialog(&printer, this);
        prepareDialog(dialog);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // A print to a file is a saved PDF like PDF保存's: its owner's only
        // from its first byte, and its folder the one offered next time.
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
            const QString file = printer.outputFileName();
            rememberPdfFolder(file);
            if (!prepareOwnerOnlyFile(file)) {
                showPdfRefused(file, this);
                return;
            }
        }
    }
    printOn(printer);
}

void ReportPreview::prepareDialog(QPrintDialog &dialog) const
{
    dialog.setWindowTitle(QStringLiteral("印刷"));
    // The pages of this document, so that one spoiled form of a batch can be
    // printed again on its own.
    dialog.setMinMax(1, std::max(1, m_document->pageCount()));
    dialog.printer()->setPrintRange(QPrinter::AllPages);
    dialog.printer()->setFromTo(1, std::max(1, m_document->pageCount()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    // A print to a file offers what PDF保存 offers. Qt's own dialog would
    // offer the folder the program started in (its installation) under the
    // job's name with anything after a "." taken for an extension; its file
    // box is the one place to say otherwise.
    if (auto *file = dialog.findChild<QLineEdit *>(QStringLiteral("filename")))
        file->setText(suggestedPdfPath());
}

bool ReportPreview::printOn(QPrinter &printer)
{
    const PrintOutcome printed = m_document->print(printer, m_page);
    if (printed.ok())
        return true;
    MessageService::show(printFailureText(printed, printer.printerName()), QStringLiteral("印刷"), MsgIcon::Critical,
                         MsgButtons::Ok, 1, this);
    return false;
}

} // namespace kb
