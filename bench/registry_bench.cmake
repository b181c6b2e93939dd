kb_add_benchmark(registry_bench SOURCES registry_bench.cpp DEPS kb_platform)
