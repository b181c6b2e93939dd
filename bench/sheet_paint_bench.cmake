kb_add_benchmark(sheet_paint_bench SOURCES sheet_paint_bench.cpp DEPS kb_sheet_screen kb_testsupport Qt6::Test)
