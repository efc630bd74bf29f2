// corvell-cli converting in pieces: the joined output against a whole run of the same settings,
// runs killed between and inside pieces (or stopped) that go on with --resume, and a changed
// source that starts over. Short pieces (--piece-seconds 1) give the five-second clip five of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "fixtures/fixtures.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace corvell {
namespace {

using test::CliResult;
using test::FixturePath;
using test::RunCli;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

// What a joined output has to share with a whole run.
struct Tracks {
  bool opened = false;
  double seconds = 0;       // the container's duration
  double frameSeconds = 0;  // one video frame
  int videoFrames = 0;
  int64_t audioSamples = 0;
  // Audio packets that do not start where the one before ended (give or take the one tick that
  // a container of millisecond times rounds to).
  int audioGaps = 0;
  bool seeks = false;  // a seek to the middle lands on a key picture
};

Tracks Measure(const std::string& path) {
  Tracks t;
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return t;
  if (avformat_find_stream_info(ic, nullptr) < 0) {
    avformat_close_input(&ic);
    return t;
  }
  t.opened = true;
  t.seconds = double(ic->duration) / AV_TIME_BASE;
  const int video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int audio = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (video >= 0) t.frameSeconds = av_q2d(av_inv_q(ic->streams[video]->avg_frame_rate));
  AVPacket* pkt = av_packet_alloc();
  int64_t audioEnd = AV_NOPTS_VALUE;
  while (av_read_frame(ic, pkt) >= 0) {
    if (pkt->stream_index == video) ++t.videoFrames;
    if (pkt->stream_index == audio) {
      const AVStream* st = ic->streams[audio];
      t.audioSamples += av_rescale_q(pkt->duration, st->time_base, {1, st->codecpar->sample_rate});
      if (audioEnd != AV_NOPTS_VALUE && std::llabs(pkt->pts - audioEnd) > 1) ++t.audioGaps;
      audioEnd = pkt->pts + pkt->duration;
    }
    av_packet_unref(pkt);
  }
  if (video >= 0) {
    const AVStream* st = ic->streams[video];
    const int64_t middle = av_rescale_q(ic->duration / 2, AV_TIME_BASE_Q, st->time_base);
    if (av_seek_frame(ic, video, middle, AVSEEK_FLAG_BACKWARD) >= 0) {
      while (av_read_frame(ic, pkt) >= 0) {
        const bool mine = pkt->stream_index == video;
        if (mine) t.seeks = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        av_packet_unref(pkt);
        if (mine) break;
      }
    }
  }
  av_packet_free(&pkt);
  avformat_close_input(&ic);
  return t;
}

void ExpectSameAsWhole(const Tracks& joined, const Tracks& whole) {
  ASSERT_TRUE(joined.opened);
  ASSERT_TRUE(whole.opened);
  EXPECT_EQ(joined.videoFrames, whole.videoFrames);
  EXPECT_NEAR(joined.seconds, whole.seconds, whole.frameSeconds);
  EXPECT_EQ(joined.audioSamples, whole.audioSamples);
  EXPECT_EQ(joined.audioGaps, 0) << "the whole run's: " << whole.audioGaps;
  EXPECT_TRUE(joined.seeks);
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename());
  return names;
}

