// Opening, describing and closing files, and the failures of opening.
#include <filesystem>

#include "media/probe/ff_decoder.h"
#include "probe_test_util.h"

namespace corvell::test {
namespace {

namespace fs = std::filesystem;

class ProbeOpen : public ::testing::Test {
 protected:
  void SetUp() override { LoadMediaLibraries(); }
};

void ExpectClosedNumbers(const TFFDecoder& d) {
  EXPECT_FALSE(d.Opened());
  for (int64_t n : {d.FileSize(), int64_t(d.StreamCount()), int64_t(d.ProgramCount()),
                    int64_t(d.AudioStreamCount()), int64_t(d.VideoStreamCount()),
                    int64_t(d.SubtitleStreamCount()), int64_t(d.FirstAudioStreamIndex()),
                    int64_t(d.FirstVideoStreamIndex()), int64_t(d.FirstSubtitleStreamIndex())})
    EXPECT_EQ(n, -1);
}

// Each row lists, in struct order, the stream count, the video, audio and subtitle counts, the
// first index of each kind (-1 when that kind is absent) and the default stream. The default
// stream is the first video stream when there is one, else stream 0. In the FLV file the audio
// comes first, so firstVideo and defaultStream are both 1.
TEST_F(ProbeOpen, CountsStreamsOfEachKindAndClosesToMinusOne) {
  struct Case {
    const char* file;
    int streams, video, audio, subtitles, firstVideo, firstAudio, firstSubtitle, defaultStream;
  };
  const Case cases[] = {
      {kH264Aac, 2, 1, 1, 0, 0, 1, -1, 0},   {kMpeg4Mp3Avi, 2, 1, 1, 0, 0, 1, -1, 0},
      {kFlvVideo, 2, 1, 1, 0, 1, 0, -1, 1},  {kSubtitledMkv, 3, 1, 1, 1, 0, 1, 2, 0},
      {kAudioMp3, 1, 0, 1, 0, -1, 0, -1, 0}, {kSurround51Ac3, 1, 0, 1, 0, -1, 0, -1, 0},
      {kStillPng, 1, 1, 0, 0, 0, -1, -1, 0},
  };
  // One decoder serves every case, so each open follows the previous CloseFile, and the loop also
  // proves that closing resets the decoder for the next open.
  TFFDecoder d;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = FixturePath(c.file);
    ASSERT_TRUE(d.OpenFile(path)) << d.LastError();
    EXPECT_TRUE(d.Opened());
    EXPECT_EQ(d.GetFileName(), path);
    EXPECT_EQ(d.FileSize(), int64_t(fs::file_size(path)));
    EXPECT_EQ(d.StreamCount(), c.streams);
    // None of these files carries programs, so an open file reports 0 here, while a closed one
    // reports -1.
    EXPECT_EQ(d.ProgramCount(), 0);
    EXPECT_EQ(d.VideoStreamCount(), c.video);
    EXPECT_EQ(d.AudioStreamCount(), c.audio);
    EXPECT_EQ(d.SubtitleStreamCount(), c.subtitles);
    EXPECT_EQ(d.FirstVideoStreamIndex(), c.firstVideo);
    EXPECT_EQ(d.FirstAudioStreamIndex(), c.firstAudio);
    EXPECT_EQ(d.FirstSubtitleStreamIndex(), c.firstSubtitle);
    EXPECT_EQ(d.DefaultStreamIndex(), c.defaultStream);
    // No format was forced, so the forced format stays empty.
    EXPECT_EQ(d.ForcedFormat(), "");
    d.CloseFile();
    // After closing, every number must read -1 rather than 0, which keeps "no file" apart from "a
    // file with no streams".
    ExpectClosedNumbers(d);
    EXPECT_EQ(d.GetFileName(), "");
  }
}

TEST_F(ProbeOpen, DefaultStreamStartTimeComesFromThatStream) {
  TFFDecoder d;
  // The FLV video stream starts 25 ms in; a still image has no start time at all.
  ASSERT_TRUE(d.OpenFile(FixturePath(kFlvVideo)));
  EXPECT_EQ(d.DefaultStreamStartTime(), 25);
  // A second open without CloseFile replaces the FLV file.
  ASSERT_TRUE(d.OpenFile(FixturePath(kStillPng)));
  EXPECT_EQ(d.DefaultStreamStartTime(), 0);
}

// The expected text is the path, a colon and the library's message; an empty file and a file that
// is not media produce the same message.
TEST_F(ProbeOpen, BadFilesFailWithTheErrorTextAndStayClosed) {
  const std::string missing = FixturePath("no_such_file.mp4");
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {FixturePath(kEmptyMp4),
       FixturePath(kEmptyMp4) + ": Invalid data found when processing input"},
      {FixturePath(kNotMediaAvi),
       FixturePath(kNotMediaAvi) + ": Invalid data found when processing input"},
      {missing, missing + ": No such file or directory"},
  };
  TFFDecoder d;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(d.OpenFile(FixturePath(kH264Aac)));  // a failed open leaves nothing open
    // Created after the good open, so the capture holds only what the failing open logs.
    LogCapture log;
    EXPECT_FALSE(d.OpenFile(c.path));
    // This must be checked before GetFileInfoText, because that call on a closed decoder replaces
    // LastError.
    EXPECT_EQ(d.LastError(), c.error);
    EXPECT_TRUE(log.Has(TLogLevel::llError, c.error));
    ExpectClosedNumbers(d);
    // On a closed decoder the report is empty and LastError becomes "file not loaded.".
    EXPECT_EQ(d.GetFileInfoText(), "");
    EXPECT_EQ(d.LastError(), "file not loaded.");
  }
}

