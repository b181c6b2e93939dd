# Not a Google Benchmark: a program that starts another under a real display
# and times its first drawing (see the file's head).
add_executable(first_paint_probe first_paint_probe.cpp)
kb_apply_defaults(first_paint_probe)
target_link_libraries(first_paint_probe PRIVATE kb_testsupport Qt6::Core)
set_target_properties(first_paint_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
