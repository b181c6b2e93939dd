kb_add_benchmark(formstyle_bench SOURCES formstyle_bench.cpp DEPS kb_formstyle kb_testsupport)
target_compile_definitions(formstyle_bench PRIVATE KERBORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
