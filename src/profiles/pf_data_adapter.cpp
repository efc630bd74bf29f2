/*
 * Locates the runtime data folder and implements the adapter, which loads the profile catalogue in
 * its constructor. The adapter also holds the current profile and media entry, passes changes on
 * to handlers kept in numbered slots, and sends log text to up to two sinks. The adapter owns the
 * handler slots through a shared_ptr. Each TAdapterRegistration keeps only a weak_ptr, its slot
 * and an id, so a registration that ends after the adapter has gone clears nothing. Notifications
 * copy the slot array's owner and each handler before calling it, so a handler may register, reset
 * or notify again while it runs.
 */
#include "profiles/pf_data_adapter.h"

#include <filesystem>
#include <utility>

// Where the install puts the data, relative to its bin folder (set by the build).
#ifndef CORVELL_DATA_FROM_BIN
#define CORVELL_DATA_FROM_BIN "../share/corvell"
#endif

namespace corvell {

namespace {

// Set by an adapter constructed while it is null, and cleared only by that same adapter's
// destructor, so a second adapter never replaces it.
TPfDataAdapter* g_instance = nullptr;

// The catalogue file marks a usable data folder; the error_code overload turns missing or
// unreadable paths into false instead of throwing.
bool HasCatalogue(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::is_regular_file(dir / "Profile/general.xml", ec);
}

// Appends one '/' unless it is already the last character, e.g. "/opt/x" becomes "/opt/x/";
// callers join names such as "Profile/" straight onto the result.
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
    // The order decides which folder wins: the program folder, then the build-tree runtime folder,
    // then the installed data. E.g. programDir "/b/src/app" tries "/b/src/app", then
    // "/b/src/app/../../runtime".
    for (const fs::path& dir :
         {program, program / "../../runtime", program / CORVELL_DATA_FROM_BIN}) {
      // lexically_normal folds the ".." parts without touching the filesystem, so the second
      // example comes back as "/b/runtime/".
      if (HasCatalogue(dir)) return WithSlash(dir.lexically_normal().string());
    }
  }
  // No candidate holds the catalogue, so the working folder is returned anyway and the later load
  // reports the missing file there.
  return working;
}

std::string FindAppDir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string working = fs::current_path(ec).string();
  // On Linux, /proc/self/exe links to the running executable. If it cannot be read, ec is set and
  // the program folder is passed as empty, so only the working folder is tried.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return FindAppDir(working, ec ? std::string() : exe.parent_path().string());
}

// The handlers of both kinds, each slot with the registration that holds it.
struct TAdapterRegistration::THandlers {
  // Pairs a handler with the id of the registration that installed it, so an older registration
  // can tell that its slot was taken over.
  template <class H>
  struct TSlot {
    H Handler;
    uint64_t Id = 0;  // the registration's; 0 when empty
  };
  std::array<TSlot<TPfDataAdapter::TProfileHandler>, TPfDataAdapter::kSlotCount> Profile;
  std::array<TSlot<TPfDataAdapter::TItemHandler>, TPfDataAdapter::kSlotCount> Item;
  // Counter shared by both kinds of slot. Ids start at 1, which keeps 0 free to mean an empty slot
  // or an inactive registration.
  uint64_t LastId = 0;
};

TPfDataAdapter::TPfDataAdapter() : TPfDataAdapter(CurrentDirWithSlash()) {}

TPfDataAdapter::TPfDataAdapter(std::string app_dir, TLogSink* sink)
    : app_dir_(std::move(app_dir)),
      handlers_(std::make_shared<TAdapterRegistration::THandlers>()),
      log_sink_(sink) {
  // The service joins AppDir and "Profile/" directly, hence the trailing slash; an empty app_dir
  // stays empty.
  if (!app_dir_.empty() && app_dir_.back() != '/') app_dir_ += '/';
  if (!g_instance) g_instance = this;
  service_.AppDir = app_dir_;
  // This hook exists only while Load runs. It records each problem for LoadMessages() and forwards
  // it to the sinks; clearing it afterwards keeps load_messages_ limited to this load.
  service_.OnLog = [this](const std::string& line) {
    load_messages_.push_back(line);
    Log(line);
  };
  // False only when general.xml itself failed or lacked <catalog>; a catalogue with skipped
  // entries still counts as loaded.
  loaded_ = service_.Load("Profile/", "general.xml");
  service_.OnLog = nullptr;
}

TPfDataAdapter::~TPfDataAdapter() {
  if (g_instance == this) g_instance = nullptr;
}

TPfDataAdapter* TPfDataAdapter::Instance() {
  return g_instance;
}

// The value is stored before any handler runs, so handlers that read CurrentProfile() see the new
// profile.
void TPfDataAdapter::SetCurrentProfile(const TProfile* profile) {
  current_profile_ = profile;
  // A local owner keeps the slot array alive for the whole loop, whatever the handlers do to the
  // adapter's own pointer.
  const std::shared_ptr<THandlers> handlers = handlers_;
  // Slots run in array order 0 to 5; an unused slot such as 4 holds an empty std::function, which
  // the check skips.
  for (const THandlers::TSlot<TProfileHandler>& slot : handlers->Profile) {
    if (!slot.Handler) continue;
    // Call a copy: a handler may re-register or give up its own slot while it runs.
    TProfileHandler handler = slot.Handler;
    handler(profile);
  }
}

