// Option names and values that the present media libraries renamed or dropped.
//
// The option vocabulary of a task (and the built-in presets) use the names of an older
// generation of the libraries. Each old name is translated here into what the present libraries
// understand: a generic option restricted to one context, an encoder's or muxer's private option
// with a converted value, or the members of a flag set that moved into private options.
#pragma once

#include <string>
#include <vector>

namespace corvell {

// Where a translated option goes.
enum class TLegacyTarget {
  Generic,       // the generic option store, searched as usual
  VideoGeneric,  // the generic option store, the video codec context only
  VideoPrivate,  // a private option of the video encoder
  MuxerPrivate,  // a private option of the output container
};

struct TLegacySetting {
  TLegacyTarget Target = TLegacyTarget::Generic;
  std::string Name;
  std::string Value;
  // Encoder or muxer that owns a private option when the task names none ("libx264").
  std::string Home;
};

struct TLegacyTranslation {
  bool Known = false;    // the name is one of the translated ones
  bool Invalid = false;  // the value cannot be translated (an unknown flag or partition)
  std::vector<TLegacySetting> Settings;
};

// Translates name=value. Known false means: not a translated name, use it as it is.
TLegacyTranslation TranslateLegacyOption(const std::string& name, const std::string& value);

}  // namespace corvell
