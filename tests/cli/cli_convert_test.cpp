// corvell-cli end to end: real conversions of the generated fixtures, checked by reading the
// outputs back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "fixtures/fixtures.h"
#include "jobs/output_folder.h"
#include "profiles/pf_data_adapter.h"
#include "support/pipes_and_sockets.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

using test::CliResult;
using test::Describe;
using test::FixturePath;
using test::RunCli;
using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) files.push_back(e.path());
  return files;
}

// Converts and returns the single output, failing the test when there is not exactly one.
std::string ConvertOne(std::vector<std::string> args, const std::string& outDir) {
  args.push_back("--out");
  args.push_back(outDir);
  const CliResult r = RunCli(args, CORVELL_RUNTIME_DIR);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> files = FilesIn(outDir);
  EXPECT_EQ(files.size(), 1u) << r.out;
  return files.empty() ? std::string() : files[0];
}

double MeanDiff(const test::LumaFrame& a, const test::LumaFrame& b, int x0, int y0, int x1, int y1,
                bool inside) {
  double sum = 0;
  long count = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
      if (in != inside) continue;
      sum += std::abs(a.at(x, y) - b.at(x, y));
      ++count;
    }
  }
  return count ? sum / double(count) : 0;
}

TEST(CliConvertTest, ZaziEntryWithTrimCropAndWatermark) {
  test::TempDir dir;
  const std::vector<std::string> base = {
      "--profile", "zazi.h264.480p",           "--trim", "0.4,1.6", "--crop",
      "0,20,0,0",  FixturePath(test::kH264Aac)};
  std::vector<std::string> marked = base;
  marked.insert(marked.begin(), {"--watermark", "CORVELL@10,10"});
  const std::string withMark = ConvertOne(marked, dir.Path() + "/marked");
  const std::string plain = ConvertOne(base, dir.Path() + "/plain");
  std::vector<std::string> full = {"--profile", "zazi.h264.480p", "--trim", "0.4,1.6",
                                   FixturePath(test::kH264Aac)};
  const std::string uncropped = ConvertOne(full, dir.Path() + "/uncropped");

  const test::MediaFacts facts = Describe(withMark);
  ASSERT_TRUE(facts.opened);
  EXPECT_EQ(facts.videoCodec, "h264");
  EXPECT_EQ(facts.audioCodec, "aac");
  EXPECT_EQ(facts.width, 640);
  EXPECT_EQ(facts.height, 480);
  EXPECT_NEAR(facts.seconds, 1.2, 0.1);

  const std::vector<test::LumaFrame> a = test::DecodeLuma(withMark);
  const std::vector<test::LumaFrame> b = test::DecodeLuma(plain);
  const std::vector<test::LumaFrame> c = test::DecodeLuma(uncropped);
  ASSERT_GE(a.size(), 30u);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(a.size(), c.size());

  // The trim starts at 0.4 s: the first picture is source frame 10 (the index survives a crop
  // that leaves the bottom band in place).
  EXPECT_EQ(test::ReadFrameIndex(b[0].y.data(), b[0].width, b[0].width, b[0].height), 10);

  // A 20% top crop stretches the bottom band (the source's bottom eighth) over more rows: a row
  // above where the uncropped band starts now shows the band.
  const int bandRow = 480 - 480 / 8 - 12, deepRow = 470;
  double croppedDiff = 0, uncroppedDiff = 0;
  for (int x = 0; x < 640; ++x) {
    croppedDiff += std::abs(b[5].at(x, bandRow) - b[5].at(x, deepRow));
    uncroppedDiff += std::abs(c[5].at(x, bandRow) - c[5].at(x, deepRow));
  }
  EXPECT_LT(croppedDiff / 640, 12);
  EXPECT_GT(uncroppedDiff / 640, 30);

  // The watermark: its text from (64, 48) on (10% of the output picture), drawn from the second
  // picture on; the first one is left as it is.
  EXPECT_LT(MeanDiff(a[0], b[0], 0, 0, 0, 0, false), 1.5);
  const int x0 = 64, y0 = 48, x1 = 64 + 100, y1 = 48 + 20;
  for (size_t i = 1; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(MeanDiff(a[i], b[i], x0, y0, x1, y1, true), 15);
    EXPECT_LT(MeanDiff(a[i], b[i], x0 - 16, y0 - 16, x0 + 240, y1 + 24, false), 1.5);
  }
}

