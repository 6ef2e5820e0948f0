# Small helpers shared by the folders' CMakeLists.

# orvex_sources(<var> <dir>...): every .cpp below the given folders.
function(orvex_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# orvex_unit_test(<name> SOURCES ... LIBS ...): a GoogleTest executable whose
# cases are registered one by one with ctest, labelled "unit".
function(orvex_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # gtest_discover_tests flattens its properties, so a second label would be
  # read as a property name and swallow the time-out after it. The areas are
  # told apart by their programs' names instead (ctest -R).
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES LABELS unit TIMEOUT 120
    DISCOVERY_TIMEOUT 60)
endfunction()
