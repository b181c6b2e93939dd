kb_add_benchmark(sheet_screen_bench SOURCES sheet_screen_bench.cpp DEPS kb_sheet_screen kb_testsupport Qt6::Test)
