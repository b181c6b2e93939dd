#pragma once

#include "common/apppaths.h"
#include "platform/messageservice.h"
#include "platform/windowregistry.h"
#include "sheet/screen/meinfrm.h"
#include "testsupport/programenv.h"
#include "testsupport/testsupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kb::test {

// A demo installation (month 2024/10, institution 1 with 32 sheets "0001"-"0032")
// with the boxes scripted and the program's end observed instead of done.
class ScreenEnv : public ScriptedProgram
{
public:
    explicit ScreenEnv(const QDate &month = QDate(2024, 10, 1), TestInstall::Content content = TestInstall::Demo);
    ~ScreenEnv();

    // Creates the main window and runs its start-up; false when it failed.
    // whileStarting, when set, is given the window before its start-up runs.
    bool start();
    std::function<void(sheet::MeinFrm &)> whileStarting;

    sheet::MeinFrm &window() { return *m_window; }
    template<typename T> T *control(const QString &name) const
    {
        T *w = m_window->findChild<T *>(name);
        EXPECT_NE(w, nullptr) << qPrintable(name);
        return w;
    }
    QLineEdit *edit(const QString &name) const { return control<QLineEdit>(name); }
    QComboBox *list(const QString &name) const { return control<QComboBox>(name); }

    void key(const QString &name, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void click(const QString &name);
    // Chooses a mode (1-4, 9) and presses Enter in 処理区分.
    void chooseMode(int mode);
    // Mode 2/3/4 chosen before: types the ID and presses Enter.
    void enterId(const QString &id);

    // Rows of the month database.
    void exec(const QString &sql, const QVariantList &values = {});
    void insertSheet(const QString &id, const QVariantMap &columns = {});
    void insertPlace(const QString &id, int row, const QString &name, double km = 0, int special = 0,
                     const QString &address = QString(), const QString &visitId = QString());
    void addInstitution(int id, const QString &name);
    int count(const QString &sql, const QVariantList &values = {});

    // W_往療 as (行, 前患家名) in 行 order.
    QList<std::pair<int, QString>> workRows();

    std::unique_ptr<TestInstall> install;
    Database month;
    std::unique_ptr<WindowRegistry> registry;

private:
    std::unique_ptr<sheet::MeinFrm> m_window;
};

} // namespace kb::test
