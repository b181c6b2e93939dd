// The search dialogs over realistic amounts of data, offscreen: the patient
// search's first F1 and a page step deep in a month of 5,000 sheets, the postal
// lookup over 125,000 addresses, the home-visit lookup's opening over 2,000 sheets.
#include "common/patient_frm.h"
#include "platform/messageservice.h"
#include "sheet/lookups/numberlookups.h"
#include "sheet/lookups/ouryoid_frm.h"
#include "testsupport/testsupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>

#include "bench/benchapp.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A month with `sheets` sheets of institution 1 (and a tenth as many of institution 2).
struct Month
{
    // Declared before db, so the connection is destroyed first and the install it was opened from
    // afterwards.
    kb::test::TestInstall install;
    kb::Database db;

    explicit Month(int sheets)
    {
        db = install.openMonth();
        kb::WriteTransaction rows(db);
        // For 5000 sheets the total is 5500: IDs 0001 to 5000 get institution 1, and 5001 to 5500
        // get institution 2.
        const int total = sheets + sheets / 10;
        for (int k = 1; k <= total; ++k) {
            const QString id = QStringLiteral("%1").arg(k, 4, 10, QLatin1Char('0'));
            // The reading's number is scattered against the ID: 7919 is prime and does not divide
            // the totals used here, so each value below the total comes up once. With 5500 rows,
            // sheet 1 gets 2419 and sheet 2 gets 4838.
            db.exec(QStringLiteral("INSERT INTO [E_受療者票] (患者ID,患者名,ﾌﾘｶﾞﾅ,施術種別,保険種別ｺｰﾄﾞ,機関ID) "
                                   "VALUES (?,?,?,?,?,?)"),
                    id, QStringLiteral("患者 %1").arg(k), QStringLiteral("ｶﾝｼﾞｬ %1").arg((k * 7919) % total),
                    k % 2, 1 + k % 9, k <= sheets ? 1 : 2);
            db.exec(QStringLiteral("INSERT INTO [E_受療者票（保険証）] (患者ID,住所) VALUES (?,?)"), id,
                    QStringLiteral("岬野県汐見市港町%1丁目%2番地").arg(k % 9 + 1).arg(k % 40 + 1));
        }
        rows.commit();
    }
};

void PatientFirstF1(benchmark::State &state)
{
    benchApplication();
    Month month(5000);
    // Each pass times creating, showing and unloading the dialog; filling the month happens before
    // the loop and is not timed.
    for (auto _ : state) {
        kb::Patient_Frm *dialog = kb::Patient_Frm::instance(month.db, 1);
        dialog->show();
        benchmark::DoNotOptimize(dialog);
        kb::Patient_Frm::unload();
    }
}
BENCHMARK(PatientFirstF1)->Unit(benchmark::kMillisecond);

void PatientPageStepAt4990(benchmark::State &state)
{
    benchApplication();
    Month month(5000);
    kb::Patient_Frm *dialog = kb::Patient_Frm::instance(month.db, 1);
    dialog->show();
    auto *scroll = dialog->findChild<QScrollBar *>(QStringLiteral("VScroll"));
    // A scroll bar reports a change only when its value differs, so the position alternates
    // between two neighbours; setting 4990 again would time nothing.
    int position = 4990;
    for (auto _ : state) {
        scroll->setValue(position);
        position = position == 4990 ? 4989 : 4990;
    }
    // Unloaded while month is still alive, because the dialog was given its database.
    kb::Patient_Frm::unload();
}
BENCHMARK(PatientPageStepAt4990)->Unit(benchmark::kMillisecond);

// 125,000 addresses: ten prefectures, fifty cities, 250 towns with block
// numbers, so each prefecture and city pair stands 250 times.
struct PostalTable
{
    kb::test::TestInstall install;
    kb::Database work;

    PostalTable()
    {
        work = install.openWork();
        const QStringList prefectures = {"北海道", "青森県", "岩手県", "宮城県", "秋田県",
                                         "山形県", "福島県", "茨城県", "栃木県", "岬野県"};
        kb::WriteTransaction rows(work);
        // The INSERT names no columns, so the three values must follow the table's own column
        // order.
        kb::Statement insert = work.prepare(QStringLiteral("INSERT INTO [M_郵便番号] VALUES (?,?,?)"));
        for (int i = 0; i < 125000; ++i) {
            // The digits of i pick the parts: 79 gives 岬野県, 第7市 and 中央町0丁目, and 579 gives the same
            // city with 中央町1丁目. No address repeats.
            const QString address = prefectures.at(i % 10) + QStringLiteral("第%1市").arg((i / 10) % 50)
                                    + QStringLiteral("中央町%1丁目").arg(i / 500);
            // The statement is prepared once and reused, so it has to be reset before new values
            // are bound.
            insert.reset();
            // Number 12345 becomes 012-2345.
            insert.bindAll(QStringLiteral("%1-%2").arg(i / 1000, 3, 10, QLatin1Char('0')).arg(i % 10000, 4, 10, QLatin1Char('0')),
                           address, QStringLiteral("ﾁｭｳｵｳﾁｮｳ"));
            insert.exec();
        }
        rows.commit();
    }
};

void ZipSearchWithFirstPage(benchmark::State &state)
{
    benchApplication();
    PostalTable postal;
    kb::sheet::NO_Zip_Frm dialog(postal.work);
    dialog.show();
    // The 第 directly before the 7 keeps 第17市 and the like from matching.
    dialog.findChild<QLineEdit *>(QStringLiteral("住所"))->setText(QStringLiteral("岬野県第7市"));
    for (auto _ : state)
        dialog.検索開始();
    // The matches are i = 79, 579 and so on in steps of 500, which makes 250 below 125000. Another
    // count means the loop timed a different search.
    if (dialog.hitCount() != 250)
        state.SkipWithError("unexpected hit count");
}
BENCHMARK(ZipSearchWithFirstPage)->Unit(benchmark::kMillisecond);

void ZipPageStep(benchmark::State &state)
{
    benchApplication();
    PostalTable postal;
    kb::sheet::NO_Zip_Frm dialog(postal.work);
    dialog.show();
    dialog.findChild<QLineEdit *>(QStringLiteral("住所"))->setText(QStringLiteral("岬野県第7市"));
    // The search runs once before the loop, so only the scrolling is timed.
    dialog.検索開始();
    auto *scroll = dialog.findChild<QScrollBar *>(QStringLiteral("VScroll"));
    // Both positions lie below the 250 hits, and they differ so that each setValue() is a real
    // change.
    int position = 200;
    for (auto _ : state) {
        scroll->setValue(position);
        position = position == 200 ? 215 : 200;
    }
}
BENCHMARK(ZipPageStep)->Unit(benchmark::kMillisecond);

void OuryoOpening(benchmark::State &state)
{
    benchApplication();
    Month month(2000);
    for (auto _ : state) {
        // The dialog is built but not shown, and its destruction at the end of each pass counts in
        // the time.
        auto dialog = std::make_unique<kb::sheet::OuryoID_Frm>(month.db, 1);
        benchmark::DoNotOptimize(dialog.get());
    }
}
BENCHMARK(OuryoOpening)->Unit(benchmark::kMillisecond);

} // namespace
