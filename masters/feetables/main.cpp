#include "common/programstart.h"
#include "masters/feetables/feetableprogram.h"
#include "masters/feetables/feetablewindow.h"

#include <QApplication>

// One main for the three fee-table programs: each is built from it with its
// table's program (KB_FEE_TABLE_PROGRAM, a function of feetableprogram.h).
#ifndef KB_FEE_TABLE_PROGRAM
#error "KB_FEE_TABLE_PROGRAM names the program's table"
#endif

int main(int argc, char *argv[])
{
    const kb::feetables::FeeTableProgram &program = kb::feetables::KB_FEE_TABLE_PROGRAM();
    const auto app = kb::makeWindowApplication(argc, argv);
    kb::feetables::FeeTableWindow window(program);
    // A start that does not go on has shown why: a refusal, or a failure that ended the program.
    if (!window.start())
        return 1;
    return app->exec();
}