TEST(CliConvertTest, DivXFromAFolderAndAnAudioProfile) {
  test::TempDir dir;
  // A folder is searched with the file filter: the text file is not taken.
  const std::string in = dir.Path() + "/in/sub";
  std::filesystem::create_directories(in);
  std::filesystem::copy_file(FixturePath(test::kMpeg4Mp3Avi), in + "/clip.avi");
  dir.Touch("in/notes.txt");
  const std::string divx =
      ConvertOne({"--profile", "video.divx", dir.Path() + "/in"}, dir.Path() + "/divx");
  EXPECT_THAT(divx, ::testing::EndsWith(".avi"));
  EXPECT_THAT(divx, HasSubstr("clip.avi_(new)_"));
  test::MediaFacts facts = Describe(divx);
  ASSERT_TRUE(facts.opened);
  EXPECT_EQ(facts.videoCodec, "mpeg4");
  EXPECT_EQ(facts.videoTag, MKTAG('D', 'I', 'V', 'X'));
  EXPECT_EQ(facts.audioCodec, "mp3");
  EXPECT_EQ(facts.width, test::kVideoWidth);  // the profile keeps the source size
  EXPECT_EQ(facts.height, test::kVideoHeight);
  EXPECT_NEAR(facts.seconds, test::kClipSeconds, 0.2);

  const std::string mp3 =
      ConvertOne({"--profile", "audio.mp3", FixturePath(test::kAudioWav)}, dir.Path() + "/mp3");
  facts = Describe(mp3);
  ASSERT_TRUE(facts.opened);
  EXPECT_EQ(facts.audioCodec, "mp3");
  EXPECT_EQ(facts.videoCodec, "");
  EXPECT_NEAR(facts.seconds, test::kAudioClipSeconds, 0.2);
}

// The list's own log lines come in English too (the program's translation): an odd frame size
// made even.
TEST(CliConvertTest, TheListsLogLinesAreInEnglish) {
  test::TempDir dir;
  const CliResult r =
      RunCli({"--profile", "video.mp4", "--out", dir.Path(), FixturePath(test::kOddSizeMp4)},
             CORVELL_RUNTIME_DIR);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_THAT(r.out + r.err,
              HasSubstr("odd_size.mp4: picture size 321x241 changed to 320x240 (the encoder "
                        "needs an even width and height)"));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr("画面大小")));
}

// A source whose data ends after about half of its stated four seconds finishes, and says so in
// the log and on its summary line, quiet or not.
TEST(CliConvertTest, ASourceThatEndsEarlySaysHowMuchWasConverted) {
  test::TempDir dir;
  const CliResult r = RunCli(
      {"--profile", "zazi.h264.480p", "-q", "--out", dir.Path(), FixturePath(test::kTruncatedMp4)},
      CORVELL_RUNTIME_DIR);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_THAT(r.out, ::testing::MatchesRegex(
                         "finished: .*truncated\\.mp4 -> .* \\(only 00:00:0[0-2] of the source's "
                         "00:00:04 converted: the source ends early or its end cannot be read\\)\n"
                         "summary: .*"));
  EXPECT_THAT(r.err, HasSubstr("truncated.mp4: finished, only 00:00:0"));
}

// With --copy-fitting each stream gets a line that says it is copied or why it is encoded, in
// the words the windows use.
TEST(CliConvertTest, CopyFittingSaysWhatIsCopiedAndWhyTheRestIsEncoded) {
  test::TempDir dir;
  const std::string fits = FixturePath(test::kFitsTabletMkv);
  const CliResult r =
      RunCli({"--profile", "zazi.h264.720p", "--copy-fitting", "--volume", "150", "--out",
              dir.Path() + "/encoded", fits, FixturePath(test::kFitsButMp3Mkv)},
             CORVELL_RUNTIME_DIR);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string said = r.out + r.err;
  EXPECT_THAT(said, HasSubstr("fits_tablet.mkv: video encoded: 640x360 is not 1280x720"));
  EXPECT_THAT(said, HasSubstr("fits_tablet.mkv: audio encoded: the volume is 150%"));
  EXPECT_THAT(said, HasSubstr("fits_but_mp3.mkv: audio encoded: the volume is 150%"));
  EXPECT_THAT(said, Not(HasSubstr("直接复制")));

  const CliResult copied = RunCli({"--profile", "zazi.h264.720p", "--size", "640x360",
                                   "--copy-fitting", "--out", dir.Path() + "/copied", fits},
                                  CORVELL_RUNTIME_DIR);
  EXPECT_EQ(copied.status, 0);
  EXPECT_THAT(copied.out + copied.err, HasSubstr("fits_tablet.mkv: video copied"));
  EXPECT_THAT(copied.out + copied.err, HasSubstr("fits_tablet.mkv: audio copied"));
  // Without the option nothing is said about copying.
  const CliResult plain = RunCli(
      {"--profile", "zazi.h264.720p", "--size", "640x360", "--out", dir.Path() + "/plain", fits},
      CORVELL_RUNTIME_DIR);
  EXPECT_EQ(plain.status, 0);
  EXPECT_THAT(plain.out + plain.err, Not(HasSubstr("copied")));
}

