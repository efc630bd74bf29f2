// Whole conversions of the fixture media, checked by reopening each output with the libraries.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion_test.h"
#include "fixtures/fixtures.h"
#include "media/base/ff_loader.h"
#include "media/base/ff_logger.h"
#include "media/engine/ffmpeg.h"
#include "output_probe.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using test::FixturePath;
using test::Options;

// One progress callback's values as the helper records them, plus the steady-clock moment each one
// arrived, so the interval test can measure the gap between reports.
struct Report {
  int fileIndex;
  // current and total are compared against microsecond figures below (0.3 s as 300000, 2 s as
  // 2.0e6), and size against the output file's byte size.
  int64_t total, current, size;
  int frame;
  std::chrono::steady_clock::time_point at;
};

// The outcome fields from test::RunOutcome, plus every progress report of the run in arrival
// order.
struct RunResult : test::RunOutcome {
  std::vector<Report> reports;
};

// Fixture that adds a one-task conversion helper; each test builds its options and checks the
// written file by probing and decoding it again.
class Transcode : public test::ConversionTest {
 protected:
  // One task: input options, open, output options, add, run on this thread. `during` is called
  // from the progress callback with the task.
  RunResult Convert(const std::string& in, const std::string& out, const Options& outOpts,
                    const Options& inOpts = {}, int64_t progressInterval = 500000,
                    std::function<void(TFFmpeg&, const Report&)> during = {},
                    std::function<void(TFFmpeg&)> beforeStart = {}) {
    // Reports are appended to r by the progress callback while OpenAddRun is still running, so r
    // must exist before the run starts.
    RunResult r;
    TFFmpeg task;
    // Reset comes first so the fields set below are not overwritten by defaults; the log test
    // raises verbose again in beforeStart.
    task.Reset();
    task.verbose = -1;
    task.progressInterval = progressInterval;
    // Assigning through the base-class reference copies only the outcome fields, so the reports
    // gathered during the run stay in r; assigning a whole RunResult would wipe them.
    static_cast<test::RunOutcome&>(r) =
        test::OpenAddRun(task, {{in, inOpts}}, out, outOpts, [&](TFFmpeg& t) {
          // Captures r, during and task by reference; this holds because the run finishes on this
          // thread before Convert returns.
          t.OnProgress = [&](TCustomFFmpeg*, int fileIndex, int64_t total, int64_t current,
                             int64_t size, float, float, int, int frame) {
            r.reports.push_back(
                {fileIndex, total, current, size, frame, std::chrono::steady_clock::now()});
            // during receives task, which is the same object the setup lambda calls t.
            if (during) during(task, r.reports.back());
          };
          // beforeStart runs after OnProgress is installed, so it can replace or clear it; the log
          // test sets it to nullptr this way.
          if (beforeStart) beforeStart(t);
        });
    return r;
  }
};

// Every video target asks for 640x480 at 30 fps and 44100 Hz stereo audio, which are the values
// the all-fixtures test expects on every output.
const Options kMp4 = {{"vcodec", "libx264"}, {"s", "640x480"}, {"r", "30"},     {"b", "1000000"},
                      {"acodec", "aac"},     {"ab", "128000"}, {"ar", "44100"}, {"ac", "2"}};
const Options kAvi = {{"vcodec", "mpeg4"}, {"s", "640x480"}, {"r", "30"}, {"acodec", "libmp3lame"},
                      {"ab", "128000"},    {"ar", "44100"},  {"ac", "2"}};
const Options kMpg = {{"vcodec", "mpeg2video"}, {"s", "640x480"}, {"r", "30"},     {"b", "2000000"},
                      {"acodec", "mp2"},        {"ab", "192000"}, {"ar", "44100"}, {"ac", "2"}};
// A container of variable frame rate keeps the source's cadence unless asked for a constant
// one, so the constant rate is asked for here.
const Options kFlv = {{"vcodec", "flv"},        {"s", "640x480"}, {"r", "30"},     {"vsync", "1"},
                      {"acodec", "libmp3lame"}, {"ab", "128000"}, {"ar", "44100"}, {"ac", "2"}};
// vn drops the video, so the mp3 target is the only one that expects no video stream.
const Options kMp3 = {
    {"vn", "1"}, {"acodec", "libmp3lame"}, {"ab", "128000"}, {"ar", "44100"}, {"ac", "2"}};

// One output kind: container name, file extension, the options used, and the codec names the probe
// should report for the written file.
struct Target {
  const char* name;
  const char* ext;
  const Options* options;
  const char* vcodec;  // nullptr: no video expected
  const char* acodec;
};
// The codec names are the ones the probe reports, not the encoder names: the flv encoder's output
// is expected as "flv1", and libmp3lame's as "mp3".
const Target kTargets[] = {
    {"mp4", ".mp4", &kMp4, "h264", "aac"},       {"avi", ".avi", &kAvi, "mpeg4", "mp3"},
    {"mpg", ".mpg", &kMpg, "mpeg2video", "mp2"}, {"flv", ".flv", &kFlv, "flv1", "mp3"},
    {"mp3", ".mp3", &kMp3, nullptr, "mp3"},
};

