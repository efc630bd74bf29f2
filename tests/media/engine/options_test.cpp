/*
 * Tests the option layer of TFFmpeg, driven through the OptionTest fixture so that each case
 * starts from a reset task and can read the log lines it produced. Option text is first split into
 * lines and name/value pairs, then applied through SetOption, which checks each value by name and
 * raises a typed exception with a fixed message. SetGenericOption instead looks for a codec,
 * format or scaler context that knows the name. Legacy names are rewritten by
 * TranslateLegacyOption before they are stored. The record structs TOutputOptions and
 * TInputOptions are checked last, with their rules for fields left unset.
 */
#include <gtest/gtest.h>

#include "media/base/base_component.h"
#include "media/base/concat.h"
#include "media/engine/legacy_options.h"
#include "media/engine/option_fixture.h"
#include "media/engine/option_text.h"

namespace corvell {
namespace {

using test::OptionTest;

// The outer blanks are trimmed, and "\r\n", a lone "\r", "\n" and the literal "<CRLF>" marker each
// end a line. Two markers in a row give an empty line, so "d<CRLF><CRLF>e=x=y" yields "d", "" and
// "e=x=y".
TEST_F(OptionTest, OptionTextSplitsAtLineBreaksAndTheCrlfMarker) {
  EXPECT_EQ(OptionTextLines("  a=1<CRLF>b=2\r\nc=3\rd<CRLF><CRLF>e=x=y  "),
            (std::vector<std::string>{"a=1", "b=2", "c=3", "d", "", "e=x=y"}));
  // Names are lowercased and split off at the first "=" only, so "e=x=y" keeps "x=y" as its value
  // and a line without "=" gets an empty value.
  std::vector<TOptionLine> lines = ParseOptionText("VCodec=LibX264\nvn\ne=x=y");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].Name, "vcodec");
  EXPECT_EQ(lines[0].Value, "LibX264");  // the value is kept as written
  EXPECT_EQ(lines[1].Name, "vn");
  EXPECT_EQ(lines[1].Value, "");
  EXPECT_EQ(lines[2].Value, "x=y");
}

// With the flag true, the codec line is applied. With false, the codec, size and stream-copy lines
// are skipped, while the plain bit rate line still reaches the stored video codec settings.
TEST_F(OptionTest, OptionTextAppliesCodecLinesOnlyWhenAsked) {
  const std::string text = "vcodec=libx264<CRLF>b=500000";
  task.ApplyOptionText(text, true);
  EXPECT_EQ(task.videoCodecName, "libx264");
  EXPECT_EQ(task.options.codec[kVideo]->bit_rate, 500000);

  TFFmpeg output;
  output.Reset();
  output.ApplyOptionText(text + "\ns=320x240\nacodec=copy", false);
  EXPECT_EQ(output.videoCodecName, "");
  EXPECT_FALSE(output.audioStreamCopy);
  EXPECT_EQ(output.frameWidth, 0);
  EXPECT_EQ(output.options.codec[kVideo]->bit_rate, 500000);
}

// Filter lines ("vf", "vfilters") are skipped as well, yet the upper-case "VN" is lowercased to
// "vn" and still applied.
TEST_F(OptionTest, OptionTextLeavesStreamLinesToTheOutput) {
  // With no output, "newvideo" would fail and "vpre" would look for a file: both are skipped.
  task.ApplyOptionText("newvideo\nvpre=nosuch\napre=x\nspre=y\nvf=scale=1:1\nvfilters=x\nVN", true);
  EXPECT_EQ(task.videoFilters, "");
  EXPECT_TRUE(task.videoDisable);  // a line without "=" has an empty value: true
}

// Only the exact text "0" gives false. "00", "no" and the empty value all count as true, and each
// case overwrites the previous one on the same task.
TEST_F(OptionTest, BooleansAreFalseOnlyForZero) {
  const std::pair<const char*, bool> cases[] = {
      {"0", false}, {"", true}, {"1", true}, {"no", true}, {"00", true}};
  for (const auto& [value, expected] : cases) {
    task.SetOption("shortest", value);
    EXPECT_EQ(task.optShortest, expected) << "'" << value << "'";
  }
}

