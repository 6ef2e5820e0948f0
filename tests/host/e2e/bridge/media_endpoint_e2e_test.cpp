// The media endpoint as a stranger sees it: a test host built from the real
// framework tells the test its endpoint (no product page can learn it), and
// the test knocks with raw HTTP requests. It answers media inside the served
// folder, with ranges, and nothing else; and it is gone with the host.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "bridge_test_support.h"
#include "test_media.h"

namespace orvex::e2e {
namespace {

class MediaEndpointE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

// Connects to the endpoint's Unix socket; -1 when nothing listens.
int Connect(const std::string& socketPath) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path) return -1;
  // The extra byte copies the terminating null, which the length check above has left room for:
  // the longest path that gets here is one character shorter than `sun_path`.
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // Ten seconds at most for each `recv`: if a server stays silent that long, the loop in
  // `Exchange` ends and the test fails on what it got instead of hanging.
  timeval patience{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends `request` as it stands and reads the answer until the server closes.
std::string Exchange(const std::string& port, const std::string& request) {
  const int fd = Connect(port);
  // No HTTP answer looks like this, so the last checks of the test can tell a host that is gone
  // from one that refuses a request.
  if (fd < 0) return "<refused>";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[65536];
  // Ends on 0, when the server closes, and on -1, an error or the timeout, keeping what came
  // before. Appending by count keeps null bytes of the media.
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
  ::close(fd);
  return answer;
}

// Without a line end `find` gives npos and the whole answer comes back, so "<refused>" shows up as
// it is in a failed comparison.
std::string StatusOf(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// Empty both for an answer without a body and for one whose head never ended, so an empty result
// means something only together with the status.
std::string BodyOf(const std::string& answer) {
  const auto end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// Each line in `headers` must bring its own "\r\n"; the last "\r\n" added here then makes the
// blank line that ends the request head.
std::string Get(const std::string& port, const std::string& target,
                const std::string& headers = "") {
  return Exchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(MediaEndpointE2E, ServesOnlyMediaOfTheServedFolderToTheSecretAndEndsWithTheHost) {
  Sandbox box("media-endpoint");
  // Resolved once and used for the page's address, the host's setting and the requested paths
  // alike, so two spellings of one folder cannot cause a refusal.
  const fs::path served = fs::canonical(box.Resource());
  std::string error;
  ASSERT_TRUE(MakeTestMedia(served / "web", &error)) << error;
  // A real clip outside the folder and a real text file inside it: their 404s below then come from
  // place and type, not from a missing file.
  ASSERT_TRUE(MakeTestMedia(box.Root() / "outside", &error)) << error;
  box.WriteFile("resource/web/notes.txt", "not media");
  box.WriteFile("resource/web/page.html", R"(<!doctype html><script>
SYS("TestReport", SYS("TestMediaEndpoint"));
</script>)");
  Child host({ORVEX_BRIDGE_TESTHOST_EXE, "file://" + (served / "web/page.html").string()},
             {{"ORVEX_TEST_SERVED_FOLDER", served.string()}});
  const std::string endpoint = NextReport(host);
  // A Unix socket in the bridge's private folder, not a loopback port any
  // local user could reach.
  std::smatch m;
  ASSERT_TRUE(std::regex_match(endpoint, m, std::regex(R"(unix:([^/]+)(/[0-9a-f]{64}))")))
      << endpoint << host.Stderr();
  std::string port;  // the socket's path
  const std::string encoded = m[1];
  // Undoes the percent encoding that keeps slashes out of the first group: for "%2Ftmp" the digits
  // "2F" give 0x2F, a slash, and `i` skips them to go on at "t".
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%') {
      port += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      port += encoded[i];
    }
  }
  // Keeps its leading slash, and `clip` is an absolute path, so joining the two gives a complete
  // request target.
  const std::string secret = m[2];
  EXPECT_EQ(fs::path(port).filename(), "media.sock");
  EXPECT_EQ(fs::status(fs::path(port).parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all);
  const std::string clip = (served / "web/clip.webm").string();
  const std::string bytes = ReadWhole(clip);

  const std::string whole = Get(port, secret + clip);
  EXPECT_EQ(StatusOf(whole), "HTTP/1.1 200 OK");
  EXPECT_NE(whole.find("\r\nContent-Type: video/webm\r\n"), std::string::npos)
      << whole.substr(0, 300);
  // Compared inside EXPECT_TRUE so that a failure prints the size, not the binary clip.
  EXPECT_TRUE(BodyOf(whole) == bytes) << "body of " << BodyOf(whole).size() << " bytes";

  // Both ends of a range count: 100-163 is 64 bytes, hence `substr(100, 64)`.
  const std::string part = Get(port, secret + clip, "Range: bytes=100-163\r\n");
  EXPECT_EQ(StatusOf(part), "HTTP/1.1 206 Partial Content");
  EXPECT_NE(part.find("\r\nContent-Range: bytes 100-163/" + std::to_string(bytes.size()) + "\r\n"),
            std::string::npos);
  EXPECT_TRUE(BodyOf(part) == bytes.substr(100, 64));

  const std::string head = Exchange(port, "HEAD " + secret + clip + " HTTP/1.1\r\n\r\n");
  EXPECT_EQ(StatusOf(head), "HTTP/1.1 200 OK");
  EXPECT_EQ(BodyOf(head), "");

  struct Refusal {
    const char* what;
    std::string request;
    std::string status;
  };
  // Has the form of the real secret, a slash and 64 hex digits, so a check of the form alone would
  // let it through.
  const std::string wrongSecret = "/" + std::string(64, '0');
  const Refusal refusals[] = {
      {"wrong secret", "GET " + wrongSecret + clip + " HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
      {"no secret", "GET " + clip + " HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
      {"not media", "GET " + secret + (served / "web/notes.txt").string() + " HTTP/1.1\r\n\r\n",
       "HTTP/1.1 404 Not Found"},
      {"outside the served folder",
       "GET " + secret + fs::canonical(box.Root() / "outside/clip.webm").string() +
           " HTTP/1.1\r\n\r\n",
       "HTTP/1.1 404 Not Found"},
      {"climbing out", "GET " + secret + served.string() + "/../outside/clip.webm HTTP/1.1\r\n\r\n",
       "HTTP/1.1 404 Not Found"},
      {"other method", "PUT " + secret + clip + " HTTP/1.1\r\n\r\n",
       "HTTP/1.1 405 Method Not Allowed"},
      {"not HTTP", "hello\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"endless head",
       "GET " + secret + clip + " HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.what);
    const std::string answer = Exchange(port, r.request);
    EXPECT_EQ(StatusOf(answer), r.status);
    EXPECT_EQ(BodyOf(answer), "");
  }

  // A connection that never finishes its request does not hold the endpoint.
  const int idle = Connect(port);
  ASSERT_GE(idle, 0);
  ::send(idle, "GET ", 4, MSG_NOSIGNAL);
  EXPECT_EQ(StatusOf(Get(port, secret + clip)), "HTTP/1.1 200 OK");

  // Asks the windows to close, as a user would, so the host ends in its ordinary way with exit
  // code 0, even though `idle` is still open.
  const auto windows = WindowsOfPid(host.Pid(), true);
  for (unsigned long w : windows) RunProgram({"wmctrl", "-i", "-c", std::to_string(w)});
  EXPECT_EQ(host.WaitExit(), std::optional<int>(0));
  EXPECT_EQ(Exchange(port, "GET " + secret + clip + " HTTP/1.1\r\n\r\n"), "<refused>");
  // Checked apart from the refusal, since a socket file left behind without a listener refuses
  // connections too.
  EXPECT_FALSE(fs::exists(port));
  ::close(idle);
}

}  // namespace
}  // namespace orvex::e2e
