/*
 * Checks how memory figures are read from a system tree laid out in a temporary folder, and how
 * they bound the number of tasks run at once. ReadMemoryFigures takes MemAvailable from meminfo.
 * Through the process's control group and the mount that holds the groups, it also finds the
 * smallest headroom (limit minus usage) along the group and its parents. Free picks the smaller
 * known figure. TMemoryBudget turns that figure and the per-task estimates from TaskMemoryEstimate
 * into a task limit.
 */
#include "jobs/memory_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace corvell {
namespace {

constexpr int64_t kMB = 1024 * 1024;
constexpr int64_t kGB = 1024 * kMB;

// Writes a byte count as a control group file holds it: one number and a line end.
std::string Bytes(int64_t n) {
  return std::to_string(n) + "\n";
}

// A system laid out below a temporary folder: meminfo, the process's groups and mounts, and the
// groups' files.
struct TFakeSystem {
  test::TempDir root;
  std::vector<std::pair<std::string, std::string>> files;

  // Writes every listed file below the temporary root only when read, then reads the figures from
  // that root instead of the running system.
  TMemoryFigures Read() {
    for (const auto& [path, content] : files) root.Touch(path, content);
    return ReadMemoryFigures(root.Path());
  }
};

// MemAvailable is 8388608 kB, which is 8 GiB, the available figure that every case using this text
// expects.
constexpr char kMemInfo[] =
    "MemTotal:       24000000 kB\nMemFree:         1000000 kB\nMemAvailable:    8388608 kB\n";
constexpr char kV2Mount[] =
    "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
constexpr char kV1Mounts[] =
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "41 32 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

TEST(MemoryFiguresTest, AvailableMemoryAndTheTightestGroupLimitAreRead) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    int64_t available, headroom;
  };
  const std::string v2 = "sys/fs/cgroup/";
  const std::string v1 = "sys/fs/cgroup/memory/";
  // Headroom is limit minus usage. In the v2 case the group leaves 4 GB - 1 GB = 3 GB and its
  // parent 3 GB - 2.5 GB = 512 MB, so the smaller wins. In the v1 case only the memory hierarchy's
  // line counts: the group leaves 4 GB - 1 GB = 3 GB, and the root's figure stands for no limit.
  const std::vector<Case> cases = {
      {"no control group limit anywhere",
       {{"proc/meminfo", kMemInfo},
        {"proc/self/mountinfo", kV2Mount},
        {"proc/self/cgroup", "0::/user.slice/app\n"},
        {v2 + "user.slice/app/memory.max", "max\n"},
        {v2 + "user.slice/app/memory.current", Bytes(kGB)}},
       8 * kGB,
       -1},
      {"v2: a parent's limit is tighter than the group's own",
       {{"proc/meminfo", kMemInfo},
        {"proc/self/mountinfo", kV2Mount},
        {"proc/self/cgroup", "0::/user.slice/app\n"},
        {v2 + "user.slice/app/memory.max", Bytes(4 * kGB)},
        {v2 + "user.slice/app/memory.current", Bytes(kGB)},
        {v2 + "user.slice/memory.max", Bytes(3 * kGB)},
        {v2 + "user.slice/memory.current", Bytes(2 * kGB + 512 * kMB)}},
       8 * kGB,
       512 * kMB},
      {"v1: the memory hierarchy's group, unlimited at the root",
       {{"proc/meminfo", kMemInfo},
        {"proc/self/mountinfo", kV1Mounts},
        {"proc/self/cgroup", "4:memory:/runs/one\n1:cpu:/\n0::/\n"},
        {v1 + "memory.limit_in_bytes", "9223372036854771712\n"},
        {v1 + "memory.usage_in_bytes", Bytes(5 * kGB)},
        {v1 + "runs/one/memory.limit_in_bytes", Bytes(4 * kGB)},
        {v1 + "runs/one/memory.usage_in_bytes", Bytes(kGB)}},
       8 * kGB,
       3 * kGB},
      {"a container's mount shows only its own group",
       {{"proc/meminfo", kMemInfo},
        {"proc/self/mountinfo", "30 23 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
        {"proc/self/cgroup", "0::/docker/abc\n"},
        {v2 + "memory.max", Bytes(2 * kGB)},
        {v2 + "memory.current", Bytes(kGB)}},
       8 * kGB,
       kGB},
      {"usage above the limit leaves nothing",
       {{"proc/meminfo", kMemInfo},
        {"proc/self/mountinfo", kV2Mount},
        {"proc/self/cgroup", "0::/app\n"},
        {v2 + "app/memory.max", Bytes(kGB)},
        {v2 + "app/memory.current", Bytes(2 * kGB)}},
       8 * kGB,
       0},
      {"nothing readable", {{"proc/meminfo", "MemTotal: 1 kB\n"}}, -1, -1},
  };
  // In the container case the mount's root is the group itself, so its files sit directly at the
  // mount: 2 GB - 1 GB = 1 GB. Usage above the limit gives 0 rather than a negative figure.
  // Without MemAvailable or groups, both figures are -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeSystem system;
    system.files = c.files;
    const TMemoryFigures figures = system.Read();
    EXPECT_EQ(figures.Available, c.available);
    EXPECT_EQ(figures.GroupHeadroom, c.headroom);
  }
}

