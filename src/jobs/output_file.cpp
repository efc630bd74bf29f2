#include "jobs/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvell {

namespace {

constexpr char kPartMark[] = ".part";
constexpr char kListMark[] = "_(new)_";

// The folder part with its slash, and the name after it.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.find_last_of('/');
  folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// "stem" and ".ext" of a file name; the extension is empty without a dot (a leading dot
// starts no extension).
void SplitExtension(const std::string& name, std::string& stem, std::string& ext) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    stem = name;
    ext.clear();
    return;
  }
  stem = name.substr(0, dot);
  ext = name.substr(dot);
}

}  // namespace

std::string PartialOutputName(const std::string& finalName) {
  std::string folder, name, stem, ext;
  SplitPath(finalName, folder, name);
  SplitExtension(name, stem, ext);
  return folder + "." + stem + kPartMark + ext;
}

bool IsPartialOutputName(const std::string& path) {
  std::string folder, name, stem, ext;
  SplitPath(path, folder, name);
  if (name.size() < 2 || name[0] != '.') return false;
  const auto endsWithMark = [](const std::string& text) {
    const size_t mark = sizeof kPartMark - 1;
    return text.size() > mark && text.compare(text.size() - mark, mark, kPartMark) == 0;
  };
  // With an extension after ".part", or (an output without extension) ending with it.
  SplitExtension(name.substr(1), stem, ext);
  if (!endsWithMark(stem)) {
    if (!endsWithMark(name)) return false;
    stem = name.substr(1);
  }
  return stem.find(kListMark) != std::string::npos;
}

bool RenameNoReplace(const std::string& from, const std::string& to, std::string& error) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // File systems that cannot refuse a rename over a file still refuse a link to a taken name.
  if ((errno == EINVAL || errno == ENOSYS) && link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return true;
  }
  error = std::strerror(errno);
  return false;
}

// fsync of a file or folder opened read-only: enough for Linux to write its data or its names.
bool SyncPath(const std::string& path, bool folder, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0 || ::fsync(fd) != 0) {
    error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& error) {
  if (!SyncPath(from, false, error) || !RenameNoReplace(from, to, error)) return false;
  const size_t slash = to.find_last_of('/');
  return SyncPath(slash == std::string::npos ? "."
                  : slash == 0               ? "/"
                                             : to.substr(0, slash),
                  true, error);
}

long long RegularFileSize(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<long long>(info.st_size);
}

}  // namespace corvell