// A forced format name is kept while the file is open and cleared by CloseFile. A name the library
// does not know is refused with its own message.
TEST_F(ProbeOpen, ForcedFormatIsKeptOrRefused) {
  TFFDecoder d;
  ASSERT_TRUE(d.OpenFile(FixturePath(kH264Aac), "mp4")) << d.LastError();
  EXPECT_EQ(d.ForcedFormat(), "mp4");
  d.CloseFile();
  EXPECT_EQ(d.ForcedFormat(), "");

  // The capture lives to the end of the test, so it also sees what the later failed open logs.
  LogCapture log;
  EXPECT_FALSE(d.OpenFile(FixturePath(kH264Aac), "nosuchformat"));
  EXPECT_EQ(d.LastError(), "Unknown input format: nosuchformat");
  EXPECT_TRUE(log.Has(TLogLevel::llError, "Unknown input format: nosuchformat"));
  EXPECT_FALSE(d.Opened());

  // A format that does not fit the data is a failed open, not a crash.
  EXPECT_FALSE(d.OpenFile(FixturePath(kH264Aac), "wav"));
  EXPECT_FALSE(d.Opened());
  EXPECT_NE(d.LastError(), "");
}

TEST_F(ProbeOpen, NonAsciiNameOpensThroughTheWideNamePath) {
  // The tests run in the C locale, where this name needs the wide-name path.
  const std::string path = FixturePath(kNonAsciiName);
  TFFDecoder d;
  ASSERT_TRUE(d.OpenFile(path)) << d.LastError();
  EXPECT_EQ(d.GetFileName(), path);
  EXPECT_EQ(d.FileSize(), int64_t(fs::file_size(path)));
  const std::string report = d.GetFileInfoText();
  // The report prints the name exactly as it was passed, non-ASCII bytes included.
  EXPECT_EQ(LineStartingWith(report, "File Name: "), "File Name: " + path);
  EXPECT_EQ(VideoSizeItem(report), "320x240");
  ASSERT_TRUE(d.Decode());
  EXPECT_EQ(d.PictureWidth(), kVideoWidth);
}

TEST_F(ProbeOpen, TruncatedFilesOpenAndDecodeToACleanEnd) {
  for (const char* file : {kTruncatedMp4, kTruncatedAvi}) {
    SCOPED_TRACE(file);
    // A fresh decoder per file, so the picture count starts from the file's first packet.
    TFFDecoder d;
    ASSERT_TRUE(d.OpenFile(FixturePath(file))) << d.LastError();
    EXPECT_FALSE(d.GetFileInfoText().empty());
    int pictures = 0;
    while (d.Decode()) ++pictures;
    // Some pictures survive the cut, but not all of the source's.
    EXPECT_GT(pictures, 0);
    // The upper bound is the untruncated source's picture count, duration times frame rate.
    EXPECT_LT(pictures, kTruncatedSourceSeconds * kFrameRate);
    EXPECT_TRUE(d.EndOfStream());
    // Decoding stops at end of stream, not on a read error, even though the file is cut.
    EXPECT_EQ(d.LastError(), "stream eof reached.");
  }
}

// The library check raises the first missing library in its table order. With only SwScale
// unloaded, open names SwScale. Once AVFormat is also gone, the message names AVFormat, so
// AVFormat is checked first.
TEST_F(ProbeOpen, MissingLibrariesAreRaisedInTableOrder) {
  TFFDecoder d;
  FFLoader().Unload(LibrarySet(TLibrary::libSwScale));
  // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the exception
  // type.
  EXPECT_THROW(
      {
        try {
          d.OpenFile(FixturePath(kH264Aac));
        } catch (const TDecoderError& e) {
          EXPECT_STREQ(e.what(), "LibSwScale not loaded.");
          throw;
        }
      },
      TDecoderError);
  FFLoader().Unload(LibrarySet(TLibrary::libAVFormat));
  EXPECT_THROW(
      {
        try {
          // The library check runs even when the context passed is null.
          d.AttachContext(nullptr);
        } catch (const TDecoderError& e) {
          EXPECT_STREQ(e.what(), "LibAVFormat not loaded.");
          throw;
        }
      },
      TDecoderError);
  // After both throws the same decoder opens normally once the library set is loaded again.
  ASSERT_TRUE(FFLoader().Load(EncoderLibraries)) << FFLoader().LastError();
  EXPECT_TRUE(d.OpenFile(FixturePath(kH264Aac)));
}

}  // namespace
}  // namespace corvell::test