// Converts each fixture into each target it can take, then reopens the output to check codecs,
// 640x480 at 30 fps, 44100 Hz stereo, durations, and that audio and video start together.
TEST_F(Transcode, EveryFixtureIntoEveryTargetKeepsCodecsGeometryAndDuration) {
  const char* sources[] = {test::kH264Aac,       test::kMpeg4Mp3Avi,  test::kMpeg2Mp2Mpg,
                           test::kFlvVideo,      test::kSubtitledMkv, test::kSurround51Mp4,
                           test::kOddSizeMp4,    test::kAudioMp3,     test::kAudioWav,
                           test::kSurround51Ac3, test::kNonAsciiName};
  // Numbered from 1 so that outputs from different sources never share a name even when the target
  // is the same.
  int sourceNumber = 0;
  for (const char* source : sources) {
    ++sourceNumber;
    const test::FileFacts in = test::ProbeFile(FixturePath(source));
    ASSERT_TRUE(in.opened) << source;
    for (const Target& target : kTargets) {
      // Audio-only sources become audio-only files; silent ones have no audio-only file.
      if ((!in.Video() && target.vcodec) || (!in.Audio() && !target.vcodec)) continue;
      // SCOPED_TRACE: a failure message names the source and target pair.
      SCOPED_TRACE(std::string(source) + " -> " + target.name);
      // The non-ASCII source also gets a non-ASCII output name.
      const std::string prefix =
          std::string_view(source) == test::kNonAsciiName ? "\xE8\xA7\x86\xE9\xA2\x91 " : "";
      // For source 3 and the flv target this gives "out3_flv.flv" inside the test's output folder.
      const std::string out =
          Out(prefix + "out" + std::to_string(sourceNumber) + "_" + target.name + target.ext);
      RunResult r = Convert(FixturePath(source), out, *target.options);
      // An ASSERT failure returns from the whole test, so the remaining sources and targets are
      // not tried.
      ASSERT_TRUE(r.opened) << r.errorText;
      ASSERT_EQ(r.outputs, 1) << r.errorText;
      EXPECT_EQ(r.terminations, 1);
      EXPECT_TRUE(r.finished);
      EXPECT_FALSE(r.failed) << r.errorMessage;

      const test::FileFacts f = test::ProbeFile(out);
      ASSERT_TRUE(f.opened);
      if (target.vcodec) {
        const test::StreamFacts* v = f.Video();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->codec, target.vcodec);
        EXPECT_EQ(v->width, 640);
        EXPECT_EQ(v->height, 480);
        EXPECT_NEAR(v->frameRate, 30.0, 0.01);
        // The tolerance is one frame at 30 fps (about 0.0333 s) plus 1 ms.
        EXPECT_NEAR(v->duration, test::kClipSeconds, 1.0 / 30 + 1e-3);
      } else {
        EXPECT_EQ(f.Video(), nullptr);
      }
      const test::StreamFacts* a = f.Audio();
      // A silent source must give a silent output; continue skips the audio checks for this
      // target.
      if (!in.Audio()) {
        EXPECT_EQ(a, nullptr);
        continue;
      }
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->codec, target.acodec);
      EXPECT_EQ(a->sampleRate, 44100);
      EXPECT_EQ(a->channels, 2);
      // The audio is measured against the source's own audio length rather than the clip length,
      // within 50 ms.
      EXPECT_NEAR(a->duration, in.Audio()->duration, 0.05);
      if (const test::StreamFacts* v = f.Video()) {
        // Checked only when there is video: both streams must start within 50 ms of each other.
        EXPECT_NEAR(a->start, v->start, 0.05);
      }
    }
  }
}

