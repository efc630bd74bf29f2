// The description report and record.
#include <cstdlib>
#include <ctime>
#include <filesystem>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "media/base/base_component.h"
#include "media/probe/ff_decoder.h"
#include "probe_test_util.h"

namespace corvell::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh probe. ReportOf uses EXPECT, so a failed open goes on and yields an empty
// report instead of stopping the test.
class ProbeReport : public ::testing::Test {
 protected:
  void SetUp() override { LoadMediaLibraries(); }

  std::string ReportOf(const char* file) {
    EXPECT_TRUE(probe_.OpenFile(FixturePath(file))) << probe_.LastError();
    return probe_.GetFileInfoText();
  }

  TFFDecoder probe_;
};

// A container opened by someone else (as the engine and the player do), which a test may dress
// with tags, rates and programs before the probe describes it.
class OtherOwner {
 public:
  // Opens the file and reads its stream information with libavformat itself, so the probe only
  // sees a context it does not own.
  explicit OtherOwner(const char* file) {
    const std::string path = FixturePath(file);
    EXPECT_EQ(avformat_open_input(&ic_, path.c_str(), nullptr, nullptr), 0);
    EXPECT_GE(avformat_find_stream_info(ic_, nullptr), 0);
  }
  // The probe never closes an attached context, so the owner frees it here.
  ~OtherOwner() { avformat_close_input(&ic_); }
  AVFormatContext* get() const { return ic_; }
  // The old dictionary is freed first, so the tags are exactly the entries given, in order; an
  // empty list leaves no dictionary. AV_DICT_MATCH_CASE keeps keys that differ only in case, such
  // as "TIT2" and "tit2", as separate entries.
  static void SetTags(AVDictionary** tags,
                      std::initializer_list<std::pair<const char*, const char*>> entries) {
    av_dict_free(tags);
    for (const auto& [k, v] : entries) av_dict_set(tags, k, v, AV_DICT_MATCH_CASE);
  }

 private:
  AVFormatContext* ic_ = nullptr;
};

