// Stands for programs frozen in the middle of their start: takes the lock
// file of a registration at each path given (as a start takes it), writes
// "held" and stops itself, keeping the locks until it is killed. Exit codes:
// 64 no path given, 3 a lock could not be taken.
#include <QCoreApplication>
#include <QLockFile>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 64;
    std::vector<std::unique_ptr<QLockFile>> locks;
    for (int i = 1; i < argc; ++i) {
        auto lock = std::make_unique<QLockFile>(QString::fromLocal8Bit(argv[i]));
        if (!lock->tryLock(0)) {
            std::printf("refused %s\n", argv[i]);
            return 3;
        }
        locks.push_back(std::move(lock));
    }
    std::printf("held\n");
    std::fflush(stdout);
    std::raise(SIGSTOP);
    return 0;
}