// The same one-second cut is asked for in two ways, either as a seek on the input or as options on
// the output, and both must give identical pictures.
TEST_F(Transcode, StartAndRecordingTimeCutToTheFrame) {
  // Frame i of the source shows i in its index band and starts at i/25 s. From 0.5 s on, the
  // first picture is frame 13; one second holds 25 pictures.
  struct Case {
    const char* name;
    Options in, out;
  } cases[] = {
      {"seek on the input", {{"ss", "0.5"}}, {{"t", "1"}}},
      {"cut on the output", {}, {{"ss", "0.5"}, {"t", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options out = c.out;
    // The codec options are added after the cut options; r 25 keeps the source's cadence, so the
    // output frames line up with the source frames one for one.
    out.insert(out.end(), {{"vcodec", "libx264"}, {"r", "25"}, {"qscale", "1"}, {"acodec", "aac"}});
    // The file name depends on whether any input options are given: "cut_in.mp4" for the seek,
    // "cut_out.mp4" for the cut.
    const std::string file = Out(std::string("cut_") + (c.in.empty() ? "out" : "in") + ".mp4");
    RunResult r = Convert(FixturePath(test::kH264Aac), file, out, c.in);
    ASSERT_TRUE(r.finished) << r.errorText << r.errorMessage;
    const test::FileFacts f = test::ProbeFile(file);
    ASSERT_NE(f.Video(), nullptr);
    // One second at 25 fps is 25 pictures.
    EXPECT_EQ(f.Video()->packets, 25);
    EXPECT_NEAR(f.Video()->duration, 1.0, 1.0 / 25 + 1e-3);
    ASSERT_NE(f.Audio(), nullptr);
    EXPECT_NEAR(f.Audio()->duration, 1.0, 0.05);
    EXPECT_NEAR(f.Audio()->start, f.Video()->start, 0.05);
    const test::LumaPlane first = test::DecodeLuma(file, 0);
    const test::LumaPlane last = test::DecodeLuma(file, 24);
    ASSERT_EQ(first.width, test::kVideoWidth);
    // At 0.5 s the frame due is 0.5 × 25 = 12.5, so the first whole frame is 13, starting at 0.52
    // s; picture 24 of the output is then source frame 13 + 24 = 37.
    EXPECT_EQ(test::ReadFrameIndex(first.pixels.data(), first.width, first.width, first.height),
              13);
    EXPECT_EQ(test::ReadFrameIndex(last.pixels.data(), last.width, last.width, last.height), 37);
  }
}

// Writes a three-chapter copy of the clip, cuts 0.5 s to 1.5 s from it, and checks that the
// chapters are dropped, clipped and shifted to the cut.
TEST_F(Transcode, ChaptersFollowTheCut) {
  const std::string source = Out("chaptered.mkv");
  ASSERT_TRUE(test::WriteWithChapters(FixturePath(test::kH264Aac), source,
                                      {{0.0, 0.4, "one"}, {0.4, 1.2, "two"}, {1.2, 2.0, "three"}}));
  const std::string file = Out("chapters_cut.mkv");
  RunResult r =
      Convert(source, file, {{"vcodec", "libx264"}, {"acodec", "aac"}, {"ss", "0.5"}, {"t", "1"}});
  ASSERT_TRUE(r.finished) << r.errorText << r.errorMessage;
  const test::FileFacts f = test::ProbeFile(file);
  // "one" ends before the cut; "two" starts before it and "three" runs past its end.
  ASSERT_EQ(f.chapters.size(), 2u);
  EXPECT_EQ(f.chapters[0].title, "two");
  EXPECT_NEAR(f.chapters[0].start, 0.0, 1e-3);
  EXPECT_NEAR(f.chapters[0].end, 0.7, 1e-3);
  EXPECT_EQ(f.chapters[1].title, "three");
  EXPECT_NEAR(f.chapters[1].start, 0.7, 1e-3);
  EXPECT_NEAR(f.chapters[1].end, 1.0, 1e-3);
}

// Deinterlacing must not drop, repeat or reorder pictures: the packet count matches the clip, and
// each sampled picture still reads its own index from the band.
TEST_F(Transcode, DeinterlacingKeepsEveryPictureInPlace) {
  const std::string file = Out("deinterlaced.mp4");
  RunResult r = Convert(
      FixturePath(test::kH264Aac), file,
      {{"vcodec", "libx264"}, {"r", "25"}, {"qscale", "1"}, {"an", "1"}, {"deinterlace", "1"}});
  ASSERT_TRUE(r.finished) << r.errorText << r.errorMessage;
  const test::FileFacts f = test::ProbeFile(file);
  ASSERT_NE(f.Video(), nullptr);
  // The packet count is the clip length multiplied by the frame rate.
  EXPECT_EQ(f.Video()->packets, test::kClipSeconds * test::kFrameRate);
  for (int index : {0, 17, 49}) {
    const test::LumaPlane pic = test::DecodeLuma(file, index);
    ASSERT_EQ(pic.width, test::kVideoWidth);
    EXPECT_EQ(test::ReadFrameIndex(pic.pixels.data(), pic.width, pic.width, pic.height), index);
  }
}

// Raw pictures out, so that a picture the hooks leave alone can be compared bit for bit.
const Options kRawVideo = {
    {"vcodec", "rawvideo"}, {"pix_fmt", "yuv420p"}, {"r", "25"}, {"an", "1"}};

// Counts pixels whose luma differs between a and b, skipping the skipCorner × skipCorner square at
// the top left; with 16, pixel (5,5) is skipped but (5,20) is counted. Pass 0 to compare every
// pixel. The loop walks a's size, so b must be at least as large.
int DifferingPixels(const test::LumaPlane& a, const test::LumaPlane& b, int skipCorner) {
  int differing = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if ((x >= skipCorner || y >= skipCorner) && a.At(x, y) != b.At(x, y)) ++differing;
  return differing;
}

// An input hook that throws, only looks, or declines to update must leave every picture as
// decoded, and setting stop must end its calls.
TEST_F(Transcode, InputHookThatDoesNotDrawLeavesThePicturesAsDecoded) {
  int calls = 0, lastFrame = 0;
  const std::string file = Out("input_hook.avi");
  RunResult r =
      Convert(FixturePath(test::kH264Aac), file, kRawVideo, {}, 500000, {}, [&](TFFmpeg& task) {
        // 32 bits per pixel is asked for, and the handler checks that each bitmap arrives in that
        // depth.
        task.hookBitsPixel = 32;
        task.OnVideoInputHook = [&](TCustomFFmpeg*, TBitmap& bmp, bool& stop, bool& update, int64_t,
                                    int frame) {
          ++calls;
          lastFrame = frame;
          EXPECT_EQ(bmp.BitsPerPixel(), 32);
          // The first picture fails in the handler, the second is only looked
          // at, the third is declined; then the hook stops itself.
          if (frame == 1) throw std::runtime_error("not this one");
          if (frame == 3) {
            update = false;
            // stop ends the hook calls, which is why the count below is exactly 3.
            stop = true;
          }
        };
      });
  ASSERT_TRUE(r.finished) << r.errorText << r.errorMessage;
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(lastFrame, 3);
  // Indices 0–2 are the pictures the hook saw, and 10 is one it never saw; all of them must match
  // the decoded source pixel for pixel.
  for (int index : {0, 1, 2, 10}) {
    SCOPED_TRACE(index);
    const test::LumaPlane got = test::DecodeLuma(file, index);
    ASSERT_EQ(got.width, test::kVideoWidth);
    EXPECT_EQ(DifferingPixels(got, test::DecodeLuma(FixturePath(test::kH264Aac), index), 0), 0);
  }
}

// The output hook must run once per picture, with rising timestamps and frame numbers, and its
// drawing must reach the output.
TEST_F(Transcode, OutputHookDrawsOnEveryPictureInOrder) {
  int calls = 0, lastFrame = 0;
  int64_t lastPts = -1;
  bool rising = true;
  const std::string file = Out("output_hook.avi");
  RunResult r =
      Convert(FixturePath(test::kH264Aac), file, kRawVideo, {}, 500000, {}, [&](TFFmpeg& task) {
        task.hookBitsPixel = 32;
        task.OnVideoOutputHook = [&](TCustomFFmpeg*, TBitmap& bmp, bool&, bool& update, int64_t pts,
                                     int frame) {
          // rising stays true only if every call has a larger pts than the one before and a frame
          // number exactly one higher.
          if (pts <= lastPts || frame != lastFrame + 1) rising = false;
          lastPts = pts;
          lastFrame = frame;
          ++calls;
          // Paint the top left 16x16 white (BGRA rows).
          for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16 * 4; ++x) bmp.Row(y)[x] = 255;
          update = true;
        };
      });
  ASSERT_TRUE(r.finished) << r.errorText << r.errorMessage;
  EXPECT_EQ(calls, test::kClipSeconds * test::kFrameRate);
  EXPECT_TRUE(rising);
  // At 25 fps each picture lasts 40000 µs, so the first pts is 0 and, for example, 50 calls end at
  // 49 × 40000 = 1960000.
  EXPECT_EQ(lastPts, (calls - 1) * 40000);
  const test::LumaPlane got = test::DecodeLuma(file, 10);
  const test::LumaPlane src = test::DecodeLuma(FixturePath(test::kH264Aac), 10);
  ASSERT_EQ(got.width, test::kVideoWidth);
  // The painted white survives the conversion to yuv420p as a luma value near the top of the
  // range.
  EXPECT_GE(got.At(4, 4), 230);
  // Only the painted corner went back through the bitmap.
  EXPECT_EQ(DifferingPixels(got, src, 16), 0);
}

// An audio hook that zeroes the right channel must leave silence on that side of the output, while
// the left keeps its tone.
TEST_F(Transcode, AudioHookChangesTheSamplesBeforeTheVolume) {
  int calls = 0;
  bool packed = true;
  const std::string file = Out("hooked.wav");
  RunResult r =
      Convert(FixturePath(test::kAudioMp3), file, {{"acodec", "pcm_s16le"}}, {}, 500000, {},
              [&](TFFmpeg& task) {
                task.OnAudioHook = [&](TCustomFFmpeg*, uint8_t* samples, AVSampleFormat format,
                                       int channels, int, int size, int64_t) {
                  ++calls;
                  // packed stays true only if every call delivers 32-bit floats in two channels.
                  if (format != AV_SAMPLE_FMT_FLT || channels != 2) packed = false;
                  // Silence the right channel.
                  auto* f = reinterpret_cast<float*>(samples);
                  // size is in bytes, so size/4 is the number of floats. In interleaved stereo the
                  // odd indices are the right channel: with 4608 bytes, indices 1, 3, …, 1151 are
                  // zeroed.
                  for (int i = 1; i < size / 4; i += 2) f[i] = 0;
                };
              });
  ASSERT_TRUE(r.finished) << r.errorText << r.errorMessage;
  EXPECT_GT(calls, 10);
  EXPECT_TRUE(packed);  // the decoder's planar floats arrive interleaved
  const test::Samples got = test::DecodeAudio(file);
  int peakL = 0, peakR = 0;
  // The decoded samples alternate left and right; i + 1 < size avoids reading past an odd final
  // sample.
  for (size_t i = 0; i + 1 < got.data.size(); i += 2) {
    peakL = std::max(peakL, std::abs(int(got.data[i])));
    peakR = std::max(peakR, std::abs(int(got.data[i + 1])));
  }
  EXPECT_GT(peakL, 5000);
  // The right channel must be exactly zero, not just quiet.
  EXPECT_EQ(peakR, 0);
}

// Each container must carry one text packet per cue, with the first cue placed relative to the
// first picture.
TEST_F(Transcode, SubtitlesAreEncodedWhenTheContainerTakesThem) {
  // Matroska names its own subtitle codec; MP4 takes one when it is named.
  const struct {
    const char* ext;
    const char* scodec;
  } cases[] = {{".mkv", nullptr}, {".mp4", "mov_text"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    const std::string file = Out(std::string("subtitles") + c.ext);
    Options options = {{"vcodec", "libx264"}, {"acodec", "aac"}};
    if (c.scodec) options.push_back({"scodec", c.scodec});
    RunResult r = Convert(FixturePath(test::kSubtitledMkv), file, options);
    ASSERT_TRUE(r.finished) << r.errorText << r.errorMessage;
    const test::FileFacts f = test::ProbeFile(file);
    const test::StreamFacts* s = f.Find(3);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(f.Video(), nullptr);
    // One text packet is expected for each cue in the fixture.
    EXPECT_EQ(s->textPackets, int(std::size(test::kSubtitleCues)));
    // Cue times count from the first picture; the picture may move by up to a frame.
    EXPECT_NEAR(s->firstText - f.Video()->start, test::kSubtitleCues[0].start_ms / 1000.0,
                1.0 / test::kFrameRate);
  }
}

TEST_F(Transcode, PictureSubtitlesAreLeftOutOfATimedTextOutput) {
  // The source holds only picture subtitles: timed text cannot take them, so the output gets no
  // stream at all rather than one that fails to encode.
  const std::string source = Out("pictures.ts");
  // Two picture subtitles, shown at 0.5–1.0 s and 1.5–2.0 s.
  ASSERT_TRUE(test::WriteDvbSubtitles(source, {{0.5, 1.0}, {1.5, 2.0}}));
  RunResult r = Convert(source, Out("text.mp4"), {{"scodec", "mov_text"}});
  ASSERT_EQ(r.outputs, 1) << r.errorText;
  // The run fails before writing, with the stream count stated in the message, because the source
  // has nothing the output can take.
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.errorMessage, "Output file #0 does not contain any stream");
}

// With no extension, only the f option can pick the container, and the metadata option must reach
// the written title.
TEST_F(Transcode, ForcedContainerAndMetadataReachTheOutput) {
  // No extension to guess from: the named container decides.
  const std::string file = Out("forced_container");
  RunResult r = Convert(FixturePath(test::kH264Aac), file,
                        {{"f", "matroska"},
                         {"vcodec", "mpeg4"},
                         {"acodec", "aac"},
                         {"metadata", "title=corvell test"}});
  ASSERT_EQ(r.outputs, 1) << r.errorText;
  ASSERT_TRUE(r.finished) << r.errorMessage;
  const test::FileFacts f = test::ProbeFile(file);
  // The probe reports the demuxer's combined name for this container.
  EXPECT_EQ(f.format, "matroska,webm");
  EXPECT_EQ(f.title, "corvell test");
}

// A copy must keep the codecs, the packet counts, each packet's size and relative time, and the
// decoded pictures.
TEST_F(Transcode, StreamCopyKeepsThePackets) {
  const std::string file = Out("copied.mkv");
  RunResult r =
      Convert(FixturePath(test::kH264Aac), file, {{"vcodec", "copy"}, {"acodec", "copy"}});
  ASSERT_TRUE(r.finished) << r.errorText << r.errorMessage;
  const test::FileFacts in = test::ProbeFile(FixturePath(test::kH264Aac));
  const test::FileFacts f = test::ProbeFile(file);
  ASSERT_NE(f.Video(), nullptr);
  ASSERT_NE(f.Audio(), nullptr);
  EXPECT_EQ(f.Video()->codec, "h264");
  EXPECT_EQ(f.Video()->packets, in.Video()->packets);
  EXPECT_EQ(f.Audio()->codec, "aac");
  EXPECT_EQ(f.Audio()->packets, in.Audio()->packets);
  EXPECT_NEAR(f.Video()->duration, in.Video()->duration, 0.002);
  // Packet by packet the same sizes at the same times (Matroska counts in milliseconds).
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    const std::vector<test::PacketFact> a = test::Packets(FixturePath(test::kH264Aac), type);
    const std::vector<test::PacketFact> b = test::Packets(file, type);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].size, b[i].size) << i;
      EXPECT_NEAR(a[i].time - a[0].time, b[i].time - b[0].time, 0.0015) << i;
    }
  }
  // The copied pictures decode to the source's.
  EXPECT_EQ(DifferingPixels(test::DecodeLuma(file, 20),
                            test::DecodeLuma(FixturePath(test::kH264Aac), 20), 0),
            0);
}