// A rate under 1000 draws the warning: 800 and 999 warn, 1000 and 64000 do not. The rate is stored
// either way, and the log is cleared per case so exactly one warning line is expected.
TEST_F(OptionTest, LowBitrateIsWarnedAbout) {
  const std::string warning =
      "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s";
  struct Case {
    const char* name;
    const char* value;
    int type;
    bool warns;
  } cases[] = {{"b", "800", kVideo, true},
               {"b", "1000", kVideo, false},
               {"vb", "999", kVideo, true},
               {"ab", "800", kAudio, true},
               {"ab", "64000", kAudio, false}};
  for (const Case& c : cases) {
    // Clearing here keeps the warning of one case from counting towards the next.
    log.Clear();
    task.SetOption(c.name, c.value);
    EXPECT_EQ(task.options.codec[c.type]->bit_rate, std::stoll(c.value)) << c.name << c.value;
    EXPECT_EQ(log.Texts(TLogLevel::llWarning) == std::vector<std::string>{warning}, c.warns)
        << c.name << "=" << c.value;
  }
}

// "vb" after "b" replaces only the video rate. ApplyCodecOptions then copies the stored audio
// settings into a freshly made mp2 context, which is freed at the end of the test.
TEST_F(OptionTest, VideoBitrateLeavesTheAudioBitrateAlone) {
  task.SetOption("ab", "64000");
  task.SetOption("b", "900000");
  task.SetOption("vb", "700000");
  EXPECT_EQ(task.options.codec[kAudio]->bit_rate, 64000);
  EXPECT_EQ(task.options.codec[kVideo]->bit_rate, 700000);

  // An audio encoder made from the store gets the audio rate, whatever the order.
  AVCodecContext* mp2 = av::avcodec_alloc_context3(av::avcodec_find_encoder_by_name("mp2"));
  task.ApplyCodecOptions(mp2, kAudio);
  EXPECT_EQ(mp2->bit_rate, 64000);
  av::avcodec_free_context(&mp2);
}

TEST_F(OptionTest, BadValuesFailWithTheirMessages) {
  std::string matrix63 = "1";
  // Builds "1,2,...,63", i.e. 63 coefficients, one short of a full matrix.
  for (int i = 2; i <= 63; ++i) matrix63 = Concat({matrix63, ",", std::to_string(i)});
  const std::string matrix64 = matrix63 + ",64";
  struct Case {
    const char* name;
    std::string value;
    std::string message;
  } cases[] = {
      {"qscale", "0", "qscale must be > 0.0 and <= 255"},
      {"qscale", "256", "qscale must be > 0.0 and <= 255"},
      {"qscale", "-1", "qscale must be > 0.0 and <= 255"},
      {"pass", "3", "pass number can be only 1 or 2"},
      {"pass", "0", "pass number can be only 1 or 2"},
      {"itsscale", "20:1.5", "stream index over MAX_STREAMS(20)"},
      {"metadata", "title", "Missing ="},
      {"intra_matrix", matrix63, "Syntax error in matrix \"" + matrix63 + "\" at coeff 62"},
      {"inter_matrix", "1,2", "Syntax error in matrix \"1,2\" at coeff 1"},
      {"threads", "2", "TODO: option - threads"},
      {"padtop", "2", "Please use vfilters=pad"},
      {"padcolor", "000000", "Please use vfilters=pad"},
      {"r", "fast", "Incorrect frame rate"},
      {"r", "-25", "Incorrect frame rate"},
      {"s", "big", "Incorrect frame size"},
      {"aspect", "0", "Incorrect aspect ratio specification."},
      {"aspect", "4:0", "Incorrect aspect ratio specification."},
      {"aspect", "wide", "Incorrect aspect ratio specification."},
      {"pix_fmt", "nosuch", "Unknown pixel format requested: nosuch"},
      {"t", "soon", "Invalid duration specification for t: soon"},
      {"itsoffset", "x", "Invalid duration specification for itsoffset: x"},
      {"timestamp", "someday", "Invalid date specification for timestamp: someday"},
      {"streamid", "3",
       "Invalid value \"3\" for option \"streamid\", required syntax is "
       "\"index:value\""},
      {"streamid", "20:5",
       "Invalid value \"20:5\" for option \"streamid\", required syntax is "
       "\"index:value\""},
      {"vbsf", "nosuch", "Unknown bitstream filter nosuch"},
      {"absf", " nosuch=1 ", "Unknown bitstream filter nosuch=1"},
      {"newvideo", "", "At least one output file must be specified"},
      {"newaudio", "", "At least one output file must be specified"},
      {"newsubtitle", "", "At least one output file must be specified"},
      {"target", "xyz", "Unknown target type"},
      {"target", "pal-xyz", "Unknown target type"},
      {"target", "vcd", "frame_rate is invalid."},
  };
  // Failure returns "" when nothing is raised, and an exception of another type escapes and fails
  // the test. For the matrices, the reported coefficient is the index of the last value present:
  // "1,2" gives 1 and the 63-value text gives 62. The stream index limit is 20, so "20:1.5" and
  // "20:5" fail while index 19 is accepted elsewhere.
  for (const Case& c : cases) {
    EXPECT_EQ(Failure<FFmpegException>(c.name, c.value), c.message) << c.name << "=" << c.value;
  }
  // Exactly 64 values are accepted and stored in order, so entries 62 and 63 hold 63 and 64.
  EXPECT_TRUE(Failure<FFmpegException>("intra_matrix", matrix64).empty());
  EXPECT_EQ(task.intraMatrix.size(), 64u);
  EXPECT_EQ(task.intraMatrix[62], 63);
  EXPECT_EQ(task.intraMatrix[63], 64);
}

