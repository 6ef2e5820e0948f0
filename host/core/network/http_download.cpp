/*
 * Fetches a URL into a file with libcurl in two requests that share one time budget.
 * DownloadToFile first asks for the length with a HEAD request, then FetchToFile requests that
 * many bytes and streams them through WriteBody into the file. The callback notes in a Sink why it
 * stopped, and FetchToFile turns that into an error once curl has returned. A partial file is left
 * in place on failure, so the caller has to remove it.
 */
#include "host/core/network/http_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "host/core/file/file_descriptor.h"
#include "host/core/log/log.h"
#include "host/core/system/env_settings.h"

namespace orvex::network {
namespace {

struct EasyCleanup {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;

void InitCurlOnce() {
  // curl's global setup must be complete before any handle is made; call_once makes threads that
  // arrive together wait for it.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Options every request of a download shares. Certificate checks stay on
// (libcurl's default, set again so no later change can drop them); proxies
// come from the environment (http_proxy, https_proxy, no_proxy), which
// libcurl reads itself.
Easy NewRequest(const std::string& url, const DownloadSettings& settings, char* errorBuffer,
                double seconds) {
  InitCurlOnce();
  Easy h(curl_easy_init());
  if (!h) throw std::runtime_error("cannot start an HTTP request");
  CURL* e = h.get();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  // curl keeps this pointer, so the buffer must hold CURL_ERROR_SIZE bytes and outlive the handle.
  // Both callers declare it before the handle for that reason.
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
  // Keeps curl from using signals for its timeouts, which would disturb a process with several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 20L);
  // A page names http or https; a redirect must not reach file: or others.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, settings.ConnectSeconds);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, settings.LowSpeedBytes);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, settings.LowSpeedSeconds);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Orvex");
  // The download's time limit; at least a millisecond, as 0 means none.
  const double limit = seconds >= 0 ? seconds : static_cast<double>(settings.TotalSeconds);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(limit * 1000)));
  return h;
}

std::string CurlError(CURLcode code, const char* buffer) {
  // curl does not fill the buffer for every error; the general text for the code stands in when it
  // is empty.
  return buffer[0] != '\0' ? std::string(buffer) : std::string(curl_easy_strerror(code));
}

long ResponseCode(CURL* e) {
  long code = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

// Carries the limits into the write callback and the reason for a stop back out, since curl itself
// only reports that writing failed.
struct Sink {
  int fd = -1;
  int64_t limit = -1;            // the length asked for; more is an error
  int64_t maxBytes = INT64_MAX;  // the size limit of every download
  int64_t received = 0;
  int error = 0;
  bool overrun = false;
  bool overLimit = false;
};

// Called by curl's C code, which no exception may cross, hence noexcept and error fields.
// Answering fewer bytes than were offered makes curl abort the transfer.
size_t WriteBody(char* data, size_t size, size_t count, void* user) noexcept {
  auto* sink = static_cast<Sink*>(user);
  const size_t bytes = size * count;
  // Checked before writing: with a limit of 500 and 400 received, a chunk of 200 is refused whole
  // and the file stays at 400 bytes.
  if (sink->limit >= 0 && sink->received + static_cast<int64_t>(bytes) > sink->limit) {
    // A server that ignored the range sends more than was announced; stop
    // at once rather than fill the disk with a file that fails anyway.
    sink->overrun = true;
    return 0;
  }
  if (sink->received + static_cast<int64_t>(bytes) > sink->maxBytes) {
    sink->overLimit = true;
    return 0;
  }
  if (!file::WriteAllBytes(sink->fd, std::string_view(data, bytes), sink->error)) return 0;
  sink->received += static_cast<int64_t>(bytes);
  return bytes;
}

std::runtime_error LargerThanTheLimit(const std::string& url, int64_t maxBytes) {
  return std::runtime_error(url + " is larger than the download limit of " +
                            std::to_string(maxBytes) + " bytes");
}

std::string OutOfTime(const DownloadSettings& settings) {
  return "the download took longer than its limit of " + std::to_string(settings.TotalSeconds) +
         " s";
}

}  // namespace

DownloadSettings DownloadSettingsFromEnvironment() {
  DownloadSettings settings;
  // INT64_MAX >> 20 is the largest megabyte count that can be shifted back into bytes without
  // overflowing.
  settings.MaxBytes =
      system::PositiveSetting("ORVEX_DOWNLOAD_LIMIT_MB", kDefaultDownloadLimitMegabytes,
                              "megabytes", INT64_MAX >> 20)
      << 20;
  settings.TotalSeconds =
      system::PositiveSetting("ORVEX_DOWNLOAD_TIME_LIMIT_S", kDefaultDownloadTimeLimitSeconds,
                              "seconds", 100L * 365 * 86400);
  return settings;
}

// Answers -1 when the status is not 2xx or no length is given, and the download then goes ahead
// without a range or a length check. A failed connection throws instead, which ends the download
// before the file is opened.
int64_t RequestContentLength(const std::string& url, const DownloadSettings& settings) {
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Easy h = NewRequest(url, settings, errorBuffer, -1);
  curl_easy_setopt(h.get(), CURLOPT_NOBODY, 1L);
  const CURLcode rc = curl_easy_perform(h.get());
  if (rc != CURLE_OK) throw std::runtime_error("HEAD " + url + ": " + CurlError(rc, errorBuffer));
  const long code = ResponseCode(h.get());
  if (code < 200 || code >= 300) return -1;
  curl_off_t length = -1;
  curl_easy_getinfo(h.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return length >= 0 ? static_cast<int64_t>(length) : -1;
}

bool FetchToFile(const std::string& url, const std::string& path, int64_t length,
                 const DownloadSettings& settings, int mode, double seconds) {
  OutputDebugFmt("Start down %s to %s", url, path);
  try {
    if (length > settings.MaxBytes) throw LargerThanTheLimit(url, settings.MaxBytes);
    // Zero is what DownloadToFile passes when the HEAD request used up the whole budget. Without
    // this check NewRequest would still grant a millisecond.
    if (seconds == 0) throw std::runtime_error(OutOfTime(settings));
    // An earlier mode of 0640 gives 0600 here and is completed by fchmod, which the umask does not
    // reduce. Without an earlier file the umask applies to 0666 as usual.
    const auto createMode = static_cast<mode_t>(mode >= 0 ? mode & 0600 : 0666);
    file::FileDescriptor fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, createMode));
    if (!fd) throw std::system_error(errno, std::generic_category(), "Cannot create " + path);
    // Created owner-only first, then given the earlier file's bits: no one
    // else can open it in between.
    if (mode >= 0 && ::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0)
      throw std::system_error(errno, std::generic_category(), "Cannot set the mode of " + path);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Easy h = NewRequest(url, settings, errorBuffer, seconds);
    Sink sink;
    sink.fd = fd.get();
    sink.limit = length;
    sink.maxBytes = settings.MaxBytes;
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &sink);
    // Larger reads cost fewer calls on a fast link; curl caps the value.
    curl_easy_setopt(h.get(), CURLOPT_BUFFERSIZE, 256L * 1024L);
    // An empty range ("bytes=0--1") does not exist: a known length of 0
    // asks for the whole (empty) body instead.
    const std::string range = length > 0 ? "0-" + std::to_string(length - 1) : std::string();
    // A length of 500 asks for "0-499". A server that ignores the range and answers 200 is
    // accepted too, as long as the byte count matches.
    if (!range.empty()) curl_easy_setopt(h.get(), CURLOPT_RANGE, range.c_str());
    const CURLcode rc = curl_easy_perform(h.get());
    // The sink's reasons are examined before rc, because each of them also makes curl fail with a
    // write error that would hide the real cause.
    if (sink.error != 0)
      throw std::system_error(sink.error, std::generic_category(), "Cannot write " + path);
    if (sink.overrun)
      throw std::runtime_error("received more than the announced " + std::to_string(length) +
                               " bytes");
    if (sink.overLimit) throw LargerThanTheLimit(url, settings.MaxBytes);
    if (rc == CURLE_OPERATION_TIMEDOUT && sink.received > 0)
      throw std::runtime_error(OutOfTime(settings) + " (" + CurlError(rc, errorBuffer) + ")");
    if (rc != CURLE_OK) throw std::runtime_error(CurlError(rc, errorBuffer));
    const long code = ResponseCode(h.get());
    // The body of an error page may already be in the file at this point; false tells the caller
    // to discard it.
    if (code < 200 || code >= 300) return false;
    if (length >= 0 && sink.received != length)
      throw std::runtime_error("received " + std::to_string(sink.received) + " of the announced " +
                               std::to_string(length) + " bytes");
    int error = 0;
    // Closed explicitly because some write errors surface only at close, and the destructor could
    // not report them as a failed download.
    if (!fd.Close(error))
      throw std::system_error(error, std::generic_category(), "Cannot write " + path);
    return true;
  } catch (const std::exception& e) {
    OutputDebugErrorEx("DownloadThread.Execute", e);
  }
  return false;
}

bool DownloadToFile(const std::string& url, const std::string& path,
                    const DownloadSettings& settings, int mode) {
  const auto start = std::chrono::steady_clock::now();
  const int64_t length = RequestContentLength(url, settings);
  const double spent =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // With a limit of 60 s and a HEAD request that took 2.5 s, the transfer gets 57.5 s. The floor
  // of 0 matters, since a negative value would make NewRequest grant the full limit again.
  const double left = std::max(0.0, static_cast<double>(settings.TotalSeconds) - spent);
  return FetchToFile(url, path, length, settings, mode, left);
}

}  // namespace orvex::network