TEST(CliConvertTest, ASecondRunKeepsTheFirstRunsOutputs) {
  test::TempDir dir;
  const std::vector<std::string> args = {"--profile", "zazi.aac", "--out", dir.Path(),
                                         FixturePath(test::kAudioMp3)};
  ASSERT_EQ(RunCli(args, CORVELL_RUNTIME_DIR).status, 0);
  const std::vector<std::string> first = FilesIn(dir.Path());
  ASSERT_EQ(first.size(), 1u);
  const auto written = std::filesystem::last_write_time(first[0]);
  ASSERT_EQ(RunCli(args, CORVELL_RUNTIME_DIR).status, 0);
  EXPECT_EQ(FilesIn(dir.Path()).size(), 2u);
  EXPECT_EQ(std::filesystem::last_write_time(first[0]), written);
}

TEST(CliConvertTest, SignalsStopEveryTaskAndLeaveFinalisedFiles) {
  struct Case {
    int signal;
    int status;  // the shell's 128 + signal, once the outputs are finalised
  };
  for (const Case& c : {Case{SIGINT, 130}, Case{SIGTERM, 143}}) {
    SCOPED_TRACE(c.signal);
    test::TempDir dir;
    // Sent once the progress shows: both tasks are writing.
    const CliResult r = RunCli(
        {"--profile", "zazi.h264.720p", "--out", dir.Path(), FixturePath(test::kH264Aac),
         FixturePath(test::kMpeg4Mp3Avi)},
        CORVELL_RUNTIME_DIR,
        [](const std::string& out) { return out.find('%') != std::string::npos; }, c.signal);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("stopped:"));
    // The short clips may let one task finish before the signal lands; none fails, and the
    // one still writing is stopped.
    EXPECT_THAT(r.out, ::testing::ContainsRegex(
                           "summary: +(0 finished, 0 failed, 2|1 finished, 0 failed, 1) stopped"));
    const std::vector<std::string> files = FilesIn(dir.Path());
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& file : files) {
      SCOPED_TRACE(file);
      const test::MediaFacts facts = Describe(file);
      EXPECT_TRUE(facts.opened);
      EXPECT_EQ(facts.videoCodec, "h264");
    }
  }
}

TEST(CliConvertTest, AKilledRunLeavesNoFileUnderAFinalName) {
  test::TempDir dir;
  // Killed once the progress shows: the tasks are writing (the large size keeps the long clip
  // busy for seconds), and nothing gets to finalise.
  const CliResult r = RunCli(
      {"--profile", "zazi.h264.720p", "--size", "1280x720", "--out", dir.Path(),
       FixturePath(test::kLongH264Aac), FixturePath(test::kH264Aac)},
      CORVELL_RUNTIME_DIR,
      [](const std::string& out) { return out.find('%') != std::string::npos; }, SIGKILL);
  ASSERT_EQ(r.status, 128 + SIGKILL) << r.out << r.err;
  // The long clip was being written: its half-written file is hidden and says it is partial; the
  // short one too, unless it had finished: then it carries its final name, and plays.
  int partial = 0;
  for (const std::string& file : FilesIn(dir.Path())) {
    SCOPED_TRACE(file);
    const std::string name = std::filesystem::path(file).filename().string();
    if (name.front() == '.') {
      EXPECT_THAT(name, ::testing::MatchesRegex(
                            R"(\.(long_)?h264_aac\.mp4_\(new\)_[A-Za-y]{4}\.part\.mp4)"));
      ++partial;
    } else {
      EXPECT_EQ(Describe(file).videoCodec, "h264");
    }
  }
  EXPECT_GE(partial, 1);
}

