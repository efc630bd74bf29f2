/*
 * Builds the text that corvell-cli prints for its version command: one line for each library in
 * the player set plus libavdevice. Each line names the library's file, then either its version and
 * the folder it was loaded from, or why it could not be loaded. Each library is loaded on its own
 * through the shared loader before its version function is called, so one library that fails does
 * not hide the others.
 */
#include "cli/library_report.h"

#include <cstdio>

#include "media/base/ff_loader.h"
#include "media/base/ffapi.h"

namespace corvell {
namespace {

std::string VersionText(unsigned v) {
  char text[32];
  // Splits a packed version number into three byte-wide parts: 0x3A0B64 gives 58.11.100.
  std::snprintf(text, sizeof text, "%u.%u.%u", v >> 16, (v >> 8) & 0xff, v & 0xff);
  return text;
}

std::string LibraryVersion(TLibrary lib) {
  switch (lib) {
    case TLibrary::libAVCodec:
      return VersionText(av::avcodec_version());
    case TLibrary::libAVDevice:
      return VersionText(av::avdevice_version());
    case TLibrary::libAVFilter:
      return VersionText(av::avfilter_version());
    case TLibrary::libAVFormat:
      return VersionText(av::avformat_version());
    case TLibrary::libAVUtil:
      return VersionText(av::avutil_version());
    case TLibrary::libSwScale:
      return VersionText(av::swscale_version());
    case TLibrary::libSwResample:
      return VersionText(av::swresample_version());
    case TLibrary::libSDL: {
      SDL_version v{};
      sdl::SDL_GetVersion(&v);
      return std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
             std::to_string(v.patch);
    }
    // No version function is called for this library; the empty text makes the report line leave
    // the version out.
    case TLibrary::libCRT:
      return "";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

}  // namespace

bool LibraryReport(std::string& text) {
  TFFLoader& loader = FFLoader();
  bool ok = true;
  const TLibraries all = PlayerLibraries | LibrarySet(TLibrary::libAVDevice);
  for (int i = 0; i < kLibraryCount; ++i) {
    TLibrary lib = TLibrary(i);
    if (!(all & LibrarySet(lib))) continue;
    std::string line = TFFLoader::LibraryFileName(lib) + ": ";
    // Loads one library at a time, so a failure and the loader's last error belong to this library
    // alone.
    if (loader.Load(LibrarySet(lib))) {
      std::string version = LibraryVersion(lib);
      // A library without version text reads "name: from folder", with no stray space.
      line += (version.empty() ? "" : version + " ") + "from " + loader.LoadedFrom(lib);
    } else {
      line += "not loaded (" + loader.LastError() + ")";
      // The loop goes on, so every library still gets its line; the result only says whether any
      // failed.
      ok = false;
    }
    text += line + "\n";
  }
  return ok;
}

}  // namespace corvell
