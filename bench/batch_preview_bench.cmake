# The batch preview started afresh in a process of its own, for the memory
# and the Work.mdb lock of a large month's preview.
add_executable(batch_preview_run batch_preview_run.cpp)
kb_apply_defaults(batch_preview_run)
target_link_libraries(batch_preview_run PRIVATE kb_batch_headless kb_batch kb_common kb_platform kb_report Qt6::Widgets)
set_target_properties(batch_preview_run PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)

kb_add_benchmark(batch_preview_bench SOURCES batch_preview_bench.cpp DEPS kb_common kb_platform kb_testsupport Qt6::Core)
target_compile_definitions(batch_preview_bench PRIVATE KERBORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                       PREVIEW_RUN="$<TARGET_FILE:batch_preview_run>")
add_dependencies(batch_preview_bench batch_preview_run)
