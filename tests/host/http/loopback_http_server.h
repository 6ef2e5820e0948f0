#pragma once
// Starts tests/host/http/loopback_http_server.py on 127.0.0.1 for one test
// and stops it (that process only) when it goes out of scope. See the
// script for the addresses it serves.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

namespace orvex::testing {

class LoopbackHttpServer {
 public:
  // `folder` holds the port file and the request log; `root` is what
  // /files/NAME serves from (the folder when empty). With a certificate and
  // key (PEM files) it serves HTTPS.
  explicit LoopbackHttpServer(const std::filesystem::path& folder,
                              const std::filesystem::path& root = {},
                              const std::filesystem::path& tlsCertificate = {},
                              const std::filesystem::path& tlsKey = {})
      : log_(folder / "http-requests.log"), https_(!tlsCertificate.empty()) {
    const std::filesystem::path portFile = folder / "http-port";
    std::vector<std::string> args = {"python3",     ORVEX_LOOPBACK_HTTP_SERVER,
                                     "--port-file", portFile.string(),
                                     "--log",       log_.string(),
                                     "--root",      (root.empty() ? folder : root).string()};
    if (https_) args.insert(args.end(), {"--tls", tlsCertificate.string(), tlsKey.string()});
    ChildOptions options;
    options.endSignal = SIGTERM;
    server_.emplace(args, options);
    for (int i = 0; i < 3000 && !std::filesystem::exists(portFile); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(portFile);
    in >> port_;
    if (port_ <= 0) throw std::runtime_error("the loopback HTTP server did not start");
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::string Url(const std::string& path) const {
    return (https_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
  }
  // The requests so far, one "METHOD PATH RANGE" line each.
  std::string Requests() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path log_;
  bool https_ = false;
  std::optional<ChildProcess> server_;
  int port_ = 0;
};

// Byte i of the server's pattern bodies is i % 251.
inline std::string PatternBytes(size_t count, size_t start = 0) {
  std::string out(count, '\0');
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>((start + i) % 251);
  return out;
}

}  // namespace orvex::testing
