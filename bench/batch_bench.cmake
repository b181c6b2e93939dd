kb_add_benchmark(batch_bench SOURCES batch_bench.cpp DEPS kb_batch kb_schema)
