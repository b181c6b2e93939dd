# One helper per kind of target, so that standard, warnings and test platform live in one place.

function(kb_apply_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  target_compile_definitions(${target} PUBLIC SQLITE_HAS_CODEC)
endfunction()

# kb_add_library(name SOURCES ... [DEPS ...])
function(kb_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  kb_apply_defaults(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kb_add_program(target OUTPUT_NAME name SOURCES ... [DEPS ...])
# Programs land in build/bin so that the set-up tool can copy them into Exe/.
function(kb_add_program name)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kb_apply_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  # The run command builds only the programs (target kb_programs).
  set_property(GLOBAL APPEND PROPERTY KB_PROGRAMS ${name})
endfunction()

option(KB_TESTS_PER_CASE "Register every GoogleTest case as a CTest test of its own (one process each) instead of one test per test program or shard" OFF)

# kb_add_test(name SOURCES ... [DEPS ...] [GUI] [SHARDS n])
# GUI tests run on the offscreen platform with the IPA fonts. A test program is
# one CTest test, or n tests that each run every n-th case (GoogleTest's
# sharding), so that the long programs spread over the cores: a process per case
# costs more than the cases themselves under the sanitizers. With
# -DKB_TESTS_PER_CASE=ON every case is a CTest test of its own.
function(kb_add_test name)
  cmake_parse_arguments(ARG "GUI" "SHARDS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kb_apply_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  # Under the sanitizers the tests' own files are compiled without optimisation:
  # the instrumented libraries are what the tests check, and a test file's long
  # functions take half the build's time to optimise.
  if(KB_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  # Tests find their fixtures (templates, SQL) in the source tree.
  target_compile_definitions(${name} PRIVATE KERBORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(env "")
  if(ARG_GUI)
    set(env QT_QPA_PLATFORM=offscreen)
  endif()
  if(KB_TESTS_PER_CASE)
    if(env)
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT ${env})
    else()
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
    endif()
    return()
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(i RANGE ${last})
    set(test ${name})
    if(ARG_SHARDS GREATER 1)
      set(test ${name}.shard${i})
    endif()
    add_test(NAME ${test} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${test} PROPERTIES
                         ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()

# kb_add_benchmark(name SOURCES ... [DEPS ...])
function(kb_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kb_apply_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# kb_add_fuzzer(name SOURCES ... [DEPS ...]) — only in a KB_SANITIZE build.
# The target lands in build/fuzz, linked with libFuzzer in a KB_FUZZ build and
# with the replay driver otherwise. A test runs it once over every file of its
# seed corpus fuzz/corpus/<name> (no fuzzing: each file is one input).
function(kb_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kb_apply_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  if(KB_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  file(GLOB seeds CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name}/*)
  if(NOT seeds)
    message(FATAL_ERROR "fuzz target ${name} has no seed corpus in fuzz/corpus/${name}")
  endif()
  add_test(NAME ${name}.corpus COMMAND ${name} ${seeds})
  set_tests_properties(${name}.corpus PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen LABELS fuzz)
endfunction()
