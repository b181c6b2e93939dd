# A tool, not a benchmark: records every print-window document of the demo
# patients as PDF files, for comparing the prints of two builds
# (scripts/compare-sheet-prints.sh).
add_executable(sheet_print_record sheet_print_record.cpp)
kb_apply_defaults(sheet_print_record)
target_link_libraries(sheet_print_record PRIVATE kb_sheet_screen kb_sheet_print kb_testsupport Qt6::Test)
target_compile_definitions(sheet_print_record PRIVATE KERBORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
set_target_properties(sheet_print_record PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
