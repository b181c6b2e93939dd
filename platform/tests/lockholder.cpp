// Stands for another program in the middle of a long use of a database file:
// opens the plain file given as its first argument and, by its second,
// "write" takes the file as a writer whose change outgrew its cache (no other
// program reads or writes it) or "read" keeps one state of it in a read (no
// other program can commit a write); a third argument is the file's key (a
// month database). It writes "held" and keeps the lock until its input ends,
// however long the others wait. Exit codes: 0 input ended, 64 bad arguments,
// 3 the file did not open or the lock was refused.
#include "platform/database.h"

#include <QCoreApplication>

#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 64;
    const std::string mode = argv[2];
    if (mode != "write" && mode != "read")
        return 64;
    kb::Database db;
    try {
        if (argc > 3)
            db.open(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[3]));
        else
            db.open(QString::fromLocal8Bit(argv[1]));
        if (mode == "write")
            db.execScript(QStringLiteral("BEGIN EXCLUSIVE"));
        else
            db.execScript(QStringLiteral("BEGIN; SELECT count(*) FROM sqlite_master;"));
    } catch (const kb::DbError &e) {
        std::cout << "error " << e.message().toStdString() << std::endl;
        return 3;
    }
    std::cout << "held" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    db.execScript(QStringLiteral("ROLLBACK"));
    return 0;
}
