#pragma once

#include <QString>

#include <functional>

class QPrinter;

namespace kb {

// What the print queue says about a job. A queue can refuse new jobs (an
// administrator's `cupsreject`, a queue removed while the dialog was open) and
// Qt's print engine hands the job over without telling the program, so a
// document would be lost without a word.
struct PrintQueueProbe
{
    // Before drawing: whether the queue named takes new jobs now.
    std::function<bool(const QString &printerName)> accepts;
    // After QPainter::end(): whether the queue took the job just handed over.
    std::function<bool(const QString &printerName)> tookJob;
};

// Whether the printer's queue takes jobs now. Printers that write a file and
// systems without a print spooler always do.
bool printQueueAccepts(const QPrinter &printer);
// Whether the job just ended on `printer` reached its queue.
bool printQueueTookJob(const QPrinter &printer);

// Tests stand in for the queue; an empty probe restores the real one.
void setPrintQueueProbe(PrintQueueProbe probe);

} // namespace kb
