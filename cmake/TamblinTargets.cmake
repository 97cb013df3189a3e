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
# DISPLAY binary run under xvfb-run and carry the label "display", so that the
# sanitizer run can leave them out.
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
    add_test(NAME ${name} COMMAND xvfb-run -a $<TARGET_FILE:${name}>)
    # xvfb-run -a picks a free server number and then starts it: two that
    # start together can pick the same one, and the second fails. One
    # server at a time; the other tests still run beside it.
    set_tests_properties(${name} PROPERTIES LABELS display RESOURCE_LOCK xvfb_server)
  else()
    gtest_discover_tests(${name}
      PROPERTIES ENVIRONMENT "TAMBLIN_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
