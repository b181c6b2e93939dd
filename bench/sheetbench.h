#pragma once

// The patient-sheet main window offscreen over a month of 500 sheets of
// institution 1, for the benchmarks of the sheet program. "0250" has home
// visits and 30 places; with a full sheet it also has every stored page: all
// 31 days of the month treated, each from one of the places with a visit
// group, and its illness, card and body-chart rows.
#include "common/apppaths.h"
#include "platform/messageservice.h"
#include "platform/windowregistry.h"
#include "sheet/screen/meinfrm.h"
#include "testsupport/testsupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTest>

#include "bench/benchapp.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

struct SheetScreen
{
    kb::test::TestInstall install;
    kb::WindowRegistry registry;
    std::unique_ptr<kb::sheet::MeinFrm> window;

    explicit SheetScreen(bool fullSheet = false)
    {
        benchApplication();
        {
            kb::Database db = install.openMonth();
            db.exec(QStringLiteral("UPDATE [M_管理] SET [最大距離]=50"));
            db.exec(QStringLiteral("INSERT INTO [M_機関] ([機関ID],[施術者名],[所在地]) VALUES (1,'岬野 太郎','岬野県岬野市本町１')"));
            kb::WriteTransaction rows(db);
            for (int k = 1; k <= 500; ++k) {
                const QString id = QStringLiteral("%1").arg(k, 4, 10, QLatin1Char('0'));
                db.exec(QStringLiteral("INSERT INTO [E_受療者票] (患者ID,患者名,施術種別,保険種別ｺｰﾄﾞ,機関ID,往療種別,"
                                       "施術所距離,鍼灸施術内容ｺｰﾄﾞ) VALUES (?,?,1,2,1,?,20,1)"),
                        id, QStringLiteral("患者 %1").arg(k), k == 250 ? 1 : 0);
            }
            for (int n = 1; n <= 30; ++n)
                db.exec(QStringLiteral("INSERT INTO [E_往療] (患者ID,行,往療ID,前患家名,住所,距離,特別地域FLG) "
                                       "VALUES ('0250',?,'',?,?,?,0)"),
                        n, QStringLiteral("往療先 %1").arg(n), QStringLiteral("汐見市港町%1").arg(n), 1.0 + n % 9);
            if (fullSheet)
                storePages(db);
            rows.commit();
        }
        kb::setFatalExitHandler([] { fail("start-up failed"); });
        kb::GetApplicationPath();
        reopen();
    }

    // A freshly started window in place of the last one, which is deleted
    // with everything it left for later.
    void reopen()
    {
        window.reset();
        settle();
        window = std::make_unique<kb::sheet::MeinFrm>();
        if (!window->startUp(registry))
            fail("start-up failed");
        // The events the program's loop runs before a person can choose a mode.
        QCoreApplication::processEvents();
    }

    static void fail(const char *what)
    {
        fprintf(stderr, "%s: %s\n", what, qPrintable(kb::MessageService::lastShown().text));
        std::abort();
    }
    template<typename T> T *c(const char *name) { return window->findChild<T *>(QString::fromUtf8(name)); }
    void key(QWidget *w, Qt::Key k) { QTest::keyClick(w, k); }
    void chooseMode(int index) // 0 is "1：新規"
    {
        c<QComboBox>("処理区分")->setCurrentIndex(index);
        key(c<QComboBox>("処理区分"), Qt::Key_Return);
    }
    // In mode "2：修正": types the ID and presses Enter; the sheet must open.
    void open(const QString &id)
    {
        QLineEdit *box = c<QLineEdit>("患者ID");
        box->setText(id);
        key(box, Qt::Key_Return);
        if (!window->editing())
            fail("the sheet did not open");
    }
    void leave() { key(c<QLineEdit>("患者名"), Qt::Key_Escape); }
    // What the program's loop does before a person's next key, untimed: the
    // paints an iteration left pending (the window made idle again) and the
    // pages an unload left for later. Left over, the next iteration would pay
    // for them.
    static void settle()
    {
        QCoreApplication::processEvents();
        deleteLeftovers();
    }

private:
    static void storePages(kb::Database &db)
    {
        QStringList days, places, orders, groups;
        QVariantList dayValues{QStringLiteral("0250")}, orderValues{QStringLiteral("0250")};
        for (int d = 1; d <= 31; ++d) {
            days << QStringLiteral("[施術%1]").arg(d) << QStringLiteral("[前患家名%1]").arg(d);
            dayValues << 1 << QStringLiteral("往療先 %1").arg(1 + d % 30);
            orders << QStringLiteral("[同一算定%1]").arg(d);
            orderValues << 1 + d % 4;
        }
        const auto insert = [&db](const QString &table, const QStringList &columns, const QVariantList &values) {
            QStringList marks;
            for (qsizetype k = 0; k < values.size(); ++k)
                marks << QStringLiteral("?");
            kb::Statement st = db.prepare(QStringLiteral("INSERT INTO [%1] ([患者ID],%2) VALUES (%3)")
                                              .arg(table, columns.join(u','), marks.join(u',')));
            for (qsizetype k = 0; k < values.size(); ++k)
                st.bind(int(k + 1), values[k]);
            st.step();
        };
        insert(QStringLiteral("E_受療者票（施術）"), days, dayValues);
        insert(QStringLiteral("E_受療者票（往療順）"), orders, orderValues);
        insert(QStringLiteral("E_受療者票（傷病等）"),
               {QStringLiteral("[傷病名]"), QStringLiteral("[主要症状]"), QStringLiteral("[発病原因]"),
                QStringLiteral("[初療年月日（年号）]"), QStringLiteral("[初療年月日（年）]"),
                QStringLiteral("[初療年月日（月）]"), QStringLiteral("[初療年月日（日）]")},
               {QStringLiteral("0250"), QStringLiteral("腰痛症"), QStringLiteral("腰の痛み"), 1, 5, 6, 10, 3});
        insert(QStringLiteral("E_受療者票（保険証）"),
               {QStringLiteral("[被保険者証記号]"), QStringLiteral("[被保険者証番号]"), QStringLiteral("[被保険者名]"),
                QStringLiteral("[住所]")},
               {QStringLiteral("0250"), QStringLiteral("岬"), QStringLiteral("1234"), QStringLiteral("患者 250"),
                QStringLiteral("汐見市港町１")});
        insert(QStringLiteral("E_受療者票（人体図）"), {QStringLiteral("[前右腕]"), QStringLiteral("[後腰]")},
               {QStringLiteral("0250"), 1, 1});
    }
};
