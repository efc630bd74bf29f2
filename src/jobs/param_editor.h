#pragma once

// What the two parameter panes show and change, without their widgets: the content of every
// choice list for the current entry, the writing of a choice into the entry (never into the
// profile) and what has to follow a change (the list's size estimates, the other pane's lists).
// The panes only display a TChoiceView and forward the index the user picked.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/media_info.h"
#include "profiles/profile_entities.h"

namespace corvell {

class TPfDataAdapter;

// Shown texts and stored values of one choice list, in the same order. Every list of the panes
// goes through this one class, so a value selects its text the same way everywhere.
class TChoiceLists {
 public:
  TChoiceLists() = default;  // no list: the control stays empty
  // The texts are the values themselves (bit rates, sample rates, extensions, codec names).
  explicit TChoiceLists(TStringList itemsAreValues);
  TChoiceLists(TStringList items, TStringList values);

  const TStringList& Items() const { return items_; }
  // The item that shows `value`; -1 when the value is not in the value list (or its item is
  // missing because the lists differ in length).
  int IndexOf(std::string_view value) const;
  // The value stored for item `index`; null outside the lists.
  const std::string* ValueAt(int index) const;

 private:
  TStringList items_;
  TStringList values_;
  bool same_ = false;
};

// Every choice list of the quick pane and of the detailed pane's pages.
enum class TParamList {
  QuickSize,
  QuickVideoQuality,
  QuickAudioQuality,
  QuickAspect,
  Extension,
  VideoCodec,
  VideoSize,
  VideoBitrate,
  FrameRate,
  Zoom,
  Aspect,
  AudioCodec,
  SampleRate,
  AudioBitrate,
  Channels,
  Volume,
};

// What a list shows.
struct TChoiceView {
  std::vector<std::string> Items;  // empty: the list is emptied
  int Selected = -1;               // -1: no selection
  // The items are the program's own texts (qualities, volumes) rather than catalogue texts.
  bool OwnTexts = false;
  bool operator==(const TChoiceView&) const = default;
};

// What has to follow a change besides the entry's new value.
enum TParamFollow : unsigned {
  pfNone = 0,
  pfRefreshEstimates = 1,  // the conversion list's size estimates
  pfQuickPane = 2,         // the quick pane shows the entry again
  pfVideoPage = 4,         // the detailed pane's video page shows the entry again
  pfAudioPage = 8,         // the detailed pane's audio page shows the entry again
};

// The quality lists' items, in list order.
enum TQuality { qlHigh = 0, qlNormal, qlLow, qlCustom };
extern const std::vector<std::string> kQualityTexts;  // "高(输出文件大)", "普通", ...
extern const std::vector<std::string> kVolumeTexts;   // "0%" ... "300%"
inline constexpr int kDefaultVolume = 100;

// The quality an entry's bit rate shows against the codec's bit rate list and its own bit rate:
// the first item is low, the last high; otherwise the codec's own bit rate is normal and anything
// else custom.
TQuality QualityOf(const TStringList& bitrates, const std::string& bitrate, const std::string& own);
// The bit rate a chosen quality stores: high the last item, normal "default", low the first;
// nothing for custom or without a list.
std::optional<std::string> QualityBitrate(TQuality quality, const TStringList& bitrates);
// A volume item's percentage: the text without "%", kDefaultVolume when that is not a number.
int VolumeFromText(std::string_view text);

// The quick pane's description of a profile: its full name and extension, a rule, its text.
std::string ProfileDescription(const TProfile& profile);

// How a pane shows an entry.
struct TPaneState {
  bool Filled = false;   // false: the pane is cleared (no entry, or one without profile)
  bool Enabled = false;  // its lists may be changed (not while the entry converts or waits for
                         // its probe)
  bool TagPage = false;  // the entry's profile declares tag data
};
TPaneState PaneStateOf(const TMediaInfo* entry);

// The time fields: an applied trim's start and end; without one "00:00:00" and the entry's
// duration text ("00:00:00" without one).
inline constexpr char kZeroTime[] = "00:00:00";
std::string StartTimeText(const TMediaInfo& entry);
std::string EndTimeText(const TMediaInfo& entry);

// A list's content for the entry (`entry` null or without profile: the cleared look).
TChoiceView ShowChoice(TParamList list, const TMediaInfo* entry);

// The user picked item `index` of `list`: writes the entry and returns the TParamFollow bits
// (pfNone when nothing was written: an index outside the list, an entry without profile or one
// that is being converted).
unsigned ChooseItem(TParamList list, TMediaInfo& entry, int index);

// The panes' shared editor of the data adapter's current entry: a choice writes the entry, then
// runs what follows it through the hooks the panes and the main window bind.
class TParamEditor {
 public:
  explicit TParamEditor(TPfDataAdapter& adapter) : adapter_(adapter) {}

  TMediaInfo* Entry() const;
  TChoiceView Show(TParamList list) const { return ShowChoice(list, Entry()); }
  // Returns the follow bits that ran.
  unsigned Choose(TParamList list, int index);

  std::function<void()> RefreshEstimates;  // the conversion list's
  // A choice was offered to an entry that may be changed (the list keeps its values).
  std::function<void()> OnEntryChosen;
  std::function<void()> FillQuickPane;
  std::function<void()> FillVideoPage;
  std::function<void()> FillAudioPage;

 private:
  TPfDataAdapter& adapter_;
};

}  // namespace corvell