// Crop bands must be removed from the decoded picture before any scaling, so the output matches a
// crop-then-scale of the source.
TEST_F(Transcode, CropBandsGoBeforeScaling) {
  // Raw pictures in the output, so every pixel can be compared.
  const test::LumaPlane src = test::DecodeLuma(FixturePath(test::kH264Aac), 0);
  ASSERT_EQ(src.width, test::kVideoWidth);
  const int top = 20, bottom = 30, left = 40, right = 10;
  // For a 320x240 source the cropped size is 320 − 40 − 10 = 270 by 240 − 20 − 30 = 190.
  const int cw = src.width - left - right, ch = src.height - top - bottom;
  struct Case {
    const char* name;
    int w, h;  // 0: the cropped size
  } cases[] = {{"crop only", 0, 0}, {"crop then scale", 320, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options out = {{"vcodec", "rawvideo"},
                   {"pix_fmt", "yuv420p"},
                   {"an", "1"},
                   {"croptop", std::to_string(top)},
                   {"cropbottom", std::to_string(bottom)},
                   {"cropleft", std::to_string(left)},
                   {"cropright", std::to_string(right)}};
    if (c.w) out.push_back({"s", std::to_string(c.w) + "x" + std::to_string(c.h)});
    const std::string file = Out(std::string("crop_") + (c.w ? "scaled" : "plain") + ".avi");
    RunResult r = Convert(FixturePath(test::kH264Aac), file, out);
    ASSERT_TRUE(r.finished) << r.errorText << r.errorMessage;
    const test::LumaPlane got = test::DecodeLuma(file, 0);
    const int w = c.w ? c.w : cw, h = c.h ? c.h : ch;
    ASSERT_EQ(got.width, w);
    ASSERT_EQ(got.height, h);
    const test::LumaPlane want = test::CropScale(src, left, top, cw, ch, w, h);
    double diff = 0, shifted = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        diff += std::abs(int(got.At(x, y)) - int(want.At(x, y)));
        // shifted compares against the reference moved two columns (clamped at column 0), as a
        // crop off by two pixels would look.
        shifted += std::abs(int(got.At(x, y)) - int(want.At(std::max(x - 2, 0), y)));
      }
    diff /= double(w) * h;
    shifted /= double(w) * h;
    EXPECT_LT(diff, 1.0);
    // The true alignment must beat the shifted one by a clear margin: a mean diff of 0.5 needs
    // shifted above 3.5.
    EXPECT_GT(shifted, 5 * diff + 1.0);  // a band off by two columns would show
  }
}

