#pragma once

#include <QString>

#include <functional>

class QPrinter;

namespace kb {

// Why a print did not reach its printer.
enum class PrintFailure {
    None,
    NotStarted,   // the printer could not be started; the print system says no more
    QueueMissing, // the printer's queue does not exist (any more)
    NotAccepting, // the queue is set to refuse new jobs
    Stopped,      // the queue is stopped: a job would wait there unseen
    JobRefused,   // the queue refused the job handed over (a page quota, a permission)
};

// What became of one print: its failure, and the print system's own text for
// it where it gave one.
struct PrintOutcome
{
    PrintFailure failure = PrintFailure::None;
    QString detail;

    bool ok() const { return failure == PrintFailure::None; }
};

// What the print queue says about a job. A queue can refuse new jobs (an
// administrator's `cupsreject`, a queue removed while the dialog was open) and
// Qt's print engine hands the job over without telling the program, so a
// document would be lost without a word.
struct PrintQueueProbe
{
    // Before drawing: None when the queue named takes new jobs now, otherwise
    // QueueMissing, NotAccepting or Stopped.
    std::function<PrintFailure(const QString &printerName)> beforeJob;
    // After QPainter::end(): whether the queue took the job just handed over
    // (None) or refused it (JobRefused, with the queue's text).
    std::function<PrintOutcome(const QString &printerName)> afterJob;
};

// Whether the printer's queue takes jobs now (None), or why not. Printers that
// write a file and systems without a print spooler always do.
PrintFailure printQueueCheck(const QPrinter &printer);
// Whether the job just ended on `printer` reached its queue.
PrintOutcome printJobOutcome(const QPrinter &printer);

// The message of a failed print on the printer named: the cause in the
// user's words and what to do about it, after "印刷できませんでした。".
QString printFailureText(const PrintOutcome &outcome, const QString &printerName);

// Tests stand in for the queue; an empty probe restores the real one.
void setPrintQueueProbe(PrintQueueProbe probe);

} // namespace kb
