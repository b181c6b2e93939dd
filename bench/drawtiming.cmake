# The first-drawing timer for a real X server (X11 DAMAGE through xcb) and the
# bare Qt window it compares the programs with. Built only where xcb's headers are.
pkg_check_modules(KB_XCB IMPORTED_TARGET xcb)
if(KB_XCB_FOUND)
  add_executable(drawtiming drawtiming/drawtiming.cpp)
  kb_apply_defaults(drawtiming)
  target_link_libraries(drawtiming PRIVATE PkgConfig::KB_XCB)
  set_target_properties(drawtiming PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)

  add_executable(barewindow drawtiming/barewindow.cpp)
  kb_apply_defaults(barewindow)
  target_link_libraries(barewindow PRIVATE Qt6::Widgets)
  set_target_properties(barewindow PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endif()
