#pragma once
// A connected pair of Unix stream sockets holding the fuzz input: what one
// side reads is the input followed by the end of the stream, as from a peer
// that wrote it all and hung up. Nothing waits on a peer that never answers.
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace orvex::fuzz {

class InputSocket {
 public:
  // `input` must fit the socket's buffer; callers keep it well below
  // (libFuzzer is run with a -max_len under 64 KiB).
  explicit InputSocket(std::string_view input) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    reader_ = fds[0];
    writer_ = fds[1];
    const int room = 256 << 10;
    ::setsockopt(writer_, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    ::setsockopt(reader_, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    ::setsockopt(reader_, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    ::setsockopt(writer_, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    size_t sent = 0;
    while (sent < input.size()) {
      const ssize_t n =
          ::send(writer_, input.data() + sent, input.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n <= 0) break;  // full: the rest is cut off, as by a peer that died
      sent += static_cast<size_t>(n);
    }
    ::shutdown(writer_, SHUT_WR);
  }
  ~InputSocket() {
    if (reader_ >= 0) ::close(reader_);
    if (writer_ >= 0) ::close(writer_);
  }
  InputSocket(const InputSocket&) = delete;
  InputSocket& operator=(const InputSocket&) = delete;

  bool Valid() const { return reader_ >= 0; }
  // The side that reads the input and writes its answers.
  int Reader() const { return reader_; }
  // Hands the reading side to an owner that closes it.
  int ReleaseReader() {
    const int fd = reader_;
    reader_ = -1;
    return fd;
  }

  // Reads and drops what the reading side wrote back, so its writes always
  // find room.
  void DrainAnswers() {
    char buffer[16384];
    while (::recv(writer_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
  }

 private:
  int reader_ = -1;
  int writer_ = -1;
};

}  // namespace orvex::fuzz
