// Loads the media libraries at run time and binds their entry points by name.
#pragma once

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>

namespace corvell {

// The libraries in the loader's table order. The resampler comes last: it was split out of the
// codec library after the table was first laid out.
enum class TLibrary : uint8_t {
  libAVCodec,
  libAVDevice,
  libAVFilter,
  libAVFormat,
  libAVUtil,
  libSwScale,
  libCRT,
  libSDL,
  libSwResample,
};
constexpr int kLibraryCount = 9;

// A set of libraries: bit n stands for the library of value n.
using TLibraries = uint16_t;
constexpr TLibraries LibrarySet(TLibrary lib) {
  return TLibraries(1u << unsigned(lib));
}
template <typename... L>
constexpr TLibraries LibrarySet(TLibrary first, L... rest) {
  return LibrarySet(first) | LibrarySet(rest...);
}

constexpr TLibraries AllLibraries = (1u << kLibraryCount) - 1;
constexpr TLibraries EncoderLibraries = LibrarySet(
    TLibrary::libAVCodec, TLibrary::libAVFilter, TLibrary::libAVFormat, TLibrary::libAVUtil,
    TLibrary::libSwScale, TLibrary::libCRT, TLibrary::libSwResample);
constexpr TLibraries PlayerLibraries = EncoderLibraries | LibrarySet(TLibrary::libSDL);

// Raised by the binding helpers when an export is missing.
class BindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Binds `slot` to the export `name` of the module `handle` (loaded from `fileName`). A missing
// export raises BindError with "Load function %s@%s error: %s" unless `optional` is set.
void BindFunction(const std::string& fileName, void* handle, const char* name, bool optional,
                  void** slot);
// The same for an exported variable: "Load variable %s@%s error: %s".
void BindVariable(const std::string& fileName, void* handle, const char* name, bool optional,
                  void** slot);

class TFFLoader {
 public:
  TFFLoader() = default;
  ~TFFLoader();
  TFFLoader(const TFFLoader&) = delete;
  TFFLoader& operator=(const TFFLoader&) = delete;

  // Folder searched first for the library files (the "LibAV" folder). Loads nothing.
  void SetLibraryPath(const std::string& folder) { libraryPath_ = folder; }
  const std::string& LibraryPath() const { return libraryPath_; }

  // Loads and binds every library of the set that is not bound yet. On the first failure the
  // whole requested set is unloaded again and false is returned with the reason in LastError.
  bool Load(TLibraries libs);
  // True when every library of the set is loaded and bound. Loads nothing.
  bool Loaded(TLibraries libs) const;
  void Unload(TLibraries libs);

  const std::string& LastError() const { return lastError_; }

  // File name of a library on this platform, e.g. "libavcodec.so.59".
  static std::string LibraryFileName(TLibrary lib);
  // Base name as in the table ("avcodec", "c", "SDL2-2.0", ...).
  static std::string LibraryName(TLibrary lib);
  // Full path the loaded library came from, or "" when it is not loaded.
  std::string LoadedFrom(TLibrary lib) const;

 private:
  struct Status {
    void* handle = nullptr;
    bool bound = false;
  };
  bool LoadOne(TLibrary lib);
  void UnloadOne(TLibrary lib);

  Status status_[kLibraryCount];
  std::string libraryPath_;
  std::string lastError_;
};

// The one loader of the process.
TFFLoader& FFLoader();

// Held by every component around each codec open or close and every stream analysis: the codec
// library's open and close must not run concurrently.
std::recursive_mutex& CodecLock();

// A component's view of the loader (the encoder and the player each name their own set).
bool LoadLibrariesInto(TLibraries libs, const std::string& folder, std::string& lastError);

}  // namespace corvell
