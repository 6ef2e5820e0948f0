#pragma once
// Where the running program lives. The daily log folder and Config.ini sit
// beside the program, so both are found from here.
#include <filesystem>
#include <string>

namespace orvex {

// The program's executable (/proc/self/exe), unless overridden.
std::filesystem::path ProgramPath();
std::filesystem::path ProgramFolder();
// File name without its extension ("Orvex" for /opt/orvex/Orvex).
std::string ProgramBaseName();

// Makes the functions above answer for another executable path, as if the
// program had been installed there; an empty path restores the real one.
// Meant for tests and tools that act on behalf of an installation.
void SetProgramPathOverride(const std::filesystem::path& path);

}  // namespace orvex