TEST(MemoryFiguresTest, TheRunningSystemGivesAFigure) {
  // Every Linux system has MemAvailable; a control group can only make the figure smaller.
  const TMemoryFigures figures = ReadMemoryFigures();
  EXPECT_GT(figures.Available, 0);
  EXPECT_LE(figures.Free(), figures.Available);
}

// -1 means unknown: Free ignores an unknown figure and is -1 only when both are.
TEST(MemoryFiguresTest, FreeIsTheSmallerKnownFigure) {
  EXPECT_EQ((TMemoryFigures{8 * kGB, 3 * kGB}).Free(), 3 * kGB);
  EXPECT_EQ((TMemoryFigures{2 * kGB, 3 * kGB}).Free(), 2 * kGB);
  EXPECT_EQ((TMemoryFigures{8 * kGB, -1}).Free(), 8 * kGB);
  EXPECT_EQ((TMemoryFigures{-1, kGB}).Free(), kGB);
  EXPECT_EQ((TMemoryFigures{-1, -1}).Free(), -1);
}

TEST(MemoryBudgetTest, AllTasksRunAtOnceWhenTheyFitElseAsManyOfTheLargestAsFit) {
  // The share of 100 GB free that tasks may use; the cases size their estimates as fractions of
  // it.
  const int64_t usable = 100 * kGB / 100 * kTaskMemoryPercent;  // of 100 GB free
  struct Case {
    const char* name;
    std::vector<int64_t> estimates;
    int64_t free;
    int tasks;
    bool bounded;
  };
  // Traced: three halves exceed usable, so two run. In the mixed case the two largest halves alone
  // fill usable. When even one does not fit, one still runs and the limit is bounded. With free at
  // -1 only the cap of 4 from SetMostTasks limits, and it marks the limit bounded once it bites.
  const std::vector<Case> cases = {
      {"everything fits", {kGB, kGB, kGB}, 100 * kGB, 3, false},
      {"exactly fits", {usable / 2, usable / 2}, 100 * kGB, 2, false},
      {"two of three fit", {usable / 2, usable / 2, usable / 2}, 100 * kGB, 2, true},
      {"the largest ones count",
       {usable / 4, usable / 2, usable / 4, usable / 2},
       100 * kGB,
       2,
       true},
      {"not even one fits: one still runs", {200 * kGB, kGB}, 100 * kGB, 1, true},
      {"nothing free", {kMB}, 0, 1, false},
      {"nothing known: all at once", {200 * kGB, 200 * kGB}, -1, 2, false},
      // Never more at once than are useful on the machine (here 4).
      {"more than useful", std::vector<int64_t>(10, kMB), 100 * kGB, 4, true},
      {"nothing known, more than useful", std::vector<int64_t>(5, kMB), -1, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryBudget budget;
    budget.SetMostTasks(4);
    budget.SetSource([&] { return TMemoryFigures{c.free, -1}; });
    // Free in the result must echo the figure the budget read from its source.
    const TTaskLimit limit = budget.LimitFor(c.estimates);
    EXPECT_EQ(limit.Tasks, c.tasks);
    EXPECT_EQ(limit.Bounded, c.bounded);
    EXPECT_EQ(limit.Free, c.free);
  }
}

// The estimate is only compared here: larger for bigger pictures and for libx264 than mpeg4, and
// positive but below mpeg4 when there is no encoder.
TEST(TaskMemoryEstimateTest, GrowsWithThePicturesAndTheEncoder) {
  const int64_t x264_720 = TaskMemoryEstimate("libx264", 1280, 720, 1280, 720);
  // Measured with corvell-cli on two cores: about 250 MB a task for 720p H.264.
  EXPECT_GT(x264_720, 200 * kMB);
  EXPECT_LT(x264_720, 320 * kMB);
  EXPECT_GT(TaskMemoryEstimate("libx264", 1920, 1080, 1280, 720), x264_720);
  EXPECT_GT(x264_720, TaskMemoryEstimate("libx264", 1280, 720, 640, 360));
  EXPECT_GT(x264_720, TaskMemoryEstimate("mpeg4", 1280, 720, 1280, 720));
  // Without an encoder a task still reads, writes and keeps its buffers.
  for (const char* codec : {"", "copy", "ignore_me"}) {
    SCOPED_TRACE(codec);
    EXPECT_GT(TaskMemoryEstimate(codec, 1280, 720, 1280, 720), 0);
    EXPECT_LT(TaskMemoryEstimate(codec, 1280, 720, 1280, 720),
              TaskMemoryEstimate("mpeg4", 1280, 720, 1280, 720));
  }
}

}  // namespace
}  // namespace corvell
