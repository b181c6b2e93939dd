/*
 * Builds an installation with an open month database and drives the main window by the object
 * names of its controls. The constructor prepares data only; start() has to run before key, click,
 * chooseMode or enterId, because those look up their control in the window it creates. The row
 * helpers write straight to the month database, so tests without a window can use them too.
 * workRows reads the work table through a connection of its own.
 */
#include "sheet/screen/tests/screenfixture.h"

#include "sheet/screen/sheetseams.h"

#include <QApplication>
#include <QPushButton>

namespace kb::test {

ScreenEnv::ScreenEnv(const QDate &m, TestInstall::Content content)
{
    // The hook is set through a free function and outlives this object, so it is cleared here and
    // again in the destructor to keep one test's hook out of the next.
    sheet::setSaveSheet({});
    install = std::make_unique<TestInstall>(m, content);
    month = install->openMonth();
}

ScreenEnv::~ScreenEnv()
{
    // The window goes before the registry because startUp was handed a reference to it.
    m_window.reset();
    registry.reset();
    sheet::setSaveSheet({});
}

bool ScreenEnv::start()
{
    GetApplicationPath();
    registry = std::make_unique<WindowRegistry>();
    m_window = std::make_unique<sheet::MeinFrm>();
    if (whileStarting)
        whileStarting(*m_window);
    return m_window->startUp(*registry);
}

void ScreenEnv::key(const QString &name, Qt::Key key, Qt::KeyboardModifiers mods)
{
    QWidget *w = m_window->findChild<QWidget *>(name);
    // A failed ASSERT returns from this helper only; the calling test carries on with the failure
    // recorded.
    ASSERT_NE(w, nullptr) << qPrintable(name);
    QTest::keyClick(w, key, mods);
}

void ScreenEnv::click(const QString &name)
{
    auto *b = m_window->findChild<QAbstractButton *>(name);
    ASSERT_NE(b, nullptr) << qPrintable(name);
    b->click();
}

void ScreenEnv::chooseMode(int mode)
{
    QComboBox *modes = list(QStringLiteral("処理区分"));
    // Modes 1 to 4 sit at indexes 0 to 3 and mode 9 follows at 4, so mode 3 selects index 2.
    const int index = mode == 9 ? 4 : mode - 1;
    modes->setCurrentIndex(index);
    key(QStringLiteral("処理区分"), Qt::Key_Return);
}

void ScreenEnv::enterId(const QString &id)
{
    edit(QStringLiteral("患者ID"))->setText(id);
    key(QStringLiteral("患者ID"), Qt::Key_Return);
}

void ScreenEnv::exec(const QString &sql, const QVariantList &values)
{
    Statement st = month.prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values.at(i));
    st.exec();
}

void ScreenEnv::insertSheet(const QString &id, const QVariantMap &columns)
{
    QVariantMap row = {{QStringLiteral("患者ID"), id}, {QStringLiteral("機関ID"), 1},
                       {QStringLiteral("患者名"), QStringLiteral("試験 ") + id}};
    // Inserting an existing key replaces its value, so a caller's 機関ID of 2 overrides the default
    // 1.
    for (auto it = columns.begin(); it != columns.end(); ++it)
        row.insert(it.key(), it.value());
    QStringList names, marks;
    QVariantList values;
    for (auto it = row.begin(); it != row.end(); ++it) {
        names.append(QLatin1Char('[') + it.key() + QLatin1Char(']'));
        marks.append(QStringLiteral("?"));
        values.append(it.value());
    }
    exec(QStringLiteral("INSERT INTO [E_受療者票](%1) VALUES(%2)").arg(names.join(u','), marks.join(u',')), values);
}

void ScreenEnv::insertPlace(const QString &id, int row, const QString &name, double km, int special,
                            const QString &address, const QString &visitId)
{
    exec(QStringLiteral("INSERT INTO [E_往療]([患者ID],[行],[往療ID],[前患家名],[住所],[距離],[特別地域FLG]) "
                        "VALUES(?,?,?,?,?,?,?)"),
         {id, row, visitId, name, address, km, special});
}

void ScreenEnv::addInstitution(int id, const QString &name)
{
    exec(QStringLiteral("INSERT INTO [M_機関]([機関ID],[施術者名],[所在地]) VALUES(?,?,?)"),
         {id, name, QStringLiteral("岬野県汐見市港町９")});
}

int ScreenEnv::count(const QString &sql, const QVariantList &values)
{
    Statement st = month.prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values.at(i));
    // Gives -1 when the query returns no row, which no COUNT(*) can produce.
    return st.step() ? int(st.integer(0)) : -1;
}

QList<std::pair<int, QString>> ScreenEnv::workRows()
{
    Database work = install->openWork(false);
    Statement st = work.prepare(QStringLiteral("SELECT [行],COALESCE([前患家名],'') FROM [W_往療] ORDER BY [行]"));
    QList<std::pair<int, QString>> rows;
    while (st.step())
        rows.append({int(st.integer(0)), st.text(1)});
    return rows;
}

} // namespace kb::test
