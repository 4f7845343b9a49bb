# Entries that run inside the test desktop (scripts/desktop). Each is a whole desktop: the X server
# drawing, the program or test, and web processes painting in software. Counted as one processor each,
# as many ran beside each other as the machine has cores, and on a loaded machine whole runs outlasted
# their time limits; so every one counts as two.
#
#   tovenix_desktop_test(<name> [TIMEOUT <seconds>] [LABELS <label>...] [DESKTOP <option>...]
#                        COMMAND <command> [<argument>...])
#
# DESKTOP passes options to scripts/desktop (--size, --binary, --dpi, ...). LABELS defaults to e2e.
# An entry that runs a test program ($<TARGET_FILE:name> --gtest_filter=...) names the suites of that
# program that need the desktop: this is the one list of them. The program's unit entries leave them
# out (tests/CMakeLists.txt), and any other test that skips there fails its entry. Entries that expect
# the desktop to fail (they test the harness) name no such suite.
# At the end of the directory that defines it (after any later change of its time limit), the entry
# gets its processor count and hands the desktop a time limit of its own a little below CTest's: CTest
# kills the harness outright at its limit, while the desktop's limit lets the harness photograph the
# screen, keep the run's folder and clean up.
function(tovenix_desktop_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "LABELS;DESKTOP;COMMAND")
  if(NOT arg_COMMAND)
    message(FATAL_ERROR "tovenix_desktop_test(${name}): no COMMAND")
  endif()
  if(NOT arg_LABELS)
    set(arg_LABELS e2e)
  endif()
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/desktop ${arg_DESKTOP} -- ${arg_COMMAND})
  if(NOT "--expect-failure" IN_LIST arg_DESKTOP)
    tovenix_name_desktop_suites(${arg_COMMAND})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}")
  if(arg_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
  # Deferred calls read their arguments when they run: the name is written into the call now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL tovenix_seal_desktop_test [[${name}]])")
endfunction()

function(tovenix_seal_desktop_test name)
  get_test_property(${name} TIMEOUT timeout)
  if(NOT timeout)
    set(timeout ${DART_TESTING_TIMEOUT})
  endif()
  # Fifteen seconds are left between the two: enough to photograph, keep and clean up.
  math(EXPR limit "${timeout} - 15")
  set_tests_properties(${name} PROPERTIES PROCESSORS 2)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "TOVENIX_DESKTOP_TIME_LIMIT=${limit}")
endfunction()

# Adds the positive patterns of a test program's desktop filter to the program's desktop suites.
function(tovenix_name_desktop_suites program)
  if(NOT program MATCHES "^\\$<TARGET_FILE:([^>]+)>$")
    return()
  endif()
  set(target ${CMAKE_MATCH_1})
  foreach(argument IN LISTS ARGN)
    if(argument MATCHES "^--gtest_filter=([^-]*)")
      string(REPLACE ":" ";" patterns "${CMAKE_MATCH_1}")
      set_property(GLOBAL APPEND PROPERTY TOVENIX_DESKTOP_SUITES_${target} ${patterns})
    endif()
  endforeach()
endfunction()
