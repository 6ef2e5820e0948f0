// Two ends that write large frames at each other at the same moment, over a
// real socketpair. A socket holds far less than a frame of a few megabytes,
// so an end that only wrote would wait for a peer that is itself waiting to
// write: each end must read what comes in while it waits for room.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/wire/frame_codec.h"
#include "host/wire/frame_io.h"
#include "tests/host/wire/bounded_run.h"

namespace orvex::bridge {
namespace {

struct Side {
  int frames;
  size_t size;
  bool blocking;  // the extension's socket blocks, the host's does not
};

std::vector<std::string> MakeFrames(const Side& side, char fill) {
  std::vector<std::string> frames;
  for (int i = 0; i < side.frames; ++i) {
    std::string out;
    const size_t start = BeginFrame(out, FrameType::Eval);
    out.append(side.size, static_cast<char>(fill + i));
    EndFrame(out, start);
    frames.push_back(std::move(out));
  }
  return frames;
}

// Writes every frame of its own, then reads until it has all of the peer's;
// answers the payloads it received, in order.
std::vector<std::string> WriteThenRead(int fd, const std::vector<std::string>& mine,
                                       size_t theirs) {
  FrameInput input;
  std::vector<std::string> got;
  for (const std::string& frame : mine)
    if (!WriteAll(fd, frame, input)) return got;
  FrameType type;
  std::string payload;
  bool broken = false;
  while (got.size() < theirs) {
    if (input.Next(type, payload, broken)) {
      got.push_back(payload);
      continue;
    }
    if (broken || !WaitReadable(fd, -1)) break;
    if (input.ReadAvailable(fd, true) == FrameInput::ReadResult::Closed) break;
  }
  return got;
}

TEST(CrossedWrites, BothEndsWritingLargeFramesAtOnceGetThrough) {
  struct Case {
    const char* name;
    Side left, right;
  } cases[] = {
      {"one large frame each way", {1, 6 << 20, true}, {1, 5 << 20, false}},
      {"several frames each way", {3, 2 << 20, false}, {4, 3 << 19, false}},
      {"both sockets blocking", {2, 3 << 20, true}, {1, 4 << 20, true}},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    if (!c.left.blocking) fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    if (!c.right.blocking) fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    const auto leftFrames = MakeFrames(c.left, 'a');
    const auto rightFrames = MakeFrames(c.right, 'A');
    std::vector<std::string> leftGot, rightGot;
    const bool inTime = test::RunBothWithin(
        std::chrono::seconds(20), {fds[0], fds[1]},
        [&] { leftGot = WriteThenRead(fds[0], leftFrames, rightFrames.size()); },
        [&] { rightGot = WriteThenRead(fds[1], rightFrames, leftFrames.size()); });
    EXPECT_TRUE(inTime) << c.name << ": the ends waited for each other";
    ASSERT_EQ(leftGot.size(), rightFrames.size()) << c.name;
    ASSERT_EQ(rightGot.size(), leftFrames.size()) << c.name;
    for (size_t i = 0; i < leftGot.size(); ++i)
      EXPECT_TRUE(leftGot[i] == rightFrames[i].substr(kFrameHeaderSize))
          << c.name << " frame " << i;
    for (size_t i = 0; i < rightGot.size(); ++i)
      EXPECT_TRUE(rightGot[i] == leftFrames[i].substr(kFrameHeaderSize))
          << c.name << " frame " << i;
    close(fds[0]);
    close(fds[1]);
  }
}

TEST(CrossedWrites, APeerThatHangsUpEndsTheWrite) {
  // The peer sends a little and goes away without reading: the write must
  // fail rather than wait for room that never comes.
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  std::string hello;
  AppendPageEvent(hello, FrameType::PageAttached, 7);
  ASSERT_TRUE(WriteAll(fds[1], hello));
  FrameInput input;
  bool written = true;
  const bool inTime = test::RunBothWithin(
      std::chrono::seconds(20), {fds[0]},
      [&] { written = WriteAll(fds[0], std::string(8 << 20, 'x'), input); },
      [&] {
        usleep(50 * 1000);
        close(fds[1]);
      });
  EXPECT_TRUE(inTime);
  EXPECT_FALSE(written);
  close(fds[0]);
}

}  // namespace
}  // namespace orvex::bridge
