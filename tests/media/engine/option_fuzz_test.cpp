// Hostile option texts and preset files: random and cut-off input may only end in the option
// operations' own errors.
#include <gtest/gtest.h>

#include <random>

#include "media/engine/option_fixture.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

using test::OptionTest;
using test::TempDir;

// Besides real option names, the list holds an unknown name, an empty name and an upper-case one,
// so the lookup's miss paths run too.
const char* const kNames[] = {"b",
                              "vb",
                              "ab",
                              "qscale",
                              "pass",
                              "vtag",
                              "atag",
                              "stag",
                              "itsscale",
                              "metadata",
                              "intra_matrix",
                              "inter_matrix",
                              "map",
                              "map_meta_data",
                              "streamid",
                              "t",
                              "ss",
                              "itsoffset",
                              "timestamp",
                              "r",
                              "s",
                              "aspect",
                              "pix_fmt",
                              "croptop",
                              "cropleft",
                              "target",
                              "vpre",
                              "apre",
                              "spre",
                              "fpre",
                              "vbsf",
                              "absf",
                              "f",
                              "vcodec",
                              "acodec",
                              "flags",
                              "flags2",
                              "partitions",
                              "directpred",
                              "cqp",
                              "muxrate",
                              "level",
                              "g",
                              "threads",
                              "padtop",
                              "vframes",
                              "fs",
                              "ar",
                              "ac",
                              "vol",
                              "sample_fmt",
                              "newvideo",
                              "rc_override",
                              "vhook",
                              "debug",
                              "x264-params",
                              "coder",
                              "sws_flags",
                              "packetsize",
                              "no_such",
                              "",
                              "VCODEC",
                              "loglevel"};

// Values sit on or just past known limits (255/256 for qscale, 19 and 20 for stream indexes,
// beyond 32- and 64-bit integers). Others are malformed ratios, fractions, sizes and format
// strings that parsers may mishandle.
const char* const kValues[] = {"",
                               "0",
                               "1",
                               "-1",
                               "255",
                               "256",
                               "2147483648",
                               "-9223372036854775809",
                               "1e999",
                               "nan",
                               "inf",
                               "0x10",
                               "4:3",
                               "19:1.5",
                               "20:1",
                               "1:2:3:4:5",
                               "a=b",
                               "=",
                               "==",
                               "+loop-loop",
                               "-parti8x8+partx",
                               "%s%n%s",
                               "pal-vcd",
                               "film-dv50",
                               "ntsc-",
                               "list",
                               "libx264",
                               "copy",
                               "default",
                               "1,2,3",
                               ",,,,",
                               "352x288",
                               "-2x-2",
                               "30000/1001",
                               "1/0",
                               "00:00:01",
                               "now",
                               "yuv420p",
                               "h264_mp4toannexb",
                               "avc1",
                               "quiet",
                               "debug",
                               "99999999999999999999999"};

// Builds 1 to 6 lines. Each line is a known name with a listed value (1 in 4), a known name with
// random characters (1 in 4), or only random characters (1 in 2). Each line ends in "<CRLF>",
// "\r\n" or "\n", each with chance 1 in 3.
std::string RandomText(std::mt19937& rng) {
  static const char kChars[] = " =:,.+-/<>CRLF\r\n\t0123456789abcxyz\x01\x7f\xc3\xa9%";
  // pick(n) gives a value from 0 to n-1.
  auto pick = [&](size_t n) { return size_t(rng() % n); };
  std::string text;
  int lines = 1 + int(pick(6));
  for (int i = 0; i < lines; ++i) {
    switch (pick(4)) {
      case 0:  // a known name and a nasty value
        text +=
            std::string(kNames[pick(std::size(kNames))]) + "=" + kValues[pick(std::size(kValues))];
        break;
      case 1:  // a known name and random characters
        text += std::string(kNames[pick(std::size(kNames))]) + "=";
        // sizeof kChars - 1 leaves out the terminating NUL, so no NUL byte enters the text.
        for (size_t n = pick(24); n > 0; --n) text += kChars[pick(sizeof kChars - 1)];
        break;
      default:  // random characters only
        for (size_t n = pick(40); n > 0; --n) text += kChars[pick(sizeof kChars - 1)];
        break;
    }
    text += pick(3) == 0 ? "<CRLF>" : pick(2) ? "\r\n" : "\n";
  }
  // The length runs from 0 to the full size, so a cut can split a line ending or the "<CRLF>"
  // marker.
  return text.substr(0, pick(text.size() + 1));  // cut off anywhere
}

