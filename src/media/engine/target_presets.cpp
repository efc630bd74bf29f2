// Target presets: the settings of a VCD, SVCD, DVD or DV output for a television norm.
#include <cmath>

#include "media/base/ffapi.h"
#include "media/engine/ffmpeg.h"

namespace corvell {
namespace {

// Film is only ever reached through the fallback in DetectNorm: NormOfRate maps 23976 mHz to Ntsc,
// never to Film.
enum class TNorm { Pal, Ntsc, Film };

// Frame rate × 1000 → the norm it belongs to, if any.
bool NormOfRate(int64_t milliHertz, TNorm& norm) {
  // Only exact matches count. For example, 30000/1001 gives 29970.03, which rounds to 29970 and so
  // is Ntsc; 30/1 gives 30000, which matches nothing.
  if (milliHertz == 25000) {
    norm = TNorm::Pal;
    return true;
  }
  if (milliHertz == 29970 || milliHertz == 23976) {
    norm = TNorm::Ntsc;
    return true;
  }
  return false;
}

}  // namespace

std::string TCustomFFmpeg::DetectNorm(const std::string& fallback) {
  // A zero or negative frame rate throws here, before any input is looked at.
  if (frameRate.num <= 0 || frameRate.den <= 0) throw FFmpegException("frame_rate is invalid.");
  TNorm norm = TNorm::Pal;
  // The configured output rate wins. Inputs are scanned only when it belongs to no norm.
  bool known = NormOfRate(std::llround(double(frameRate.num) * 1000.0 / frameRate.den), norm);
  // Inputs are searched in order, and the search stops at the first video stream whose rate
  // belongs to a norm. Null input slots are skipped.
  for (int i = 0; i < inputCount && !known; ++i) {
    const AVFormatContext* ic = inputFiles[i];
    if (!ic) continue;
    for (unsigned j = 0; j < ic->nb_streams && !known; ++j) {
      const AVStream* st = ic->streams[j];
      if (!st->codecpar || st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
      // The stream's real base rate is used when it is set, otherwise its average rate.
      AVRational r = st->r_frame_rate.num > 0 ? st->r_frame_rate : st->avg_frame_rate;
      // Integer division truncates here, unlike the rounding above. For example, 24000/1001 gives
      // 23976 and 30000/1001 gives 29970, both still exact matches.
      if (r.num > 0 && r.den > 0) known = NormOfRate(int64_t(r.num) * 1000 / r.den, norm);
    }
  }
  if (!known) {
    // Any fallback other than "film" or "ntsc" gives Pal.
    norm = fallback == "film" ? TNorm::Film : fallback == "ntsc" ? TNorm::Ntsc : TNorm::Pal;
  }
  if (verbose > 0) {
    // Film is logged as NTSC, because the message only tells PAL apart from the rest.
    Log(TLogLevel::llVerbose,
        std::string("Assuming ") + (norm == TNorm::Pal ? "PAL" : "NTSC") + " for target.");
  }
  // The returned name is always one that ApplyTarget accepts without detecting again.
  return norm == TNorm::Pal ? "pal" : norm == TNorm::Ntsc ? "ntsc" : "film";
}

void TCustomFFmpeg::ApplyTarget(const std::string& type, const std::string& normName,
                                const std::string& fallback) {
  // The type is checked first: an unknown one is the real fault, whatever the norm.
  if (type != "vcd" && type != "svcd" && type != "dvd" && type != "dv" && type != "dv50") {
    throw FFmpegException("Unknown target type");
  }
  std::string norm = normName;
  // Any name other than the three known norms, an empty one included, triggers detection from the
  // rates.
  if (norm != "pal" && norm != "ntsc" && norm != "film") norm = DetectNorm(fallback);
  const bool pal = norm == "pal";
  // Film keeps its own rate, but because it is not PAL it takes the NTSC frame sizes, GOP length
  // and 4:1:1 DV format below.
  const char* rate = pal ? "25" : norm == "ntsc" ? "30000/1001" : "24000/1001";
  const char* gop = pal ? "15" : "18";

  auto assumeAspect = [this](const char* ratio) {
    // An aspect ratio the user has already set (non-zero) is left untouched.
    if (frameAspectRatio != 0.0f) return;
    SetOption("aspect", ratio);
    Log(TLogLevel::llInfo, std::string("Assuming ") + ratio + " for aspect ratio");
  };
  auto stereoForMono = [this] {
    // Only mono is widened; every other channel count stays as it is.
    if (audioChannels == 1) audioChannels = 2;
  };

  if (type == "vcd") {
    SetOption("vcodec", "mpeg1video");
    SetOption("acodec", "mp2");
    SetOption("f", "vcd");
    SetOption("s", pal ? "352x288" : "352x240");
    SetOption("r", rate);
    SetGenericOption("g", gop);
    SetGenericOption("b", "1150000");
    SetGenericOption("maxrate", "1150000");
    SetGenericOption("minrate", "1150000");
    SetGenericOption("bufsize", "327680");
    SetGenericOption("ab", "224000");
    SetOption("ar", "44100");
    SetOption("ac", "2");
    SetGenericOption("packetsize", "2324");
    SetGenericOption("muxrate", "1411200");
    // The system header and the first packets take this long at the VCD's mux rate.
    muxPreload = 0.44f;
    assumeAspect("4:3");
  } else if (type == "svcd") {
    SetOption("vcodec", "mpeg2video");
    SetOption("acodec", "mp2");
    SetOption("f", "svcd");
    SetOption("s", pal ? "480x576" : "480x480");
    SetOption("r", rate);
    SetGenericOption("g", gop);
    SetGenericOption("b", "2040000");
    SetGenericOption("maxrate", "2516000");
    SetGenericOption("minrate", "0");
    SetGenericOption("bufsize", "1835008");
    SetGenericOption("flags", "+scan_offset");
    SetGenericOption("ab", "224000");
    SetOption("ar", "44100");
    SetGenericOption("packetsize", "2324");
    stereoForMono();
    assumeAspect("4:3");
  } else if (type == "dvd") {
    SetOption("vcodec", "mpeg2video");
    SetOption("acodec", "ac3");
    SetOption("f", "dvd");
    SetOption("s", pal ? "720x576" : "720x480");
    SetOption("r", rate);
    SetGenericOption("g", gop);
    SetGenericOption("b", "6000000");
    SetGenericOption("maxrate", "9000000");
    SetGenericOption("minrate", "0");
    SetGenericOption("bufsize", "1835008");
    SetGenericOption("packetsize", "2048");
    SetGenericOption("muxrate", "10080000");
    SetGenericOption("ab", "448000");
    SetOption("ar", "48000");
    stereoForMono();
    assumeAspect("16:9");
  } else {
    SetOption("f", "dv");
    SetOption("s", pal ? "720x576" : "720x480");
    // dv50 is always 4:2:2. Plain dv is 4:2:0 for PAL and 4:1:1 for NTSC and film.
    SetOption("pix_fmt", type == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
    SetOption("r", rate);
    SetOption("ar", "48000");
    SetOption("ac", "2");
  }
}

}  // namespace corvell
