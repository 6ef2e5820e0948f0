// What reaches the media endpoint: any program on this machine can connect
// and send bytes, and a page chooses the media address the web process turns
// into a request; the element in turn reads the endpoint's answers.
#include <algorithm>
#include <string>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "host/core/browser/media_request.h"
#include "host/wire/media_address.h"

namespace {

constexpr char kSecret[] = "fuzzsecret";
constexpr char kEndpoint[] = "http://127.0.0.1:1/fuzzsecret";

void CheckServedPath(const orvex::MediaRequest& request) {
  if (request.verdict != orvex::MediaRequest::Verdict::Serve) return;
  // An absolute, tidy path: nothing left that could climb out of a folder.
  ORVEX_FUZZ_CHECK(!request.path.empty() && request.path.front() == '/');
  ORVEX_FUZZ_CHECK(request.path.find('\0') == std::string::npos);
  ORVEX_FUZZ_CHECK(request.path.find("/../") == std::string::npos);
  ORVEX_FUZZ_CHECK(request.path.find("//") == std::string::npos);
}

}  // namespace

ORVEX_FUZZ_TARGET("media_request") {
  orvex::fuzz::FuzzInput input(data, size);
  const std::string_view received = input.Rest();

  // Bytes from a connection: a head that ends inside them, read as a request.
  const std::size_t end = orvex::MediaRequestHeadEnd(received);
  ORVEX_FUZZ_CHECK(end == std::string::npos || end <= received.size());
  const orvex::MediaRequest request =
      orvex::ParseMediaRequest(received.substr(0, std::min(end, received.size())), kSecret);
  CheckServedPath(request);

  // The same bytes as a page's media address: what the web process asks for
  // is always a request the endpoint reads, for a path and nothing else.
  if (const auto address = orvex::bridge::MediaEndpointAddress(received, kEndpoint)) {
    const std::string prefix = std::string(kEndpoint) + "/";
    ORVEX_FUZZ_CHECK(address->compare(0, prefix.size(), prefix) == 0);
    const std::string head = "GET " + address->substr(std::string("http://127.0.0.1:1").size()) +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ORVEX_FUZZ_CHECK(orvex::MediaRequestHeadEnd(head) == head.size());
    const orvex::MediaRequest asked = orvex::ParseMediaRequest(head, kSecret);
    ORVEX_FUZZ_CHECK(asked.verdict == orvex::MediaRequest::Verdict::Serve ||
                     asked.verdict == orvex::MediaRequest::Verdict::NotFound);
    CheckServedPath(asked);
  }

  // The same bytes as an answer the source element reads (a confused or
  // replaced endpoint): a status and a size it can rely on, or nothing.
  if (const auto answer = orvex::bridge::ParseMediaAnswerHead(received)) {
    ORVEX_FUZZ_CHECK(answer->status >= 100 && answer->status <= 999);
    ORVEX_FUZZ_CHECK(answer->totalSize >= -1);
  }
  return 0;
}
