#pragma once
// An owned file descriptor, and the plain read/write loops the file and
// download code share.
#include <unistd.h>

#include <string>
#include <string_view>

namespace orvex::file {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now; a failing close (a delayed write error) is a failed write.
  bool Close(int& error);

 private:
  int fd_ = -1;
};

// Opens the regular file at `path` (links followed) for reading. Anything
// else there (a FIFO, a device, a socket, a folder) counts as no file: an
// empty descriptor with errno ENOENT. The open itself never waits: a FIFO
// swapped in between the check and the open is opened without blocking and
// refused, where a plain open would wait for a writer for ever.
FileDescriptor OpenRegularFile(const std::string& path);

// Writes every byte, retrying short writes and EINTR; errno in `error`.
bool WriteAllBytes(int fd, std::string_view bytes, int& error);
// Copies from `in` to `out` until the end of `in`.
bool CopyAllBytes(int in, int out, int& error);

}  // namespace orvex::file
