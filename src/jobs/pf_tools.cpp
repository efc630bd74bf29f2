#include "jobs/pf_tools.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include "media/base/base_component.h"

namespace corvell {

const char kMediaFileFilter[] =
    "Video/Audio/Picture "
    "Files|*.3GP;*.ASF;*.AVI;*.AVM;*.AVS;*.DAT;*.FLV;*.MKV;*.MOV;*.MP4;*.MPEG;*.MPG;*.NSV;*.OGM;*"
    ".RM;*.RMVB;*.TP;*.TS;*.VOB;*.WMV;*.MTS;*.M2TS;*.AAC;*.AC3;*.APE;*.DTS;*.FLAC;*.M4A;*.MKA;*."
    "MP2;*.MP3;*.MPA;*.MPC;*.OFR;*.OGG;*.RA;*.TTA;*.WAV;*.WMA;*.BMP;*.GIF;*.JPEG;*.JPG;*.PNG;|"
    "Video "
    "Files|*.3GP;*.ASF;*.AVI;*.AVM;*.AVS;*.DAT;*.FLV;*.MKV;*.MOV;*.MP4;*.MPEG;*.MPG;*.NSV;*.OGM;*"
    ".RM;*.RMVB;*.TP;*.TS;*.VOB;*.WMV;*.MTS;*.M2TS;|Audio "
    "Files|*.AAC;*.AC3;*.APE;*.DTS;*.FLAC;*.M4A;*.MKA;*.MP2;*.MP3;*.MPA;*.MPC;*.OFR;*.OGG;*.RA;*."
    "TTA;*.WAV;*.WMA;|Picture Files|*.BMP;*.GIF;*.JPEG;*.JPG;*.PNG;|All Files|*.*";

namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Positions are drawn from the first 51 letters only: the final 'z' never occurs.
constexpr int kLetterRange = 51;

std::mutex g_random_lock;
uint32_t g_random_seed = kProgramRandomSeed;

std::string RandomLetters(int count) {
  std::string name;
  name.reserve(size_t(count));
  for (int i = 0; i < count; ++i) name += kLetters[ProgramRandom(kLetterRange)];
  return name;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return text;
}

std::string Trim(const std::string& text) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// What a folder entry is, from the folder listing where it says (links followed to what they
// lead to, which takes a stat): nothing is opened.
enum class TEntryKind { Folder, LinkToFolder, File, Other };

TEntryKind KindOf(int folder, const dirent& entry) {
  switch (entry.d_type) {
    case DT_DIR:
      return TEntryKind::Folder;
    case DT_REG:
      return TEntryKind::File;
    case DT_LNK:
    case DT_UNKNOWN:
      break;
    default:
      return TEntryKind::Other;
  }
  struct stat st {};
  bool link = entry.d_type == DT_LNK;
  if (entry.d_type == DT_UNKNOWN) {
    if (::fstatat(folder, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return TEntryKind::Other;
    link = S_ISLNK(st.st_mode);
  }
  if (::fstatat(folder, entry.d_name, &st, 0) != 0) return TEntryKind::Other;  // leads nowhere
  if (S_ISDIR(st.st_mode)) return link ? TEntryKind::LinkToFolder : TEntryKind::Folder;
  return S_ISREG(st.st_mode) ? TEntryKind::File : TEntryKind::Other;
}

// Calls `found` for each media file below `folder_text` (which ends with "/") in name order,
// depth first, or in exactly the reverse of that order when `backwards`. The folder is read with
// the system's own calls: a music library's folder may hold a hundred thousand files, and the
// first of them are wanted on the screen at once.
void Search(const std::string& folder_text, const std::string& upper_filter, bool backwards,
            const std::function<void(std::string)>& found, std::vector<std::string>* notFiles) {
  const int fd = ::open(folder_text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  std::vector<std::pair<std::string, TEntryKind>> entries;
  std::vector<std::string> media;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The extension first: only the folders and the media names need the entry's kind.
    const size_t dot = name.rfind('.');
    const bool mediaName =
        dot != std::string_view::npos && dot + 1 < name.size() &&
        upper_filter.find(Upper(std::string(name.substr(dot)))) != std::string::npos;
    if (!mediaName && entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    const TEntryKind kind = KindOf(::dirfd(dir), *entry);
    // A link to a folder is not followed: it could lead back up the tree.
    if (kind == TEntryKind::LinkToFolder || (!mediaName && kind != TEntryKind::Folder)) continue;
    entries.emplace_back(std::string(name), kind);
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  if (backwards) std::reverse(entries.begin(), entries.end());
  for (const auto& [name, kind] : entries) {
    if (kind == TEntryKind::Folder) {
      Search(folder_text + name + "/", upper_filter, backwards, found, notFiles);
    } else if (kind == TEntryKind::File) {
      // Only a regular file is media: opening a named pipe would wait for a writer, and a
      // socket or a device is no file to convert.
      found(folder_text + name);
    } else if (notFiles) {
      notFiles->push_back(folder_text + name);
    }
  }
}

bool SearchFrom(const std::string& folder, std::string& folder_text) {
  folder_text = Trim(folder);
  // An empty text names no folder (it must not become the root of the file system).
  if (folder_text.empty()) return false;
  if (folder_text.back() != '/') folder_text += '/';
  std::error_code ec;
  return std::filesystem::is_directory(folder_text, ec);
}

}  // namespace

int ProgramRandom(int range) {
  if (range <= 0) return 0;
  std::lock_guard g(g_random_lock);
  g_random_seed = g_random_seed * 134775813u + 1u;
  return int((uint64_t(g_random_seed) * uint64_t(range)) >> 32);
}

void SetProgramRandomSeed(uint32_t seed) {
  std::lock_guard g(g_random_lock);
  g_random_seed = seed;
}

std::string TPFTools::FormatTime(int64_t t) {
  return ClockText(t);
}

std::string TPFTools::ExtractValue(const std::string& text, const std::string& key,
                                   const std::string& terminator) {
  // UTF-8 never matches inside a character, so a byte search is multi-byte safe.
  const size_t at = text.find(key);
  if (at == std::string::npos) return {};
  const size_t start = at + key.size();
  const size_t end = text.find(terminator, start);
  if (end == std::string::npos) return {};
  return text.substr(start, end - start);
}

std::string DrawFreeName(int maxDraws, const std::function<std::string()>& draw,
                         const std::function<bool(const std::string&)>& taken) {
  std::string name;
  for (int i = 0; i < maxDraws; ++i) {
    name = draw();
    if (!taken(name)) break;
  }
  return name;
}

std::string TPFTools::RandomName16() {
  return RandomLetters(16);
}

std::string TPFTools::RandomName4() {
  return RandomLetters(4);
}

std::string TPFTools::FormatSize(int64_t n) {
  constexpr int64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024, kTB = kGB * 1024;
  const char* unit;
  double value;
  if (n > kTB) {
    value = double(n) / double(kTB), unit = "TB";
  } else if (n >= kGB) {
    value = double(n) / double(kGB), unit = "GB";
  } else if (n >= kMB) {
    value = double(n) / double(kMB), unit = "MB";
  } else if (n >= kKB) {
    value = double(n) / double(kKB), unit = "KB";
  } else {
    return {};
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.2f%s", value, unit);
  return text;
}

TInputOptions TPFTools::DefaultInputOptions() {
  return TInputOptions{};
}

TOutputOptions TPFTools::DefaultOutputOptions() {
  return TOutputOptions{};
}

std::vector<std::string> TPFTools::FindFiles(const std::string& folder, const std::string& filter,
                                             std::vector<std::string>* notFiles) {
  std::vector<std::string> found;
  std::string folder_text;
  if (!SearchFrom(folder, folder_text)) return found;
  Search(
      folder_text, Upper(filter), false,
      [&found](std::string file) { found.push_back(std::move(file)); }, notFiles);
  return found;
}

void TPFTools::FindFilesBackwards(const std::string& folder, const std::string& filter,
                                  const std::function<void(std::string)>& found,
                                  std::vector<std::string>* notFiles) {
  std::string folder_text;
  if (!SearchFrom(folder, folder_text)) return;
  Search(folder_text, Upper(filter), true, found, notFiles);
}

}  // namespace corvell
