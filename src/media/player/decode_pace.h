// How much of the video the player decodes when the processor cannot keep up with all of it.
// Decoding a picture that will be dropped as too late only makes the next one later still, so the
// work is cut before the decoder: first the pictures no other picture refers to (the decoder
// skips them for nothing), then, when even that is not enough, everything up to the next key
// picture that can still be shown in time. The decoding work each picture takes is measured, and
// as soon as a picture costs clearly less than it lasts the player decodes everything again.
#pragma once

namespace corvell {

enum class TDecodeLevel {
  all,         // decode every picture
  referenced,  // skip the pictures no other refers to
  nextKey,     // skip every packet up to a key picture that is not yet due
};

class TDecodePace {
 public:
  // `frameSeconds`: how long one picture lasts.
  explicit TDecodePace(double frameSeconds) : frame_(frameSeconds > 0 ? frameSeconds : 0.04) {}

  TDecodeLevel Level() const { return level_; }

  // A decoded picture came out `lag` seconds behind the clock it plays to (negative: early; NaN
  // no clock to compare with), after `cost` seconds of decoding work (waits for packets and for
  // room to queue the pictures left out; NaN unknown). Returns true when the level changed.
  bool PictureDecoded(double lag, double cost);

  // At the nextKey level: whether the packet must be skipped. A key picture due at `packetTime`
  // (seconds, on the clock's scale; NaN unknown) ends the skipping when it is still ahead of
  // `clock` by a picture's time and a picture's work (as measured); the decoder then starts
  // again from it, leaving out what no other picture needs.
  bool SkipPacket(bool key, double packetTime, double clock);

  // After a seek or a flush: the decoder starts afresh at the full rate.
  void Reset();

  // Behind by more than this the picture cannot be shown in step with the sound.
  static constexpr double kLate = 0.040;
  // Behind by more than this, or by a picture more than when the unreferenced pictures were
  // given up, the referenced ones alone do not catch up in time either.
  static constexpr double kFarBehind = 0.250;
  // Every picture is decoded again once a picture's work takes at most this share of its
  // duration (the rest is the margin for the pictures given up so far costing more)...
  static constexpr double kHeadroom = 0.8;
  // ... measured over at least this many pictures since the level was entered.
  static constexpr int kSamples = 4;

 private:
  double frame_;
  TDecodeLevel level_ = TDecodeLevel::all;
  int samples_ = 0;          // pictures measured since the level was entered
  double cost_ = 0;          // the work a picture takes, smoothed over the last few
  double entryLag_ = kLate;  // how far behind the pictures were when the level was entered
};

}  // namespace corvell
