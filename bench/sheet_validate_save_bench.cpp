// The save of a full patient sheet through the offscreen windows, over a month
// of 500 sheets: the five check stages on the four sheet windows (30 home-visit
// places, 31 treated days with a place each, both body charts, the consent
// period) and the transaction that rewrites the seven tables. No box is shown:
// every check passes and no question is asked.
#include "sheet/pages/insurancefrm.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/pages/techniquefrm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/sheetseams.h"

#include <QAbstractButton>

#include "bench/sheetbench.h"

#include <benchmark/benchmark.h>

namespace {

// Lets the benchmark function below use the short name too. It aborts the program, so callers may
// rely on it not returning.
void fail(const char *what) { SheetScreen::fail(what); }

// The base constructor has already filled the database and started the window when this one runs;
// fill() then enters a complete new sheet and saves it once, untimed.
struct FullSheet : SheetScreen
{
    FullSheet()
    {
        // Installed before fill(), so a box during the entry or the first save also ends the run
        // instead of being answered unnoticed.
        kb::MessageService::setResponder([](const kb::MessageRequest &r) {
            fprintf(stderr, "unexpected box %s: %s\n", qPrintable(r.title), qPrintable(r.text));
            std::abort();
            // Never reached, but it gives the lambda the return type a responder needs.
            return kb::MsgResult::Ok;
        });
        fill();
    }

    // Finds a widget by object name at any depth below the page. The name must exist there,
    // because the callers use the result unchecked.
    template<typename T> static T *on(QWidget *page, const QString &name) { return page->findChild<T *>(name); }
    static void pick(QComboBox *list, const QString &text)
    {
        // findText matches the whole text by default, so "2" does not pick an item such as "12".
        const int at = list->findText(text);
        if (at < 0)
            fail(qPrintable(QStringLiteral("no item ") + text));
        list->setCurrentIndex(at);
    }
    // Fills the four widgets whose names are the prefix plus 年号, 年, 月 and 日; an empty prefix
    // reaches the main window's own date. The year counts within the era, so 令和 6 is 2024.
    static void date(QWidget *page, const QString &prefix, const QString &era, int y, int m, int d)
    {
        pick(on<QComboBox>(page, prefix + QStringLiteral("年号")), era);
        on<QLineEdit>(page, prefix + QStringLiteral("年"))->setText(QString::number(y));
        on<QLineEdit>(page, prefix + QStringLiteral("月"))->setText(QString::number(m));
        on<QLineEdit>(page, prefix + QStringLiteral("日"))->setText(QString::number(d));
    }

    void fill()
    {
        using namespace kb::sheet;
        chooseMode(0);
        if (!window->editing())
            fail("no new sheet");
        c<QLineEdit>("患者名")->setText(QStringLiteral("岬野 花子"));
        c<QLineEdit>("カナ")->setText(QStringLiteral("ﾐｻｷﾉ ﾊﾅｺ"));
        date(window.get(), QString(), QStringLiteral("昭和"), 20, 5, 12);
        c<QAbstractButton>("Opt_マッサージ")->click();
        pick(c<QComboBox>("マッサージ部位数"), QStringLiteral("5"));
        pick(c<QComboBox>("マッサージ部位数2"), QStringLiteral("2"));
        c<QAbstractButton>("Chk_変右上肢")->setChecked(true);
        c<QAbstractButton>("Opt_往療あり")->click();
        c<QAbstractButton>("Chk_往療理由1")->setChecked(true);
        c<QLineEdit>("距離_施術所")->setText(QStringLiteral("20"));
        for (int row = 1; row <= 30; ++row) {
            // An UPDATE changes nothing where no row exists, so the new sheet must have its 30
            // rows by now. The distances run from 1.0 (row 9) to 9.0 (row 8).
            window->workDb().exec(QStringLiteral("UPDATE [W_往療] SET [前患家名]=?,[住所]=?,[距離]=? WHERE [行]=?"),
                                  QStringLiteral("往療先 %1").arg(row), QStringLiteral("汐見市港町%1").arg(row),
                                  1.0 + row % 9, row);
        }
        // The rows were changed directly in the work database, so the list is cleared and shown
        // again to bring the screen in line with them.
        window->往療クリア();
        window->往療表示();

        SickFrm *sick = window->pages().sick();
        sick->傷病名()->setEditText(QStringLiteral("腰痛症"));
        date(sick, QStringLiteral("初療"), QStringLiteral("令和"), 6, 10, 1);
        date(sick, QStringLiteral("同意"), QStringLiteral("令和"), 6, 9, 30);
        // The period runs from 2024-10-01 to 2025-03-31, so it covers the tally month set below,
        // and the consent is dated the day before it starts.
        date(sick, QStringLiteral("同意加療期間_自"), QStringLiteral("令和"), 6, 10, 1);
        date(sick, QStringLiteral("同意加療期間_至"), QStringLiteral("令和"), 7, 3, 31);
        on<QLineEdit>(sick, QStringLiteral("同意医師名"))->setText(QStringLiteral("汐見 一郎"));

        PrepareInsuranceForm(*window);
        InsuranceFrm *card = window->pages().insurance();
        for (const char *box : {"Chk_前体幹", "Chk_後右肩", "Chk_前左腕", "Chk_前右足", "Chk_後左足", "Chk_前体幹2", "Chk_前右腕2"})
            on<QAbstractButton>(card, QString::fromUtf8(box))->setChecked(true);

        PrepareTechniqueForm(*window);
        TechniqueFrm *t = window->pages().technique();
        t->setTallyMonth(QDate(2024, 10, 1));
        t->提出回数()->setText(QStringLiteral("1"));
        for (int i = 0; i < t->dayCount(); ++i) {
            const TechniqueFrm::Day &d = t->day(i);
            t->setTicked(d.施術A, true);
            t->setTicked(d.施術B, i % 2 == 0);
            // Uses items 1 to 30 and never item 0: the first day takes 1, the thirtieth takes 30
            // and the thirty-first takes 1 again.
            d.前患家名->setCurrentIndex(1 + i % 30);
            d.施術者番号->setText(QStringLiteral("0"));
        }
        // With this save done, each timed save replaces a sheet that is already stored, so the
        // first iteration does the same work as the later ones.
        if (kb::sheet::SaveSheet(*window) != 0)
            fail("first save failed");
    }
};

// Nothing is paused: every iteration times a whole SaveSheet call on the same unchanged entries.
void SaveFullSheetThroughWindows(benchmark::State &state)
{
    FullSheet s;
    for (auto _ : state) {
        if (kb::sheet::SaveSheet(*s.window) != 0)
            fail("save failed");
    }
}
BENCHMARK(SaveFullSheetThroughWindows)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main(), which runs the benchmarks registered by every source file linked into this
// program.
BENCHMARK_MAIN();
