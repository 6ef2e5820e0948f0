# Instrumented builds, each in a folder of its own (scripts/test --sanitize,
# scripts/fuzz). The flags go on every target of the tree, so the libraries
# under test are checked as well as the programs that drive them, with one
# exception: the web extension. WebKit loads it into its own web process,
# which is not built with the sanitizers, and a sanitized module cannot run
# there (its runtime must be the first library a process loads). So the
# extension, and a copy of the wire library made for it, stay plain.

option(ORVEX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ORVEX_BUILD_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)

set(ORVEX_SANITIZER_COMPILE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
set(ORVEX_SANITIZER_LINK_FLAGS -fsanitize=address,undefined)

if(ORVEX_BUILD_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "ORVEX_BUILD_FUZZ needs clang (CC=clang CXX=clang++): libFuzzer is part of it")
endif()

# Every target defined below `dir`, in any folder.
function(orvex_targets_below dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    orvex_targets_below(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Runs once every folder has been read (deferred to the end of the top level).
function(orvex_apply_sanitizers)
  set(compile_flags ${ORVEX_SANITIZER_COMPILE_FLAGS})
  if(ORVEX_SANITIZE AND NOT ORVEX_BUILD_FUZZ)
    # WebKit and JavaScriptCore are built without RTTI, and they call the
    # standard library's out-of-line template functions (shared_ptr's
    # release, for one) that the program defines too: the program's copy,
    # with its vptr check, is the one that runs, and finds no type
    # information on WebKit's objects. The check would fail on every such
    # call, so the window tests' host runs without it.
    list(APPEND compile_flags -fno-sanitize=vptr)
  endif()
  if(ORVEX_BUILD_FUZZ)
    # Coverage feedback for every library; the fuzz programs add the
    # libFuzzer runtime when they link.
    list(APPEND compile_flags -fsanitize=fuzzer-no-link)
  endif()
  orvex_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(plain)
  if(TARGET orvex-webext)
    get_target_property(wire_sources orvex_wire SOURCES)
    get_target_property(wire_dir orvex_wire SOURCE_DIR)
    list(TRANSFORM wire_sources PREPEND ${wire_dir}/ REGEX "^[^/]")
    add_library(orvex_wire_plain STATIC ${wire_sources})
    target_include_directories(orvex_wire_plain PUBLIC ${CMAKE_SOURCE_DIR})
    get_target_property(webext_libs orvex-webext LINK_LIBRARIES)
    list(TRANSFORM webext_libs REPLACE "^orvex_wire$" orvex_wire_plain)
    set_property(TARGET orvex-webext PROPERTY LINK_LIBRARIES ${webext_libs})
    list(APPEND plain orvex-webext orvex_wire_plain)
  endif()
  # Loaded into web processes too, which carry no sanitizer runtime.
  if(TARGET orvex-mediasrc)
    list(APPEND plain orvex-mediasrc)
  endif()
  foreach(target IN LISTS targets)
    if(target IN_LIST plain)
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
      target_compile_options(${target} PRIVATE ${compile_flags})
    elseif(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      target_compile_options(${target} PRIVATE ${compile_flags})
      target_link_options(${target} PRIVATE ${ORVEX_SANITIZER_LINK_FLAGS})
    endif()
  endforeach()
endfunction()

if(ORVEX_SANITIZE OR ORVEX_BUILD_FUZZ)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orvex_apply_sanitizers)
endif()
