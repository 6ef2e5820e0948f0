#pragma once
// Runs a piece of work in a forked child whose address space may grow only so
// far, and reports how it ended. For work whose memory a stranger's input
// decides before anything can be checked (an archive reader that sizes its
// tables from counts the archive declares): the child pays for a lie, the
// calling process never does.

#include <cstdint>
#include <functional>
#include <string>

namespace orvex {

struct CappedChildResult {
  enum class Outcome {
    Succeeded,    // the work answered no error text
    Failed,       // the work answered an error text (in Text)
    OutOfMemory,  // the work ran out of its room or died on the way
  };
  Outcome Result = Outcome::OutOfMemory;
  std::string Text;
};

// What the work answers: empty on success, else why it failed.
// `outOfMemory` set tells the caller the failure was the ceiling's.
using CappedWork = std::function<std::string(bool& outOfMemory)>;

// Forks, lets the child's address space grow by at most `ceilingBytes` beyond
// what the process maps now, runs `work` there and waits for it. The child
// never returns into the caller's code: it ends with _exit, its standard
// error goes nowhere (an allocator that dies says so there), and a
// sanitizer's death hook is cleared so a fuzzer does not take the child's
// end for its own. Throws std::runtime_error when no child can be made.
CappedChildResult RunCappedInChild(std::uint64_t ceilingBytes, const CappedWork& work);

}  // namespace orvex
