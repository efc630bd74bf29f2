#include "profiles/pf_data_adapter.h"

#include <filesystem>

// Where the install puts the data, relative to its bin folder (set by the build).
#ifndef CORVELL_DATA_FROM_BIN
#define CORVELL_DATA_FROM_BIN "../share/corvell"
#endif

namespace corvell {

namespace {

TPfDataAdapter* g_instance = nullptr;

bool HasCatalogue(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::is_regular_file(dir / "Profile/general.xml", ec);
}

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

std::string FindAppDir(const std::string& workingDir, const std::string& programDir) {
  namespace fs = std::filesystem;
  const std::string working = WithSlash(workingDir);
  if (HasCatalogue(working)) return working;
  if (!programDir.empty()) {
    // The program's own folder, the build tree's runtime folder (the programs are built in
    // <build>/src/<name>/, the data is laid out in <build>/runtime), the installed data.
    const fs::path program(programDir);
    for (const fs::path& dir :
         {program, program / "../../runtime", program / CORVELL_DATA_FROM_BIN}) {
      if (HasCatalogue(dir)) return WithSlash(dir.lexically_normal().string());
    }
  }
  return working;
}

std::string FindAppDir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string working = fs::current_path(ec).string();
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return FindAppDir(working, ec ? std::string() : exe.parent_path().string());
}

TPfDataAdapter::TPfDataAdapter() : TPfDataAdapter(CurrentDirWithSlash()) {}

TPfDataAdapter::TPfDataAdapter(std::string app_dir, TLogSink* sink)
    : app_dir_(std::move(app_dir)), log_sink_(sink) {
  if (!app_dir_.empty() && app_dir_.back() != '/') app_dir_ += '/';
  if (!g_instance) g_instance = this;
  service_.AppDir = app_dir_;
  service_.OnLog = [this](const std::string& line) {
    load_messages_.push_back(line);
    Log(line);
  };
  loaded_ = service_.Load("Profile/", "general.xml");
  service_.OnLog = nullptr;
}

TPfDataAdapter::~TPfDataAdapter() {
  if (g_instance == this) g_instance = nullptr;
}

TPfDataAdapter* TPfDataAdapter::Instance() {
  return g_instance;
}

void TPfDataAdapter::SetCurrentProfile(const TProfile* profile) {
  current_profile_ = profile;
  for (const TProfileHandler& slot : profile_handlers_) {
    if (!slot) continue;
    // Call a copy: a handler may re-register its own slot while it runs.
    TProfileHandler handler = slot;
    handler(profile);
  }
}

void TPfDataAdapter::SetCurrentItem(TMediaInfo* item) {
  current_item_ = item;
  for (const TItemHandler& slot : item_handlers_) {
    if (!slot) continue;
    TItemHandler handler = slot;
    handler(item);
  }
}

bool TPfDataAdapter::RegisterProfileHandler(int slot, TProfileHandler handler) {
  if (slot < 0 || slot >= kSlotCount) return false;
  profile_handlers_[slot] = std::move(handler);
  return true;
}

bool TPfDataAdapter::RegisterItemHandler(int slot, TItemHandler handler) {
  if (slot < 0 || slot >= kSlotCount) return false;
  item_handlers_[slot] = std::move(handler);
  return true;
}

const std::vector<std::string>& TPfDataAdapter::GetCategoryLines() {
  if (!category_lines_) {
    std::vector<std::string> lines;
    for (const auto& entry : service_.General.Categories()) {
      const TProfileAdp& category = *entry.Category;
      lines.push_back(category.Name + "," + category.Icon + "," + category.ViewName);
    }
    category_lines_ = std::move(lines);
  }
  return *category_lines_;
}

const std::vector<std::unique_ptr<TProfile>>* TPfDataAdapter::GetProfiles(
    const std::string& category) const {
  const TProfileAdp* found = service_.General.FindCategory(category);
  return found ? &found->Profiles : nullptr;
}

void TPfDataAdapter::Log(const std::string& text) {
  if (log_sink_) log_sink_->AppendLine(text);
  if (log_copy_) log_copy_->AppendLine(text);
}

void TPfDataAdapter::SetLogText(const std::string& text) {
  if (log_sink_) log_sink_->SetText(text);
  if (log_copy_) log_copy_->SetText(text);
}

}  // namespace corvell
