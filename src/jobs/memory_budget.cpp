#include "jobs/memory_budget.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace corvell {

namespace {

namespace fs = std::filesystem;

// A cgroup v1 hierarchy without a limit reports a page-rounded maximum of the 64-bit range;
// anything this large is no limit.
constexpr int64_t kNoLimit = int64_t(1) << 60;

constexpr int64_t kMB = 1024 * 1024;

bool ReadNumber(const fs::path& file, int64_t& value) {
  std::ifstream in(file);
  std::string text;
  if (!(in >> text)) return false;
  if (text == "max") {
    value = kNoLimit;
    return true;
  }
  try {
    size_t used = 0;
    const long long number = std::stoll(text, &used);
    if (used != text.size() || number < 0) return false;
    value = number;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int64_t ReadMemAvailable(const std::string& root) {
  std::ifstream in(root + "/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    std::istringstream fields(line.substr(13));
    long long kilobytes = -1;
    std::string unit;
    if (fields >> kilobytes >> unit && unit == "kB" && kilobytes >= 0) return kilobytes * 1024;
    return -1;
  }
  return -1;
}

struct TGroupMount {
  std::string MountPoint;  // where the hierarchy is mounted
  std::string Root;        // which of its folders the mount shows
};

// The mounts of the unified (v2) hierarchy and of the v1 hierarchy that has the memory
// controller, from mountinfo: "id parent dev root mountpoint options ... - type source super".
void FindGroupMounts(const std::string& root, TGroupMount& v2, TGroupMount& v1) {
  std::ifstream in(root + "/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, dev, mountRoot, mountPoint, word;
    if (!(fields >> id >> parent >> dev >> mountRoot >> mountPoint)) continue;
    while (fields >> word && word != "-") {
    }
    std::string type, source, super;
    if (!(fields >> type >> source >> super)) continue;
    if (type == "cgroup2" && v2.MountPoint.empty()) {
      v2 = {mountPoint, mountRoot};
    } else if (type == "cgroup" && v1.MountPoint.empty()) {
      std::istringstream options(super);
      std::string option;
      while (std::getline(options, option, ',')) {
        if (option == "memory") v1 = {mountPoint, mountRoot};
      }
    }
  }
}

// The smallest limit minus usage from the group's folder up to the mount point; -1 when no
// level has a limit.
int64_t GroupHeadroom(const std::string& root, const TGroupMount& mount, const std::string& group,
                      const char* limitFile, const char* usageFile) {
  if (mount.MountPoint.empty()) return -1;
  // The mount may show only part of the hierarchy (a container): the group's path is relative
  // to that part.
  std::string relative = group;
  if (mount.Root != "/" && relative.rfind(mount.Root, 0) == 0) {
    relative = relative.substr(mount.Root.size());
  }
  const fs::path top = fs::path(root + mount.MountPoint).lexically_normal();
  fs::path dir = (top / fs::path(relative).relative_path()).lexically_normal();
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) dir = top;
  int64_t headroom = -1;
  for (;;) {
    int64_t limit = 0, usage = 0;
    if (ReadNumber(dir / limitFile, limit) && limit < kNoLimit &&
        ReadNumber(dir / usageFile, usage)) {
      const int64_t left = std::max<int64_t>(0, limit - usage);
      headroom = headroom < 0 ? left : std::min(headroom, left);
    }
    if (dir == top || !dir.has_parent_path() || dir.parent_path() == dir) break;
    dir = dir.parent_path();
  }
  return headroom;
}

// The cores this process may run on: the libraries' "one thread per core" counts these.
int ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, int(std::thread::hardware_concurrency()));
}