// By the expectations below, vol 256 is unity: 512 doubles the peak with nothing clipped, and 2048
// (×8) mostly clips.
TEST_F(Transcode, VolumeScalesSamplesAndClipsAtTheSixteenBitLimit) {
  struct Case {
    const char* source;
    int vol;
  } cases[] = {{test::kAudioWav, 512}, {test::kAudioWav, 2048}, {test::kAudioMp3, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " vol " + std::to_string(c.vol));
    const test::Samples src = test::DecodeAudio(FixturePath(c.source));
    ASSERT_FALSE(src.data.empty());
    int srcPeak = 0;
    for (int16_t s : src.data) srcPeak = std::max(srcPeak, std::abs(int(s)));
    const std::string file = Out("vol_" + std::to_string(c.vol) + ".wav");
    RunResult r = Convert(FixturePath(c.source), file,
                          {{"acodec", "pcm_s16le"}, {"vol", std::to_string(c.vol)}});
    ASSERT_TRUE(r.finished) << r.errorText << r.errorMessage;
    const test::Samples got = test::DecodeAudio(file);
    ASSERT_FALSE(got.data.empty());
    int peak = 0;
    size_t clipped = 0;
    for (int16_t s : got.data) {
      peak = std::max(peak, std::abs(int(s)));
      // Samples sitting at either 16-bit limit count as clipped.
      if (s == 32767 || s == -32768) ++clipped;
    }
    if (c.vol == 512) {
      EXPECT_NEAR(double(peak) / srcPeak, 2.0, 0.05);
      EXPECT_EQ(clipped, 0u);
    } else {
      EXPECT_GE(peak, 32767);
      // More than a quarter of all samples must sit at a limit.
      EXPECT_GT(clipped, got.data.size() / 4);  // x8 of a quarter-scale tone: mostly clipped
    }
  }
}

