/*
 * Decides how many times to encode each picture, and formats the progress report, its recogniser
 * and the closing size summary. VideoCopies compares a picture's tick with a running counter that
 * the caller keeps between calls. ProgressText takes its bit rate from ProgressBitRate, and
 * IsProgressText looks for the same pieces that ProgressText writes.
 */
#include "media/engine/transcode_util.h"

#include <cmath>
#include <cstdio>

namespace corvell {

int VideoCopies(double ticks, int64_t& counter, int vsync, bool variableRate) {
  if (vsync == 0) {
    // Passed through; two pictures on the same tick would give the muxer equal time stamps, so
    // the counter never goes back.
    int64_t t = std::llround(ticks);
    if (t > counter) counter = t;
    return 1;
  }
  const double delta = ticks - double(counter);
  // Outside pass-through, a picture more than 1.1 ticks behind the counter is dropped: with
  // counter 10 and ticks 8.5, delta is -1.5 and no copy is made.
  if (delta < -1.1) return 0;
  if (vsync == 2 || (vsync < 0 && variableRate)) {
    // Variable rate drops sooner (at -0.6) and never duplicates. After a gap of more than 0.6
    // ticks, it moves the counter to the picture's tick instead of filling the gap.
    if (delta <= -0.6) return 0;
    if (delta > 0.6) counter = std::llround(ticks);
    return 1;
  }
  // Constant rate fills a gap with copies. With counter 10 and ticks 13.4, delta is 3.4 and 3
  // copies are encoded.
  if (delta > 1.1) return int(std::lround(delta));
  return 1;
}

double ProgressBitRate(int64_t size, double seconds) {
  // Bytes times 8, divided by seconds and by 1000: 125000 bytes over 1 s gives 1000 kbit/s.
  return seconds > 0 ? double(size) * 8 / seconds / 1000 : 0;
}

std::string ProgressText(const TProgressFigures& f) {
  char text[256];
  int n = std::snprintf(text, sizeof text, "frame=%5d fps=%3d q=%3.1f %s%s", f.frame, f.fps,
                        double(f.quality), f.otherQualities.c_str(), f.last ? "L" : "");
  n += std::snprintf(text + n, sizeof text - size_t(n),
                     "size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", double(f.size) / 1024, f.time,
                     ProgressBitRate(f.size, f.time));
  if (f.dup || f.drop)
    std::snprintf(text + n, sizeof text - size_t(n), " dup=%d drop=%d", f.dup, f.drop);
  return text;
}

bool IsProgressText(const std::string& line) {
  return line.rfind("frame=", 0) == 0 && line.find(" fps=") != std::string::npos &&
         line.find("bitrate=") != std::string::npos;
}

std::string SizesText(int64_t video, int64_t audio, int64_t headers, int64_t total) {
  const int64_t raw = video + audio + headers;
  // With total 1100 and raw 1000, the overhead is 10%. Raw 0 gives 0%.
  const double overhead = raw > 0 ? 100.0 * double(total - raw) / double(raw) : 0;
  char text[256];
  std::snprintf(text, sizeof text,
                "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n",
                double(video) / 1024, double(audio) / 1024, double(headers) / 1024, overhead);
  return text;
}

}  // namespace corvell
