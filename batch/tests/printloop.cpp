// Stands for R_一括出力 printing one patient's document again and again through
// its 個別印刷 button, each document written as a PDF file into a folder. The
// tests of several printing programs on one installation start it as a
// process of its own, on the installation of KERBORA_APPLICATION_PATH.
//
//   batch_print_loop PATIENT_ID COUNT PDF_FOLDER
//
// Writes "printing" when its start is done and the prints begin, and "done"
// when every print was made; a failed print ends it with exit code 1 and the
// message it showed on the error output.
#include "batch/batchvalues.h"
#include "batch/individualprint.h"
#include "batch/tests/headlessstart.h"
#include "common/programstart.h"
#include "platform/messageservice.h"
#include "report/printreport.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    const auto app = kb::makeWindowApplication(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 4)
        return 2;
    kb::MessageService::setScripted(true);
    // One R_一括出力 runs at a time: the program's start without its window.
    QWidget window;
    kb::Database month;
    kb::Database work;
    kb::batch::BatchValues values;
    if (!kb::batch::test::startWithoutWindow(window, month, work, values))
        return 2;
    kb::ReportRecorder::start(args.at(3));
    kb::batch::IndividualPrintInput input;
    input.patientId = args.at(1);
    input.w_保険種別CD = QStringLiteral("2");
    const int count = args.at(2).toInt();
    std::printf("printing\n");
    std::fflush(stdout);
    for (int i = 0; i < count; ++i) {
        if (!kb::batch::printPatientDocument(values, kb::PatientDocument::Claim, input, &window)) {
            std::fprintf(stderr, "print %d: %s\n", i + 1, qPrintable(kb::MessageService::lastShown().text));
            return 1;
        }
    }
    std::printf("done\n");
    return 0;
}