// Both 5.1 sources must come out with two channels that still carry signal; the second case
// overwrites the first case's file.
TEST_F(Transcode, SurroundIsDownmixedToStereo) {
  for (const char* source : {test::kSurround51Mp4, test::kSurround51Ac3}) {
    SCOPED_TRACE(source);
    const std::string file = Out("downmix.mp3");
    RunResult r = Convert(FixturePath(source), file, kMp3);
    ASSERT_TRUE(r.finished) << r.errorText << r.errorMessage;
    const test::Samples got = test::DecodeAudio(file);
    EXPECT_EQ(got.channels, 2);
    int peak = 0;
    for (int16_t s : got.data) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 3000);  // the channels' tones arrive in the mix
  }
}

// Reports must come no closer together than the interval, with current and frame never falling,
// and end with a final report that covers the whole clip and gives the file size.
TEST_F(Transcode, ProgressArrivesAtTheIntervalWithRisingTimeAndAFinalReport) {
  const int64_t interval = 20000;  // µs
  const std::string file = Out("progress.mp4");
  RunResult r = Convert(FixturePath(test::kH264Aac), file, kMp4, {}, interval);
  ASSERT_TRUE(r.finished) << r.errorMessage;
  ASSERT_GE(r.reports.size(), 2u);
  for (size_t i = 0; i + 1 < r.reports.size(); ++i) {
    const Report& a = r.reports[i];
    const Report& b = r.reports[i + 1];
    EXPECT_EQ(a.fileIndex, 0);
    EXPECT_LE(a.current, b.current);
    EXPECT_GE(b.frame, a.frame);
    // The last pair is left out because the final report comes at the end of the run, whatever the
    // interval.
    if (i + 2 < r.reports.size()) {
      EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(b.at - a.at).count(),
                interval);
    }
  }
  const Report& last = r.reports.back();
  // The final report carries fileIndex −1, while the ones during the run carry 0.
  EXPECT_EQ(last.fileIndex, -1);
  EXPECT_GT(last.current, r.reports.front().current);
  // About 2 s in microseconds, with 0.1 s of slack.
  EXPECT_NEAR(double(last.current), 2.0e6, 0.1e6);
  EXPECT_NEAR(double(last.total), 2.0e6, 0.1e6);
  EXPECT_EQ(last.size, int64_t(fs::file_size(file)));
}

