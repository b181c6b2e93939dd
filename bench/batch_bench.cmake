kb_add_benchmark(batch_bench SOURCES batch_bench.cpp DEPS kb_batch kb_schema kb_testsupport Qt6::Widgets)
target_compile_definitions(batch_bench PRIVATE KERBORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
