// The patient-sheet main window offscreen over a month of 500 sheets: loading a
// sheet with 30 home-visit places from Enter to editing, starting a new sheet
// (next ID and the 30-row rebuild of W_往療) and one scroll step of the list.
#include "common/apppaths.h"
#include "platform/messageservice.h"
#include "platform/windowregistry.h"
#include "sheet/screen/meinfrm.h"
#include "testsupport/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "bench/benchapp.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// 500 sheets of institution 1; "0250" has home visits and 30 places.
struct Screen
{
    kb::test::TestInstall install;
    kb::WindowRegistry registry;
    std::unique_ptr<kb::sheet::MeinFrm> window;

    Screen()
    {
        benchApplication();
        {
            kb::Database db = install.openMonth();
            db.exec(QStringLiteral("UPDATE [M_管理] SET [最大距離]=50"));
            db.exec(QStringLiteral("INSERT INTO [M_機関] ([機関ID],[施術者名],[所在地]) VALUES (1,'岬野 太郎','岬野県岬野市本町１')"));
            kb::Transaction rows(db);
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
            rows.commit();
        }
        kb::setFatalExitHandler([] {
            fprintf(stderr, "start-up failed: %s\n", qPrintable(kb::MessageService::lastShown().text));
            std::abort();
        });
        kb::GetApplicationPath();
        window = std::make_unique<kb::sheet::MeinFrm>();
        if (!window->startUp(registry)) {
            fprintf(stderr, "start-up failed: %s\n", qPrintable(kb::MessageService::lastShown().text));
            std::abort();
        }
    }
    template<typename T> T *c(const char *name) { return window->findChild<T *>(QString::fromUtf8(name)); }
    void key(QWidget *w, Qt::Key k) { QTest::keyClick(w, k); }
    void chooseMode(int index) // 0 is "1：新規"
    {
        c<QComboBox>("処理区分")->setCurrentIndex(index);
        key(c<QComboBox>("処理区分"), Qt::Key_Return);
    }
    void leave() { key(c<QLineEdit>("患者名"), Qt::Key_Escape); }
};

void LoadSheetWith30Places(benchmark::State &state)
{
    Screen s;
    s.c<QComboBox>("処理区分")->setCurrentIndex(1); // 2：修正
    s.key(s.c<QComboBox>("処理区分"), Qt::Key_Return);
    QLineEdit *id = s.c<QLineEdit>("患者ID");
    for (auto _ : state) {
        id->setText(QStringLiteral("0250"));
        s.key(id, Qt::Key_Return);
        if (!s.window->editing())
            state.SkipWithError("the sheet did not load");
        state.PauseTiming();
        s.leave();
        state.ResumeTiming();
    }
}
BENCHMARK(LoadSheetWith30Places)->Unit(benchmark::kMillisecond);

void NewSheet(benchmark::State &state)
{
    Screen s;
    for (auto _ : state) {
        s.chooseMode(0);
        if (!s.window->editing())
            state.SkipWithError("no new sheet");
        state.PauseTiming();
        s.leave();
        state.ResumeTiming();
    }
}
BENCHMARK(NewSheet)->Unit(benchmark::kMillisecond);

void ScrollStep(benchmark::State &state)
{
    Screen s;
    s.c<QComboBox>("処理区分")->setCurrentIndex(1);
    s.key(s.c<QComboBox>("処理区分"), Qt::Key_Return);
    s.c<QLineEdit>("患者ID")->setText(QStringLiteral("0250"));
    s.key(s.c<QLineEdit>("患者ID"), Qt::Key_Return);
    QScrollBar *bar = s.c<QScrollBar>("VScroll");
    int value = 1;
    for (auto _ : state) {
        value = value == 1 ? 2 : 1;
        bar->setValue(value);
    }
}
BENCHMARK(ScrollStep)->Unit(benchmark::kMillisecond);

} // namespace
