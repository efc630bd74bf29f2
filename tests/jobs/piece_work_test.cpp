// The work of a conversion in pieces: which outputs are made in pieces and how long a piece is,
// the manifest's text and its atomic replacement, which pieces are done, finding earlier work in
// a folder, and the space a run needs beside the work kept.
#include "jobs/piece_work.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "jobs/space_check.h"
#include "jobs/task_builder.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

TMediaInfo VideoEntry(int rateNum, int rateDen) {
  TMediaInfo entry;
  entry.Ext = "mp4";
  entry.Source.Video.Index = 0;
  entry.Source.Video.FrameRateNum = rateNum;
  entry.Source.Video.FrameRateDen = rateDen;
  return entry;
}

TEST(PieceWorkTest, PieceSizeFollowsTheContainerTheCodecAndTheFrameRate) {
  struct Case {
    const char* name;
    const char* file;
    const char* codec;
    const char* rate;  // the output's; empty: the source's 25/1
    double seconds;
    int64_t length;  // µs; 0: converts whole
    int frames;
  };
  const Case cases[] = {
      {"H.264 in MP4 at 30", "/o/a.mp4", "libx264", "30", 10, 10'000'000, 300},
      {"NTSC rate", "/o/a.mp4", "libx264", "29.97", 10, 10'010'000, 300},
      {"NTSC as a fraction", "/o/a.mov", "libx264", "30000/1001", 10, 10'010'000, 300},
      {"MPEG-4 in MKV keeps the source's rate", "/o/a.mkv", "mpeg4", "", 10, 10'000'000, 250},
      {"HEVC in M4V, short pieces", "/o/a.m4v", "libx265", "25", 1, 1'000'000, 25},
      {"rounded to whole frames", "/o/a.mp4", "libx264", "30", 1.01, 1'000'000, 30},
      {"AVI converts whole", "/o/a.avi", "mpeg4", "25", 10, 0, 0},
      {"3GP converts whole", "/o/a.3gp", "libx264", "25", 10, 0, 0},
      {"VP8 converts whole", "/o/a.mkv", "libvpx", "25", 10, 0, 0},
      {"copied video converts whole", "/o/a.mp4", "copy", "25", 10, 0, 0},
      {"pieces switched off", "/o/a.mp4", "libx264", "30", 0, 0, 0},
      {"unknown rate converts whole", "/o/a.mp4", "libx264", "fast", 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TMediaInfo entry = VideoEntry(25, 1);
    TOutputOptions o;
    o.FileName = c.file;
    o.VideoCodec = c.codec;
    o.FrameRate = c.rate;
    const TPieceSize size = PieceSizeFor(entry, o, c.seconds);
    EXPECT_EQ(size.Length, c.length);
    if (c.length > 0) {
      EXPECT_EQ(size.Frames, c.frames);
    }
  }

  TOutputOptions sound;
  sound.FileName = "/o/a.mp4";
  sound.VideoCodec = "libx264";
  sound.DisableVideo = true;
  EXPECT_EQ(PieceSizeFor(VideoEntry(25, 1), sound, 10).Length, 0);
  TOutputOptions noRate;
  noRate.FileName = "/o/a.mp4";
  noRate.VideoCodec = "mpeg4";
  EXPECT_EQ(PieceSizeFor(VideoEntry(0, 0), noRate, 10).Length, 0);
}

TPieceManifest Sample() {
  TPieceManifest m;
  m.Source = {"/films/a \\ b\nc.mkv", 123456789, 1700000000123456789};
  m.Output = "/out/a.mkv_(new)_ABCD.mp4";
  m.Settings = "vcodec=libx264\nwatermark=x\\ny\n";
  m.PieceLength = 10'000'000;
  m.PieceCount = 7;
  m.Done = {0, 1, 3};
  m.RestDone = true;
  return m;
}

TEST(PieceWorkTest, AManifestReadsBackAsWrittenAndACutOneIsNoManifest) {
  const TPieceManifest m = Sample();
  const std::string text = ManifestText(m);
  TPieceManifest read;
  ASSERT_TRUE(ParseManifest(text, read));
  EXPECT_EQ(read.Source, m.Source);
  EXPECT_EQ(read.Output, m.Output);
  EXPECT_EQ(read.Settings, m.Settings);
  EXPECT_EQ(read.PieceLength, m.PieceLength);
  EXPECT_EQ(read.PieceCount, m.PieceCount);
  EXPECT_EQ(read.Done, m.Done);
  EXPECT_TRUE(read.RestDone);
  EXPECT_TRUE(read.HasPiece(3));
  EXPECT_FALSE(read.HasPiece(2));
  EXPECT_EQ(ManifestMismatch(read, m), "");
  // Whatever a write cut off leaves is never taken for a manifest.
  for (size_t cut = 0; cut < text.size(); ++cut) {
    TPieceManifest partial;
    EXPECT_FALSE(ParseManifest(text.substr(0, cut), partial)) << cut;
  }
}

TEST(PieceWorkTest, AManifestIsReplacedWholeInItsFolder) {
  test::TempDir dir;
  const std::string work = dir.Path() + "/.a.work";
  std::filesystem::create_directories(work);
  TPieceManifest m = Sample();
  std::string error;
  ASSERT_TRUE(WriteManifest(work, m, error)) << error;
  m.Done.push_back(2);
  ASSERT_TRUE(WriteManifest(work, m, error)) << error;
  TPieceManifest read;
  ASSERT_TRUE(ReadManifest(work, read));
  EXPECT_EQ(read.Done, m.Done);
  // Only the manifest stays: the temporary file it was written to has been renamed.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(work)) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"manifest"});
  // A folder that cannot take the file reports why.
  EXPECT_FALSE(WriteManifest(dir.Path() + "/missing", m, error));
  EXPECT_FALSE(error.empty());
}

TEST(PieceWorkTest, AMismatchSaysWhatDiffers) {
  const TPieceManifest wanted = Sample();
  struct Case {
    const char* name;
    void (*change)(TPieceManifest&);
  };
  const Case cases[] = {
      {"source", [](TPieceManifest& m) { m.Source.Path = "/other.mkv"; }},
      {"size", [](TPieceManifest& m) { ++m.Source.Size; }},
      {"time", [](TPieceManifest& m) { ++m.Source.ModifiedNs; }},
      {"output", [](TPieceManifest& m) { m.Output += "x"; }},
      {"settings", [](TPieceManifest& m) { m.Settings += "rate=25\n"; }},
      {"piece length", [](TPieceManifest& m) { m.PieceLength = 5'000'000; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPieceManifest found = wanted;
    c.change(found);
    EXPECT_NE(ManifestMismatch(found, wanted), "");
  }
  TPieceManifest progressed = wanted;
  progressed.Done = {0, 1, 2, 3, 4};
  EXPECT_EQ(ManifestMismatch(progressed, wanted), "");
}

TEST(PieceWorkTest, EarlierWorkIsFoundForItsSourceWhileItsOutputIsFree) {
  test::TempDir dir;
  const auto leave = [&](const std::string& output, const std::string& source) {
    const std::string work = WorkFolderName(dir.Path() + "/" + output);
    std::filesystem::create_directories(work);
    TPieceManifest m;
    m.Source.Path = source;
    m.Output = dir.Path() + "/" + output;
    std::string error;
    ASSERT_TRUE(WriteManifest(work, m, error)) << error;
  };
  leave("a.mp4_(new)_ABCD.mp4", "/src/a.mp4");
  leave("b.mp4_(new)_EFGH.mp4", "/src/b.mp4");
  leave("c.mp4_(new)_IJKL.mp4", "/src/c.mp4");
  std::ofstream(dir.Path() + "/c.mp4_(new)_IJKL.mp4") << "done";
  EXPECT_EQ(WorkFolderName(dir.Path() + "/a.mp4_(new)_ABCD.mp4"),
            dir.Path() + "/.a.mp4_(new)_ABCD.work");
  EXPECT_EQ(FindResumableOutput(dir.Path(), "/src/a.mp4"), dir.Path() + "/a.mp4_(new)_ABCD.mp4");
  EXPECT_EQ(FindResumableOutput(dir.Path(), "/src/b.mp4"), dir.Path() + "/b.mp4_(new)_EFGH.mp4");
  // Its output is there: that work is no one's to resume.
  EXPECT_EQ(FindResumableOutput(dir.Path(), "/src/c.mp4"), "");
  EXPECT_EQ(FindResumableOutput(dir.Path(), "/src/d.mp4"), "");
}

TEST(PieceWorkTest, AnOutputNameGoesOnFromEarlierWorkOnlyWhenResumeIsAsked) {
  test::TempDir dir;
  TPieceManifest m;
  m.Source.Path = "/src/clip.mkv";
  m.Output = dir.Path() + "/clip.mkv_(new)_ABCD.mp4";
  const std::string work = WorkFolderName(m.Output);
  std::filesystem::create_directories(work);
  std::string error;
  ASSERT_TRUE(WriteManifest(work, m, error)) << error;

  std::vector<std::string> log;
  std::set<std::string> reserved;
  TTaskBuildContext context;
  context.SourceFile = m.Source.Path;
  context.OutputDir = dir.Path();
  context.Log = [&](const std::string& line) { log.push_back(line); };
  context.Reserved = &reserved;

  // Without resume: a new name, and a line naming the work left alone.
  const std::string fresh = DrawOutputName(context, ".mp4");
  EXPECT_NE(fresh, m.Output);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(".clip.mkv_(new)_ABCD.work"), std::string::npos) << log[0];
  // A name whose work folder exists is taken, like a file of that name.
  EXPECT_NE(fresh.find("_(new)_"), std::string::npos);

  context.Resume = true;
  EXPECT_EQ(DrawOutputName(context, ".mp4"), m.Output);
  // Given out once in a run: a second entry of the same source gets a name of its own.
  EXPECT_NE(DrawOutputName(context, ".mp4"), m.Output);
  // Another extension is another output.
  reserved.clear();
  EXPECT_NE(DrawOutputName(context, ".mkv"), m.Output);
}

TEST(PieceWorkTest, APieceIsDoneWhenListedOrUnderItsNameWhereNamesMeanDone) {
  test::TempDir dir;
  const std::string work = dir.Path() + "/.out.work";
  std::filesystem::create_directories(work);
  std::ofstream(PieceFileName(work, 1, ".mp4")) << "kept";
  std::ofstream(UnfinishedName(PieceFileName(work, 2, ".mp4"))) << "under way";
  std::ofstream(RestFileName(work, ".mkv")) << "kept";
  EXPECT_EQ(UnfinishedName(PieceFileName(work, 2, ".mp4")), work + "/.piece_0002.mp4");

  TPieceManifest m;
  m.PieceCount = 4;
  m.Done = {0};
  m.Marked = true;
  TPieceManifest read;
  ASSERT_TRUE(ParseManifest(ManifestText(m), read));
  ASSERT_TRUE(read.Marked);
  EXPECT_TRUE(PieceKept(read, work, 0, ".mkv"));   // listed
  EXPECT_TRUE(PieceKept(read, work, 1, ".mkv"));   // under its name
  EXPECT_FALSE(PieceKept(read, work, 2, ".mkv"));  // still under its hidden name
  EXPECT_FALSE(PieceKept(read, work, 3, ".mkv"));
  EXPECT_TRUE(PieceKept(read, work, -1, ".mkv"));

  // A manifest of an earlier corvell wrote its pieces under their names while they grew: only
  // the list counts. An output without sound has no rest to wait for.
  m.Marked = false;
  m.NoRest = true;
  ASSERT_TRUE(ParseManifest(ManifestText(m), read));
  EXPECT_FALSE(read.Marked);
  EXPECT_TRUE(PieceKept(read, work, 0, ".mkv"));
  EXPECT_FALSE(PieceKept(read, work, 1, ".mkv"));
  EXPECT_TRUE(PieceKept(read, work, -1, ".mp4"));
}

TEST(PieceWorkTest, ARunTooLargeForTheFreeSpaceIsSaidWithTheWorkKeptCountedAsWritten) {
  constexpr int64_t kMB = 1024 * 1024;
  struct Case {
    const char* name;
    TSpaceNeed need;
    int64_t free;
    const char* said;  // part of the line; nullptr: nothing said
  };
  const Case cases[] = {
      {"fits", {100 * kMB, 0, 0}, 200 * kMB, nullptr},
      {"too large", {300 * kMB, 0, 0}, 200 * kMB, "300.00MB"},
      {"fits thanks to the pieces kept", {300 * kMB, 150 * kMB, 0}, 200 * kMB, nullptr},
      {"the join's copy does not fit", {300 * kMB, 150 * kMB, 100 * kMB}, 200 * kMB, "150.00MB"},
      {"unknown free space", {300 * kMB, 0, 0}, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = SpaceShortage("/out", c.need, c.free);
    if (!c.said) {
      EXPECT_EQ(line, "");
      continue;
    }
    EXPECT_NE(line.find("/out"), std::string::npos) << line;
    EXPECT_NE(line.find("200.00MB"), std::string::npos) << line;
    EXPECT_NE(line.find(c.said), std::string::npos) << line;
  }

  // What the work folders hold, by source; files of other kinds in the folder do not count.
  test::TempDir dir;
  const std::string work = WorkFolderName(dir.Path() + "/a_(new)_ABCD.mp4");
  std::filesystem::create_directories(work);
  TPieceManifest m;
  m.Source.Path = "/src/a.mp4";
  m.Output = dir.Path() + "/a_(new)_ABCD.mp4";
  std::string error;
  ASSERT_TRUE(WriteManifest(work, m, error)) << error;
  std::ofstream(PieceFileName(work, 0, ".mp4")) << std::string(5000, 'x');
  std::ofstream(dir.Path() + "/other.mp4") << std::string(7000, 'x');
  const std::map<std::string, int64_t> kept = KeptBytes(dir.Path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept.at("/src/a.mp4"), int64_t(5000 + ManifestText(m).size()));
  EXPECT_GT(FreeBytes(dir.Path()), 0);
  EXPECT_EQ(FreeBytes(dir.Path() + "/missing"), -1);
}

}  // namespace
}  // namespace corvell
