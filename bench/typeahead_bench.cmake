kb_add_benchmark(typeahead_bench SOURCES typeahead_bench.cpp DEPS kb_common Qt6::Test)