// With no progress callback and verbose 1, the progress lines go to the logger, including the
// qphist and psnr fields these options ask for.
TEST_F(Transcode, ProgressLinesGoToTheLogWithoutACallback) {
  std::vector<std::string> lines;
  TFFLogger& logger = DefaultLogger();
  logger.OnLog = [&](const void*, uint32_t, TLogLevel, const std::string& msg) {
    // Keeps only progress lines and the closing summary, which contains "muxing overhead".
    if (msg.find("frame=") != std::string::npos || msg.find("muxing overhead") != std::string::npos)
      lines.push_back(msg);
  };
  const std::string file = Out("logged.mp4");
  RunResult r = Convert(FixturePath(test::kH264Aac), file,
                        {{"vcodec", "mpeg4"}, {"qphist", "1"}, {"psnr", "1"}, {"an", "1"}}, {},
                        20000, {}, [](TFFmpeg& task) {
                          task.OnProgress = nullptr;
                          task.verbose = 1;
                        });
  // The handler is cleared before any assertion can return, so it never outlives the vector it
  // fills.
  logger.OnLog = nullptr;
  ASSERT_TRUE(r.finished) << r.errorMessage;
  ASSERT_GE(lines.size(), 2u);
  // The last report, then the byte summary.
  const std::string& last = lines[lines.size() - 2];
  EXPECT_NE(last.find("frame=   50 "), std::string::npos) << last;
  EXPECT_NE(last.find("Lsize="), std::string::npos) << last;
  EXPECT_NE(last.find(" bitrate="), std::string::npos) << last;
  // 32 hexadecimal histogram digits after the quality, then the PSNR of each plane.
  const size_t q = last.find("q=");
  ASSERT_NE(q, std::string::npos);
  // The histogram starts just after the first space that follows "q=".
  const size_t hist = last.find(' ', q) + 1;
  // Exactly 32 uppercase hexadecimal digits must follow before any other character.
  EXPECT_EQ(last.find_first_not_of("0123456789ABCDEF", hist), hist + 32) << last;
  EXPECT_NE(last.find("PSNR=Y:"), std::string::npos) << last;
  EXPECT_NE(last.find(" U:"), std::string::npos) << last;
  EXPECT_NE(last.find(" *:"), std::string::npos) << last;
  // The summary line must begin with "video:".
  EXPECT_EQ(lines.back().rfind("video:", 0), 0u) << lines.back();
}

// A stop request during the run must end it early without failing, and the file must still probe
// and decode.
TEST_F(Transcode, StopRequestEndsEarlyWithAPlayableFile) {
  const std::string file = Out("stopped.mp4");
  // An interval of 1 makes reports come at nearly every chance, so the stop lands soon after 0.3
  // s.
  RunResult r = Convert(FixturePath(test::kH264Aac), file, kMp4, {}, 1,
                        [](TFFmpeg& task, const Report& report) {
                          if (report.current > 300000) task.Stop(false);
                        });
  EXPECT_EQ(r.terminations, 1);
  // A stopped run counts as neither finished nor failed.
  EXPECT_FALSE(r.finished);
  EXPECT_FALSE(r.failed) << r.errorMessage;
  const test::FileFacts f = test::ProbeFile(file);  // the trailer is there: it opens
  ASSERT_TRUE(f.opened);
  ASSERT_NE(f.Video(), nullptr);
  EXPECT_GT(f.Video()->packets, 0);
  // Shorter than the whole clip, so the stop took effect.
  EXPECT_LT(f.Video()->duration, 1.9);
  EXPECT_FALSE(test::DecodeLuma(file, 0).pixels.empty());
}

// The fs limit stops reading once the output passes it; the pictures the decoder still holds are
// then flushed, so the file ends a little past the limit.
TEST_F(Transcode, SizeLimitEndsTheRunJustPastTheLimit) {
  const std::string file = Out("limited.avi");
  RunResult r =
      Convert(FixturePath(test::kH264Aac), file,
              {{"vcodec", "rawvideo"}, {"pix_fmt", "yuv420p"}, {"an", "1"}, {"fs", "1000000"}});
  ASSERT_TRUE(r.finished) << r.errorText << r.errorMessage;
  // Raw 320x240 pictures are 115200 bytes. Reading stops at the limit; the pictures the
  // decoder still holds are flushed, so a few more arrive (the whole clip would be 5.8 MB).
  const auto size = fs::file_size(file);
  EXPECT_GT(size, 1000000u);
  // The upper bound is the limit plus 24 raw pictures: 24 × 115200 = 2764800 bytes.
  EXPECT_LT(size, 1000000u + 24 * 115200u);
}

// Each truncated source must convert what it holds: more than 0.5 s of video, but less than its
// full length.
TEST_F(Transcode, TruncatedInputsConvertWhatTheyHave) {
  for (const char* source : {test::kTruncatedMp4, test::kTruncatedAvi}) {
    SCOPED_TRACE(source);
    const std::string file = Out("truncated.mp4");
    RunResult r = Convert(FixturePath(source), file, kMp4);
    ASSERT_TRUE(r.opened) << r.errorText;
    EXPECT_TRUE(r.finished);
    EXPECT_FALSE(r.failed) << r.errorMessage;
    const test::FileFacts f = test::ProbeFile(file);
    ASSERT_NE(f.Video(), nullptr);
    EXPECT_GT(f.Video()->duration, 0.5);
    EXPECT_LT(f.Video()->duration, test::kTruncatedSourceSeconds);
  }
}