// What a batch does with files that are not media, names of its own and quiet runs; every case
// converts short audio clips into its own folder.
TEST(CliConvertTest, BatchesOutputNamesAndQuietRuns) {
  test::TempDir dir;
  const std::string d = dir.Path();
  const std::string mp3 = FixturePath(test::kAudioMp3);
  // A text file that only pretends to be a video, and inside a folder an MP4 cut before its
  // index: the library says why, on a line of corvell's own.
  const std::string notes = dir.Touch("notes.mp4", "not a video\n");
  {
    std::filesystem::create_directories(d + "/folder");
    std::ifstream whole(FixturePath(test::kH264Aac), std::ios::binary);
    std::string head(4096, '\0');
    whole.read(head.data(), std::streamsize(head.size()));
    std::ofstream(d + "/folder/cut.mp4", std::ios::binary) << head;
    std::filesystem::copy_file(FixturePath(test::kAudioWav), d + "/folder/tone.wav");
    std::filesystem::copy_file(mp3, d + "/-x.mp3");
    std::ofstream(d + "/taken.m4a") << "keep";
  }
  struct Case {
    const char* what;
    std::vector<std::string> args;  // "OUT" stands for the case's own output folder
    std::string cwd;
    int status;
    size_t outputs;
    std::vector<std::string> err;  // texts standard error holds
    std::string out;               // a pattern standard output matches as a whole
    std::string notErr = "\x01";   // a text standard error must not hold
  };
  const std::string runtime = CORVELL_RUNTIME_DIR;
  const std::vector<Case> cases = {
      {"a batch goes on past files that are not media, with a status of its own",
       {"--profile", "zazi.aac", "--out", "OUT", mp3, notes, d + "/folder"},
       runtime,
       3,
       2,
       {"corvell-cli: skipped " + notes + ": ", "corvell-cli: skipped " + d + "/folder/cut.mp4: ",
        "corvell-cli: [mov] moov atom not found\n"},
       "(.|\n)*summary: +2 finished, 0 failed, 0 stopped, 2 not media; total time "
       "[0-9:]+\n"},
      {"a missing path starts nothing",
       {"--profile", "zazi.aac", "--out", "OUT", mp3, d + "/missing.mp3"},
       runtime,
       2,
       0,
       {"no such file or folder: " + d + "/missing.mp3"},
       ""},
      {"--output names the one output",
       {"--profile", "zazi.aac", "-o", "OUT/named.m4a", mp3},
       runtime,
       0,
       1,
       {},
       "(.|\n)*finished: +" + mp3 + " -> [^\n]*/named.m4a\nsummary:[^\n]*\n"},
      {"--output refuses a name that exists",
       {"--profile", "zazi.aac", "--output", d + "/taken.m4a", mp3},
       runtime,
       2,
       0,
       {"taken.m4a exists"},
       ""},
      {"--output refuses two inputs",
       {"--profile", "zazi.aac", "-o", "OUT/named.m4a", mp3, d + "/-x.mp3"},
       runtime,
       2,
       0,
       {"one input"},
       ""},
      {"--output refuses a folder of several files",
       {"--profile", "zazi.aac", "-o", "OUT/named.m4a", d + "/folder"},
       runtime,
       2,
       0,
       {"holds 2 media files"},
       ""},
      {"-- lets a file name start with a dash",
       {"--profile", "zazi.aac", "--out", "OUT", "--", "-x.mp3"},
       d,
       0,
       1,
       {},
       "(.|\n)*finished: +" + d + "/-x.mp3 -> (.|\n)*"},
      {"--quiet prints nothing but the summary",
       {"--profile", "zazi.aac", "--out", "OUT", "-q", mp3},
       runtime,
       0,
       1,
       {},
       "summary: +1 finished, 0 failed, 0 stopped, 0 not media; total time [0-9:]+\n"},
      {"--log-level quiet silences the library lines, not the skip lines",
       {"--profile", "zazi.aac", "--out", "OUT", "--log-level", "quiet", mp3, d + "/folder"},
       runtime,
       3,
       2,
       {"corvell-cli: skipped " + d + "/folder/cut.mp4: "},
       "(.|\n)*summary:(.|\n)*",
       "moov"},
      {"--output takes the profile's extension in capitals too",
       {"--profile", "zazi.aac", "-o", "OUT/named.M4A", mp3},
       runtime,
       0,
       1,
       {},
       "(.|\n)*finished: +" + mp3 + " -> [^\n]*/named.M4A\nsummary:[^\n]*\n"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = d + "/out" + std::to_string(index++);
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
      if (arg.rfind("OUT", 0) == 0) arg = out + arg.substr(3);
    }
    const CliResult r = RunCli(args, c.cwd);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    const std::vector<std::string> files = FilesIn(out);
    EXPECT_EQ(files.size(), c.outputs) << r.out << r.err;
    for (const std::string& file : files) {
      SCOPED_TRACE(file);
      EXPECT_EQ(Describe(file).audioCodec, "aac");
    }
    for (const std::string& text : c.err) EXPECT_THAT(r.err, HasSubstr(text));
    EXPECT_THAT(r.out, ::testing::MatchesRegex(c.out));
    // Every line is corvell's own: no thread and level, no object address.
    EXPECT_THAT(r.err, Not(::testing::ContainsRegex("(^|\n)#[0-9]+\\.[0-9]: ")));
    EXPECT_THAT(r.err, Not(::testing::ContainsRegex(" @ [0-9A-F]+\\]")));
    if (c.status == 2) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_THAT(r.err, Not(HasSubstr(c.notErr)));
  }
  EXPECT_EQ(std::filesystem::file_size(d + "/taken.m4a"), 4u);
  EXPECT_TRUE(std::filesystem::exists(d + "/out2/named.m4a"));
}

