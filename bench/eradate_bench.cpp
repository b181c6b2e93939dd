// Reading typed era dates: a real date text, and long repetitive texts that
// must be refused in time linear in their length (the items per second stay
// flat as the length grows).
#include "common/eradate.h"

#include <benchmark/benchmark.h>

namespace {

// Each reading as the first of its text: the readings kept are forgotten.
void BM_ParseEraDateTypical(benchmark::State &state)
{
    const QString text = QStringLiteral("令和元年5月1日");
    for (auto _ : state) {
        kb::ForgetEraDateReadings();
        benchmark::DoNotOptimize(kb::ParseEraDate(text, true));
    }
}
BENCHMARK(BM_ParseEraDateTypical);

// The same text read again, as a print reads a month's dates.
void BM_ParseEraDateKept(benchmark::State &state)
{
    const QString text = QStringLiteral("令和元年5月1日");
    for (auto _ : state)
        benchmark::DoNotOptimize(kb::ParseEraDate(text, true));
}
BENCHMARK(BM_ParseEraDateKept);

// A text of about range(0) characters that no date form accepts, though its
// start looks like one: every star of the patterns has many places to stop.
void longText(benchmark::State &state, const QString &start)
{
    const QString text = start + QStringLiteral("月1").repeated(state.range(0) / 2);
    for (auto _ : state) {
        kb::ForgetEraDateReadings();
        benchmark::DoNotOptimize(kb::ParseEraDate(text, false));
    }
    state.SetItemsProcessed(state.iterations() * text.size());
    state.SetComplexityN(text.size());
}

void BM_ParseEraDateLongWesternText(benchmark::State &state)
{
    longText(state, QStringLiteral("2019年1"));
}
BENCHMARK(BM_ParseEraDateLongWesternText)->RangeMultiplier(4)->Range(1 << 10, 1 << 17)->Complexity();

void BM_ParseEraDateLongEraText(benchmark::State &state)
{
    longText(state, QStringLiteral("R1年1"));
}
BENCHMARK(BM_ParseEraDateLongEraText)->RangeMultiplier(4)->Range(1 << 10, 1 << 17)->Complexity();

} // namespace
