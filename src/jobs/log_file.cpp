/*
 * Appends dated lines to a file kept under a size limit. AppendLine stamps each line of a text
 * with one time and passes them to Write as a single block. Write rotates the file first when the
 * block would pass the limit, and it tracks the size itself rather than asking the file.
 */
#include "jobs/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace corvell {

TLogFile::TLogFile(std::string path, int64_t limit) : path_(std::move(path)), limit_(limit) {
  Open();
}

TLogFile::~TLogFile() {
  if (fd_ >= 0) ::close(fd_);
}

void TLogFile::Open() {
  // With O_NOFOLLOW, a symbolic link at the path makes the open fail, so fd_ stays negative and
  // nothing is written.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  struct stat info {};
  size_ = fd_ >= 0 && ::fstat(fd_, &info) == 0 ? int64_t(info.st_size) : 0;
}

void TLogFile::Write(const std::string& dated) {
  if (fd_ < 0) return;
  // An empty file never rotates, so an oversized block still lands somewhere. Example: limit 100,
  // size 90, block 20 rotates first.
  if (size_ > 0 && size_ + int64_t(dated.size()) > limit_) {
    ::close(fd_);
    ::rename(path_.c_str(), (path_ + ".1").c_str());
    Open();
    if (fd_ < 0) return;
  }
  // One write per line: the kernel appends it whole, even with two programs writing.
  const ssize_t written = ::write(fd_, dated.data(), dated.size());
  // A failed write (-1) leaves the tracked size unchanged.
  if (written > 0) size_ += written;
}

void TLogFile::AppendLine(const std::string& text) {
  const std::time_t now = Now();
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
  std::string dated;
  size_t from = 0;
  while (true) {
    const size_t end = text.find('\n', from);
    std::string piece = text.substr(from, end == std::string::npos ? end : end - from);
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    dated.append(stamp).append(piece).append("\n");
    // A line break at the very end starts no further line.
    if (end == std::string::npos || end + 1 == text.size()) break;
    from = end + 1;
  }
  Write(dated);
}

void TLogFile::SetText(const std::string& text) {
  AppendLine(text);
}

}  // namespace corvell