std::string FirstWithEnd(const std::string& dir, const std::string& end) {
  for (const std::string& name : Names(dir)) {
    if (name.ends_with(end)) return dir + "/" + name;
  }
  return {};
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The options every run of these tests shares: the large size keeps each piece busy long enough
// for a kill to land inside one, and the high bit rate shows its pictures on the disk early.
std::vector<std::string> Args(const std::string& source, const std::string& out,
                              const std::string& pieceSeconds) {
  return {"--profile",       "zazi.h264.720p", "--size", "1280x720", "--vbitrate", "8000K",
          "--piece-seconds", pieceSeconds,     "--out",  out,        source};
}

// Runs corvell-cli and sends it `signal` as soon as `ready` holds (looked at again and again,
// for at most two minutes), then waits for its end; its standard output goes to
// `printed` (or nowhere). False when the program ended first.
bool SignalWhen(const std::vector<std::string>& args, const std::function<bool()>& ready,
                int signal = SIGKILL, const std::string& printed = "/dev/null") {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    const int out = open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(null, 2);
    test::ExecCli(args, CORVELL_RUNTIME_DIR);
  }
  bool ended = false;
  const bool killed = test::WaitWithoutQueue(
      [&] {
        int status = 0;
        ended = waitpid(pid, &status, WNOHANG) == pid;
        return ended || ready();
      },
      std::chrono::minutes(2));
  if (ended) return false;
  kill(pid, killed ? signal : SIGKILL);
  waitpid(pid, nullptr, 0);
  return killed;
}

// The manifest of the one work folder in `dir`; empty without one.
std::string Manifest(const std::string& dir) {
  const std::string work = FirstWithEnd(dir, ".work");
  return work.empty() ? std::string() : ReadText(work + "/manifest");
}

// A piece is kept and the last one (of three) is being written: its file, under the hidden name
// it has until it is complete, has pictures (more than the muxer's first buffer of 32 KiB) and
// half a piece still to come.
bool PieceUnderWay(const std::string& out) {
  const std::string manifest = Manifest(out);
  if (manifest.find("\ndone=") == std::string::npos) return false;
  std::error_code ec;
  const std::string piece = FirstWithEnd(out, ".work") + "/.piece_0002.mp4";
  return fs::file_size(piece, ec) > 33000 && !ec;
}

// Converts `source` with `options` as one run into DIR/whole and in pieces of a second into
// DIR/pieces; the names in DIR/pieces afterwards.
std::vector<std::string> ConvertWholeAndInPieces(const std::vector<std::string>& options,
                                                 const std::string& source,
                                                 const std::string& dir) {
  for (const auto& [pieceSeconds, out] : {std::pair{"0", "/whole"}, std::pair{"1", "/pieces"}}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--piece-seconds", pieceSeconds, "--out", dir + out, source});
    const CliResult r = RunCli(args, CORVELL_RUNTIME_DIR);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  }
  return Names(dir + "/pieces");
}

TEST(CliPiecesTest, TheJoinedOutputIsTheWholeRunsAndTheWorkFolderGoes) {
  struct Case {
    const char* name;
    std::vector<std::string> options;  // besides --piece-seconds, --out and the source
    const char* ext;
  };
  const Case cases[] = {
      {"zAzi H.264 in MP4", {"--profile", "zazi.h264.720p", "--size", "1280x720"}, ".mp4"},
      {"MPEG-4 in MP4, trimmed", {"--profile", "zazi.mpeg4.480p", "--trim", "0.5,4.3"}, ".mp4"},
      {"H.264 in MKV at 25 frames a second", {"--profile", "video.mkv", "--rate", "25"}, ".mkv"},
  };
  const std::string source = FixturePath(test::kLongH264Aac);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    // The output alone stays: no work folder, no partial file.
    const std::vector<std::string> names = ConvertWholeAndInPieces(c.options, source, dir.Path());
    ASSERT_EQ(names.size(), 1u) << ::testing::PrintToString(names);
    EXPECT_NE(names[0][0], '.');
    EXPECT_TRUE(names[0].ends_with(c.ext)) << names[0];
    const Tracks whole = Measure(FirstWithEnd(dir.Path() + "/whole", c.ext));
    ExpectSameAsWhole(Measure(dir.Path() + "/pieces/" + names[0]), whole);
    EXPECT_GT(whole.videoFrames, 0);
  }
}

