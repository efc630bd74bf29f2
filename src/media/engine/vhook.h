// Frame-hook modules: shared libraries that process each decoded picture of a run.
//
// A module exports "Process" (required), "Configure" (required when it is given arguments) and
// "Release" (optional). Each module file is loaded once per process; every task keeps its own
// configured chain of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvell {

// The picture handed to a module: four planes and their line sizes.
struct THookPicture {
  uint8_t* data[4];
  int linesize[4];
};

using TFrameHookConfigure = int (*)(void** ctx, int argc, char* argv[]);
using TFrameHookProcess = void (*)(void* ctx, THookPicture* picture, int pixFmt, int width,
                                   int height, int64_t pts);
using TFrameHookRelease = void (*)(void* ctx);

class TFrameHookChain {
 public:
  TFrameHookChain() = default;
  ~TFrameHookChain() { Clear(); }
  TFrameHookChain(const TFrameHookChain&) = delete;
  TFrameHookChain& operator=(const TFrameHookChain&) = delete;

  // `args`: the module file followed by its arguments, separated by "|" when the text holds
  // one, else by spaces. Raises FFmpegException "Failed to add video hook function: " + args.
  void Add(const std::string& args);
  bool Empty() const { return modules_.empty(); }
  size_t Count() const { return modules_.size(); }
  // Passes the picture through every module in order.
  void Process(THookPicture* picture, int pixFmt, int width, int height, int64_t pts) const;
  // Releases every module's context (the modules stay loaded for the process).
  void Clear();

 private:
  struct Module {
    TFrameHookProcess process = nullptr;
    TFrameHookRelease release = nullptr;
    void* ctx = nullptr;
  };
  std::vector<Module> modules_;
};

}  // namespace corvell
