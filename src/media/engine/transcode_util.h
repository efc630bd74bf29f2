// Small rules of the conversion run kept apart so they can be checked on their own: how many
// copies of a picture to encode, and the texts of the progress reports.
#pragma once

#include <cstdint>
#include <string>

namespace corvell {

// How many times to encode a picture whose time, in encoder ticks, is `ticks`. `counter` is the
// tick of the next picture to be written and moves with the decision (it is not advanced for
// the copies themselves). `vsync`: 0 pass through, 1 constant rate (duplicate and drop), 2
// variable rate (drop only), -1 chosen by the container (`variableRate`).
int VideoCopies(double ticks, int64_t& counter, int vsync, bool variableRate);

struct TProgressFigures {
  int frame = 0;
  int fps = 0;
  float quality = 0;
  std::string otherQualities;  // "q=%2.1f " of further video streams
  bool last = false;
  int64_t size = 0;  // bytes
  double time = 0;   // seconds of output
  int dup = 0, drop = 0;
};

// "frame=... fps=... q=... size=...kB time=... bitrate=...kbits/s" with " dup=%d drop=%d" when
// any; "L" after the quality in the last report.
std::string ProgressText(const TProgressFigures& f);
// Whether a log line is one of ProgressText's reports.
bool IsProgressText(const std::string& line);
// Kilobits per second of `size` bytes over `seconds`.
double ProgressBitRate(int64_t size, double seconds);
// The closing summary of the byte counts.
std::string SizesText(int64_t video, int64_t audio, int64_t headers, int64_t total);

}  // namespace corvell
