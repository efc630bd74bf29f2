/*
 * Turns free option text into lines and name/value pairs. NormaliseLineBreaks makes CR LF and lone
 * CR into LF, and SplitAtLineFeeds cuts at each LF. TextLines and OptionTextLines both trim and
 * normalise before the cut; OptionTextLines also turns each "<CRLF>" marker into a break.
 * ParseOptionText works on OptionTextLines, and the two name tests only classify names that are
 * already parsed.
 */
#include "media/engine/option_text.h"

#include <algorithm>
#include <cctype>

namespace corvell {

std::string NormaliseLineBreaks(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out += '\n';
      // A CR followed by LF is one break, so the LF is skipped: "a\r\nb" becomes "a\nb", not
      // "a\n\nb".
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

namespace {
std::vector<std::string> SplitAtLineFeeds(const std::string& t) {
  std::vector<std::string> lines;
  // Empty text gives no lines. Otherwise the loop pushes at least one line, and a final LF yields
  // an empty last line: "a\n" gives "a" and "".
  if (t.empty()) return lines;
  size_t start = 0;
  while (true) {
    size_t end = t.find('\n', start);
    lines.push_back(t.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}
}  // namespace

std::vector<std::string> TextLines(const std::string& text) {
  return SplitAtLineFeeds(NormaliseLineBreaks(TrimText(text)));
}

std::vector<std::string> OptionTextLines(const std::string& text) {
  const std::string t = NormaliseLineBreaks(TrimText(text));
  static const std::string kMarker = "<CRLF>";
  std::string out;
  out.reserve(t.size());
  size_t pos = 0;
  // Markers are replaced after the real breaks are normalised, so "a\n<CRLF>b" becomes "a\n\nb"
  // and keeps an empty line between "a" and "b".
  for (size_t hit = t.find(kMarker); hit != std::string::npos; hit = t.find(kMarker, pos)) {
    out.append(t, pos, hit - pos);
    out += '\n';
    pos = hit + kMarker.size();
  }
  out.append(t, pos, std::string::npos);
  return SplitAtLineFeeds(out);
}

std::vector<TOptionLine> ParseOptionText(const std::string& text) {
  std::vector<TOptionLine> out;
  for (const std::string& line : OptionTextLines(text)) {
    size_t eq = line.find('=');
    TOptionLine l;
    // With no '=', eq is npos and substr takes the whole line as the name, leaving the value
    // empty. Only the name is trimmed and lowercased: "Bf = 3" gives name "bf" and value " 3".
    l.Name = TrimText(line.substr(0, eq));
    std::transform(l.Name.begin(), l.Name.end(), l.Name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (eq != std::string::npos) l.Value = line.substr(eq + 1);
    out.push_back(std::move(l));
  }
  return out;
}

bool IsStreamCompanionOption(const std::string& name) {
  for (const char* n :
       {"newvideo", "newaudio", "newsubtitle", "apre", "vpre", "spre", "vfilters", "vf"}) {
    if (name == n) return true;
  }
  return false;
}

bool IsCodecOption(const std::string& name) {
  return name == "acodec" || name == "vcodec" || name == "scodec" || name == "s";
}

}  // namespace corvell