// ReportValue returns the text right after the key, so each expected format keeps its leading
// blank. Audio-only files have no ": Video: " line, so their frame size comes back empty.
TEST_F(ProbeReport, ApplicationReadsFormatSizeAndFrameSize) {
  const struct {
    const char* file;
    const char* format;
    const char* frameSize;
  } cases[] = {
      {kH264Aac, " mov,mp4,m4a,3gp,3g2,mj2", "320x240"},
      {kMpeg4Mp3Avi, " avi", "320x240"},
      {kMpeg2Mp2Mpg, " mpeg", "320x240"},
      {kFlvVideo, " flv", "320x240"},
      {kSubtitledMkv, " matroska,webm", "320x240"},
      {kSurround51Mp4, " mov,mp4,m4a,3gp,3g2,mj2", "160x120"},
      {kOddSizeMp4, " mov,mp4,m4a,3gp,3g2,mj2", "321x241"},
      {kStillPng, " png_pipe", "160x120"},
      {kStillJpg, " jpeg_pipe", "160x120"},
      {kAudioMp3, " mp3", ""},
      {kAudioWav, " wav", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string report = ReportOf(c.file);
    EXPECT_EQ(ReportValue(report, "Format Name:"), c.format);
    EXPECT_EQ(ReportValue(report, "File Size:"),
              " " + SizeText(int64_t(fs::file_size(FixturePath(c.file)))));
    EXPECT_EQ(VideoSizeItem(report), c.frameSize);
    // CR LF after every line, the last one included, and no bare line feed.
    ASSERT_GE(report.size(), 2u);
    EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
    // Every line feed in the report must be preceded by a carriage return.
    for (size_t i = report.find('\n'); i != std::string::npos; i = report.find('\n', i + 1))
      EXPECT_EQ(report[i - 1], '\r');
  }
}

// The header lines come in a fixed order: name, format, long name, size, duration, start time and
// bit rate. Only the bit rate's unit is checked, since its value depends on the encoded file.
TEST_F(ProbeReport, HeaderLinesOfAVideoFile) {
  const std::string path = FixturePath(kH264Aac);
  const std::string report = ReportOf(kH264Aac);
  const std::string head = "File Name: " + path +
                           "\r\nFormat Name: mov,mp4,m4a,3gp,3g2,mj2\r\n"
                           "Format Long Name: QuickTime / MOV\r\nFile Size: " +
                           SizeText(int64_t(fs::file_size(path))) +
                           "\r\nDuration: 00:00:02.000\r\nStartTime: 0.000000\r\nBit Rate: ";
  EXPECT_EQ(report.substr(0, head.size()), head);
  EXPECT_NE(ReportValue(report, "Bit Rate: ").find(" kb/s"), std::string::npos);
  // The first video line: id, language, time base, codec, rates, start and duration.
  const std::string video = LineStartingWith(report, "Stream #0");
  // rfind with a position of 0 matches only at the start, so this checks the line's prefix.
  EXPECT_EQ(video.rfind("Stream #0[0x1](und), 1/12800: Video: h264, yuv420p, 320x240", 0), 0u)
      << video;
  EXPECT_NE(video.find(", 25 fps, 25 tbr, 12800 tbn, StartTime: 0.000000, Duration: 00:00:02.000"),
            std::string::npos)
      << video;
  EXPECT_EQ(video.find("tbc"), std::string::npos) << "no codec time base before decoding";
  EXPECT_EQ(LineStartingWith(report, "Stream #1").rfind("Stream #1[0x2](und), 1/44100: Audio: ", 0),
            0u);
}

// Whole rates print as integers and rates divisible by 1000 print with "k". Fractional rates print
// with two decimals: 30000/1001 becomes 29.97 and 24000/1001 becomes 23.98.
TEST_F(ProbeReport, RatesAreWrittenInTheirThreeNumberForms) {
  // 25 whole, 90000 as thousands, and after decoding the codec time base.
  std::string mpeg = LineStartingWith(ReportOf(kMpeg2Mp2Mpg), "Stream #0");
  EXPECT_NE(mpeg.find("Stream #0[0x1e0], 1/90000: Video: mpeg2video, yuv420p, 320x240"),
            std::string::npos)
      << mpeg;
  EXPECT_NE(mpeg.find(", 25 fps, 25 tbr, 90k tbn, StartTime: "), std::string::npos) << mpeg;
  // Decoding opens the codec, so afterwards the line gains the codec time base as "tbc".
  ASSERT_TRUE(probe_.Decode());
  mpeg = LineStartingWith(probe_.GetFileInfoText(), "Stream #0");
  EXPECT_NE(mpeg.find(", 90k tbn, 50 tbc, StartTime: "), std::string::npos) << mpeg;

  // 29.97 with two decimals, 1/1000 as 1k.
  OtherOwner other(kSubtitledMkv);
  // Changing the rates on the context owned by OtherOwner affects only this test's copy of the
  // file.
  other.get()->streams[0]->avg_frame_rate = {30000, 1001};
  other.get()->streams[0]->r_frame_rate = {24000, 1001};
  probe_.AttachContext(other.get());
  const std::string mkv = LineStartingWith(probe_.GetFileInfoText(), "Stream #0");
  // The Matroska stream has no id in brackets and no language in parentheses, and its duration is
  // unknown.
  EXPECT_NE(mkv.find("Stream #0, 1/1000: Video: h264, yuv420p, 320x240"), std::string::npos) << mkv;
  EXPECT_NE(mkv.find(", 29.97 fps, 23.98 tbr, 1k tbn, StartTime: 0.023000, Duration: N/A"),
            std::string::npos)
      << mkv;
}

TEST_F(ProbeReport, UnknownTimesAndAudioOnlyFiles) {
  const std::string still = ReportOf(kStillPng);
  // An unknown duration and bit rate print as N/A, but an unknown start time leaves out its line
  // entirely, both in the header and on the stream line.
  EXPECT_EQ(LineStartingWith(still, "Duration"), "Duration: N/A");
  EXPECT_EQ(LineStartingWith(still, "StartTime"), "");
  EXPECT_EQ(LineStartingWith(still, "Bit Rate"), "Bit Rate: N/A");
  const std::string line = LineStartingWith(still, "Stream #0");
  EXPECT_NE(line.find(", 1/25: Video: png, rgb24, 160x120"), std::string::npos) << line;
  // 15 is the length of ", Duration: N/A", so the stream line must end with it.
  EXPECT_EQ(line.substr(line.size() - 15), ", Duration: N/A") << line;
  EXPECT_EQ(line.find("StartTime"), std::string::npos) << line;

  const std::string audio = ReportOf(kAudioMp3);
  EXPECT_EQ(audio.find(": Video: "), std::string::npos);
  EXPECT_NE(LineStartingWith(audio, "Stream #0").find(": Audio: mp3, 44100 Hz, stereo"),
            std::string::npos);
  LogCapture log;
  // An audio-only file opens and is described, but Decode refuses it and logs the error.
  EXPECT_FALSE(probe_.Decode());
  EXPECT_EQ(probe_.LastError(), "no video stream.");
  EXPECT_TRUE(log.Has(TLogLevel::llError, "no video stream."));
}

TEST_F(ProbeReport, TagBlocksSkipTheLanguageAndRenameFrameKeys) {
  OtherOwner other(kH264Aac);
  AVFormatContext* ic = other.get();
  // With only language tags, the file gets no Metadata block; the stream's language appears in
  // parentheses on its line instead.
  OtherOwner::SetTags(&ic->metadata, {{"language", "eng"}});
  OtherOwner::SetTags(&ic->streams[0]->metadata, {{"language", "ger"}});
  OtherOwner::SetTags(&ic->streams[1]->metadata, {});
  probe_.AttachContext(ic);
  std::string report = probe_.GetFileInfoText();
  EXPECT_EQ(report.find("Metadata:"), std::string::npos) << report;
  EXPECT_NE(report.find("\r\nStream #0[0x1](ger), 1/12800: Video: "), std::string::npos);

  // The capitalised frame keys TIT2, TPE1 and TENC are renamed to title, artist and encoder, but
  // lower-case "tit2" is not, so the renaming is case-sensitive. Language is dropped and the order
  // is kept. Keys are padded to 16 columns, and stream blocks are indented two more blanks than
  // the file block.
  OtherOwner::SetTags(&ic->metadata, {{"TIT2", "Song"},
                                      {"language", "eng"},
                                      {"TPE1", "Band"},
                                      {"tit2", "lower case stays"},
                                      {"handler", "kept as it is"}});
  OtherOwner::SetTags(&ic->streams[1]->metadata, {{"language", "eng"}, {"TENC", "corvell"}});
  // Attaching the same context again makes the probe read the changed tags.
  probe_.AttachContext(ic);
  report = probe_.GetFileInfoText();
  EXPECT_NE(report.find("\r\nMetadata:\r\n"
                        "  title           : Song\r\n"
                        "  artist          : Band\r\n"
                        "  tit2            : lower case stays\r\n"
                        "  handler         : kept as it is\r\n"
                        "Stream #0"),
            std::string::npos)
      << report;
  const size_t audio = report.find("Stream #1[0x2](eng), 1/44100: Audio: ");
  ASSERT_NE(audio, std::string::npos) << report;
  EXPECT_NE(report.find("\r\n  Metadata:\r\n    encoder         : corvell\r\n", audio),
            std::string::npos)
      << report;
}

// Program 7 has a provider, a name and stream 1; program 8 has neither tags nor streams. Missing
// names print as N/A. The streams of each program follow its heading, and stream 0, which belongs
// to no program, comes after the last program.
TEST_F(ProbeReport, ProgramsListTheirStreamsFirst) {
  OtherOwner other(kH264Aac);
  AVFormatContext* ic = other.get();
  AVProgram* shown = av_new_program(ic, 7);
  av_dict_set(&shown->metadata, "provider_name", "corvell", 0);
  av_dict_set(&shown->metadata, "name", "Demo", 0);
  av_program_add_stream_index(ic, 7, 1);
  av_new_program(ic, 8);
  probe_.AttachContext(ic);
  // The empty program is counted too.
  EXPECT_EQ(probe_.ProgramCount(), 2);
  const std::string report = probe_.GetFileInfoText();
  const size_t p7 = report.find(
      "\r\nProgram 7 corvell@Demo\r\n  Metadata:\r\n"
      "    provider_name   : corvell\r\n"
      "    name            : Demo\r\nStream #1[0x2](und)");
  const size_t p8 = report.find("\r\nProgram 8 N/A@N/A\r\nStream #0[0x1](und)");
  EXPECT_NE(p7, std::string::npos) << report;
  EXPECT_NE(p8, std::string::npos) << report;
  EXPECT_LT(p7, p8);
  // Each stream is listed once.
  EXPECT_EQ(report.find("Stream #1", report.find("Stream #1") + 1), std::string::npos);
  EXPECT_EQ(report.find("Stream #0", report.find("Stream #0") + 1), std::string::npos);
}

TEST_F(ProbeReport, AspectRatioOfTheStreamIsShownWhenItDiffers) {
  OtherOwner other(kH264Aac);
  // The stream's aspect ratio now differs from the codec's, so PAR is printed. The display ratio
  // is 320·4 : 240·3 = 1280:720 = 16:9.
  other.get()->streams[0]->sample_aspect_ratio = {4, 3};
  probe_.AttachContext(other.get());
  std::string line = LineStartingWith(probe_.GetFileInfoText(), "Stream #0");
  EXPECT_NE(line.find(" kb/s, PAR 4:3 DAR 16:9, 25 fps"), std::string::npos) << line;

  // Once the codec parameters carry the same ratio, the PAR and DAR part is left out.
  other.get()->streams[0]->codecpar->sample_aspect_ratio = {4, 3};
  probe_.AttachContext(other.get());
  line = LineStartingWith(probe_.GetFileInfoText(), "Stream #0");
  EXPECT_EQ(line.find(", PAR "), std::string::npos) << line;
}

TEST_F(ProbeReport, RecordAndTimeStampFromTheContainer) {
  TFileStreamInfo info;
  LogCapture log;
  // Without a file, GetFileInfo logs a warning and leaves the record's unknown values at -1 and
  // its texts empty.
  probe_.GetFileInfo(info);
  EXPECT_TRUE(log.Has(TLogLevel::llWarning, "file not loaded."));
  EXPECT_EQ(info.Duration, -1);
  EXPECT_EQ(info.BitRate, -1);
  EXPECT_EQ(info.Title, "");

  OtherOwner other(kH264Aac);
  OtherOwner::SetTags(&other.get()->metadata, {{"title", "Clip"},
                                               {"author", "Someone"},
                                               {"album", "Tests"},
                                               {"genre", "Bars"},
                                               {"comment", "generated"},
                                               {"copyright", "none"},
                                               {"date", "2010-05-06"},
                                               {"track", "3/12"},
                                               {"creation_time", "2010-05-06T07:08:09.000000Z"}});
  probe_.AttachContext(other.get());
  probe_.GetFileInfo(info);
  EXPECT_EQ(info.StartTime, 0);
  // Duration is in microseconds: 2000000 matches the report's 00:00:02.000.
  EXPECT_EQ(info.Duration, 2000000);
  EXPECT_EQ(info.BitRate, other.get()->bit_rate);
  EXPECT_EQ(info.TimeStamp, 1273129689);
  EXPECT_EQ(info.Year, 2010);
  // Only the number before the slash of "3/12" is taken.
  EXPECT_EQ(info.Track, 3);
  EXPECT_EQ(info.Title, "Clip");
  EXPECT_EQ(info.Author, "Someone");
  EXPECT_EQ(info.Copyright, "none");
  EXPECT_EQ(info.Comment, "generated");
  EXPECT_EQ(info.Album, "Tests");
  EXPECT_EQ(info.Genre, "Bars");

  // Local standard time: in central Europe one hour ahead in May, as summer time is not applied.
  const char* oldTz = std::getenv("TZ");
  // getenv's pointer may be invalidated by setenv, so the old value is copied first.
  const std::string saved = oldTz ? oldTz : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  const std::string report = probe_.GetFileInfoText();
  // The zone is restored before checking, so a failure cannot leave other tests running in the
  // changed zone.
  if (oldTz)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(LineStartingWith(report, "Time Stamp"), "Time Stamp: 2010-05-06 08:08:09");
}

// An attached context still gives the file name, size and report, but Decode throws instead of
// reading, and CloseFile only detaches it.
TEST_F(ProbeReport, AttachedContextsAreDescribedButNeitherReadNorClosed) {
  OtherOwner other(kH264Aac);
  probe_.AttachContext(other.get());
  EXPECT_EQ(probe_.GetFileName(), FixturePath(kH264Aac));
  EXPECT_EQ(probe_.FileSize(), int64_t(fs::file_size(FixturePath(kH264Aac))));
  EXPECT_EQ(VideoSizeItem(probe_.GetFileInfoText()), "320x240");
  EXPECT_THROW(probe_.Decode(), TDecoderError);
  EXPECT_EQ(probe_.LastError(), "file cannot be seeked, handle is readonly.");
  probe_.CloseFile();
  EXPECT_FALSE(probe_.Opened());
  // Still usable by its owner.
  AVPacket* pkt = av_packet_alloc();
  // The owner can still read packets after the probe has let go of the context.
  EXPECT_GE(av_read_frame(other.get(), pkt), 0);
  av_packet_free(&pkt);
  // Attaching nothing closes the current file.
  ASSERT_TRUE(probe_.OpenFile(FixturePath(kH264Aac)));
  probe_.AttachContext(nullptr);
  EXPECT_FALSE(probe_.Opened());
}

TEST_F(ProbeReport, SizeComesFromTheDiskWhenTheContainerHasNone) {
  // The image file demuxer reads the file itself and gives the container no byte stream.
  ASSERT_TRUE(probe_.OpenFile(FixturePath(kStillPng), "image2")) << probe_.LastError();
  EXPECT_EQ(probe_.FileSize(), int64_t(fs::file_size(FixturePath(kStillPng))));
  EXPECT_EQ(ReportValue(probe_.GetFileInfoText(), "Format Name:"), " image2");
}

}  // namespace
}  // namespace corvell::test
