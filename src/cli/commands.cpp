/*
 * Carries out corvell-cli's commands that convert nothing: listing the profile catalogue and
 * printing what the probe finds in one file. Each returns the process's exit status.
 */
#include "cli/commands.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/console.h"
#include "media/base/ff_loader.h"
#include "media/probe/ff_decoder.h"
#include "profiles/pf_data_adapter.h"

namespace corvell::cli {

namespace {

// Catalogue problems go to standard error.
class TErrorSink : public TLogSink {
 public:
  // Every catalogue line goes to standard error on its own line; replacement texts are ignored.
  void AppendLine(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void SetText(const std::string&) override {}
};

}  // namespace

// The argument is ignored; the folder comes from corvell::FindAppDir.
std::string FindAppDir(const char*) {
  return corvell::FindAppDir();
}

int ListProfiles(const std::string& appDir) {
  TErrorSink sink;
  TPfDataAdapter adapter(appDir, &sink);
  // Status 2 when the catalogue cannot be read. appDir is printed straight before "Profile/", as
  // it is used with no separator added.
  if (!adapter.Loaded()) {
    std::fprintf(stderr, "corvell-cli: cannot read the profile catalogue in %sProfile/\n",
                 appDir.c_str());
    return 2;
  }
  for (const auto& category : adapter.Service().General.Categories()) {
    for (const auto& profile : category.Category->Profiles) {
      std::string exts;
      // The extensions are joined with commas, e.g. "mp4,m4v".
      for (const std::string& ext : profile->ExtNames) exts += (exts.empty() ? "" : ",") + ext;
      // corvell-cli speaks English: the catalogue's English name where it has one.
      std::printf("%s\t%s\t%s\t%s\n", category.Key.c_str(), profile->UniqueId.c_str(),
                  profile->DisplayFullName(true).c_str(), exts.c_str());
    }
  }
  return 0;
}

int ShowInfo(const std::string& appDir, const std::string& file) {
  std::string error;
  // The media libraries must be loaded before the probe can open anything; a failure gives status
  // 1.
  if (!LoadLibrariesInto(EncoderLibraries, appDir + "LibAV", error)) {
    std::fprintf(stderr, "corvell-cli: %s\n", error.c_str());
    return 1;
  }
  TFFDecoder probe;
  if (!probe.OpenFile(file)) {
    std::fprintf(stderr, "corvell-cli: %s\n", NameSystemErrors(probe.LastError()).c_str());
    return 1;
  }
  std::string text = probe.GetFileInfoText();
  std::string lines;
  lines.reserve(text.size());
  // Each "\r\n" becomes "\n"; a lone "\r" is kept.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  std::fputs(lines.c_str(), stdout);
  return 0;
}

}  // namespace corvell::cli
