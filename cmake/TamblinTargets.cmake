# Helpers shared by the folders' CMakeLists.

# tamblin_library(NAME DIRS dir... [LIBS lib...])
# A static library of every .cc file directly inside the given folders.
function(tamblin_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cc)
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# tamblin_test(NAME DIRS dir... LIBS lib... [DISPLAY [SHARDS n]])
# One GoogleTest binary of every *_test.cc inside the given folders. Tests of a
# DISPLAY binary run on an X server of their own (tests/support/own_display)
# and carry the label "display", so that the sanitizer run can leave them out.
function(tamblin_test name)
  cmake_parse_arguments(ARG "DISPLAY" "SHARDS" "DIRS;LIBS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cc)
    list(APPEND sources ${found})
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE test_support ${ARG_LIBS} GTest::gmock)
  if(ARG_DISPLAY)
    # Each binary on an X server of its own, which no other can take, so
    # that the display binaries run side by side.
    tamblin_display_test(${name} "" "${ARG_SHARDS}" $<TARGET_FILE:${name}>)
  else()
    gtest_discover_tests(${name}
      PROPERTIES ENVIRONMENT "TAMBLIN_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# tamblin_display_test(NAME OWN_DISPLAY_OPTIONS SHARDS PROGRAM [ARGUMENTS...])
# PROGRAM, a GoogleTest binary, on an X server of its own. With SHARDS above
# 1, as that many tests, each running its share of the binary's tests on a
# server of its own (GoogleTest's sharding), side by side: a binary that
# works real windows takes minutes, and one run of it must stay well within
# a test's time limit.
function(tamblin_display_test name own_display_options shards)
  set(command ${PROJECT_SOURCE_DIR}/tests/support/own_display ${own_display_options} ${ARGN})
  if(NOT shards OR shards LESS 2)
    add_test(NAME ${name} COMMAND ${command})
    set_tests_properties(${name} PROPERTIES LABELS display)
    return()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${name}_${index} COMMAND ${command})
    set_tests_properties(${name}_${index} PROPERTIES LABELS display
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()
