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

# tamblin_test(NAME DIRS dir... LIBS lib... [DISPLAY])
# One GoogleTest binary of every *_test.cc inside the given folders. Tests of a
# DISPLAY binary run on an X server of their own (tests/support/own_display)
# and carry the label "display", so that the sanitizer run can leave them out.
function(tamblin_test name)
  cmake_parse_arguments(ARG "DISPLAY" "" "DIRS;LIBS" ${ARGN})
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
    add_test(NAME ${name}
      COMMAND ${PROJECT_SOURCE_DIR}/tests/support/own_display $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS display)
  else()
    gtest_discover_tests(${name}
      PROPERTIES ENVIRONMENT "TAMBLIN_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
