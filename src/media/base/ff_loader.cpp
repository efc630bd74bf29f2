/*
 * Opens the media libraries with dlopen, preferring a copy in the configured folder, and fills the
 * named slots in namespaces av, crt and sdl from generated tables. kLibraries holds each library's
 * base name, soname version and binding table. Load walks kLoadOrder, opening, binding and running
 * each library's hook; Unload walks the same order backwards. Status records per library whether
 * it is opened and bound, and lastError_ keeps the reason for the latest failure.
 */
#include "media/base/ff_loader.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cassert>
#include <span>

#include "media/base/concat.h"
#include "media/base/ff_logger.h"
#include "media/base/ffapi.h"
#include "media/base/wide_name.h"

namespace corvell {
namespace {

// A symbol name and the address of the slot its export is written into.
struct Binding {
  const char* name;
  void** slot;
};

// Each library's slots, generated from its list so that adding a name is one line.
#define CORVELL_BIND(name) {#name, reinterpret_cast<void**>(&av::name)},
// Each line of a .names list expands to {"name", &av::name}.
const Binding kAVCodec[] = {
#include "media/base/bindings/avcodec.names"
};
const Binding kAVDevice[] = {
#include "media/base/bindings/avdevice.names"
};
const Binding kAVFilter[] = {
#include "media/base/bindings/avfilter.names"
};
const Binding kAVFormat[] = {
#include "media/base/bindings/avformat.names"
};
const Binding kAVUtil[] = {
#include "media/base/bindings/avutil.names"
};
const Binding kSwScale[] = {
#include "media/base/bindings/swscale.names"
};
const Binding kSwResample[] = {
#include "media/base/bindings/swresample.names"
};
#undef CORVELL_BIND
// The macro is redefined so that these lists fill the crt and sdl slots instead.
#define CORVELL_BIND(name) {#name, reinterpret_cast<void**>(&crt::name)},
const Binding kCRT[] = {
#include "media/base/bindings/crt.names"
};
#undef CORVELL_BIND
#define CORVELL_BIND(name) {#name, reinterpret_cast<void**>(&sdl::name)},
const Binding kSDL[] = {
#include "media/base/bindings/sdl.names"
};
#undef CORVELL_BIND

struct TLibraryItem {
  TLibrary lib;
  const char* name;
  int version;  // -1: no version in the file name
  std::span<const Binding> bindings;
};

// Indexed by int(lib), so rows must stay in TLibrary order; e.g. "c" with 6 gives "libc.so.6",
// "SDL2-2.0" with 0 gives "libSDL2-2.0.so.0".
const TLibraryItem kLibraries[kLibraryCount] = {
    {TLibrary::libAVCodec, "avcodec", LIBAVCODEC_VERSION_MAJOR, kAVCodec},
    {TLibrary::libAVDevice, "avdevice", LIBAVDEVICE_VERSION_MAJOR, kAVDevice},
    {TLibrary::libAVFilter, "avfilter", LIBAVFILTER_VERSION_MAJOR, kAVFilter},
    {TLibrary::libAVFormat, "avformat", LIBAVFORMAT_VERSION_MAJOR, kAVFormat},
    {TLibrary::libAVUtil, "avutil", LIBAVUTIL_VERSION_MAJOR, kAVUtil},
    {TLibrary::libSwScale, "swscale", LIBSWSCALE_VERSION_MAJOR, kSwScale},
    {TLibrary::libCRT, "c", 6, kCRT},
    {TLibrary::libSDL, "SDL2-2.0", 0, kSDL},
    {TLibrary::libSwResample, "swresample", LIBSWRESAMPLE_VERSION_MAJOR, kSwResample},
};

// Libraries are opened so that each finds the ones it depends on already loaded: a library
// opened by full path from the "LibAV" folder has no other way to find its siblings there.
const TLibrary kLoadOrder[kLibraryCount] = {
    TLibrary::libAVUtil,   TLibrary::libSwResample, TLibrary::libSwScale,
    TLibrary::libAVCodec,  TLibrary::libAVFormat,   TLibrary::libAVFilter,
    TLibrary::libAVDevice, TLibrary::libCRT,        TLibrary::libSDL,
};

// E.g. libAVUtil has value 4, so it is in the set when bit 0x10 is set.
bool InSet(TLibraries libs, TLibrary lib) {
  return (libs & LibrarySet(lib)) != 0;
}

// stat follows symlinks, so a link to a file counts; a missing path or a directory does not.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// dlerror yields null when no error is pending.
std::string LastDlError() {
  const char* e = ::dlerror();
  return e ? e : "unknown error";
}

void Bind(const std::string& fileName, void* handle, const char* name, bool optional, void** slot,
          const char* what) {
  ::dlerror();
  // The pending error is cleared just before, so a stale message is never reported for this
  // lookup. An optional miss clears the slot rather than keeping an earlier binding.
  void* p = ::dlsym(handle, name);
  if (!p) {
    std::string reason = LastDlError();
    if (optional) {
      *slot = nullptr;
      return;
    }
    // snprintf cuts a longer message to 1023 characters.
    char text[1024];
    std::snprintf(text, sizeof text, "Load %s %s@%s error: %s", what, name, fileName.c_str(),
                  reason.c_str());
    throw BindError(text);
  }
  *slot = p;
}

}  // namespace

void BindFunction(const std::string& fileName, void* handle, const char* name, bool optional,
                  void** slot) {
  Bind(fileName, handle, name, optional, slot, "function");
}

void BindVariable(const std::string& fileName, void* handle, const char* name, bool optional,
                  void** slot) {
  Bind(fileName, handle, name, optional, slot, "variable");
}

// Every library is unloaded, so every slot returns to null.
TFFLoader::~TFFLoader() {
  Unload(AllLibraries);
}

std::string TFFLoader::LibraryName(TLibrary lib) {
  return kLibraries[int(lib)].name;
}

std::string TFFLoader::LibraryFileName(TLibrary lib) {
  const TLibraryItem& item = kLibraries[int(lib)];
  if (item.version < 0) return Concat({"lib", item.name, ".so"});
  // E.g. avcodec with major version 59 gives "libavcodec.so.59".
  return Concat({"lib", item.name, ".so.", std::to_string(item.version)});
}

std::string TFFLoader::LoadedFrom(TLibrary lib) const {
  void* handle = status_[int(lib)].handle;
  if (!handle) return {};
  link_map* map = nullptr;
  // l_name is the path the dynamic loader resolved; any failure yields "".
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
  return map->l_name;
}

bool TFFLoader::LoadOne(TLibrary lib) {
  Status& st = status_[int(lib)];
  const TLibraryItem& item = kLibraries[int(lib)];
  std::string fileName = LibraryFileName(lib);
  // A handle left open is reused; a failed bind closes it below, so only a fully loaded library
  // keeps one.
  if (!st.handle) {
    // A file in the library folder wins; otherwise the normal search order finds the system's.
    std::string folder = libraryPath_;
    // "LibAV" becomes "LibAV/", so the candidate is "LibAV/libavutil.so.58".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::string target = fileName;
    // With no such file, the bare name lets dlopen search the system paths.
    if (!folder.empty() && IsRegularFile(folder + fileName)) target = folder + fileName;
    ::dlerror();
    // RTLD_NODELETE: unloading forgets the library but leaves it mapped, so a helper thread or
    // an exit handler the library left behind never runs into unmapped code.
    void* handle = ::dlopen(target.c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    if (!handle) {
      lastError_ = "Load library " + target + " error: " + LastDlError();
      return false;
    }
    st.handle = handle;
  }
  if (!st.bound) {
    // Every binding is mandatory; the first missing name throws, leaving earlier slots filled
    // until UnloadOne clears them.
    try {
      for (const Binding& b : item.bindings)
        BindFunction(fileName, st.handle, b.name, false, b.slot);
      st.bound = true;
    } catch (const BindError& e) {
      lastError_ = e.what();
    }
  }
  if (!st.bound) {
    // Clears the partly filled slots and closes the handle.
    UnloadOne(lib);
    return false;
  }
  // Hooks that need the library just bound.
  switch (lib) {
    // These run on every successful LoadOne, including a repeat Load of a library already bound.
    case TLibrary::libAVUtil:
      DefaultLogger().InstallLogCallback();
      break;
    case TLibrary::libAVFormat:
      RegisterWideNameProtocol();
      break;
    case TLibrary::libAVDevice:
      av::avdevice_register_all();
      break;
    default:
      break;
  }
  return true;
}

void TFFLoader::UnloadOne(TLibrary lib) {
  Status& st = status_[int(lib)];
  if (st.bound) {
    // The callback is removed while av_log_set_callback is still bound, before the slots are
    // nulled.
    if (lib == TLibrary::libAVUtil) UninstallLogCallback();
    for (const Binding& b : kLibraries[int(lib)].bindings) *b.slot = nullptr;
    st.bound = false;
  }
  if (st.handle) {
    ::dlclose(st.handle);
    st.handle = nullptr;
  }
}

bool TFFLoader::Load(TLibraries libs) {
  assert(libs != 0 && "Assertion failure");
  for (TLibrary lib : kLoadOrder) {
    if (!InSet(libs, lib)) continue;
    // The whole requested set is unloaded, including libraries that were already loaded before
    // this call.
    if (!LoadOne(lib)) {
      Unload(libs);
      return false;
    }
  }
  return true;
}

bool TFFLoader::Loaded(TLibraries libs) const {
  assert(libs != 0 && "Assertion failure");
  for (int i = 0; i < kLibraryCount; ++i) {
    if (InSet(libs, TLibrary(i)) && !(status_[i].handle && status_[i].bound)) return false;
  }
  return true;
}

void TFFLoader::Unload(TLibraries libs) {
  assert(libs != 0 && "Assertion failure");
  // Dependents first, so no library is closed under one that still uses it.
  for (int i = kLibraryCount - 1; i >= 0; --i) {
    TLibrary lib = kLoadOrder[i];
    if (InSet(libs, lib)) UnloadOne(lib);
  }
}

TFFLoader& FFLoader() {
  // Built on first use; its destructor unloads everything at exit.
  static TFFLoader loader;
  return loader;
}

std::recursive_mutex& CodecLock() {
  // Recursive, so a thread already holding it may lock it again.
  static std::recursive_mutex lock;
  return lock;
}

bool LoadLibrariesInto(TLibraries libs, const std::string& folder, std::string& lastError) {
  TFFLoader& loader = FFLoader();
  // Sets the folder of the process-wide loader, so it also applies to later loads by other
  // components.
  loader.SetLibraryPath(folder);
  if (loader.Load(libs)) return true;
  lastError = loader.LastError();
  return false;
}

}  // namespace corvell