TEST(CliConvertTest, AFailedEntryMakesTheExitStatusOne) {
  test::TempDir dir;
  // A picture larger than the libraries allow: the encoder cannot open, the task fails. (Odd
  // sizes no longer fail: the task builder rounds them down to even.) A file that is no media
  // beside it does not hide the failure.
  const CliResult r =
      RunCli({"--profile", "zazi.h264.480p", "--size", "64000x64000", "--out", dir.Path() + "/out",
              FixturePath(test::kH264Aac), dir.Touch("notes.mp4", "not a video\n")},
             CORVELL_RUNTIME_DIR);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("failed:"));
  EXPECT_THAT(r.out, HasSubstr("Error while opening encoder"));
  EXPECT_THAT(r.out, HasSubstr("0 finished, 1 failed, 0 stopped, 1 not media"));
}

// The output folder removed while the task writes into it: the engine writes on into a file that
// no name reaches, so only the end can tell. The entry fails, saying why, and nothing is said
// to be finished.
TEST(CliConvertTest, AnOutputFolderRemovedWhileConvertingFailsTheEntry) {
  test::TempDir dir;
  const std::string out = dir.Path() + "/out";
  const std::string source = FixturePath(test::kLongH264Aac);
  bool removed = false;
  const CliResult r = RunCli({"--profile", "zazi.h264.480p", "--out", out, source},
                             CORVELL_RUNTIME_DIR, [&](const std::string& printed) {
                               if (!removed && printed.find('%') != std::string::npos)
                                 removed = std::filesystem::remove_all(out) > 0;
                               return false;
                             });
  ASSERT_TRUE(removed) << r.out << r.err;
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("failed:      " + source + ": The output folder " + out +
                               " was removed or unmounted during the conversion"));
  EXPECT_THAT(r.out, Not(HasSubstr("finished:")));
  EXPECT_THAT(r.out, HasSubstr("summary:     0 finished, 1 failed, 0 stopped, 0 not media"));
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(CliConvertTest, NamedPipesNamedOrInAFolderAreSkippedAndTheRestConverts) {
  test::TempDir dir;
  const std::string in = dir.Path() + "/in", out = dir.Path() + "/out";
  std::filesystem::create_directories(in);
  std::filesystem::copy_file(FixturePath(test::kH264Aac), in + "/clip.mp4");
  const std::string inFolder = in + "/fifo.mp4", named = dir.Path() + "/named.mp4";
  ASSERT_TRUE(test::MakeFifo(inFolder));
  ASSERT_TRUE(test::MakeFifo(named));
  const test::PipeWatch watchFolder(inFolder), watchNamed(named);
  const CliResult r =
      RunCli({"--profile", "zazi.aac", "--out", out, in, named}, CORVELL_RUNTIME_DIR);
  EXPECT_FALSE(watchFolder.Released());
  EXPECT_FALSE(watchNamed.Released());
  // Something asked for was not converted, and it was no media file: a script need not retry it.
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_THAT(r.err, HasSubstr("skipped " + inFolder + ": not a regular file (a named pipe)"));
  EXPECT_THAT(r.err, HasSubstr("skipped " + named + ": not a regular file (a named pipe)"));
  EXPECT_THAT(r.out, HasSubstr("finished:    " + in + "/clip.mp4"));
  EXPECT_THAT(r.out, HasSubstr("1 finished, 0 failed, 0 stopped, 2 not media"));
  EXPECT_EQ(FilesIn(out).size(), 1u);

  // Nothing else to convert: the call is refused.
  const CliResult alone =
      RunCli({"--profile", "zazi.aac", "--out", out, named}, CORVELL_RUNTIME_DIR);
  EXPECT_EQ(alone.status, 2) << alone.err;
  EXPECT_THAT(alone.err, HasSubstr("nothing to convert"));
}

