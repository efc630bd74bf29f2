#include "media/engine/legacy_options.h"

#include <cstring>

namespace corvell {
namespace {

constexpr char kX264[] = "libx264";

// Old options that became private options of the H.264 encoder wrapper (or of a muxer), with
// the same value unless a converter is named.
enum class TValueRule { Same, DirectPred, Partitions };

struct TRenamedOption {
  const char* name;
  TLegacyTarget target;
  const char* present;
  const char* home;
  TValueRule rule;
};

constexpr TRenamedOption kRenamed[] = {
    // The bit rate of the old generation was a video-only option; today it is shared with
    // audio, and an audio stream would take the video's rate.
    {"b", TLegacyTarget::VideoGeneric, "b", "", TValueRule::Same},
    {"vb", TLegacyTarget::VideoGeneric, "b", "", TValueRule::Same},
    {"coder", TLegacyTarget::VideoPrivate, "coder", kX264, TValueRule::Same},
    {"me_method", TLegacyTarget::VideoPrivate, "me_method", kX264, TValueRule::Same},
    {"sc_threshold", TLegacyTarget::VideoPrivate, "sc_threshold", kX264, TValueRule::Same},
    {"b_strategy", TLegacyTarget::VideoPrivate, "b_strategy", kX264, TValueRule::Same},
    {"wpredp", TLegacyTarget::VideoPrivate, "wpredp", kX264, TValueRule::Same},
    {"level", TLegacyTarget::VideoPrivate, "level", kX264, TValueRule::Same},
    {"cqp", TLegacyTarget::VideoPrivate, "qp", kX264, TValueRule::Same},
    {"directpred", TLegacyTarget::VideoPrivate, "direct-pred", kX264, TValueRule::DirectPred},
    {"partitions", TLegacyTarget::VideoPrivate, "partitions", kX264, TValueRule::Partitions},
    {"muxrate", TLegacyTarget::MuxerPrivate, "muxrate", "mpeg", TValueRule::Same},
};

// Members of the old flag sets that moved into private options. A null value means the
// present libraries need nothing for that sign.
struct TMovedFlag {
  const char* option;
  const char* member;
  const char* present;
  const char* onValue;
  const char* offValue;
  const char* home;
};

constexpr TMovedFlag kMovedFlags[] = {
    // Deblocking is on by default; turning it off goes through the wrapper's parameter list.
    {"flags", "loop", "x264-params", nullptr, "no-deblock=1", kX264},
    {"flags", "scan_offset", "scan_offset", "1", "0", "mpeg2video"},
    {"flags2", "mixed_refs", "mixed-refs", "1", "0", kX264},
    {"flags2", "wpred", "weightb", "1", "0", kX264},
    {"flags2", "dct8x8", "8x8dct", "1", "0", kX264},
    {"flags2", "fastpskip", "fast-pskip", "1", "0", kX264},
    {"flags2", "bpyramid", "b-pyramid", "normal", "none", kX264},
    {"flags2", "mbtree", "mbtree", "1", "0", kX264},
};

struct TFlagToken {
  char sign;  // '+', '-' or 0 for an unsigned first member
  std::string member;
};

std::vector<TFlagToken> SplitFlags(const std::string& value) {
  std::vector<TFlagToken> tokens;
  size_t i = 0;
  while (i < value.size()) {
    char sign = 0;
    if (value[i] == '+' || value[i] == '-') sign = value[i++];
    size_t end = value.find_first_of("+-", i);
    if (end == std::string::npos) end = value.size();
    tokens.push_back({sign, value.substr(i, end - i)});
    i = end;
  }
  return tokens;
}

bool TranslateFlags(const std::string& name, const std::string& value, TLegacyTranslation& out) {
  bool any = false;
  for (const TMovedFlag& f : kMovedFlags) any = any || name == f.option;
  if (!any) return false;
  out.Known = true;
  std::string rest;
  for (const TFlagToken& t : SplitFlags(value)) {
    const TMovedFlag* moved = nullptr;
    for (const TMovedFlag& f : kMovedFlags) {
      if (name == f.option && t.member == f.member) moved = &f;
    }
    bool keepGeneric = !moved || std::strcmp(moved->member, "loop") == 0;
    if (moved) {
      const char* v = t.sign == '-' ? moved->offValue : moved->onValue;
      if (v) out.Settings.push_back({TLegacyTarget::VideoPrivate, moved->present, v, moved->home});
    }
    if (keepGeneric) {
      if (t.sign) rest += t.sign;
      rest += t.member;
    }
  }
  if (!rest.empty())
    out.Settings.insert(out.Settings.begin(), {TLegacyTarget::Generic, name, rest, ""});
  return true;
}

std::string DirectPredValue(const std::string& v) {
  static const char* const kNames[] = {"none", "spatial", "temporal", "auto"};
  if (v.size() == 1 && v[0] >= '0' && v[0] <= '3') return kNames[v[0] - '0'];
  return v;
}

// "+parti8x8-partp4x4..." → "i8x8,..." (only the members turned on), "none" when none is.
bool PartitionsValue(const std::string& v, std::string& out) {
  out.clear();
  for (const TFlagToken& t : SplitFlags(v)) {
    if (t.member.size() != 8 || t.member.compare(0, 4, "part") != 0) return false;
    std::string p = t.member.substr(4);
    if (p != "i8x8" && p != "i4x4" && p != "p8x8" && p != "p4x4" && p != "b8x8") return false;
    if (t.sign == '-') continue;
    if (!out.empty()) out += ',';
    out += p;
  }
  if (out.empty()) out = "none";
  return true;
}

}  // namespace

TLegacyTranslation TranslateLegacyOption(const std::string& name, const std::string& value) {
  TLegacyTranslation out;
  if (TranslateFlags(name, value, out)) return out;
  for (const TRenamedOption& r : kRenamed) {
    if (name != r.name) continue;
    out.Known = true;
    std::string v = value;
    if (r.rule == TValueRule::DirectPred) {
      v = DirectPredValue(value);
    } else if (r.rule == TValueRule::Partitions && !PartitionsValue(value, v)) {
      out.Invalid = true;
      return out;
    }
    out.Settings.push_back({r.target, r.present, v, r.home});
    return out;
  }
  return out;
}

}  // namespace corvell
