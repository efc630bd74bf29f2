#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "profiles/pf_data_service.h"
#include "profiles/profile_entities.h"

namespace corvell {

class TMediaInfo;

// Where the lines of the program's log end up: the control panel's log box, or the
// command-line front end's output.
class TLogSink {
 public:
  virtual ~TLogSink() = default;
  virtual void AppendLine(const std::string& text) = 0;  // one new line; may be empty
  virtual void SetText(const std::string& text) = 0;     // replaces everything shown
};

// The folder that holds the runtime data ("Profile", "Resource", "Skin"), ending with "/": the
// current directory when it holds the catalogue, else the program's own folder, the build
// tree's runtime folder or the installed share/corvell when one does, else the current
// directory.
std::string FindAppDir();
// The same rule for a given working folder and program folder (empty when unknown).
std::string FindAppDir(const std::string& workingDir, const std::string& programDir);

// The adapter's notification slots. Handlers run in slot order, so the numbers decide who hears of
// a change first: the control panel shows a picked profile before the list applies it, and the
// panes show an entry after the main window and the list have reacted to it. Slot 4 of each kind
// is left empty.
enum class TProfileSlot {
  ControlPanel = 0,
  ConversionList = 1,
  QuickPane = 2,
  MainWindow = 3,
  DetailPane = 5
};
enum class TItemSlot {
  MainWindow = 0,
  PreviewControls = 1,
  ControlPanel = 2,
  QuickPane = 3,
  DetailPane = 5
};

// One handler registered with the adapter. Its slot is emptied when the registration goes (or is
// reset), unless another handler has taken the slot since; an adapter that went first is left
// alone, so owners and the adapter may go in any order.
class TAdapterRegistration {
 public:
  TAdapterRegistration() = default;
  TAdapterRegistration(TAdapterRegistration&& other) noexcept;
  TAdapterRegistration& operator=(TAdapterRegistration&& other) noexcept;
  ~TAdapterRegistration() { Reset(); }

  void Reset();
  // Whether a handler was registered (false for a slot the adapter does not have).
  explicit operator bool() const { return id_ != 0; }

 private:
  friend class TPfDataAdapter;
  struct THandlers;
  TAdapterRegistration(std::weak_ptr<THandlers> handlers, bool item, int slot, uint64_t id);

  std::weak_ptr<THandlers> handlers_;
  bool item_ = false;
  int slot_ = 0;
  uint64_t id_ = 0;
};

// The one program-wide access point to the catalogue, the folders, the current entry and
// profile, the change notifications and the log. Used on the user-interface thread only.
class TPfDataAdapter {
 public:
  using TProfileHandler = std::function<void(const TProfile*)>;
  using TItemHandler = std::function<void(TMediaInfo*)>;
  static constexpr int kSlotCount = 6;

  // Loads the catalogue from "Profile/general.xml" below the current directory.
  TPfDataAdapter();
  // Loads it below app_dir (which must end with "/"). Problems found while loading go to
  // the sink when one is given; they are kept in LoadMessages() either way.
  explicit TPfDataAdapter(std::string app_dir, TLogSink* sink = nullptr);
  ~TPfDataAdapter();

  TPfDataAdapter(const TPfDataAdapter&) = delete;
  TPfDataAdapter& operator=(const TPfDataAdapter&) = delete;

  // The adapter the program created first and still lives, or null.
  static TPfDataAdapter* Instance();

  bool Loaded() const { return loaded_; }
  const std::string& AppDir() const { return app_dir_; }
  const std::string& LibFolder() const { return lib_folder_; }
  const TPfDataService& Service() const { return service_; }
  const std::vector<std::string>& LoadMessages() const { return load_messages_; }

  // Where converted files go; empty until the front end sets it (the window and corvell-cli
  // start from the default output folder of jobs/output_folder.h).
  const std::string& OutputDir() const { return output_dir_; }
  void SetOutputDir(std::string folder) {
    output_dir_ = std::move(folder);
    if (OnOutputDirChanged) OnOutputDirChanged(output_dir_);
  }
  // Called after every SetOutputDir (the desktop program remembers the folder).
  std::function<void(const std::string&)> OnOutputDirChanged;

  TMediaInfo* CurrentItem() const { return current_item_; }
  const TProfile* CurrentProfile() const { return current_profile_; }

  // Store the value, then call the handlers of slots 0 to 5 in order. Handlers may call back
  // into the adapter (a nested notification runs to its end before the outer one goes on).
  void SetCurrentProfile(const TProfile* profile);
  void SetCurrentItem(TMediaInfo* item);

  // The handler takes the slot (replacing one registered before) for as long as the returned
  // registration lives. Nothing is registered for a slot outside 0..5.
  [[nodiscard]] TAdapterRegistration RegisterProfileHandler(TProfileSlot slot,
                                                            TProfileHandler handler);
  [[nodiscard]] TAdapterRegistration RegisterItemHandler(TItemSlot slot, TItemHandler handler);

  // One line per category, in catalogue order: Name + "," + Icon + "," + ViewName. Built on
  // the first call; later calls return the same list.
  const std::vector<std::string>& GetCategoryLines();

  // The profiles of the first category named exactly so, or null.
  const std::vector<std::unique_ptr<TProfile>>* GetProfiles(const std::string& category) const;
  // The first profile of the catalogue with this id, or null.
  const TProfile* FindProfile(const std::string& id) const;

  // The sink is not owned; pass null to remove it. Without a sink, log text is discarded.
  void SetLogSink(TLogSink* sink) { log_sink_ = sink; }
  TLogSink* LogSink() const { return log_sink_; }
  // Where every log line goes as well, whatever the sink (the log file); not owned, null for
  // none.
  void SetLogCopy(TLogSink* copy) { log_copy_ = copy; }
  TLogSink* LogCopy() const { return log_copy_; }
  void Log(const std::string& text);
  void SetLogText(const std::string& text);

 private:
  std::string app_dir_;
  std::string lib_folder_ = "LibAV";
  TPfDataService service_;
  std::string output_dir_;
  bool loaded_ = false;
  std::vector<std::string> load_messages_;
  std::optional<std::vector<std::string>> category_lines_;
  TMediaInfo* current_item_ = nullptr;
  const TProfile* current_profile_ = nullptr;
  // Shared with the registrations, which may outlive the adapter.
  using THandlers = TAdapterRegistration::THandlers;
  std::shared_ptr<THandlers> handlers_;
  TLogSink* log_sink_ = nullptr;
  TLogSink* log_copy_ = nullptr;
};

}  // namespace corvell
