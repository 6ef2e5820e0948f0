#pragma once
// Starting programs from a command line and waiting for them.
//
// The command line is split into arguments with SplitCommandLine (POSIX shell
// quoting, no shell runs it); the first names the program, looked up on PATH
// when it has no '/'. Show modes are accepted for the callers' sake and have no
// meaning for a program started here. Error codes are errno values; an exit
// code is the program's, or 128 + the signal that ended it.
#include <cstdint>
#include <string>

namespace orvex::util {

// Gets one piece of output; false ends the current reading pass.
using OutputCallback = bool (*)(const char* data, std::uint32_t size, void* user);

// Starts the program with the caller's handles, environment and folder and
// waits for it without a time limit. Nothing is reported.
void RunAndWait(const std::wstring& commandLine);

// Starts the program with its standard output and error on one pipe, handing
// the output to the callback in pieces of at most chunkSize bytes (not cut at
// line ends), polled every 10 milliseconds while it runs and once more after
// it ends. The child's standard input is an empty pipe. An empty folder is the
// caller's current folder. exitCode receives the exit code. The result is 0
// after an ordinary run, the exit code when the end was noticed between two
// waits, the errno of the last failed pipe read, or the errno of a failed
// start (EINVAL for a command line without arguments or a chunk size of 0).
std::uint32_t RunAndCapture(const std::wstring& commandLine, int showMode,
                            const std::wstring& folder, std::uint32_t chunkSize,
                            OutputCallback callback, void* user, std::uint32_t& exitCode);

// One reading pass over a pipe: reads what waits in it now, in pieces of at
// most chunkSize bytes, and hands each to the callback (when given). False with
// errorCode set when the pipe cannot be asked or read.
bool ReadPipeOutput(int pipeReadFd, std::uint32_t& errorCode, std::uint32_t chunkSize,
                    OutputCallback callback, void* user);

}  // namespace orvex::util