TEST(CliConvertTest, BadArgumentsStartNothing) {
  test::TempDir dir;
  const std::string blocker = dir.Touch("file");
  const std::string out = dir.Path() + "/out";
  const std::string video = FixturePath(test::kH264Aac);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"--profile", "no.such.profile", "--out", out, video}, "unknown profile"},
      {{"--profile", "zazi.aac", "--out", out, dir.Path() + "/missing.mp4"}, "no such file"},
      {{"--profile", "zazi.aac", "--out", blocker + "/sub", video}, "output folder"},
      {{"--profile", "zazi.h264.480p", "--out", out, "--crop", "60,0,50,0", video}, "--crop"},
      {{"--profile", "zazi.h264.480p", "--out", out, "--ext", "avi", video}, "not \"avi\""},
      {{"--profile", "zazi.aac", "--out", out, "--size", "640x480", video}, "no video"},
      {{"--profile", "zazi.aac", "--out", out, "--trim", "5,2", video}, "--trim"},
      {{"--out", out, video}, "--profile"},
      {{"--profile", "zazi.aac", "--bogus", video}, "unknown option"},
      {{"--profile", "zazi.aac", "-o", out + "/named.mp3", video}, "end the name with one"},
      {{"--profile", "zazi.aac", "-o", out + "/named", video}, "end the name with one"},
      {{"--profile", "zazi.aac", "--ext", "aac", "-o", out + "/named.m4a", video},
       "different extensions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const CliResult r = RunCli(c.args, CORVELL_RUNTIME_DIR);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(FilesIn(out).empty());
  }
}

// A 16-bit mono WAV file of `samples` samples of silence at 8 kHz.
void WriteTinyWav(const std::string& path, uint32_t samples) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + samples * 2);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);
  u32(8000);
  u32(16000);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(samples * 2);
  out.write(std::string(samples * 2, '\0').data(), std::streamsize(samples) * 2);
}

TEST(CliConvertTest, FiveHundredFilesConvertInOneCallUnderALimitOf1024OpenFiles) {
  test::TempDir dir;
  const std::string in = dir.Path() + "/in", out = dir.Path() + "/out";
  std::filesystem::create_directories(in);
  WriteTinyWav(in + "/tiny.wav", 800);
  constexpr int kFiles = 500;
  for (int i = 1; i < kFiles; ++i) {
    std::filesystem::create_hard_link(in + "/tiny.wav", in + "/tiny" + std::to_string(i) + ".wav");
  }
  const CliResult r = RunCli({"--profile", "audio.mp3", "-q", "--out", out, in},
                             CORVELL_RUNTIME_DIR, nullptr, SIGINT, 1024);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_THAT(r.out, HasSubstr("summary:     500 finished, 0 failed, 0 stopped, 0 not media"));
  EXPECT_EQ(FilesIn(out).size(), size_t(kFiles));
}