// Runs `step`; only the option operations' errors may come out of it.
template <typename F>
void ExpectCleanOutcome(const std::string& input, F step) {
  // The listed types are the only allowed outcomes. std::invalid_argument and std::out_of_range
  // must be caught before std::exception, which they derive from, and any other std::exception is
  // reported together with the input.
  try {
    step();
  } catch (const FFmpegException&) {
  } catch (const EConvertError&) {
  } catch (const EAssertionFailed&) {
  } catch (const std::invalid_argument&) {  // a log level that is not a number
  } catch (const std::out_of_range&) {
  } catch (const std::exception& e) {
    ADD_FAILURE() << "unexpected " << e.what() << " for: " << input;
  }
}

TEST_F(OptionTest, HostileOptionTextEndsInCleanErrors) {
  // A fixed seed makes every run produce the same texts, so a failing input comes back on the next
  // run.
  std::mt19937 rng(20100613);
  for (int i = 0; i < 3000; ++i) {
    // Earlier texts build up state that later ones meet. Resetting every 100 texts mixes this with
    // runs from a clean task.
    if (i % 100 == 0) task.Reset();
    std::string text = RandomText(rng);
    // Each text is applied at random with or without codec lines, covering both paths of
    // ApplyOptionText.
    ExpectCleanOutcome(text, [&] { task.ApplyOptionText(text, rng() % 2 == 0); });
  }
  // A random "debug" or "loglevel" line can change the shared logger's level, so it is put back to
  // info for later tests.
  DefaultLogger().SetLogLevel(TLogLevel::llInfo);
}

TEST_F(OptionTest, HostilePresetFilesEndInCleanErrors) {
  TempDir folder;
  std::mt19937 rng(19991231);
  int n = 0;
  // Every built-in preset cut off at many places, then random files.
  for (int p = 0; p < kBuiltinPresetCount; ++p) {
    std::string content = BuiltinPresets()[p].Content;
    // Cuts are taken every 13 bytes starting at 0. A 100-byte preset gives cuts 0, 13, …, 91, so
    // the whole text is only loaded when its length is a multiple of 13.
    for (size_t cut = 0; cut <= content.size(); cut += 13) {
      // n counts over both loops, so the task is reset every 100 files in total.
      if (n++ % 100 == 0) task.Reset();
      std::string file = folder.Touch("cut", content.substr(0, cut));
      // The encoder is named again before each load, so every cut preset meets libx264 even right
      // after a Reset.
      task.SetOption("vcodec", "libx264");
      ExpectCleanOutcome(content.substr(0, cut), [&] { task.SetOption("fpre", file); });
    }
  }
  for (int i = 0; i < 300; ++i) {
    if (n++ % 100 == 0) task.Reset();
    std::string text = RandomText(rng);
    std::string file = folder.Touch("random", text);
    // Random files go to "vpre" or "fpre" at random, so both preset paths read the same hostile
    // contents.
    ExpectCleanOutcome(text, [&] { task.SetOption(rng() % 2 ? "vpre" : "fpre", file); });
  }
  // Preset lines can change the shared logger's level as well, so it is restored here too.
  DefaultLogger().SetLogLevel(TLogLevel::llInfo);
}

}  // namespace
}  // namespace corvell
