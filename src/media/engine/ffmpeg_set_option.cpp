// The option vocabulary of a task: SetOption and the free option text.
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <ctime>
#include <unordered_map>

#include "media/base/ff_logger.h"
#include "media/base/ffapi.h"
#include "media/engine/ffmpeg.h"
#include "media/engine/option_text.h"
#include "media/engine/vhook.h"

namespace corvell {
namespace {

std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

// The message quotes the value and names the option, e.g. 'abc' is not a valid integer value for
// option "v".
[[noreturn]] void NotANumber(const std::string& name, const std::string& value, const char* what) {
  throw EConvertError(Quoted(value) + " is not a valid " + what + " value for option \"" + name +
                      "\"");
}

// The text is trimmed, one leading '+' is skipped, and the whole rest must be a number; e.g. " +42
// " gives 42, while "42k", "" and values outside 64 bits throw.
int64_t StrToInt64(const std::string& name, const std::string& value) {
  std::string t = TrimText(value);
  const char* b = t.data();
  const char* e = b + t.size();
  if (b != e && *b == '+') ++b;
  int64_t v = 0;
  auto r = std::from_chars(b, e, v);
  if (t.empty() || r.ec != std::errc() || r.ptr != e) NotANumber(name, value, "integer");
  return v;
}

int StrToInt(const std::string& name, const std::string& value) {
  int64_t v = StrToInt64(name, value);
  // A value that fits in 64 bits but not in int throws, e.g. "3000000000".
  if (v < INT_MIN || v > INT_MAX) NotANumber(name, value, "integer");
  return int(v);
}

// The same rules as for integers, and in addition "inf", "nan" and overflowing values such as
// "1e400" are refused.
double StrToFloat(const std::string& name, const std::string& value) {
  std::string t = TrimText(value);
  const char* b = t.data();
  const char* e = b + t.size();
  if (b != e && *b == '+') ++b;
  double v = 0;
  auto r = std::from_chars(b, e, v);
  if (t.empty() || r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) {
    NotANumber(name, value, "floating point");
  }
  return v;
}

// Anything but "0" is true, including an empty value and "false".
bool StrToBool(const std::string& value) {
  return value != "0";
}

// A non-negative decimal index at `pos`; false when there is none or it overflows.
bool ReadIndex(const std::string& s, size_t& pos, int& out) {
  // Digits are read from pos onward; pos is left after the last digit read.
  size_t start = pos;
  int64_t v = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    v = v * 10 + (s[pos] - '0');
    // An index above INT_MAX returns false at once without setting out.
    if (v > INT_MAX) return false;
    ++pos;
  }
  out = int(v);
  // No digits at pos gives false, with out set to 0.
  return pos > start;
}

// Like the C library's atoi: leading blanks, a sign, digits; anything else ends the number.
int64_t LeadingInteger(const std::string& s, size_t pos) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  bool negative = false;
  // One sign is allowed, and a '+' gives a positive value.
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  int64_t v = 0;
  // Reading stops once the value reaches 1000000; e.g. "12345678" gives 1234567, and text that is
  // not a number gives 0.
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && v < 1000000) {
    v = v * 10 + (s[pos++] - '0');
  }
  return negative ? -v : v;
}

// av_parse_time gives microseconds; in duration mode "1:30" gives 90000000, and text it cannot
// read throws with the option name.
int64_t ParseTime(const std::string& name, const std::string& value, bool duration) {
  int64_t us = 0;
  if (av::av_parse_time(&us, value.c_str(), duration ? 1 : 0) < 0) {
    throw FFmpegException("Invalid " + std::string(duration ? "duration" : "date") +
                          " specification for " + name + ": " + value);
  }
  return us;
}

// The directory is the working directory, with a trailing '/'; "./" is used when it cannot be
// read.
std::string AppDir() {
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return "./";
  return std::string(buf) + "/";
}

}  // namespace

void TCustomFFmpeg::SetOption(const std::string& name, const std::string& value) {
  SetVocabularyOption(name, value);
}

