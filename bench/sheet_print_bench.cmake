kb_add_benchmark(sheet_print_bench SOURCES sheet_print_bench.cpp DEPS kb_sheet_screen kb_sheet_print kb_testsupport Qt6::Test)
target_compile_definitions(sheet_print_bench PRIVATE KERBORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