// Text that is not a number comes out as EConvertError, whose message quotes the option name in
// double quotes and the value in single quotes. This holds for an empty value, for "1e3" where an
// integer is expected, and for a one-field "map_meta_data".
TEST_F(OptionTest, NonNumbersEscapeAsConversionErrorsNamingOptionAndValue) {
  const std::pair<const char*, const char*> cases[] = {
      {"vframes", "12x"}, {"v", ""},           {"qscale", "abc"},     {"ar", "44.1k"},
      {"fs", "1e3"},      {"muxdelay", "nan"}, {"croptop", "ten"},    {"itsscale", "1:fast"},
      {"map", "0:a"},     {"map", "x"},        {"map_meta_data", "0"}};
  for (const auto& [name, value] : cases) {
    std::string msg = Failure<EConvertError>(name, value);
    EXPECT_NE(msg.find(std::string("\"") + name + "\""), std::string::npos) << msg;
    EXPECT_NE(msg.find(std::string("'") + value + "'"), std::string::npos) << msg;
  }
}

// Any length other than 4 raises EAssertionFailed with the stream kind in its message. MKTAG puts
// the first character in the lowest byte, so "avc1" becomes 'a' | 'v'<<8 | '1'<<16 | '1'<<24.
TEST_F(OptionTest, TagsAreFourCharactersLittleEndian) {
  const std::pair<const char*, const char*> wrong[] = {
      {"vtag", "video"}, {"atag", "audio"}, {"stag", "subtitle"}};
  for (const auto& [name, what] : wrong) {
    for (const char* value : {"abc", "abcde", ""}) {
      EXPECT_EQ(Failure<EAssertionFailed>(name, value),
                std::string(what) + " tag parameter must be 4 chars");
    }
  }
  task.SetOption("vtag", "avc1");
  task.SetOption("atag", "mp4a");
  task.SetOption("stag", "tx3g");
  EXPECT_EQ(task.videoCodecTag, MKTAG('a', 'v', 'c', '1'));
  EXPECT_EQ(task.audioCodecTag, MKTAG('m', 'p', '4', 'a'));
  EXPECT_EQ(task.subtitleCodecTag, MKTAG('t', 'x', '3', 'g'));
}

