#pragma once
// One download per target path at a time. Two downloads to the same path
// would share the "~" backup name: the second would move the first's
// half-written file over the earlier file's backup, and the earlier file
// would be lost. So a second download to a path waits until the first has
// finished (its result then becomes the second's earlier file).
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

namespace orvex::network {

class TargetLocks {
 public:
  static TargetLocks& Instance();

  // Holds the path for one download; waits while another holds it.
  class Hold {
   public:
    Hold(TargetLocks& locks, std::string key);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    TargetLocks& locks_;
    std::string key_;
  };

  // The key a path is held under: absolute and lexically normal, so
  // "a/./b" and "a/b" are one target. Paths that reach one file through
  // different links are not told apart.
  static std::string KeyOf(const std::string& path);
  bool IsHeld(const std::string& path);

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::set<std::string> held_;
};

}  // namespace orvex::network
