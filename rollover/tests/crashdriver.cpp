// Runs one roll-over on the installation named by KERBORA_APPLICATION_PATH and
// kills itself (SIGKILL, no clean-up of any kind) when the run reaches the
// checkpoint given as the first argument. The second argument is the folder
// that receives the recorded prints. Exit codes: 0 the run succeeded, 2 the
// start-up failed, 3 the run failed.

#include "common/apppaths.h"
#include "common/programstart.h"
#include "platform/database.h"
#include "platform/messageservice.h"
#include "platform/windowregistry.h"
#include "report/printreport.h"
#include "rollover/rolloverrun.h"

#include <QApplication>

#include <csignal>
#include <unistd.h>

int main(int argc, char *argv[])
{
    const auto app = kb::makeWindowApplication(argc, argv);
    if (argc < 3)
        return 64;
    const int stopAt = QString::fromLocal8Bit(argv[1]).toInt();
    kb::MessageService::setScripted(true);
    kb::ReportRecorder::start(QString::fromLocal8Bit(argv[2]));
    if (kb::GetApplicationPath().isEmpty())
        return 2;

    kb::Database workDb;
    const std::optional<kb::rollover::RolloverSetup> setup = kb::rollover::loadRollover(workDb, {});
    if (!setup)
        return 2;
    kb::rollover::setCheckpointHook([stopAt](kb::rollover::Checkpoint point) {
        if (int(point) == stopAt)
            ::kill(::getpid(), SIGKILL);
    });
    return kb::rollover::RunMonthlyRollOver(*setup, workDb, {}).succeeded ? 0 : 3;
}