void TCustomFFmpeg::SetCodecName(int type, const std::string& value) {
  // "copy" sets stream copy and clears the name; any other value names the encoder and turns copy
  // off.
  bool copy = value == "copy";
  std::string codec = copy ? std::string() : value;
  switch (type) {
    case kVideo:
      videoStreamCopy = copy;
      videoCodecName = codec;
      break;
    case kAudio:
      audioStreamCopy = copy;
      audioCodecName = codec;
      break;
    // Any type that is neither video nor audio sets the subtitle fields.
    default:
      subtitleStreamCopy = copy;
      subtitleCodecName = codec;
      break;
  }
}

void TCustomFFmpeg::SetCodecTag(uint32_t& tag, const std::string& value, const char* what) {
  // Exactly four bytes are needed, as counted by the string.
  if (value.size() != 4) {
    throw EAssertionFailed(std::string(what) + " tag parameter must be 4 chars");
  }
  const auto* c = reinterpret_cast<const unsigned char*>(value.data());
  // The first character goes into the lowest byte; e.g. "XVID" gives 0x44495658.
  tag = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
}

void TCustomFFmpeg::CheckBitrate(int type) {
  // Without codec options there is no bitrate to check.
  if (!options.Allocated()) return;
  // Values under 1000 suggest kbit/s were meant, e.g. "b=128".
  if (options.codec[type]->bit_rate < 1000) {
    Log(TLogLevel::llWarning,
        "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
  }
}

void TCustomFFmpeg::SetCrop(const std::string& name, int value) {
  // Zero or negative crops are ignored without a message.
  if (value <= 0) return;
  const bool vertical = name == "croptop" || name == "cropbottom";
  int& size = vertical ? frameHeight : frameWidth;
  // The crop must be smaller than the current height or width, which must therefore be set before
  // cropping.
  if (value >= size) {
    throw FFmpegException(
        std::string(vertical ? "Vertical" : "Horizontal") +
        " crop dimensions are outside the range of the original image.\nRemember to crop first "
        "and scale second.");
  }
  Log(TLogLevel::llWarning, "CropXXX is deprecated in favor of the crop avfilter");
  if (name == "croptop") {
    frameTopBand = value;
  } else if (name == "cropbottom") {
    frameBottomBand = value;
  } else if (name == "cropleft") {
    frameLeftBand = value;
  } else {
    frameRightBand = value;
  }
  // The size shrinks by each crop, so crops add up; e.g. height 576 with croptop 16 leaves 560,
  // and cropbottom must then be under 560.
  size -= value;
}

void TCustomFFmpeg::SetMatrix(std::vector<uint16_t>& matrix, const std::string& text) {
  // The matrix is always rebuilt with 64 zeros, so a syntax error leaves a partly filled matrix
  // behind.
  matrix.assign(64, 0);
  size_t pos = 0;
  for (int i = 0; i < 64; ++i) {
    int64_t v = LeadingInteger(text, pos);
    // Each coefficient is read as by atoi and clamped to 0..65535, so text that is no number gives
    // 0.
    matrix[size_t(i)] = uint16_t(std::clamp<int64_t>(v, 0, 65535));
    // The last coefficient needs no comma, and any text after it is ignored.
    if (i == 63) break;
    size_t comma = text.find(',', pos);
    if (comma == std::string::npos) {
      // Fewer than 63 commas throw, naming the index of the coefficient that has no comma after
      // it.
      throw FFmpegException(Printf("Syntax error in matrix \"%s\" at coeff %d", text.c_str(), i));
    }
    pos = comma + 1;
  }
}

void TCustomFFmpeg::SetBitstreamFilter(std::vector<std::string>& chain, const std::string& value) {
  // A value that starts with '=' is ignored without a message.
  if (!value.empty() && value[0] == '=') return;
  size_t eq = value.find('=');
  // Only the name before '=' is kept; anything after it is dropped.
  std::string filter = TrimText(eq != std::string::npos && eq >= 1 ? value.substr(0, eq) : value);
  // Unknown names throw; the library lookup gives null for them.
  if (filter.empty() || !av::av_bsf_get_by_name(filter.c_str())) {
    throw FFmpegException("Unknown bitstream filter " + TrimText(value));
  }
  // The chain grows until the next stream of this kind takes it over.
  chain.push_back(filter);
}

// The form is file, separator, stream, then optionally separator, sync file, separator, sync
// stream; any single character separates the numbers, e.g. "0:1:1:0" maps stream 0:1 synced to
// 1:0.
void TCustomFFmpeg::SetStreamMap(const std::string& value) {
  TStreamMap m;
  size_t pos = 0;
  auto next = [&](int& out) {
    if (!ReadIndex(value, pos, out)) NotANumber("map", value, "stream map");
  };
  next(m.FileIndex);
  if (pos < value.size()) ++pos;
  next(m.StreamIndex);
  if (pos < value.size()) {
    ++pos;
    next(m.SyncFileIndex);
    if (pos < value.size()) ++pos;
    next(m.SyncStreamIndex);
  } else {
    // With no sync part, the stream syncs to itself.
    m.SyncFileIndex = m.FileIndex;
    m.SyncStreamIndex = m.StreamIndex;
  }
  // Characters left after the last number throw, as does a separator with no number after it.
  if (pos != value.size()) NotANumber("map", value, "stream map");
  streamMaps.push_back(m);
}

void TCustomFFmpeg::SetMetaDataMap(const std::string& value) {
  TMetaDataMap m;
  size_t pos = 0;
  // The form is out file, separator, in file; e.g. "0:1" copies the metadata of input 1 to output
  // 0.
  if (!ReadIndex(value, pos, m.OutFile)) NotANumber("map_meta_data", value, "metadata map");
  if (pos < value.size()) ++pos;
  if (!ReadIndex(value, pos, m.InFile) || pos != value.size()) {
    NotANumber("map_meta_data", value, "metadata map");
  }
  metaDataMaps.push_back(m);
}

void TCustomFFmpeg::SetTsScale(const std::string& value) {
  size_t pos = 0;
  int stream = 0;
  // The form is stream, separator, scale; e.g. "1:0.5" scales stream 1 of the next input by 0.5.
  if (!ReadIndex(value, pos, stream)) NotANumber("itsscale", value, "integer");
  if (stream >= kMaxStreams) {
    throw FFmpegException(Printf("stream index over MAX_STREAMS(%d)", kMaxStreams));
  }
  if (pos < value.size()) ++pos;
  double scale = 0;
  try {
    scale = StrToFloat("itsscale", value.substr(pos));
  } catch (const EConvertError&) {
    // The error is raised again with the whole value, not only the scale part.
    NotANumber("itsscale", value, "floating point");
  }
  // The scale belongs to the next input to be opened; a task that is full opens no more.
  if (inputCount < kMaxFiles) inputTsScale[inputCount][stream] = scale;
}

void TCustomFFmpeg::SetStreamId(const std::string& name, const std::string& value) {
  // The syntax error is built up front and copied at each throw.
  const FFmpegException syntax(
      Printf("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"",
             value.c_str(), name.c_str()));
  size_t colon = value.find(':');
  if (colon == std::string::npos) throw syntax;
  size_t pos = 0;
  int index = 0;
  // The index must run exactly up to the first colon and stay below kMaxStreams; e.g. "0:257"
  // gives stream 0 the id 257.
  if (!ReadIndex(value, pos, index) || pos != colon || index >= kMaxStreams) throw syntax;
  int id = 0;
  try {
    id = StrToInt(name, value.substr(colon + 1));
  } catch (const EConvertError&) {
    throw syntax;
  }
  streamIds[index] = id;
}

void TCustomFFmpeg::SetAspect(const std::string& value) {
  double ratio = 0;
  size_t colon = value.find(':');
  if (colon != std::string::npos) {
    // strtod reads what it can and gives 0 for text that is no number, which is refused below.
    double x = std::strtod(value.substr(0, colon).c_str(), nullptr);
    double y = std::strtod(value.substr(colon + 1).c_str(), nullptr);
    // A divisor of zero or less gives 0 and so an error; e.g. "16:9" gives 1.7778.
    ratio = y > 0 ? x / y : 0;
  } else {
    ratio = std::strtod(value.c_str(), nullptr);
  }
  // A negative or endless ratio is no more usable than none.
  if (!(ratio > 0) || !std::isfinite(ratio) || float(ratio) == 0.0f) {
    throw FFmpegException("Incorrect aspect ratio specification.");
  }
  frameAspectRatio = float(ratio);
  // A ratio given here replaces the one taken from the input.
  frameAspectFromInput = false;
}

void TCustomFFmpeg::SetVideoHook(const std::string& value) {
  // The hook chain is made on first use, and each call adds one hook after the others.
  if (!frameHooks) frameHooks = std::make_unique<TFrameHookChain>();
  frameHooks->Add(value);
}

void TCustomFFmpeg::SetVocabularyOption(const std::string& name, const std::string& value) {
  using Handler = void (*)(TCustomFFmpeg&, const std::string&, const std::string&);
  // The table is built on the first call, once for the process, and shared by every task.
  static const std::unordered_map<std::string, Handler> kHandlers = [] {
    std::unordered_map<std::string, Handler> h;
    auto nothing = [](TCustomFFmpeg& t, const std::string& n, const std::string&) {
      t.Log(TLogLevel::llInfo, "Do nothing: option - " + n);
    };
    // These are accepted and ignored, with only an info line logged.
    for (const char* n : {"L", "h", "version", "formats", "codecs", "bsfs", "protocols", "filters",
                          "benchmark", "i", "y"}) {
      h[n] = nothing;
    }
    h["loglevel"] = [](TCustomFFmpeg&, const std::string&, const std::string& v) {
      DefaultLogger().SetLogLevelText(v);
    };
    h["v"] = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) {
      t.verbose = StrToInt(n, v);
    };
    // A limit of processor time holds for the whole process, that is the program with every
    // task it runs, not for one conversion: the option is refused with a warning.
    h["timelimit"] = [](TCustomFFmpeg& t, const std::string&, const std::string&) {
      t.Log(TLogLevel::llWarning, "Warning: -timelimit not implemented");
    };
    h["threads"] = [](TCustomFFmpeg&, const std::string& n, const std::string&) {
      // threads always throws, whatever the value.
      throw FFmpegException("TODO: option - " + n);
    };
    h["target"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      // A norm prefix is split off, e.g. "pal-dvd" gives norm "pal" and type "dvd"; without a
      // prefix the norm is "auto", and "ntsc" is passed as the fallback norm.
      std::string norm = "auto", type = v;
      for (const char* prefix : {"pal-", "ntsc-", "film-"}) {
        if (v.rfind(prefix, 0) == 0) {
          norm = std::string(prefix, std::strlen(prefix) - 1);
          type = v.substr(std::strlen(prefix));
        }
      }
      t.ApplyTarget(type, norm, "ntsc");
    };
    h["f"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      // An empty value keeps the format already set; the format holds only until the next
      // AddOutput clears it.
      if (v.empty()) return;
      if (v == "pgmyuv") {
        t.Log(TLogLevel::llInfo, "pgmyuv format is deprecated, use image2");
        t.forceInputPgmYuv = true;
        t.fileFormat = "image2";
      } else {
        t.fileFormat = v;
      }
    };
    h["map"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      t.SetStreamMap(v);
    };
    h["map_meta_data"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      t.SetMetaDataMap(v);
    };
    h["t"] = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) {
      t.recordingTime = ParseTime(n, v, true);
      // The total duration set here is replaced by the sum of input durations when outputs are
      // joined.
      t.totalDuration = t.recordingTime;
    };
    h["fs"] = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) {
      t.limitFileSize = StrToInt64(n, v);
    };
    h["ss"] = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) {
      t.startTime = ParseTime(n, v, true);
    };
    h["itsoffset"] = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) {
      t.inputTsOffsetOption = ParseTime(n, v, true);
    };
    h["itsscale"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      t.SetTsScale(v);
    };
    h["timestamp"] = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) {
      // The date in microseconds becomes whole seconds, rounded; AddOutput writes it as
      // creation_time when it is above zero.
      t.recTimestamp = std::llround(double(ParseTime(n, v, false)) / 1000000.0);
    };
    h["metadata"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      size_t eq = v.find('=');
      // The first '=' splits the pair, so "title=a=b" gives the key title and the value "a=b".
      if (eq == std::string::npos) throw FFmpegException("Missing =");
      t.AddMetadata(v.substr(0, eq), v.substr(eq + 1));
    };
    h["vframes"] = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) {
      // maxFrames is indexed by stream kind.
      t.maxFrames[kVideo] = StrToInt(n, v);
    };
    h["aframes"] = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) {
      t.maxFrames[kAudio] = StrToInt(n, v);
    };
    h["dframes"] = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) {
      t.maxFrames[kData] = StrToInt(n, v);
    };

    // Plain flags and numbers.