TEST_F(OptionTest, CropIsCheckedAgainstTheFrameSize) {
  const std::string vertical =
      "Vertical crop dimensions are outside the range of the original image.\nRemember to crop "
      "first and scale second.";
  const std::string horizontal =
      "Horizontal crop dimensions are outside the range of the original image.\nRemember to crop "
      "first and scale second.";
  // On a 20x10 frame, cropping 10 rows or 20 columns would leave nothing, so both raise and the
  // height stays 10. A crop of 0 and a negative crop are dropped without a warning.
  task.SetOption("s", "20x10");
  EXPECT_EQ(Failure<FFmpegException>("croptop", "10"), vertical);
  EXPECT_EQ(Failure<FFmpegException>("cropright", "20"), horizontal);
  EXPECT_EQ(task.frameHeight, 10);
  task.SetOption("croptop", "0");  // ignored, no warning
  task.SetOption("cropbottom", "-4");
  EXPECT_TRUE(log.Texts(TLogLevel::llWarning).empty());

  // 20x11 with 10 rows cut from the top leaves height 1. Cutting one more row from the bottom
  // would leave 0 and fails, and 5+5 columns leave width 10.
  task.SetOption("s", "20x11");
  task.SetOption("croptop", "10");
  EXPECT_EQ(task.frameHeight, 1);
  EXPECT_EQ(task.frameTopBand, 10);
  EXPECT_EQ(Failure<FFmpegException>("cropbottom", "1"), vertical);  // nothing is left
  task.SetOption("cropleft", "5");
  task.SetOption("cropright", "5");
  EXPECT_EQ(task.frameWidth, 10);
  // Three warnings, one per accepted non-zero crop (top 10, left 5, right 5). The failed and
  // ignored crops add none.
  EXPECT_EQ(log.Texts(TLogLevel::llWarning),
            std::vector<std::string>(3, "CropXXX is deprecated in favor of the crop avfilter"));
}

TEST_F(OptionTest, AcceptedValuesReachTheirState) {
  task.SetOption("qscale", "255");
  EXPECT_EQ(task.videoQScale, 255.0f);
  // The scale lands under input file 0, stream 19, the highest index below the limit of 20.
  task.SetOption("itsscale", "19:0.5");
  EXPECT_EQ(task.inputTsScale[0][19], 0.5);
  // Metadata splits at the first "=", so "title=x=y" stores "x=y", and "comment=" stores an empty
  // value.
  task.SetOption("metadata", "title=x=y");
  task.SetOption("metadata", "comment=");
  EXPECT_EQ(task.metadata,
            (std::vector<std::pair<std::string, std::string>>{{"title", "x=y"}, {"comment", ""}}));
  task.SetOption("streamid", "2:301");
  EXPECT_EQ(task.streamIds[2], 301);
  // Without a sync part, the sync fields equal the mapped file and stream (1, 2). With "0.1:2.3",
  // the part after ":" gives sync file 2, stream 3.
  task.SetOption("map", "1:2");
  task.SetOption("map", "0.1:2.3");
  ASSERT_EQ(task.streamMaps.size(), 2u);
  EXPECT_EQ(task.streamMaps[0].SyncFileIndex, 1);
  EXPECT_EQ(task.streamMaps[0].SyncStreamIndex, 2);
  EXPECT_EQ(task.streamMaps[1].SyncFileIndex, 2);
  EXPECT_EQ(task.streamMaps[1].SyncStreamIndex, 3);
  task.SetOption("map_meta_data", "1:0");
  ASSERT_EQ(task.metaDataMaps.size(), 1u);
  EXPECT_EQ(task.metaDataMaps[0].OutFile, 1);
  // Times are held in microseconds: 1 min 30.5 s becomes 90,500,000, and "t" also sets the total
  // duration.
  task.SetOption("t", "00:01:30.5");
  EXPECT_EQ(task.recordingTime, 90500000);
  EXPECT_EQ(task.totalDuration, 90500000);
  // One day is 86400 s, and the 0.6 s fraction makes the stored value 86401.
  task.SetOption("timestamp", "1970-01-02T00:00:00.6Z");
  EXPECT_EQ(task.recTimestamp, 86401);
  task.SetOption("r", "30000/1001");
  EXPECT_EQ(task.frameRate.num, 30000);
  task.SetOption("aspect", "16:9");
  EXPECT_FLOAT_EQ(task.frameAspectRatio, 16.0f / 9.0f);
  task.SetOption("vcodec", "copy");
  EXPECT_TRUE(task.videoStreamCopy);
  task.SetOption("vcodec", "mpeg4");
  EXPECT_FALSE(task.videoStreamCopy);
  EXPECT_EQ(task.videoCodecName, "mpeg4");
  // A value beginning with "=" adds no filter. "noise=100" keeps only the part before "=" as the
  // filter name.
  task.SetOption("vbsf", "h264_mp4toannexb");
  task.SetOption("vbsf", "=ignored");
  task.SetOption("absf", "noise=100");
  EXPECT_EQ(task.videoBitstreamFilters, std::vector<std::string>{"h264_mp4toannexb"});
  EXPECT_EQ(task.audioBitstreamFilters, std::vector<std::string>{"noise"});
  // A zero rate and a negative channel count leave the reset values of 44100 and 2.
  task.SetOption("ar", "0");  // ignored
  task.SetOption("ac", "-1");
  EXPECT_EQ(task.audioSampleRate, 44100);
  EXPECT_EQ(task.audioChannels, 2);
  // "pgmyuv" is replaced by "image2", sets the forced-input flag and logs a deprecation line.
  task.SetOption("f", "pgmyuv");
  EXPECT_EQ(task.fileFormat, "image2");
  EXPECT_TRUE(task.forceInputPgmYuv);
  EXPECT_TRUE(log.Contains("pgmyuv format is deprecated, use image2"));
}

