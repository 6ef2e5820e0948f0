#pragma once
// How the web process's media player reaches a package address: the host's
// media endpoint followed by the address's percent-encoded path, exactly as
// the page wrote it. The endpoint is a Unix socket in the bridge's private
// folder ("unix:<socket path, percent-encoded>/<secret>"), or, where the
// host has no such folder, "http://127.0.0.1:<port>/<secret>".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvex::bridge {

// Where the web extension leaves the endpoint for the media source element:
// GLib qdata of this name on the GObject type, which both modules in the web
// process can reach without knowing each other.
inline constexpr char kMediaEndpointKey[] = "orvex-media-endpoint";

// The media source element's plugin file, in the folder beside the program
// that the web processes search for GStreamer plugins.
inline constexpr char kMediaPluginFolder[] = "gstreamer";

// The endpoint address for a media URI of the package scheme
// ("orvex://app/a%20b/c.webm?x#t" -> endpoint + "/a%20b/c.webm"); nothing when
// the URI is not one, or the endpoint is unknown. The query goes (the
// package scheme ignores it too) and so does the fragment (a media fragment
// is the player's business).
std::optional<std::string> MediaEndpointAddress(std::string_view uri, std::string_view endpoint);

// An endpoint address split for a request: the socket (a Unix socket's path,
// else the loopback port) and the request target ("/<secret>/<path>");
// nothing for any other address.
struct LoopbackTarget {
  uint16_t port = 0;
  std::string socketPath;  // set for a Unix socket
  std::string target;
};
// The endpoint's first part for a Unix socket at `path`.
std::string UnixEndpointPrefix(std::string_view path);
std::optional<LoopbackTarget> SplitLoopbackAddress(std::string_view address);

// What the media source needs from an answer's head: the status, and the
// whole file's size (from Content-Range on 206, Content-Length on 200; -1
// when the head does not say).
struct MediaAnswer {
  int status = 0;
  int64_t totalSize = -1;
};
// Nothing when `head` is not an HTTP/1.x status line with headers.
std::optional<MediaAnswer> ParseMediaAnswerHead(std::string_view head);

}  // namespace orvex::bridge
