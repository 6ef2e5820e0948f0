#pragma once
// Moving frames over a socket: whole writes and a read buffer that splits the
// byte stream into frames. Plain POSIX, shared by the host and the extension.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/wire/protocol.h"

namespace orvex::bridge {

class FrameInput;

// Writes all of `data`, waiting for room when the socket is non-blocking.
// Never raises SIGPIPE. False when the peer is gone. Only for a peer that is
// known to be reading; a connection whose peer may be writing at the same
// time uses the form below.
bool WriteAll(int fd, std::string_view data);

// WriteAll for a connection on which the peer may be writing too: while the
// socket has no room, whatever the peer sends is read into `input`. Two ends
// that write large frames at each other at once would otherwise each wait for
// the other to read. The frames read here are the caller's to handle
// afterwards, in the order they came. Works on blocking and non-blocking
// sockets alike.
bool WriteAll(int fd, std::string_view data, FrameInput& input);

// Waits until `fd` is readable; false on time-out. A negative time-out waits
// for ever.
bool WaitReadable(int fd, int timeoutMs);

class FrameInput {
 public:
  enum class ReadResult { Data, WouldBlock, Closed };

  // One read of whatever the socket holds. With `dontWait` an empty socket
  // answers WouldBlock; otherwise a blocking socket waits for data.
  ReadResult ReadAvailable(int fd, bool dontWait = false);

  // Moves the next complete frame out of the buffer: its type and payload
  // (assigned into `payload`, so its capacity is reused). False when no whole
  // frame is buffered; `broken` is set when the stream cannot be a frame
  // stream (zero or oversized length).
  bool Next(FrameType& type, std::string& payload, bool& broken);

  bool HasBufferedBytes() const { return end_ > begin_; }
  // The declared length of the frame at the front, or 0 when fewer than four
  // bytes are buffered.
  uint32_t FrontFrameLength() const;

 private:
  void MakeRoom(size_t want);

  std::unique_ptr<char[]> data_;
  size_t capacity_ = 0;
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace orvex::bridge