void TPfDataAdapter::SetCurrentItem(TMediaInfo* item) {
  current_item_ = item;
  const std::shared_ptr<THandlers> handlers = handlers_;
  for (const THandlers::TSlot<TItemHandler>& slot : handlers->Item) {
    if (!slot.Handler) continue;
    // Copied for the same reason as in SetCurrentProfile.
    TItemHandler handler = slot.Handler;
    handler(item);
  }
}

TAdapterRegistration TPfDataAdapter::RegisterProfileHandler(TProfileSlot slot,
                                                            TProfileHandler handler) {
  // The enum's number is the array index, e.g. DetailPane gives 5.
  const int index = int(slot);
  // Returns a default registration with id 0, which tests false and whose Reset does nothing.
  if (index < 0 || index >= kSlotCount || !handler) return {};
  // A fresh id per registration means a later handler on the same slot overwrites Id, and the
  // older registration's Reset then leaves the slot alone.
  const uint64_t id = ++handlers_->LastId;
  handlers_->Profile[size_t(index)] = {std::move(handler), id};
  // The registration gets only a weak_ptr, so it never keeps the slots alive after the adapter.
  return TAdapterRegistration(handlers_, false, index, id);
}

TAdapterRegistration TPfDataAdapter::RegisterItemHandler(TItemSlot slot, TItemHandler handler) {
  const int index = int(slot);
  if (index < 0 || index >= kSlotCount || !handler) return {};
  const uint64_t id = ++handlers_->LastId;
  handlers_->Item[size_t(index)] = {std::move(handler), id};
  return TAdapterRegistration(handlers_, true, index, id);
}

TAdapterRegistration::TAdapterRegistration(std::weak_ptr<THandlers> handlers, bool item, int slot,
                                           uint64_t id)
    : handlers_(std::move(handlers)), item_(item), slot_(slot), id_(id) {}

TAdapterRegistration::TAdapterRegistration(TAdapterRegistration&& other) noexcept
    : handlers_(std::move(other.handlers_)),
      item_(other.item_),
      slot_(other.slot_),
      id_(other.id_) {
  // With id 0 the source's destructor does nothing, so only the moved-to object can clear the
  // slot.
  other.id_ = 0;
}

TAdapterRegistration& TAdapterRegistration::operator=(TAdapterRegistration&& other) noexcept {
  if (this != &other) {
    // Releases this object's own slot before taking over the other's.
    Reset();
    handlers_ = std::move(other.handlers_);
    item_ = other.item_;
    slot_ = other.slot_;
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void TAdapterRegistration::Reset() {
  // The id and weak_ptr are cleared first, so a second Reset, or the destructor after an explicit
  // Reset, does nothing.
  const uint64_t id = std::exchange(id_, 0);
  // lock() yields null once no shared owner of the slots remains; then there is nothing to clear.
  const std::shared_ptr<THandlers> handlers = handlers_.lock();
  handlers_.reset();
  if (id == 0 || !handlers) return;
  // Clears only while the slot still carries this id. E.g. registration 3 on slot 1, later
  // replaced by registration 7, leaves slot 1 untouched.
  auto clear = [id](auto& slot) {
    if (slot.Id == id) slot = {};
  };
  if (item_)
    clear(handlers->Item[size_t(slot_)]);
  else
    clear(handlers->Profile[size_t(slot_)]);
}

const std::vector<std::string>& TPfDataAdapter::GetCategoryLines() {
  // Built once: later calls return the cached lines even if General has changed since.
  if (!category_lines_) {
    std::vector<std::string> lines;
    for (const auto& entry : service_.General.Categories()) {
      const TProfileAdp& category = *entry.Category;
      // E.g. Name "video", Icon "v.png" and ViewName "Video" give "video,v.png,Video"; the fields
      // are joined as they are.
      lines.push_back(category.Name + "," + category.Icon + "," + category.ViewName);
    }
    category_lines_ = std::move(lines);
  }
  return *category_lines_;
}

const std::vector<std::unique_ptr<TProfile>>* TPfDataAdapter::GetProfiles(
    const std::string& category) const {
  // The lookup goes through TGeneral's first-index map, so when names repeat, the earliest
  // category wins.
  const TProfileAdp* found = service_.General.FindCategory(category);
  return found ? &found->Profiles : nullptr;
}

// Scans categories in catalogue order, so a profile listed under two categories is found at its
// first occurrence.
const TProfile* TPfDataAdapter::FindProfile(const std::string& id) const {
  for (const auto& category : service_.General.Categories()) {
    for (const auto& profile : category.Category->Profiles) {
      if (profile->UniqueId == id) return profile.get();
    }
  }
  return nullptr;
}

// The sink and the copy each get the line independently; either may be null.
void TPfDataAdapter::Log(const std::string& text) {
  if (log_sink_) log_sink_->AppendLine(text);
  if (log_copy_) log_copy_->AppendLine(text);
}

void TPfDataAdapter::SetLogText(const std::string& text) {
  if (log_sink_) log_sink_->SetText(text);
  if (log_copy_) log_copy_->SetText(text);
}

}  // namespace corvell