int64_t Smaller(int64_t a, int64_t b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

int64_t TMemoryFigures::Free() const {
  return Smaller(Available, GroupHeadroom);
}

TMemoryFigures ReadMemoryFigures(const std::string& root) {
  TMemoryFigures figures;
  figures.Available = ReadMemAvailable(root);
  TGroupMount v2, v1;
  FindGroupMounts(root, v2, v1);
  // /proc/self/cgroup: "0::/path" for the unified hierarchy, "N:controllers:/path" for v1.
  std::ifstream in(root + "/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string group = line.substr(second + 1);
    if (line.compare(0, first, "0") == 0 && controllers.empty()) {
      figures.GroupHeadroom = Smaller(
          figures.GroupHeadroom, GroupHeadroom(root, v2, group, "memory.max", "memory.current"));
      continue;
    }
    std::istringstream names(controllers);
    std::string name;
    while (std::getline(names, name, ',')) {
      if (name != "memory") continue;
      figures.GroupHeadroom =
          Smaller(figures.GroupHeadroom,
                  GroupHeadroom(root, v1, group, "memory.limit_in_bytes", "memory.usage_in_bytes"));
    }
  }
  return figures;
}

int64_t TaskMemoryEstimate(const std::string& videoCodec, int outWidth, int outHeight,
                           int sourceWidth, int sourceHeight) {
  // Peak resident sizes of corvell-cli on a 2-core machine (FFmpeg 5.1), converting one and four
  // copies of a 1280x720 (and a 640x360) H.264 + AAC clip; a task's share is the difference
  // divided by three. scripts/measure-task-memory.sh repeats the measurement.
  //
  //   profile (video encoder)   output     source    MB a task
  //   zazi.aac (none)           -          1280x720     17
  //   zazi.h264.720p (libx264)  640x360    1280x720    102
  //   zazi.h264.720p (libx264)  1280x720   1280x720    252
  //   zazi.h264.720p (libx264)  1920x1080  1280x720    488
  //   zazi.h264.720p (libx264)  1280x720   640x360     232
  //   zazi.mpeg4.480p (mpeg4)   640x360    1280x720     49
  //   zazi.mpeg4.480p (mpeg4)   1280x720   1280x720     65
  //   zazi.mpeg4.480p (mpeg4)   1920x1080  1280x720    101
  //   video.mkv (libvpx)        1280x720   1280x720    252
  //   zazi.h264.720p, 1 core    1280x720   1280x720    210
  //
  // The lines fit: a fixed part per encoder, about 210 MB per million output pixels for the
  // look-ahead encoders (libx264, libvpx) and 28 MB for the others, and 29 MB per million source
  // pixels for decoding. The look-ahead encoders and the decoders run one thread per core and
  // every thread holds pictures: one core less took 42 MB off a 720p task, so each core beyond
  // two adds 45 MB per million output pixels.
  const std::string codec = videoCodec == "ignore_me" ? std::string() : videoCodec;
  if (codec.empty() || codec == "copy") return 20 * kMB;
  const bool lookAhead = codec.find("264") != std::string::npos ||
                         codec.find("265") != std::string::npos || codec.rfind("libvpx", 0) == 0;
  const double outMegapixels = double(std::max(0, outWidth)) * std::max(0, outHeight) / 1e6;
  const double sourceMegapixels =
      double(std::max(0, sourceWidth)) * std::max(0, sourceHeight) / 1e6;
  const int extraCores = std::clamp(ProcessorCount() - 2, 0, 14);
  const double perOutMegapixel = lookAhead ? 210.0 + 45.0 * extraCores : 28.0;
  const double megabytes =
      (lookAhead ? 30.0 : 16.0) + perOutMegapixel * outMegapixels + 29.0 * sourceMegapixels;
  return int64_t(megabytes * double(kMB));
}

void ReturnFreeMemory() {
  // glibc keeps freed pages of its arenas (one per thread that allocated) for later use; every
  // conversion thread and probe leaves such an arena behind.
  malloc_trim(0);
}

TMemoryBudget::TMemoryBudget()
    : source_([] { return ReadMemoryFigures(); }), mostTasks_(kTasksPerCore * ProcessorCount()) {}

bool TMemoryBudget::Fits(int64_t estimate) const {
  const int64_t free = source_ ? source_().Free() : -1;
  return free < 0 || estimate <= free / 100 * kTaskMemoryPercent;
}

TTaskLimit TMemoryBudget::LimitFor(const std::vector<int64_t>& estimates) const {
  TTaskLimit limit;
  limit.Tasks = int(estimates.size());
  if (estimates.empty()) return limit;
  std::vector<int64_t> largest = estimates;
  std::sort(largest.begin(), largest.end(), std::greater<>());
  limit.PerTask = largest.front();
  limit.Free = source_ ? source_().Free() : -1;
  const int count = limit.Tasks;
  if (limit.Free < 0) {
    // Nothing known of the memory: as many as are useful.
    limit.Tasks = std::min(count, mostTasks_);
    limit.Bounded = limit.Tasks < count;
    return limit;
  }
  const int64_t usable = limit.Free / 100 * kTaskMemoryPercent;
  // Any of the tasks may end up running together, so the largest ones have to fit.
  int64_t sum = 0;
  int fit = 0;
  for (const int64_t estimate : largest) {
    if (sum + estimate > usable) break;
    sum += estimate;
    ++fit;
  }
  limit.Tasks = std::clamp(fit, 1, std::min(count, mostTasks_));
  limit.Bounded = limit.Tasks < count;
  return limit;
}

}  // namespace corvell