#define CORVELL_BOOL(opt, field)                                            \
  h[opt] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) { \
    t.field = StrToBool(v);                                                 \
  };
// This form ignores the value, so e.g. "copyts=0" still turns the flag on.
#define CORVELL_SET_TRUE(opt, field) \
  h[opt] = [](TCustomFFmpeg& t, const std::string&, const std::string&) { t.field = true; };
#define CORVELL_INT(opt, field)                                               \
  h[opt] = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) { \
    t.field = StrToInt(n, v);                                                 \
  };
#define CORVELL_FLOAT(opt, field)                                             \
  h[opt] = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) { \
    t.field = float(StrToFloat(n, v));                                        \
  };
#define CORVELL_TEXT(opt, field) \
  h[opt] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) { t.field = v; };
    // Assignment replaces any earlier handler of the same name; "vf" and "vfilters" both set the
    // same field.
    CORVELL_BOOL("dump", doPktDump)
    CORVELL_BOOL("hex", doHexDump)
    CORVELL_BOOL("re", rateEmu)
    CORVELL_BOOL("loop_input", loopInput)
    CORVELL_INT("loop_output", loopOutput)
    CORVELL_INT("vsync", videoSyncMethod)
    CORVELL_INT("async", audioSyncMethod)
    CORVELL_FLOAT("adrift_threshold", audioDriftThreshold)
    CORVELL_INT("vglobal", videoGlobalHeader)
    CORVELL_SET_TRUE("copyts", copyTs)
    CORVELL_BOOL("shortest", optShortest)
    CORVELL_FLOAT("dts_delta_threshold", dtsDeltaThreshold)
    CORVELL_INT("programid", optProgramId)
    CORVELL_SET_TRUE("xerror", exitOnError)
    CORVELL_INT("copyinkf", copyInitialNonKeyframes)
    CORVELL_FLOAT("muxdelay", muxMaxDelay)
    CORVELL_FLOAT("muxpreload", muxPreload)
    CORVELL_BOOL("isync", inputSync)
    CORVELL_BOOL("intra", intraOnly)
    CORVELL_BOOL("vn", videoDisable)
    CORVELL_INT("vdt", videoDiscard)
    CORVELL_TEXT("rc_override", videoRcOverride)
    CORVELL_INT("me_threshold", meThreshold)
    CORVELL_TEXT("passlogfile", passLogFileName)
    CORVELL_BOOL("deinterlace", doDeinterlace)
    CORVELL_BOOL("psnr", doPsnr)
    CORVELL_TEXT("vstats_file", vstatsFileName)
    CORVELL_TEXT("vfilters", videoFilters)
    CORVELL_TEXT("vf", videoFilters)
    CORVELL_INT("top", topFieldFirst)
    CORVELL_INT("dc", intraDcPrecision)
    CORVELL_TEXT("vlang", videoLanguage)
    CORVELL_BOOL("qphist", qpHist)
    CORVELL_BOOL("force_fps", forceFps)
    CORVELL_INT("vc", videoChannel)
    CORVELL_TEXT("tvstd", videoStandard)
    CORVELL_FLOAT("aq", audioQScale)
    CORVELL_BOOL("an", audioDisable)
    CORVELL_INT("vol", audioVolume)
    CORVELL_TEXT("alang", audioLanguage)
    CORVELL_BOOL("sn", subtitleDisable)
    CORVELL_TEXT("slang", subtitleLanguage)
