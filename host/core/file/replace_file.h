#pragma once
// Whole-file writes that never leave a torn file: the bytes go to a new file
// beside the target, are flushed to the disk, and that file is renamed over
// the target. A crash or a full disk mid-write leaves the earlier content
// whole; readers see either the old file or the new one.
#include <string>
#include <string_view>

namespace orvex::file {

// Replaces (or creates) the file at `path` with `bytes`. The folder must
// exist. A link at `path` is written through: its target is replaced. The
// new file keeps an earlier file's permission bits; a new one gets 0666
// less the umask. Throws std::system_error naming the path on failure, and
// leaves nothing of its own behind.
void ReplaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace orvex::file
