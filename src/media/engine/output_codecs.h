#pragma once

// What an output file takes, asked before a task is set up: which codec a stream of it gets and
// whether its container stores a stream of a given codec as it is. The libraries must be loaded;
// without them every answer is "none".

#include <string>

namespace corvell {

// The codec name (the libraries' own, e.g. "h264") of the video or sound stream that an output
// named `fileName` gets from the encoder named `encoder`, or, when no encoder is named, from the
// container's own choice for that name. Empty for an unknown encoder or container.
std::string OutputCodecName(const std::string& fileName, const std::string& encoder, bool video);

// Whether the container chosen for `fileName` stores a stream of the codec named `codec` as it is.
bool ContainerTakesCodec(const std::string& fileName, const std::string& codec);

}  // namespace corvell
