// Free option text: "name=value" lines, as the records' ExtOptions and the preset files carry.
#pragma once

#include <string>
#include <vector>

#include "media/base/base_component.h"

namespace corvell {

struct TOptionLine {
  std::string Name;   // lowercased
  std::string Value;  // as written
};

// CR LF and lone CR become LF.
std::string NormaliseLineBreaks(const std::string& s);
// The text trimmed and its line breaks normalised, cut into lines (the empty ones kept).
std::vector<std::string> TextLines(const std::string& text);
// The text trimmed, its line breaks normalised and every literal "<CRLF>" made a line break, cut
// into lines (the empty ones kept).
std::vector<std::string> OptionTextLines(const std::string& text);
// Each line split at its first "=" (a line without one is all name).
std::vector<TOptionLine> ParseOptionText(const std::string& text);

// Lines the option text leaves to the output's stream set-up: new streams, presets, filters.
bool IsStreamCompanionOption(const std::string& name);
// Lines applied only together with the codec options: the codecs and the frame size.
bool IsCodecOption(const std::string& name);

}  // namespace corvell
