#include "media/engine/vhook.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "media/base/ffapi.h"
#include "media/engine/ffmpeg_options.h"

namespace corvell {
namespace {

constexpr size_t kMaxHookWords = 254;

std::vector<std::string> SplitHookArgs(const std::string& args) {
  const char sep = args.find('|') != std::string::npos ? '|' : ' ';
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < args.size() && words.size() < kMaxHookWords) {
    size_t end = args.find(sep, pos);
    if (end == std::string::npos) end = args.size();
    if (end > pos) words.push_back(args.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

// Module files loaded so far, for the life of the process: a module is never loaded twice.
std::mutex& ModulesLock() {
  static std::mutex lock;
  return lock;
}
std::map<std::string, void*>& LoadedModules() {
  static std::map<std::string, void*> modules;
  return modules;
}

// The handle of the module file, loading it on first use; null after logging the reason.
void* ModuleHandle(const std::string& file) {
  std::lock_guard<std::mutex> lock(ModulesLock());
  auto& modules = LoadedModules();
  if (auto it = modules.find(file); it != modules.end()) return it->second;
  // A bare name means a file in the working folder, as a path would; the loader's own search
  // would look only in the system's library folders.
  std::string path = file.find('/') == std::string::npos ? "./" + file : file;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    av::av_log(nullptr, AV_LOG_ERROR, "%s\n", why ? why : "cannot load module");
    return nullptr;
  }
  modules.emplace(file, handle);
  return handle;
}

}  // namespace

void TFrameHookChain::Add(const std::string& args) {
  const FFmpegException failure("Failed to add video hook function: " + args);
  std::vector<std::string> words = SplitHookArgs(args);
  if (words.empty()) throw failure;
  const std::string& file = words[0];
  void* handle = ModuleHandle(file);
  if (!handle) throw failure;

  Module m;
  m.process = reinterpret_cast<TFrameHookProcess>(dlsym(handle, "Process"));
  if (!m.process) {
    av::av_log(nullptr, AV_LOG_ERROR, "Failed to find Process entrypoint in %s\n", file.c_str());
    throw failure;
  }
  auto configure = reinterpret_cast<TFrameHookConfigure>(dlsym(handle, "Configure"));
  if (!configure && words.size() > 1) {
    av::av_log(nullptr, AV_LOG_ERROR, "Failed to find Configure entrypoint in %s\n", file.c_str());
    throw failure;
  }
  m.release = reinterpret_cast<TFrameHookRelease>(dlsym(handle, "Release"));
  if (configure) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (configure(&m.ctx, int(words.size()), argv.data()) != 0) {
      av::av_log(nullptr, AV_LOG_ERROR, "Failed to Configure %s\n", file.c_str());
      throw failure;
    }
  }
  modules_.push_back(m);
}

void TFrameHookChain::Process(THookPicture* picture, int pixFmt, int width, int height,
                              int64_t pts) const {
  for (const Module& m : modules_) m.process(m.ctx, picture, pixFmt, width, height, pts);
}

void TFrameHookChain::Clear() {
  for (Module& m : modules_) {
    if (m.release) m.release(m.ctx);
  }
  modules_.clear();
}

}  // namespace corvell
