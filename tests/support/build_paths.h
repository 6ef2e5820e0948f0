#pragma once
// A test program's paths into its build and source trees (the programs it
// starts, the pages it serves), looked up by name. Each test file sees them
// as ORVEX_<NAME> macros. The paths themselves differ from clone to clone,
// so they sit in one source generated per test program (orvex_build_paths in
// cmake/OrvexHelpers.cmake) instead of in every file's compile options: the
// files then compile to the same bytes in every clone, and the compiler cache
// fills a fresh clone's build (CI's) from an earlier one.
const char* OrvexBuildPath(const char* name);
