kb_add_benchmark(eradate_bench SOURCES eradate_bench.cpp DEPS kb_common)
