# Not a Google Benchmark: a program that makes a started program's first look
# for a character no face draws, counted by first_character_look.sh.
add_executable(first_character_look first_character_look.cpp)
kb_apply_defaults(first_character_look)
target_link_libraries(first_character_look PRIVATE kb_report Qt6::Widgets)
set_target_properties(first_character_look PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