TEST(CliPiecesTest, AKilledOrStoppedConversionGoesOnWithResumeFromThePiecesItKept) {
  test::TempDir dir;
  const std::string source = FixturePath(test::kLongH264Aac);
  ASSERT_EQ(RunCli(Args(source, dir.Path() + "/whole", "0"), CORVELL_RUNTIME_DIR).status, 0);
  const Tracks whole = Measure(FirstWithEnd(dir.Path() + "/whole", ".mp4"));

  struct Case {
    const char* name;
    int signal;
    // When the signal goes, given the output folder.
    bool (*ready)(const std::string& out);
  };
  const Case cases[] = {
      {"killed right after a piece was kept", SIGKILL,
       [](const std::string& out) { return Manifest(out).find("\ndone=") != std::string::npos; }},
      {"killed inside a piece", SIGKILL, PieceUnderWay},
      {"stopped by Ctrl-C inside a piece", SIGINT, PieceUnderWay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.Path() + "/" + c.name;
    // Pieces of two seconds: the one under way has pictures on the disk long before its end.
    const std::vector<std::string> args = Args(source, out, "2");
    const std::string printed = dir.Path() + "/printed.txt";
    // On a busy machine the last piece may end, and the output be joined, between the look and
    // the signal: the case is tried again then, three times at most.
    std::string kept;
    for (int attempt = 0; attempt < 3 && kept.empty(); ++attempt) {
      fs::remove_all(out);
      ASSERT_TRUE(SignalWhen(
          args, [&] { return c.ready(out); }, c.signal, printed));
      kept = Manifest(out);
    }
    ASSERT_THAT(kept, HasSubstr("\ndone="));
    // A stop says where the pieces are, and keeps what it cut short as a part of its piece.
    if (c.signal == SIGINT) {
      EXPECT_THAT(ReadText(printed), HasSubstr("its pieces are kept in"));
      EXPECT_THAT(kept, HasSubstr("\npart="));
    }
    // The sound comes first: it is kept before any picture.
    EXPECT_THAT(kept, HasSubstr("rest=done"));

    std::vector<std::string> resume = args;
    resume.push_back("--resume");
    const CliResult r = RunCli(resume, CORVELL_RUNTIME_DIR);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr("going on from the first missing one"));
    const std::vector<std::string> names = Names(out);
    ASSERT_EQ(names.size(), 1u) << ::testing::PrintToString(names);
    ExpectSameAsWhole(Measure(out + "/" + names[0]), whole);
  }
}

TEST(CliPiecesTest, WorkLeftAloneWithoutResumeAndAChangedSourceStartsOver) {
  test::TempDir dir;
  const std::string source = dir.Path() + "/clip.mp4";
  fs::copy_file(FixturePath(test::kLongH264Aac), source);
  const std::string out = dir.Path() + "/out";
  const std::vector<std::string> args = Args(source, out, "1");
  ASSERT_TRUE(SignalWhen(args, [&] { return Manifest(out).find("\ndone=") != std::string::npos; }));
  const std::string work = FirstWithEnd(out, ".work");
  ASSERT_FALSE(work.empty());

  // Without --resume the work is named and left as it is; the output gets a name of its own.
  CliResult r = RunCli(args, CORVELL_RUNTIME_DIR);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_THAT(r.err, HasSubstr(fs::path(work).filename().string()));
  EXPECT_TRUE(fs::is_directory(work));
  const std::string first = FirstWithEnd(out, ".mp4");
  ASSERT_FALSE(first.empty());

  // The source changes: the work does not fit it any more, and the conversion starts over.
  fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(2));
  std::vector<std::string> resume = args;
  resume.push_back("--resume");
  r = RunCli(resume, CORVELL_RUNTIME_DIR);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_THAT(r.err, HasSubstr("the source file has changed"));
  EXPECT_THAT(r.err, HasSubstr("starting over"));
  EXPECT_FALSE(fs::exists(work));
  std::vector<std::string> outputs;
  for (const std::string& name : Names(out)) {
    if (name[0] != '.') outputs.push_back(out + "/" + name);
  }
  ASSERT_EQ(outputs.size(), 2u);
  ExpectSameAsWhole(Measure(outputs[0]), Measure(outputs[1]));
}