#undef CORVELL_BOOL
#undef CORVELL_SET_TRUE
#undef CORVELL_INT
#undef CORVELL_FLOAT
#undef CORVELL_TEXT

    // Video.
    auto bitrate = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) {
      // "ab" goes to the audio options and "b" or "vb" to video, decided by the first letter; the
      // warning check runs after the value is set.
      int type = n[0] == 'a' ? kAudio : kVideo;
      t.SetGenericOptionDirect(n, v, type);
      t.CheckBitrate(type);
    };
    h["b"] = bitrate;
    h["vb"] = bitrate;
    h["ab"] = bitrate;
    h["r"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      AVRational rate{0, 0};
      // The library takes numbers, fractions such as "30000/1001" and its named rates.
      if (av::av_parse_video_rate(&rate, v.c_str()) < 0) {
        throw FFmpegException("Incorrect frame rate");
      }
      t.frameRate = rate;
    };
    h["s"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      int w = 0, hgt = 0;
      // Both "640x480" and the library's named sizes are accepted.
      if (av::av_parse_video_size(&w, &hgt, v.c_str()) < 0) {
        throw FFmpegException("Incorrect frame size");
      }
      t.frameWidth = w;
      t.frameHeight = hgt;
    };
    h["aspect"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      t.SetAspect(v);
    };
    h["pix_fmt"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      // "list" only logs the pixel formats; the loop ends at the first index with no descriptor.
      if (v == "list") {
        t.Log(TLogLevel::llInfo, "Pixel formats: name components bits/pixel");
        for (int i = 0;; ++i) {
          const AVPixFmtDescriptor* d = av::av_pix_fmt_desc_get(AVPixelFormat(i));
          if (!d) break;
          t.Log(TLogLevel::llInfo,
                Printf("%-16s %d %3d", d->name, d->nb_components, av::av_get_bits_per_pixel(d)));
        }
        return;
      }
      AVPixelFormat f = av::av_get_pix_fmt(v.c_str());
      if (f == AV_PIX_FMT_NONE) {
        throw FFmpegException("Unknown pixel format requested: " + v);
      }
      t.framePixFmt = f;
    };
    auto crop = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) {
      t.SetCrop(n, StrToInt(n, v));
    };
    // Each crop value is parsed as an integer before SetCrop applies it.
    for (const char* n : {"croptop", "cropbottom", "cropleft", "cropright"}) h[n] = crop;
    for (const char* n : {"padtop", "padbottom", "padleft", "padright", "padcolor"}) {
      h[n] = [](TCustomFFmpeg&, const std::string&, const std::string&) {
        // Padding options always throw, whatever their value.
        throw FFmpegException("Please use vfilters=pad");
      };
    }
    h["qscale"] = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) {
      double q = StrToFloat(n, v);
      // The quantizer must lie in (0, 255].
      if (!(q > 0.0 && q <= 255.0)) throw FFmpegException("qscale must be > 0.0 and <= 255");
      t.videoQScale = float(q);
    };
    h["vcodec"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      t.SetCodecName(kVideo, v);
    };
    h["acodec"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      t.SetCodecName(kAudio, v);
    };
    h["scodec"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      t.SetCodecName(kSubtitle, v);
    };
    h["sameq"] = [](TCustomFFmpeg& t, const std::string& n, const std::string&) {
      // The present decoders report no per-frame quality to reuse.
      t.Log(TLogLevel::llWarning,
            "Do nothing: option - " + n + " (not supported by the present libraries)");
    };
    h["pass"] = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) {
      int pass = StrToInt(n, v);
      if (pass != 1 && pass != 2) throw FFmpegException("pass number can be only 1 or 2");
      t.doPass = pass;
    };
    h["vstats"] = [](TCustomFFmpeg& t, const std::string&, const std::string&) {
      char stamp[16];
      std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      // The file is named from the local time, e.g. 14:05:09 gives vstats_140509.log in the
      // working directory.
      std::strftime(stamp, sizeof stamp, "%H%M%S", &local);
      t.vstatsFileName = AppDir() + "vstats_" + stamp + ".log";
    };
    h["vhook"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      t.SetVideoHook(v);
    };
    auto matrix = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) {
      // The matrix is parsed into the task's own copy and also passed on as a generic option.
      t.SetMatrix(n == "intra_matrix" ? t.intraMatrix : t.interMatrix, v);
      t.SetGenericOption(n, v);
    };
    h["intra_matrix"] = matrix;
    h["inter_matrix"] = matrix;
    h["vtag"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      t.SetCodecTag(t.videoCodecTag, v, "video");
    };
    h["atag"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      t.SetCodecTag(t.audioCodecTag, v, "audio");
    };
    h["stag"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      t.SetCodecTag(t.subtitleCodecTag, v, "subtitle");
    };
    auto newStream = [](TCustomFFmpeg& t, const std::string& n, const std::string&) {
      // New streams go to the latest output, so an output must be added first.
      if (t.outputCount <= 0) {
        throw FFmpegException("At least one output file must be specified");
      }
      if (n == "newvideo") {
        t.NewVideoStream(t.outputCount - 1);
      } else if (n == "newaudio") {
        t.NewAudioStream(t.outputCount - 1);
      } else {
        t.NewSubtitleStream(t.outputCount - 1);
      }
    };
    h["newvideo"] = newStream;
    h["newaudio"] = newStream;
    h["newsubtitle"] = newStream;
    h["streamid"] = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) {
      t.SetStreamId(n, v);
    };
    h["vbsf"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      t.SetBitstreamFilter(t.videoBitstreamFilters, v);
    };
    h["absf"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      t.SetBitstreamFilter(t.audioBitstreamFilters, v);
    };
    h["sbsf"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      t.SetBitstreamFilter(t.subtitleBitstreamFilters, v);
    };
    auto preset = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) {
      t.ApplyPreset(n, v);
    };
    for (const char* n : {"vpre", "apre", "spre", "fpre"}) h[n] = preset;

    // Audio.
    h["ar"] = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) {
      t.SetAudioSampleRate(StrToInt(n, v));
    };
    h["ac"] = [](TCustomFFmpeg& t, const std::string& n, const std::string& v) {
      t.SetAudioChannels(StrToInt(n, v));
    };
    h["sample_fmt"] = [](TCustomFFmpeg& t, const std::string&, const std::string& v) {
      if (v == "list") {
        t.Log(TLogLevel::llInfo, "Sample formats: name bytes/sample");
        // Indices with no name are skipped.
        for (int i = 0; i < AV_SAMPLE_FMT_NB; ++i) {
          const char* name = av::av_get_sample_fmt_name(AVSampleFormat(i));
          if (!name) continue;
          t.Log(TLogLevel::llInfo,
                Printf("%-8s %d", name, av::av_get_bytes_per_sample(AVSampleFormat(i))));
        }
        return;
      }
      // An unknown name gives AV_SAMPLE_FMT_NONE, which NewAudioStream treats as unset: the
      // encoder's first format, or S16.
      t.audioSampleFmt = av::av_get_sample_fmt(v.c_str());
    };
    return h;
  }();

  // Names must match exactly, case included; unknown names go to the generic options.
  auto it = kHandlers.find(name);
  if (it != kHandlers.end()) {
    it->second(*this, name, value);
  } else {
    SetGenericOption(name, value);
  }
}

void TCustomFFmpeg::ApplyOptionText(const std::string& text, bool includeCodecOptions) {
  for (const TOptionLine& line : ParseOptionText(text)) {
    // Stream companion options are always skipped here, and codec options are skipped unless asked
    // for; the other lines go through SetOption in order, so a later line overrides an earlier
    // one.
    if (IsStreamCompanionOption(line.Name)) continue;
    if (IsCodecOption(line.Name) && !includeCodecOptions) continue;
    SetOption(line.Name, line.Value);
  }
}

}  // namespace corvell
