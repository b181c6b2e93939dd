kb_add_benchmark(calendar_page_bench SOURCES calendar_page_bench.cpp DEPS kb_sheet_screen kb_testsupport Qt6::Test)