TEST(CliPiecesTest, AnOutputWithSubtitlesButNoSoundKeepsItsSubtitles) {
  // The subtitles go with the sound's own run; without sound there is none, so such an output
  // converts whole rather than in pieces without subtitles.
  test::TempDir dir;
  const std::string out = dir.Path() + "/out";
  const CliResult r = RunCli({"--profile", "video.mkv", "--piece-seconds", "1", "--out", out,
                              FixturePath(test::kSubtitledSilentMkv)},
                             CORVELL_RUNTIME_DIR);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string output = FirstWithEnd(out, ".mkv");
  ASSERT_FALSE(output.empty()) << ::testing::PrintToString(Names(out));
  AVFormatContext* ic = nullptr;
  ASSERT_GE(avformat_open_input(&ic, output.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(ic, nullptr), 0);
  EXPECT_GE(av_find_best_stream(ic, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0), 0);
  EXPECT_GE(av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0), 0);
  avformat_close_input(&ic);
}

TEST(CliPiecesTest, ASourceShorterThanItsHeaderSaysIsJoinedFromThePiecesItHas) {
  // The header of a cut-off file promises more than the file holds: the pieces after its end
  // find nothing, and the output is what a whole run gives.
  test::TempDir dir;
  const std::vector<std::string> names = ConvertWholeAndInPieces(
      {"--profile", "zazi.h264.480p"}, FixturePath(test::kTruncatedMp4), dir.Path());
  ASSERT_EQ(names.size(), 1u) << ::testing::PrintToString(names);
  ExpectSameAsWhole(Measure(dir.Path() + "/pieces/" + names[0]),
                    Measure(FirstWithEnd(dir.Path() + "/whole", ".mp4")));
}

TEST(CliPiecesTest, ThePartsOfAConversionSpreadOverMachinesJoinIntoTheWholeRunsOutput) {
  test::TempDir dir;
  const std::string source = FixturePath(test::kLongH264Aac);
  ASSERT_EQ(RunCli(Args(source, dir.Path() + "/whole", "0"), CORVELL_RUNTIME_DIR).status, 0);
  const std::string out = dir.Path() + "/out";
  const std::string output = out + "/clip.mp4";
  const auto step = [&](const std::string& part) {
    return RunCli({"--profile", "zazi.h264.720p", "--size", "1280x720", "--piece-seconds", "1",
                   "--split-step", part, "-o", output, source},
                  CORVELL_RUNTIME_DIR);
  };

  // A part needs the plan; the plan names every part.
  CliResult r = step("2");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("holds no plan"));
  r = step("plan");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("pieces: 5\nmissing: 1 2 3 4 5 rest\n"));
  EXPECT_FALSE(fs::exists(output));

  // The parts in any order, one of them twice (as a host that is retried may); the join
  // refuses while a part is missing and names it.
  for (const char* part : {"5", "rest", "2", "1", "2"}) {
    SCOPED_TRACE(part);
    r = step(part);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(output));
  }
  r = step("plan");
  EXPECT_THAT(r.out, HasSubstr("missing: 3 4\n"));
  r = step("join");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("3, 4"));
  for (const char* part : {"4", "3"}) ASSERT_EQ(step(part).status, 0);
  r = step("join");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_THAT(Names(out), ::testing::ElementsAre("clip.mp4"));
  ExpectSameAsWhole(Measure(output), Measure(FirstWithEnd(dir.Path() + "/whole", ".mp4")));

  // An output that is not made in pieces has no plan: the script converts it whole.
  r = RunCli({"--profile", "zazi.aac", "--split-step", "plan", "-o", out + "/clip.m4a", source},
             CORVELL_RUNTIME_DIR);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("pieces: 0\n"));
  EXPECT_THAT(Names(out), ::testing::ElementsAre("clip.mp4"));
}

}  // namespace
}  // namespace corvell