// Each of these options only writes a log line, and "timelimit" writes at warning level rather
// than info.
TEST_F(OptionTest, InformationalOptionsOnlyLog) {
  task.SetOption("version", "");
  task.SetOption("y", "");
  task.SetOption("timelimit", "10");
  EXPECT_EQ(log.Texts(TLogLevel::llInfo),
            (std::vector<std::string>{"Do nothing: option - version", "Do nothing: option - y"}));
  EXPECT_EQ(log.Texts(TLogLevel::llWarning),
            std::vector<std::string>{"Warning: -timelimit not implemented"});
}

// Unknown names neither raise nor log. SetGenericOption reports them with false and records
// nothing.
TEST_F(OptionTest, UnknownNamesAreIgnoredSilently) {
  task.SetOption("no_such_option", "1");
  task.SetOption("", "");
  EXPECT_FALSE(task.SetGenericOption("no_such_option", "1"));
  EXPECT_EQ(log.Count(), 0u);
  EXPECT_TRUE(task.genericSettings.empty());
}

// Name and value are trimmed. An "a" prefix sends "abt" to the audio context as "bt", which sets
// the bit rate tolerance there.
TEST_F(OptionTest, GenericOptionsFindTheirContext) {
  EXPECT_TRUE(task.SetGenericOption(" g ", " 12 "));
  EXPECT_TRUE(task.SetGenericOption("packetsize", "2048"));
  EXPECT_TRUE(task.SetGenericOption("sws_flags", "bilinear"));
  EXPECT_TRUE(task.SetGenericOption("abt", "4000"));  // "bt" on the audio context
  EXPECT_EQ(task.options.codec[kVideo]->gop_size, 12);
  EXPECT_EQ(task.options.format->packet_size, 2048u);
  EXPECT_EQ(task.options.codec[kAudio]->bit_rate_tolerance, 4000);
  // Rejected values return false, keep the earlier gop of 12 and stay out of options.names, which
  // lists accepted names in order under their context name.
  EXPECT_FALSE(task.SetGenericOption("g", ""));
  EXPECT_FALSE(task.SetGenericOption("g", "twelve"));
  EXPECT_TRUE(log.Contains("Invalid value \"twelve\" for option \"g\""));
  EXPECT_EQ(task.options.codec[kVideo]->gop_size, 12);
  EXPECT_EQ(task.options.names, (std::vector<std::string>{"g", "packetsize", "sws_flags", "bt"}));

  // A debug value raises the logger to debug.
  EXPECT_TRUE(task.SetGenericOption("debug", "pict"));
  // The logger is shared, so its level is put back to info for the tests that follow.
  EXPECT_EQ(DefaultLogger().LogLevel(), TLogLevel::llDebug);
  DefaultLogger().SetLogLevel(TLogLevel::llInfo);
}

TEST_F(OptionTest, PrivateOptionsOfTheNamedEncoderAreKept) {
  // Private options are looked up on the encoder named by "vcodec". With none named, "crf" is
  // unknown, and the bad value "lots" is refused without being stored.
  EXPECT_FALSE(task.SetGenericOption("crf", "20"));  // no encoder named: nobody knows it
  task.SetOption("vcodec", "libx264");
  EXPECT_TRUE(task.SetGenericOption("crf", "20"));
  EXPECT_FALSE(task.SetGenericOption("crf", "lots"));
  ASSERT_EQ(task.privateOptions[kVideo].size(), 1u);
  EXPECT_EQ(task.privateOptions[kVideo][0].Name, "crf");
}

