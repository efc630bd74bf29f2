#pragma once

// Keeps the conversion list in the saved list between runs of the desktop program: every change
// of the list is written to the file (coalesced, at most one write per interval, the writing on
// a thread of its own so the window never waits for the disk), the last one when the keeper
// ends; at start-up the entries that had not finished come back into the list. corvell-cli
// keeps no list and makes no keeper.
//
// The main thread takes the list's entries when a write is due (a timer of its event loop) and
// hands them to the thread, which makes the text and writes it: the thread never asks the main
// thread for anything. Without a Qt application (a tool without its loop) a change is written
// at the next Flush.

#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "jobs/saved_list.h"

namespace corvell {

class TConversionList;
class TListItem;
class TPfDataAdapter;

class TListKeeper {
 public:
  // Writes `text` to `path` as a whole; false with the reason in `error`.
  using TWrite =
      std::function<bool(const std::string& path, const std::string& text, std::string& error)>;
  static constexpr std::chrono::milliseconds kInterval{1000};

  // Keeps `list` in the file `path` from now on (the list's OnSavedListChanged is the keeper's).
  // `write` is called on the keeper's thread, or on the main thread by Flush, never on both at
  // once.
  TListKeeper(TConversionList& list, TPfDataAdapter& adapter, std::string path,
              TWrite write = WriteFileAtomically, std::chrono::milliseconds interval = kInterval);
  // Writes what has not been written yet.
  ~TListKeeper();
  TListKeeper(const TListKeeper&) = delete;
  TListKeeper& operator=(const TListKeeper&) = delete;

  const std::string& Path() const { return path_; }

  // Puts the entries of the saved list after the list's rows and returns how many came back.
  // The partial outputs of entries that were converting when the program ended are removed;
  // whatever cannot be read is named in the log and the file is kept with ".bad" appended.
  int Restore();

  // The list changed (main thread). With `now` the file is written before this returns.
  void Changed(bool now = false);
  // Writes the list as it is now unless the file holds it already (main thread).
  void Flush();

  // The list's entries as they are saved: the rows that have not finished, in list order.
  std::vector<TSavedEntry> Entries() const;

  // The rows copied for a write at each turn of the event loop: at a hundred thousand rows a
  // copy in one go held the window for 30 to 70 ms.
  static constexpr size_t kRowsATurn = 4096;

  // Whether the rows are being copied for a write (over several turns of the event loop).
  bool Copying() const { return taking_.Active; }

  // For the benchmarks: the writes done so far, and how long the thread took for its last one
  // (making the text and writing it), milliseconds; -1 before its first.
  int Writes() const;
  double LastWriteMilliseconds() const;

 private:
  void Run();
  // Appends the entry of `row` unless it is one the saved list leaves out.
  static void TakeEntry(const TListItem& row, std::vector<TSavedEntry>& entries);
  // Starts the write of a change: at once, or when the interval since the last write has passed.
  void ScheduleSnapshot();
  // On the main thread, when the interval allows a write: copies the list's entries, a few
  // thousand rows at each turn of the event loop (TakeSome), and hands them to the thread,
  // which makes the text (the costly part at a hundred thousand entries) and writes it.
  void Snapshot();
  void TakeSome();
  // The copy begins again from the list as it is now.
  void BeginTaking();
  std::chrono::steady_clock::time_point LastWrite();
  // Writes the entries handed over, if any (the keeper's thread).
  void WritePending();
  // Writes `text` unless the file holds it already (the caller holds writeLock_) and notes when;
  // false with the reason in `error`.
  bool WriteText(std::string text, std::string& error);
  // Says a failed write in the log, once for each reason (main thread).
  void WriteFailed(const std::string& error);
  void RemovePartial(const std::string& partial);
  void Log(const std::string& line);

  TConversionList& list_;
  TPfDataAdapter& adapter_;
  std::string path_;
  TWrite write_;
  std::chrono::milliseconds interval_;

  // Main thread: a change waits for its write, which due_ starts; the last write's failure,
  // said once in the log.
  bool changePending_ = false;
  QTimer due_;
  // The copy under way: the rows in list order when it began and their entries so far. Rows
  // added or moved meanwhile are in the next write (each such change is one more); a row taken
  // out may be freed, so a removal starts the copy again, and after kMostRestarts the rest is
  // copied in one go.
  struct TTaking {
    bool Active = false;
    std::vector<const TListItem*> Rows;
    std::vector<TSavedEntry> Entries;
    size_t Next = 0;
    uint64_t Removals = 0;
    int Restarts = 0;
  };
  static constexpr int kMostRestarts = 4;
  TTaking taking_;
  QTimer more_;
  std::string lastError_;
  std::shared_ptr<bool> alive_;

  // Serialises the writes of the thread and of Flush, so that an older text never lands after
  // a newer one; guards the hash of the text last written (none after a failure: the next
  // change tries again).
  std::mutex writeLock_;
  std::optional<size_t> lastText_;
  // Guards what follows; the thread waits on wake_.
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::optional<std::vector<TSavedEntry>> entries_;  // handed over, not written yet
  std::chrono::steady_clock::time_point lastWrite_{};
  bool ending_ = false;
  int writes_ = 0;
  double lastWriteMs_ = -1;
  std::thread thread_;
};

}  // namespace corvell
