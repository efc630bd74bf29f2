#include "media/player/decode_pace.h"

#include <cmath>

namespace corvell {

bool TDecodePace::PictureDecoded(double lag, double cost) {
  if (!std::isnan(cost)) {
    cost_ = samples_ == 0 ? cost : 0.75 * cost_ + 0.25 * cost;
    ++samples_;
  }
  if (std::isnan(lag)) return false;
  const TDecodeLevel was = level_;
  if (lag > kLate) {
    // Leaving out the unreferenced pictures is tried first: it loses the fewest.
    if (level_ == TDecodeLevel::all) {
      level_ = TDecodeLevel::referenced;
      entryLag_ = lag;
      samples_ = 0;
    } else if (level_ == TDecodeLevel::referenced &&
               (lag > kFarBehind || lag > entryLag_ + frame_)) {
      // Falling further behind by a whole picture with the unreferenced ones gone: the decoder
      // cannot catch up at this level, and every picture until it would be dropped as late.
      level_ = TDecodeLevel::nextKey;
      samples_ = 0;
    }
  } else if (level_ == TDecodeLevel::referenced && samples_ >= kSamples &&
             cost_ <= kHeadroom * frame_) {
    // In time, and the processor does a picture's work in less than the picture lasts.
    level_ = TDecodeLevel::all;
    samples_ = 0;
  }
  return level_ != was;
}

bool TDecodePace::SkipPacket(bool key, double packetTime, double clock) {
  if (level_ != TDecodeLevel::nextKey) return false;
  if (!key) return true;
  // A key picture due before the decoder can have it ready would come out late as well, and the
  // pictures after it later still: the one after it then. Being ready takes a picture's work
  // (as measured lately) and the picture's own time in the queue.
  const double ready = clock + frame_ + cost_;
  if (!std::isnan(packetTime) && !std::isnan(clock) && packetTime < ready) return true;
  level_ = TDecodeLevel::referenced;
  entryLag_ = kLate;
  samples_ = 0;
  return false;
}

void TDecodePace::Reset() {
  level_ = TDecodeLevel::all;
  samples_ = 0;
  entryLag_ = kLate;
}

}  // namespace corvell