// Each expected string lists the settings in order as target:name=value. Flags with a private
// equivalent move to the encoder (P), while the rest such as "+fast" or "+qpel" stay generic (G).
// "-loop" keeps the generic flag and also turns off deblocking through x264-params. Enabled
// partitions are listed in the order given, and with none enabled the value is "none".
TEST_F(OptionTest, RenamedOptionsAreTranslated) {
  struct Case {
    const char* name;
    const char* value;
    std::string expected;  // target:name=value, joined by spaces
  } cases[] = {
      {"flags2", "+mixed_refs+wpred+dct8x8+fastpskip",
       "P:mixed-refs=1 P:weightb=1 P:8x8dct=1 P:fast-pskip=1"},
      {"flags2", "-wpred-dct8x8", "P:weightb=0 P:8x8dct=0"},
      {"flags2", "+bpyramid-mbtree+fast", "G:flags2=+fast P:b-pyramid=normal P:mbtree=0"},
      {"flags2", "-bpyramid", "P:b-pyramid=none"},
      {"flags", "+loop", "G:flags=+loop"},
      {"flags", "-loop", "G:flags=-loop P:x264-params=no-deblock=1"},
      {"flags", "+scan_offset+qpel", "G:flags=+qpel P:scan_offset=1"},
      {"partitions", "+parti8x8+parti4x4+partp8x8+partb8x8", "P:partitions=i8x8,i4x4,p8x8,b8x8"},
      {"partitions", "-parti8x8+parti4x4+partp8x8-partp4x4-partb8x8", "P:partitions=i4x4,p8x8"},
      {"partitions", "-parti8x8-parti4x4-partp8x8-partb8x8", "P:partitions=none"},
      {"directpred", "3", "P:direct-pred=auto"},
      {"directpred", "1", "P:direct-pred=spatial"},
      {"cqp", "0", "P:qp=0"},
      {"vb", "800000", "V:b=800000"},
      {"muxrate", "1411200", "M:muxrate=1411200"},
  };
  for (const Case& c : cases) {
    TLegacyTranslation tr = TranslateLegacyOption(c.name, c.value);
    EXPECT_TRUE(tr.Known);
    std::string got;
    for (const TLegacySetting& s : tr.Settings) {
      // Any target other than the three named ones prints as "M", the muxer.
      const char* t = s.Target == TLegacyTarget::Generic        ? "G"
                      : s.Target == TLegacyTarget::VideoGeneric ? "V"
                      : s.Target == TLegacyTarget::VideoPrivate ? "P"
                                                                : "M";
      if (!got.empty()) got += ' ';
      got.append(t).append(":").append(s.Name).append("=").append(s.Value);
    }
    EXPECT_EQ(got, c.expected) << c.name << "=" << c.value;
  }
  // An unknown partition name marks the whole value invalid, while a name with no translation at
  // all is reported as not Known.
  EXPECT_TRUE(TranslateLegacyOption("partitions", "+partx9x9").Invalid);
  EXPECT_FALSE(TranslateLegacyOption("refs", "2").Known);
}

TEST_F(OptionTest, TranslationWithoutEquivalentIsSkippedWithAWarning) {
  // mpeg4 has no private counterparts, so translated private settings are dropped with a warning
  // naming the option and its new name. The call still returns true.
  task.SetOption("vcodec", "mpeg4");
  EXPECT_TRUE(task.SetGenericOption("flags2", "+dct8x8"));
  EXPECT_TRUE(task.SetGenericOption("cqp", "4"));
  EXPECT_TRUE(task.privateOptions[kVideo].empty());
  EXPECT_TRUE(log.Contains("Option \"flags2=+dct8x8\" (8x8dct) has no equivalent for mpeg4"));
  EXPECT_TRUE(log.Contains("Option \"cqp=4\" (qp) has no equivalent for mpeg4"));
  // "level" is still a generic option where the encoder has no private one.
  EXPECT_TRUE(task.SetGenericOption("level", "3"));
  EXPECT_EQ(task.options.codec[kVideo]->level, 3);

  // The muxer's rate: known to the MPEG program-stream muxers, not to MP4.
  task.SetOption("f", "mp4");
  EXPECT_TRUE(task.SetGenericOption("muxrate", "1411200"));
  EXPECT_TRUE(task.privateOptions[kMuxerPrivate].empty());
  task.SetOption("f", "dvd");
  EXPECT_TRUE(task.SetGenericOption("muxrate", "10080000"));
  ASSERT_EQ(task.privateOptions[kMuxerPrivate].size(), 1u);
  EXPECT_EQ(task.privateOptions[kMuxerPrivate][0].Value, "10080000");
}

