#pragma once

#include "common/apppaths.h"
#include "masters/feetables/feetablewindow.h"
#include "platform/messageservice.h"
#include "testsupport/programenv.h"
#include "testsupport/testsupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kb::test {

// A fresh installation with scripted message boxes and the program's end
// observed instead of done; windows of the fee-table programs started on it.
class FeeTablesEnv : public ScriptedProgram
{
public:
    FeeTablesEnv()
    {
        install = std::make_unique<TestInstall>(QDate(2025, 3, 1));
        GetApplicationPath();
    }
    ~FeeTablesEnv() { windows.clear(); }

    // Starts a program's window; nullptr when its start-up ended the program.
    feetables::FeeTableWindow *start(const feetables::FeeTableProgram &program)
    {
        return startWindow(windows, program);
    }

    Database db() const { return install->openMonth(); }

    // Every row of a query, each as its values joined by "|".
    QStringList rows(const QString &sql) const
    {
        Database d = db();
        Statement st = d.prepare(sql);
        QStringList out;
        while (st.step()) {
            QStringList values;
            for (int i = 0; i < st.columnCount(); ++i)
                values.append(st.isNull(i) ? QStringLiteral("NULL") : st.value(i).toString());
            out.append(values.join(QLatin1Char('|')));
        }
        return out;
    }

    std::unique_ptr<TestInstall> install;
    std::vector<std::unique_ptr<feetables::FeeTableWindow>> windows;
};

inline void fill(feetables::FeeTableWindow *w, const QHash<QString, QString> &texts)
{
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        QLineEdit *edit = w->cell(it.key());
        ASSERT_NE(edit, nullptr) << qPrintable(it.key());
        edit->setText(it.value());
    }
}

} // namespace kb::test
