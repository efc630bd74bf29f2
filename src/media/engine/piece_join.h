// Joins a video converted in pieces into one file by stream copy.
//
// Each piece is a file of its own holding one video stream whose time starts at 0; the rest of
// the output (sound, subtitles) comes from one more file made in a single run, so that it has no
// seam at all. The joined file holds the video first, then the rest's streams in their order,
// and its packets are interleaved by time as a muxer wants them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvell {

struct TVideoPiece {
  std::string File;
  int64_t Start = 0;  // µs: where the piece's time 0 lies in the joined video
};

// Writes `output` (created or truncated; its container chosen by its name) from `pieces`, in
// order, and the streams of `rest` (empty: none). Every piece must hold the same coding of the
// video (the first piece's parameters go into the header). False with the reason in `error`;
// a half-written output is left for the caller to remove.
bool JoinPieces(const std::vector<TVideoPiece>& pieces, const std::string& rest,
                const std::string& output, std::string& error);

// The number of video frames in `file` (its first video stream's packets); -1 when it cannot be
// read or holds no video.
int CountVideoFrames(const std::string& file);

}  // namespace corvell
