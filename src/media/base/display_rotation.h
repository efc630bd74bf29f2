#pragma once

struct AVStream;

namespace corvell {

// Degrees clockwise (0, 90, 180, 270) that players turn the stream's pictures by its display
// matrix: a phone stores an upright recording landscape and says so here.
int DisplayRotation(const AVStream* st);

}  // namespace corvell