// Unreadable inputs, an output in a missing folder, an unknown format and a name with no extension
// each fail before the run, with the exact error text.
TEST_F(Transcode, BadInputsAndOutputsFailWithTheirErrorText) {
  for (const char* source : {test::kEmptyMp4, test::kNotMediaAvi}) {
    SCOPED_TRACE(source);
    RunResult r = Convert(FixturePath(source), Out("never.mp4"), kMp4);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.errorText, FixturePath(source) + ": Invalid data found when processing input");
  }
  const std::string missing = Out("no_such_folder/out.mp4");
  RunResult r = Convert(FixturePath(test::kH264Aac), missing, kMp4);
  EXPECT_TRUE(r.opened);
  // An output that cannot be set up gives −1 for outputs while the input still counts as opened.
  EXPECT_EQ(r.outputs, -1);
  EXPECT_EQ(r.errorText, missing + ": No such file or directory");

  r = Convert(FixturePath(test::kH264Aac), Out("forced.mp4"), {{"f", "nosuchformat"}});
  EXPECT_EQ(r.outputs, -1);
  EXPECT_EQ(r.errorText, "Requested output format 'nosuchformat' is not a suitable output format");
  // The same unknown name given as an input format throws FFmpegException instead of returning
  // error text.
  EXPECT_THROW(
      Convert(FixturePath(test::kH264Aac), Out("never.mp4"), kMp4, {{"f", "nosuchformat"}}),
      FFmpegException);

  r = Convert(FixturePath(test::kH264Aac), Out("noextension"), kMp4);
  EXPECT_EQ(r.outputs, -1);
  EXPECT_EQ(r.errorText,
            "Unable to find a suitable output format for '" + Out("noextension") + "'");
}

// An encoder that rejects the size fails when the run starts; the message names the stream and
// ends with the library's reason in parentheses, and no file is left behind.
TEST_F(Transcode, AFailedRunReportsItsErrorWithTheLibraryReasonAndLeavesNoFile) {
  // An encoder that cannot take the frame size fails at the start of the run; the library's
  // own reason follows the message even when the log level hides the library's lines.
  DefaultLogger().SetLogLevel(TLogLevel::llQuiet);
  const struct {
    const char* size;
    const char* reason;
  } cases[] = {{"64001x64001", "("}, {"641x481", "width not divisible by 2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string file = Out("bad.mp4");
    RunResult r = Convert(FixturePath(test::kH264Aac), file,
                          {{"vcodec", "libx264"}, {"s", c.size}, {"an", "1"}});
    ASSERT_EQ(r.outputs, 1) << r.errorText;
    EXPECT_EQ(r.terminations, 1);
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r.finished);
    EXPECT_EQ(r.errorMessage.rfind("Error while opening encoder for output stream #0.0 (Video)", 0),
              0u)
        << r.errorMessage;
    EXPECT_NE(r.errorMessage.find("detail information. ("), std::string::npos) << r.errorMessage;
    EXPECT_NE(r.errorMessage.find(c.reason), std::string::npos) << r.errorMessage;
    // The message must end with the closing parenthesis of the appended reason.
    EXPECT_EQ(r.errorMessage.back(), ')');
    EXPECT_FALSE(fs::exists(file));
  }
  // Restores the Info level so that later tests log as usual.
  DefaultLogger().SetLogLevel(TLogLevel::llInfo);
}

// A start at 20 s in a clip of about 2 s must fail, naming both times, and must not leave a file
// behind.
TEST_F(Transcode, AStartAfterTheEndFailsNamingBothTimesAndLeavesNoFile) {
  // Nothing is written after the header: the run fails and the header goes with the file. (A
  // stopped run keeps its file: StopRequestEndsEarlyWithAPlayableFile.)
  const std::string late = Out("late.mp4");
  RunResult r = Convert(FixturePath(test::kH264Aac), late, kMp4, {{"ss", "20"}});
  EXPECT_TRUE(r.failed);
  EXPECT_FALSE(r.finished);
  // Both the requested start and the input's length (beginning 00:00:02) must appear in the
  // message.
  EXPECT_NE(r.errorMessage.find("00:00:20.000"), std::string::npos) << r.errorMessage;
  EXPECT_NE(r.errorMessage.find("00:00:02"), std::string::npos) << r.errorMessage;
  EXPECT_FALSE(fs::exists(late));
}

// Hooks that neither draw nor set update must change nothing: the file must be identical to a run
// with no hooks.
TEST_F(Transcode, HooksThatDrawNothingLeaveTheOutputByteForByteAsWithoutHooks) {
  const std::string plain = Out("plain.mp4"), hooked = Out("hooked.mp4");
  RunResult r = Convert(FixturePath(test::kH264Aac), plain, kMp4);
  ASSERT_TRUE(r.finished) << r.errorMessage;
  int calls = 0;
  r = Convert(FixturePath(test::kH264Aac), hooked, kMp4, {}, 500000, {}, [&](TFFmpeg& task) {
    // Both hooks only count their calls; they never touch the bitmap or the update and stop flags.
    task.OnVideoInputHook = [&](TCustomFFmpeg*, TBitmap&, bool&, bool&, int64_t, int) { ++calls; };
    task.OnVideoOutputHook = [&](TCustomFFmpeg*, TBitmap&, bool&, bool&, int64_t, int) { ++calls; };
  });
  ASSERT_TRUE(r.finished) << r.errorMessage;
  EXPECT_GT(calls, 0);
  // Both files are read whole as bytes.
  std::ifstream a(plain, std::ios::binary), b(hooked, std::ios::binary);
  const std::string bytesA{std::istreambuf_iterator<char>(a), {}};
  const std::string bytesB{std::istreambuf_iterator<char>(b), {}};
  EXPECT_GT(bytesA.size(), 0u);
  // Compared with == so that a mismatch prints the two sizes rather than the contents of both
  // files.
  EXPECT_TRUE(bytesA == bytesB) << bytesA.size() << " against " << bytesB.size() << " bytes";
}

}  // namespace
}  // namespace corvell
