#pragma once
// The HTTP transfer of a download, through libcurl: a HEAD request for the
// length, then one GET of the bytes 0 to length - 1 into the file.
#include <cstdint>
#include <string>

namespace orvex::network {

// The defaults of the two bounds every download has: a body larger than the
// size limit, or a download (HEAD and GET together) that takes longer than
// the time limit, is a failure. Generous enough for an installer over a slow
// line; an endless body no longer fills the disk and answers true.
inline constexpr std::int64_t kDefaultDownloadLimitMegabytes = 4096;    // 4 GiB
inline constexpr std::int64_t kDefaultDownloadTimeLimitSeconds = 3600;  // 1 hour

struct DownloadSettings {
  // Time allowed to connect, and the slowest transfer tolerated: below
  // LowSpeedBytes per second for LowSpeedSeconds ends it as a failure.
  long ConnectSeconds = 30;
  long LowSpeedBytes = 1;
  long LowSpeedSeconds = 60;
  // The largest body taken, and the time the whole download may take.
  std::int64_t MaxBytes = kDefaultDownloadLimitMegabytes << 20;
  std::int64_t TotalSeconds = kDefaultDownloadTimeLimitSeconds;
};

// The settings of the bridge's downloads: the limits from the environment
// (ORVEX_DOWNLOAD_LIMIT_MB, ORVEX_DOWNLOAD_TIME_LIMIT_S), read at each call,
// the defaults above otherwise.
DownloadSettings DownloadSettingsFromEnvironment();

// What the HEAD request learnt (within the download's time limit): the length, or -1 when the
// answer gave none (or was no 2xx answer, as for a server that refuses HEAD).
int64_t RequestContentLength(const std::string& url, const DownloadSettings& settings);

// Creates or truncates `path` and writes the body of a GET into it. With a
// known length (>= 0) the request asks for exactly that range and the body
// must be that long; without one the whole body is taken, and curl holds it
// to the answer's own Content-Length when it has one. True when the answer
// was 2xx and complete. Transfer errors are traced with the context
// "DownloadThread.Execute"; the file is left as it is for the caller. A
// length or a body over the size limit fails, and the request stops after
// `seconds` (the time left of the download's limit).
// A `mode` of 0 or more gives the file exactly those permission bits from
// the moment it exists (the umask does not apply).
bool FetchToFile(const std::string& url, const std::string& path, int64_t length,
                 const DownloadSettings& settings, int mode = -1, double seconds = -1);

// HEAD, then GET. Throws when the HEAD request itself fails (no connection,
// a bad address, a certificate that does not check out).
bool DownloadToFile(const std::string& url, const std::string& path,
                    const DownloadSettings& settings = {}, int mode = -1);

}  // namespace orvex::network
