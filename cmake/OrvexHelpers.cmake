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

# orvex_e2e_test(<name> SOURCES ... PROGRAMS NAME=target... DEPENDS ... [TIMEOUT s]):
# an end-to-end test program over the windows harness. Each PROGRAMS entry
# becomes ORVEX_<NAME>_EXE, the path of that target's file; the real host
# and its web extension are always built first. Cases run one at a time
# (they share the X server's focus), labelled "e2e".
function(orvex_e2e_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;PROGRAMS;DEPENDS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 180)
  endif()
  set(harness ${CMAKE_SOURCE_DIR}/tests/host/e2e/windows)
  add_executable(${name} ${T_SOURCES} ${harness}/harness.cpp)
  target_include_directories(${name} PRIVATE ${harness})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(programs ORVEX_HOST_EXE="$<TARGET_FILE:Orvex>")
  set(targets Orvex orvex-webext)
  foreach(entry IN LISTS T_PROGRAMS)
    string(REPLACE "=" ";" parts ${entry})
    list(GET parts 0 key)
    list(GET parts 1 target)
    list(APPEND programs ORVEX_${key}_EXE="$<TARGET_FILE:${target}>")
    list(APPEND targets ${target})
  endforeach()
  target_compile_definitions(${name} PRIVATE ${programs}
    ORVEX_E2E_PAGES_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    ORVEX_E2E_PACKAGES_DIR="${CMAKE_CURRENT_BINARY_DIR}/packages"
    ORVEX_E2E_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/work")
  add_dependencies(${name} ${targets} ${T_DEPENDS})
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES LABELS e2e TIMEOUT ${T_TIMEOUT} RUN_SERIAL TRUE
    DISCOVERY_TIMEOUT 60)
endfunction()
