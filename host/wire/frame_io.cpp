#include "host/wire/frame_io.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orvex::bridge {
namespace {

constexpr size_t kReadChunk = 64 * 1024;

uint32_t ReadLength(const char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

}  // namespace

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool WriteAll(int fd, std::string_view data, FrameInput& input) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    pollfd p{fd, POLLOUT | POLLIN, 0};
    if (::poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (p.revents & POLLOUT) continue;
    // No room yet: the peer may be stuck writing to us, so take what it has
    // sent. A peer that hung up ends the write once its last bytes are read.
    if (input.ReadAvailable(fd, true) == FrameInput::ReadResult::Closed) return false;
  }
  return true;
}

bool WaitReadable(int fd, int timeoutMs) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    if (r > 0) return true;  // readable, or hung up: the read tells which
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

void FrameInput::MakeRoom(size_t want) {
  if (begin_ == end_) begin_ = end_ = 0;
  if (capacity_ - end_ >= want) return;
  const size_t used = end_ - begin_;
  if (begin_ > 0 && capacity_ - used >= want) {
    std::memmove(data_.get(), data_.get() + begin_, used);
  } else {
    size_t cap = capacity_ ? capacity_ : kReadChunk;
    while (cap - used < want) cap *= 2;
    auto bigger = std::make_unique_for_overwrite<char[]>(cap);
    if (used) std::memcpy(bigger.get(), data_.get() + begin_, used);
    data_ = std::move(bigger);
    capacity_ = cap;
  }
  begin_ = 0;
  end_ = used;
}

FrameInput::ReadResult FrameInput::ReadAvailable(int fd, bool dontWait) {
  // Room for more of a large frame, growing with what has really arrived
  // (about doubling each time), never at once for what its header claims: a
  // peer announcing 512 MB and sending 40 bytes must not cost 512 MB.
  size_t want = kReadChunk;
  const size_t have = end_ - begin_;
  if (have >= 4) {
    const size_t frame = 4 + static_cast<size_t>(ReadLength(data_.get() + begin_));
    if (frame <= 4 + static_cast<size_t>(kMaxFrameLength) && frame > have + want)
      want = std::min(frame - have, std::max(want, have));
  }
  MakeRoom(want);
  for (;;) {
    const ssize_t n = ::recv(fd, data_.get() + end_, capacity_ - end_, dontWait ? MSG_DONTWAIT : 0);
    if (n > 0) {
      end_ += static_cast<size_t>(n);
      return ReadResult::Data;
    }
    if (n == 0) return ReadResult::Closed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadResult::WouldBlock;
    return ReadResult::Closed;
  }
}

uint32_t FrameInput::FrontFrameLength() const {
  return end_ - begin_ >= 4 ? ReadLength(data_.get() + begin_) : 0;
}

bool FrameInput::Next(FrameType& type, std::string& payload, bool& broken) {
  broken = false;
  const size_t have = end_ - begin_;
  if (have < kFrameHeaderSize) return false;
  const uint32_t len = ReadLength(data_.get() + begin_);
  if (len == 0 || len > kMaxFrameLength) {
    broken = true;
    return false;
  }
  if (have < 4 + static_cast<size_t>(len)) return false;
  type = static_cast<FrameType>(static_cast<unsigned char>(data_[begin_ + 4]));
  payload.assign(data_.get() + begin_ + kFrameHeaderSize, len - 1);
  begin_ += 4 + static_cast<size_t>(len);
  if (begin_ == end_) begin_ = end_ = 0;
  return true;
}

}  // namespace orvex::bridge
