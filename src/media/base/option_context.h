// Library options held by name before the contexts they belong to exist.
//
// The engine records every generic option a task is given on a set of scratch contexts (one
// codec context per media type, a container context and a scaler context) and later copies the
// recorded options onto the real contexts with ApplyOptions.
#pragma once

#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct SwsContext;

namespace corvell {

constexpr int kMediaTypeCount = 5;  // video, audio, data, subtitle, attachment

// Option flags that select a codec option for each media type.
constexpr int kMediaTypeOptionFlags[kMediaTypeCount] = {16, 8, 0, 32, 0};

class TOptionContext {
 public:
  TOptionContext() = default;
  ~TOptionContext() { FreeOptions(); }
  TOptionContext(const TOptionContext&) = delete;
  TOptionContext& operator=(const TOptionContext&) = delete;

  // Allocates the scratch contexts; the scaler context uses `swsFlags`. False when the libraries
  // could not allocate them.
  bool AllocOptions(int swsFlags);
  void FreeOptions();
  bool Allocated() const { return codec[0] != nullptr; }

  // Records `name` = `value` on every scratch context that knows it. False for an empty name or
  // value, an unknown name (silently) or a value the library refuses (logged).
  bool SetOptionDefault(const std::string& name, const std::string& value);

  // Copies every recorded option, in the order set, from `source` to `target` where the option
  // exists on the source with all bits of `flags` set.
  void ApplyOptions(void* target, void* source, int flags) const;

  const std::vector<std::string>& Names() const { return names; }

  std::vector<std::string> names;
  AVCodecContext* codec[kMediaTypeCount] = {};
  AVFormatContext* format = nullptr;
  SwsContext* sws = nullptr;
};

}  // namespace corvell
