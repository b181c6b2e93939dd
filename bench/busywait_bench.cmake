kb_add_benchmark(busywait_bench SOURCES busywait_bench.cpp DEPS kb_common)
