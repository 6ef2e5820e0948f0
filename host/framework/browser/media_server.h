#pragma once
// The media endpoint: a small HTTP server on the loopback address through
// which the web processes' media player reads package and disk media, since
// GStreamer cannot read the package scheme. It serves exactly what the
// package scheme would (the same lookup), and only audio and video, only to
// requests that carry the per-run secret; it listens on a port the system
// picks and stops with the host.
#include <cstdint>
#include <memory>
#include <string>

namespace orvex {

class PackageTable;

class MediaServer {
 public:
  // Listens on 127.0.0.1; null, with the reason, when it cannot.
  // Listens on a Unix socket "media.sock" in `folder` (a private folder of
  // this user, the bridge's), or on 127.0.0.1 when no folder is given.
  static std::unique_ptr<MediaServer> Start(const PackageTable& table, const std::string& folder,
                                            std::string* error);
  // Stops listening and ends every open connection.
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // "http://127.0.0.1:<port>/<secret>": only the host's web processes are
  // told it.
  const std::string& Endpoint() const;

  // At most this many connections at once; more are closed unanswered.
  static constexpr unsigned kMaxConnections = 32;
  // A connection whose request head has not arrived by then, or that makes
  // no progress for this long, is closed.
  static constexpr unsigned kTimeoutSeconds = 15;

  struct Impl;

 private:
  explicit MediaServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvex
