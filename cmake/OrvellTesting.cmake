# Test helpers shared by every folder.
#
# orvell_add_test_executable(NAME <target> SOURCES <files...> LIBS <libs...> [ENV <variables...>])
#   builds one GoogleTest program and registers each of its tests with CTest
#   (each with the suite's time guard, ORVELL_TEST_GUARD).
#   The fixtures folder is passed in ORVELL_TESTDATA; a test that needs
#   something this machine lacks calls GTEST_SKIP(). Every program links
#   orvell_testing (orvell-platform/testing: scratch folders, scoped
#   environment variables, tools run, log lines read back). Programs run on
#   the device testbeds (testdata/devices/run) get the input fan-out
#   library through ORVELL_TESTBED_FANOUT.
# A test's time limit only ends a test that is stuck: every test waits for
# the events it needs, and on a machine busy with other work (CI shares its
# cores) a long test takes several times its quiet time. One guard for the
# whole suite, generous.
set(ORVELL_TEST_GUARD 900)

find_package(GTest REQUIRED)
# Every program that links GoogleTest, by whatever path (orvell_testing, a
# harness, GTest::gtest named itself), is a test program and gets the
# environment's guard (orvell-platform/testing/environ_guard.cpp): the guard
# comes with GoogleTest, not with a list a new program could be left off.
set_property(TARGET GTest::gtest APPEND PROPERTY INTERFACE_LINK_LIBRARIES orvell_environ_guard)
include(GoogleTest)
enable_testing()

# A test whose program stands on a device testbed (it links the testbed
# library or the apps' end-to-end harness) starts umockdev, Qt, the fan-out's
# replayers and often tesseract at once, and sixteen of them starting together
# on a busy machine only make each other miss their waits: each counts as two
# of CTest's jobs, so at most half of them run at once.
set(ORVELL_TESTBED_PROCESSORS 2)
function(gtest_discover_tests target)
  get_target_property(libs ${target} LINK_LIBRARIES)
  set(more "")
  if(libs MATCHES "(^|;)(orvell_testbed|velmar_ui_app_testing)(;|$)")
    set(more PROPERTIES PROCESSORS ${ORVELL_TESTBED_PROCESSORS})
  endif()
  _gtest_discover_tests(${target} ${ARGN} ${more})
endfunction()

function(orvell_add_test_executable)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} orvell_testing GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    ORVELL_TESTDATA="${ORVELL_TESTDATA}"
    ORVELL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(${T_NAME} orvell_input_fanout orvell_testbed_fb orvell_testbed_crash)
  # The fan-out library's path goes in a property of its own: a second
  # variable in ENVIRONMENT's list would not survive the discovery.
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT_MODIFICATION
                 "ORVELL_TESTBED_FANOUT=set:${CMAKE_BINARY_DIR}/testbed/liborvell_input_fanout.so"
               ENVIRONMENT "ORVELL_TESTDATA=${ORVELL_TESTDATA};${T_ENV}"
               TIMEOUT ${ORVELL_TEST_GUARD})
endfunction()
