// Damaged copies of the fixture files: opening, describing and decoding them fails cleanly.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "media/base/concat.h"
#include "media/probe/ff_decoder.h"
#include "probe_test_util.h"
#include "support/temp_dir.h"

namespace corvell::test {
namespace {

namespace fs = std::filesystem;

// One damaged copy: bytes overwritten at random places, a run of bytes zeroed, or a cut.
std::vector<char> Damage(std::vector<char> bytes, std::mt19937& rng, int kind) {
  if (bytes.empty()) return bytes;
  std::uniform_int_distribution<size_t> pos(0, bytes.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  switch (kind % 3) {
    case 0: {
      const size_t flips = 1 + bytes.size() / 200;
      for (size_t i = 0; i < flips; ++i) bytes[pos(rng)] = char(byte(rng));
      break;
    }
    case 1: {
      const size_t at = pos(rng);
      const size_t run = std::min(bytes.size() - at, size_t(64 + byte(rng) * 8));
      std::fill_n(bytes.begin() + std::ptrdiff_t(at), run, char(0));
      // and a few bytes in the header area, where the structure is described
      for (int i = 0; i < 4; ++i) bytes[pos(rng) % std::min<size_t>(bytes.size(), 4096)] ^= 0x40;
      break;
    }
    default:
      bytes.resize(pos(rng));
      break;
  }
  return bytes;
}

// Ends the run with a message instead of letting it hang.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock g(lock_);
          if (!done_.wait_for(g, limit, [this] { return finished_; })) {
            std::fprintf(stderr, "the probe hung on a damaged file\n");
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard g(lock_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex lock_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

TEST(ProbeFuzz, DamagedFilesNeverCrashTheProbe) {
  LoadMediaLibraries();
  // Decoding runs on the main thread, where the log handler runs as well; nothing may wait on
  // the other.
  Watchdog watchdog(std::chrono::seconds(300));
  TempDir dir("corvell-probe-fuzz");
  std::mt19937 rng(20240611);
  // Library complaints about the damage go to the logger like in the application, where the
  // handler runs on the main thread.
  LogCapture log;
  DefaultLogger().SetLogLevel(TLogLevel::llError);

  int opened = 0, decoded = 0, runs = 0;
  for (const char* file : {kH264Aac, kMpeg4Mp3Avi, kMpeg2Mp2Mpg, kFlvVideo, kSubtitledMkv,
                           kOddSizeMp4, kAudioMp3, kStillPng, kStillJpg}) {
    const std::vector<char> original = ReadBytes(FixturePath(file));
    ASSERT_FALSE(original.empty()) << file;
    for (int kind = 0; kind < 12; ++kind) {
      const std::string name = Concat({"d", std::to_string(kind), "_", file});
      const fs::path damaged = dir.Root() / name;
      WriteBytes(damaged, Damage(original, rng, kind));
      SCOPED_TRACE(damaged.string());
      ++runs;
      TFFDecoder probe;
      if (!probe.OpenFile(damaged.string())) {
        EXPECT_NE(probe.LastError(), "");
        EXPECT_FALSE(probe.Opened());
        continue;
      }
      ++opened;
      EXPECT_FALSE(probe.GetFileInfoText().empty());
      TFileStreamInfo info;
      probe.GetFileInfo(info);
      TBitmap bmp;
      for (int i = 0; i < 80; ++i) {
        if (!probe.Decode()) {
          EXPECT_NE(probe.LastError(), "");
          break;
        }
        ++decoded;
        probe.SetBitDepth(i % 2 ? 24 : 16);
        if (probe.CopyToBitmap(bmp)) {
          EXPECT_EQ(bmp.Width(), probe.PictureWidth());
          EXPECT_EQ(bmp.Height(), probe.PictureHeight());
        }
      }
      probe.GetFileInfoText();
    }
  }
  DefaultLogger().SetLogLevel(TLogLevel::llInfo);
  // Damage is not wholesale: much of it still opens and decodes.
  EXPECT_GT(opened, runs / 3);
  EXPECT_GT(decoded, 100);
}

}  // namespace
}  // namespace corvell::test
