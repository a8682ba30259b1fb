# Helpers shared by every folder's CMakeLists.txt.

# Shared test data of real audio and tag files, beside the repository (tests skip when missing).
get_filename_component(VALMORA_TESTDATA_DIR "${CMAKE_SOURCE_DIR}/../shared/testdata" ABSOLUTE)

# Test programs, the peers and stubs they start, live in build/tests: build/bin is a station
# folder and holds only the programs, the helpers they start and the station skeleton.
set(VALMORA_TEST_OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests)

# valmora_add_test_program(NAME SOURCES ... LIBS ...): a program a test starts (a peer, a stub),
# built beside the tests, where they find it by their own folder.
function(valmora_add_test_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VALMORA_TEST_OUTPUT_DIR})
endfunction()

# valmora_add_test(NAME SOURCES ... LIBS ... [LABELS ...])
# One test executable per area; CTest lists each separately. Tests run headless, with a
# station folder of their own and the shared test data path compiled in. VALMORA_TEST_BIN
# names the folder of the programs (valmora, player, ...).
function(valmora_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VALMORA_TEST_OUTPUT_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} valmora_testsupport GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VALMORA_TESTDATA_DIR="${VALMORA_TESTDATA_DIR}"
    VALMORA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    VALMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_precompile_headers(${name} REUSE_FROM valmora_test_pch)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  # The user's configuration and data folders of each test program are its own, in the build:
  # no test changes the real desktop's settings (default applications, window positions).
  set(home ${CMAKE_BINARY_DIR}/test-home/${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VALMORA_TEST_BIN=${CMAKE_BINARY_DIR}/bin;XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data"
    TIMEOUT 600)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# valmora_add_fuzzer(NAME SOURCES ... LIBS ...): a libFuzzer target, built only with VALMORA_FUZZ.
function(valmora_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT VALMORA_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# valmora_add_bench(NAME SOURCES ... LIBS ...): a benchmark program that prints its figures.
function(valmora_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
