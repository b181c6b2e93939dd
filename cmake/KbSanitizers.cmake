# Sanitizer builds: every target of the build is instrumented, so that a fault
# in a library shows in the tests of whatever uses it.
#   KB_SANITIZE  AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer;
#                undefined behaviour ends the program like a memory error. The
#                fuzz targets are built too, each replaying its seed corpus as a
#                test through fuzz/replay_main.cpp (any compiler).
#   KB_FUZZ      the fuzz targets with libFuzzer, for fuzzing (clang only);
#                implies KB_SANITIZE and adds libFuzzer's coverage to everything.

if(KB_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KB_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  set(KB_SANITIZE ON CACHE BOOL "" FORCE)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(KB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