TEST(CliConvertTest, ListsTheCatalogueAndDescribesFiles) {
  CliResult r = RunCli({"--list-profiles"}, CORVELL_RUNTIME_DIR);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("zAzi\tzazi.h264.720p\tzAzi tablet H.264 720p\tmp4,m4v,mov\n"));
  EXPECT_THAT(r.out, HasSubstr("video\tvideo.divx\tDivX video (AVI)\tavi\n"));
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line))
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;

  r = RunCli({"--info", FixturePath(test::kH264Aac)}, CORVELL_RUNTIME_DIR);
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, HasSubstr("Format Name: mov,mp4"));
  EXPECT_THAT(r.out, HasSubstr("Video: h264"));
  EXPECT_EQ(r.out.find('\r'), std::string::npos);

  r = RunCli({"--info", FixturePath(test::kNotMediaAvi)}, CORVELL_RUNTIME_DIR);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr(test::kNotMediaAvi));

  // A folder is no media file, and the message says why in words.
  r = RunCli({"--info", CORVELL_RUNTIME_DIR}, CORVELL_RUNTIME_DIR);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("Not a regular file (a named pipe, socket, device or folder)\n"));

  // Without arguments the usage goes where errors go.
  r = RunCli({}, CORVELL_RUNTIME_DIR);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("Usage:"));

  r = RunCli({"--help"}, CORVELL_RUNTIME_DIR);
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, HasSubstr("NAME.EXT_(new)_XXXX.OUT"));
  EXPECT_THAT(r.out, HasSubstr("(default: " + DefaultOutputFolder() + ")"));
  for (const char* option :
       {"--profile", "--out", "--ext", "--size", "--vbitrate", "--abitrate", "--rate", "--volume",
        "--trim", "--crop", "--watermark", "--list-profiles", "--info", "--version", "--log-level",
        "--output", "--quiet"}) {
    EXPECT_THAT(r.out, HasSubstr(option));
  }
}

// A catalogue without English names (or with some) still lists: the Chinese name stands in
// where the English one is missing.
TEST(CliConvertTest, ListsEnglishNamesFallingBackToTheChineseOnes) {
  test::TempDir dir;
  dir.Touch("Profile/general.xml", R"(<general><name>n</name><catalog>
  <category name="c" icon="0" viewname="类"><p href="en.xml"/><p href="zh.xml"/></category>
</catalog></general>)");
  auto profile = [](const std::string& id, const std::string& fullName) {
    return "<profile unique_id=\"" + id + "\"><name>N</name>" + fullName +
           "<desc>D</desc><icon>i</icon><catalog>c</catalog>"
           "<ext_name items=\"mp3\">mp3</ext_name></profile>";
  };
  dir.Touch("Profile/en.xml", profile("p.en", R"(<full_name en="MP3 audio">MP3 音频</full_name>)"));
  dir.Touch("Profile/zh.xml", profile("p.zh", "<full_name>WAV 音频</full_name>"));
  const CliResult r = RunCli({"--list-profiles"}, dir.Path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "c\tp.en\tMP3 audio\tmp3\nc\tp.zh\tWAV 音频\tmp3\n");
}

// Every profile of the shipped catalogue turns the fixture video into a file that opens again.
TEST(CliConvertTest, EveryCatalogueProfileConvertsAVideo) {
  const CliResult list = RunCli({"--list-profiles"}, CORVELL_RUNTIME_DIR);
  ASSERT_EQ(list.status, 0);
  std::istringstream lines(list.out);
  std::string line;
  int profiles = 0;
  test::TempDir dir;
  while (std::getline(lines, line)) {
    const std::string category = line.substr(0, line.find('\t'));
    const std::string id = line.substr(category.size() + 1,
                                       line.find('\t', category.size() + 1) - category.size() - 1);
    SCOPED_TRACE(id);
    ++profiles;
    const std::string output =
        ConvertOne({"--profile", id, FixturePath(test::kH264Aac)}, dir.Path() + "/" + id);
    const test::MediaFacts facts = Describe(output);
    EXPECT_TRUE(facts.opened);
    EXPECT_FALSE(facts.audioCodec.empty());
    if (category != "audio" && id != "zazi.aac" && id != "zazi.mp3") {
      EXPECT_FALSE(facts.videoCodec.empty());
      EXPECT_GT(facts.width, 0);
    } else {
      // Audio profiles make audio files: no picture stream from the source goes along.
      EXPECT_EQ(facts.videoCodec, "");
    }
    if (id.rfind("zazi.h264", 0) == 0) {
      // The tablet plays H.264 up to Main profile, level 3.1.
      EXPECT_EQ(facts.videoProfile, FF_PROFILE_H264_MAIN);
      EXPECT_EQ(facts.videoLevel, 31);
    }
    EXPECT_GT(facts.seconds, 1.5);
  }
  EXPECT_GT(profiles, 20);
}

}  // namespace
}  // namespace corvell