// Unset fields of the record leave the reset state alone: channels stay 2 and the sample rate
// stays 44100. Metadata is built only from set fields, in the order year, title, genre, and Track
// 0 is left out. DisableSubtitle turns off subtitles only, and the recording time also sets the
// total duration.
TEST_F(OptionTest, OutputRecordAppliesItsFieldsAndIgnoresUnsetOnes) {
  TOutputOptions o;
  o.AudioVolume = 0;      // >= 0 applies
  o.AudioChannels = -1;   // not set
  o.AudioSampleRate = 0;  // not set
  o.AudioBitrate = 96000;
  o.VideoBitrate = 500000;
  o.VideoMaxRate = 800000;
  o.GopSize = 30;
  o.FrameRate = "25";
  o.AudioSync = 1;
  o.VideoSync = 2;
  o.DisableSubtitle = true;
  o.RecordingTime = 5000000;
  o.Year = 2010;
  o.Track = 0;
  o.Title = "T";
  o.Genre = "G";
  o.VideoTag = "XVID";
  task.ApplyOutputOptions(o);
  EXPECT_EQ(task.audioVolume, 0);
  EXPECT_EQ(task.audioChannels, 2);
  EXPECT_EQ(task.audioSampleRate, 44100);
  EXPECT_EQ(task.options.codec[kAudio]->bit_rate, 96000);
  EXPECT_EQ(task.options.codec[kVideo]->bit_rate, 500000);
  EXPECT_EQ(task.options.codec[kVideo]->rc_max_rate, 800000);
  EXPECT_EQ(task.options.codec[kVideo]->gop_size, 30);
  EXPECT_EQ(task.frameRate.num, 25);
  EXPECT_EQ(task.audioSyncMethod, 1);
  EXPECT_EQ(task.videoSyncMethod, 2);
  EXPECT_TRUE(task.subtitleDisable);
  EXPECT_FALSE(task.videoDisable);
  EXPECT_EQ(task.recordingTime, 5000000);
  EXPECT_EQ(task.totalDuration, 5000000);
  EXPECT_EQ(task.startTime, 0);  // kNoTime leaves it
  EXPECT_EQ(task.videoCodecTag, MKTAG('X', 'V', 'I', 'D'));
  EXPECT_EQ(task.metadata, (std::vector<std::pair<std::string, std::string>>{
                               {"year", "2010"}, {"title", "T"}, {"genre", "G"}}));
}

// SetTimestamp takes a local date-time and stores Unix seconds, so converting 1,000,000,000 there
// and back is exact. A negative value keeps the stored time, and 0 takes the current clock,
// checked to within 5 s.
TEST_F(OptionTest, RecordTimestampIsLocalDaysToUnixSeconds) {
  task.SetTimestamp(UnixToLocalDateTime(1000000000));
  EXPECT_EQ(task.recTimestamp, 1000000000);
  task.SetTimestamp(-1.0);  // not set: unchanged
  EXPECT_EQ(task.recTimestamp, 1000000000);
  task.SetTimestamp(0.0);  // now
  EXPECT_NEAR(double(task.recTimestamp), double(std::time(nullptr)), 5.0);
}

// ExtOptions is applied with codec lines enabled, so "vcodec" takes effect. The "itsoffset" of 2 s
// is stored as 2,000,000 µs, and StartTime is taken as given in microseconds.
TEST_F(OptionTest, InputRecordSetsFormatStartAndProgram) {
  TInputOptions in;
  in.FileFormat = "mpegts";
  in.StartTime = 1500000;
  in.ProgramId = 3;
  in.ExtOptions = "vcodec=h264<CRLF>itsoffset=2";
  task.ApplyInputOptions(in);
  EXPECT_EQ(task.fileFormat, "mpegts");
  EXPECT_EQ(task.startTime, 1500000);
  EXPECT_EQ(task.optProgramId, 3);
  EXPECT_EQ(task.videoCodecName, "h264");
  EXPECT_EQ(task.inputTsOffsetOption, 2000000);
}

}  // namespace
}  // namespace corvell
