/*
 * Connects the parameter panes' choice lists to one list entry. ShowChoice works out the items and
 * the selected index that a list control shows for the entry. ChooseItem writes the picked item
 * back into the entry's field and returns pf flags naming what must be refreshed.
 * TParamEditor::Choose runs ChooseItem on the adapter's current item and then calls whichever
 * refresh callbacks are set. Catalogue lists reach their entry field through member pointers
 * (BindField). The quality and volume lists map between fixed texts and bit rates or volume
 * numbers.
 */
#include "jobs/param_editor.h"

#include <QtGlobal>
#include <charconv>
#include <memory>
#include <utility>

#include "jobs/catalogue_language.h"
#include "jobs/preview_slider.h"
#include "jobs/entry_values.h"
#include "profiles/pf_data_adapter.h"

namespace corvell {

// The panes show them through the translations (TChoiceView::OwnTexts).
const std::vector<std::string> kQualityTexts = {QT_TRANSLATE_NOOP("TParamEditor", "高(输出文件大)"),
                                                QT_TRANSLATE_NOOP("TParamEditor", "普通"),
                                                QT_TRANSLATE_NOOP("TParamEditor", "低(输出文件小)"),
                                                QT_TRANSLATE_NOOP("TParamEditor", "自定义")};
// Each text parses to its own number through VolumeFromText, so the volume list can select by
// comparing numbers with entry.Volume.
const std::vector<std::string> kVolumeTexts = {"0%", "20%", "50%", "100%", "150%", "200%", "300%"};

// With one list the items are their own values; same_ makes IndexOf and ValueAt read items_.
TChoiceLists::TChoiceLists(TStringList itemsAreValues)
    : items_(std::move(itemsAreValues)), same_(true) {}

// The two lists may differ in length; only indices inside both count.
TChoiceLists::TChoiceLists(TStringList items, TStringList values)
    : items_(std::move(items)), values_(std::move(values)) {}

// Linear search in which the first match wins. For example, with items {"a","b"} and values
// {"1","2","3"}, looking up "3" gives -1 because there is no third item.
int TChoiceLists::IndexOf(std::string_view value) const {
  const TStringList& values = same_ ? items_ : values_;
  for (size_t i = 0; i < values.size() && i < items_.size(); ++i) {
    if (values[i] == value) return int(i);
  }
  return -1;
}

// Null for a negative index or one past either list, so callers also use it as their bounds check.
const std::string* TChoiceLists::ValueAt(int index) const {
  const TStringList& values = same_ ? items_ : values_;
  if (index < 0 || size_t(index) >= values.size() || size_t(index) >= items_.size()) return nullptr;
  return &values[size_t(index)];
}

// The first bit rate counts as low and the last as high; any other value is normal when it equals
// the codec's own bit rate, else custom. With {"64","128","192"} and own "128": "64" gives low,
// "192" high, "128" normal, and "96" (not listed) custom.
TQuality QualityOf(const TStringList& bitrates, const std::string& bitrate,
                   const std::string& own) {
  const int i = TChoiceLists(bitrates).IndexOf(bitrate);
  if (i == 0) return qlLow;  // also the only item of a one-item list
  if (i >= 0 && size_t(i) == bitrates.size() - 1) return qlHigh;
  return bitrate == own ? qlNormal : qlCustom;
}

// Custom and an empty list give no value, and ChooseItem then leaves the field as it is.
std::optional<std::string> QualityBitrate(TQuality quality, const TStringList& bitrates) {
  if (bitrates.empty()) return std::nullopt;
  switch (quality) {
    case qlHigh:
      return bitrates.back();
    case qlNormal:
      return std::string(kDefault);
    case qlLow:
      return bitrates.front();
    case qlCustom:
      break;
  }
  return std::nullopt;
}

// Strips one trailing '%' and parses the rest as a whole decimal int. "150%" gives 150, while
// "15x%", "%" or an int overflow give kDefaultVolume.
int VolumeFromText(std::string_view text) {
  if (!text.empty() && text.back() == '%') text.remove_suffix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return kDefaultVolume;
  }
  return value;
}

// The full name with "(.ext)", a rule of 31 dashes, then the description, both in the catalogue's
// language.
std::string ProfileDescription(const TProfile& profile) {
  const bool english = CatalogueInEnglish();
  return profile.DisplayFullName(english) + "(." + profile.ExtName + ")\n" + std::string(31, '-') +
         "\n" + profile.DisplayDesc(english);
}

// A null entry, or one without a profile, gives a default-constructed state; TagPage follows
// whether the profile has Metadata.
TPaneState PaneStateOf(const TMediaInfo* entry) {
  TPaneState state;
  if (!entry || !entry->Profile) return state;
  state.Filled = true;
  // Nothing may be chosen for a file before its probe has told what it holds.
  state.Enabled = !entry->Converting && !entry->ProbePending;
  state.TagPage = entry->Profile->Metadata != nullptr;
  return state;
}

namespace {

// A trim that exists but is disabled counts as none.
const TDurationEft* AppliedTrim(const TMediaInfo& entry) {
  return entry.DurationEft && entry.DurationEft->Enabled ? entry.DurationEft.get() : nullptr;
}

}  // namespace

std::string StartTimeText(const TMediaInfo& entry) {
  const TDurationEft* trim = AppliedTrim(entry);
  return trim ? PreviewTimeText(trim->StartTime) : std::string(kZeroTime);
}

// With a trim, the end is its start plus its duration; without one, the entry's own duration text,
// or kZeroTime when that is empty.
std::string EndTimeText(const TMediaInfo& entry) {
  if (const TDurationEft* trim = AppliedTrim(entry)) {
    return PreviewTimeText(trim->StartTime + trim->Duration);
  }
  return entry.DurationText.empty() ? std::string(kZeroTime) : entry.DurationText;
}

namespace {

// The codec choice of the entry, when its profile offers it; what the codec lists select.
template <class Codec>
const Codec* OfferedChoice(const std::vector<std::unique_ptr<Codec>>& choices,
                           const Codec* chosen) {
  // Compares pointers, so a codec that this profile's list does not own gives null, and ShowChoice
  // then selects the profile's default codec by name.
  for (const auto& choice : choices) {
    if (choice.get() == chosen) return chosen;
  }
  return nullptr;
}

// Names come in the profile's order, so an index into them is an index into the codec vector;
// ChooseItem relies on this.
template <class Codec>
TStringList ChoiceNames(const std::vector<std::unique_ptr<Codec>>& choices) {
  TStringList names;
  for (const auto& choice : choices) names.push_back(choice->Name);
  return names;
}

// One catalogue list bound to one entry field.
struct TFieldBinding {
  TChoiceLists Lists;
  // Null when Lists is empty. Callers reach it only after checking for items (ShowChoice) or a
  // non-null ValueAt (ChooseItem).
  std::string TMediaInfo::*Field = nullptr;  // shown and written
  bool FirstWhenEmpty = false;               // an empty value selects the first item
};

// The binding of a catalogue-list control for the entry; Lists stays empty where the entry has
// no such list. Only called for entries with a profile.
TFieldBinding BindField(TParamList list, const TMediaInfo& entry) {
  // The quick and the full control of size and of aspect share one list and one field, so both
  // edit the same value.
  const TVideoCodc* v = entry.VideoCodc;
  const TAudioCodc* a = entry.AudioCodc;
  switch (list) {
    case TParamList::QuickSize:
    case TParamList::VideoSize:
      if (v) return {TChoiceLists(v->SizeItems, v->SizeItemData), &TMediaInfo::VSize};
      break;
    case TParamList::QuickAspect:
    case TParamList::Aspect:
      if (v) return {TChoiceLists(v->AspectItems, v->AspectItemData), &TMediaInfo::Aspect, true};
      break;
    case TParamList::VideoBitrate:
      if (v) return {TChoiceLists(v->BitrateItems), &TMediaInfo::VBitrate};
      break;
    case TParamList::FrameRate:
      if (v) {
        return {TChoiceLists(v->FrameRateItems, v->FrameRateItemData), &TMediaInfo::FrameRate};
      }
      break;
    case TParamList::Zoom:
      if (v) return {TChoiceLists(v->ZoomItems, v->ZoomItemData), &TMediaInfo::Zoom};
      break;
    case TParamList::SampleRate:
      if (a) return {TChoiceLists(a->SampleRateItems), &TMediaInfo::SampleRate};
      break;
    case TParamList::AudioBitrate:
      if (a) return {TChoiceLists(a->BitrateItems), &TMediaInfo::ABitrate};
      break;
    case TParamList::Channels:
      if (a) return {TChoiceLists(a->ChannelsItems, a->ChannelsItemData), &TMediaInfo::Channels};
      break;
    case TParamList::Extension:
      // The extension needs no codec; it lists the profile's ExtNames as their own values.
      return {TChoiceLists(entry.Profile->ExtNames), &TMediaInfo::Ext};
    // Quality, volume and codec lists are handled before BindField is reached, and any list that
    // lands here gets an empty binding.
    default:
      break;
  }
  return {};
}

// The quality lists: the codec choice's bit rates, its own bit rate and the entry field they set.
struct TQualityBinding {
  const TStringList* Bitrates = nullptr;  // null: no list
  const std::string* Own = nullptr;
  std::string TMediaInfo::*Field = nullptr;
};

// Any list other than QuickVideoQuality is taken as audio; only the two quality lists are passed
// in.
TQualityBinding BindQuality(TParamList list, const TMediaInfo& entry) {
  if (list == TParamList::QuickVideoQuality) {
    // Without a video codec in the profile the video quality has nothing to change.
    if (!entry.VideoCodc || entry.Profile->VideoCodecs.empty()) return {};
    return {&entry.VideoCodc->BitrateItems, &entry.VideoCodc->Bitrate, &TMediaInfo::VBitrate};
  }
  if (!entry.AudioCodc || entry.Profile->AudioCodecs.empty()) return {};
  return {&entry.AudioCodc->BitrateItems, &entry.AudioCodc->Bitrate, &TMediaInfo::ABitrate};
}

// With no entry to show, the quality lists show normal and the volume list 100%. The TQuality
// values double as indices into kQualityTexts here and in ChooseItem, so the text order must match
// the enum.
TChoiceView ClearedChoice(TParamList list) {
  switch (list) {
    case TParamList::QuickVideoQuality:
    case TParamList::QuickAudioQuality:
      return {kQualityTexts, qlNormal, true};
    case TParamList::Volume:
      return {kVolumeTexts, TChoiceLists(kVolumeTexts).IndexOf("100%"), true};
    default:
      return {};
  }
}

TChoiceLists VideoCodecLists(const TProfile& profile) {
  return TChoiceLists(ChoiceNames(profile.VideoCodecs));
}

TChoiceLists AudioCodecLists(const TProfile& profile) {
  return TChoiceLists(ChoiceNames(profile.AudioCodecs));
}

// Which of the program's own lists the change of a catalogue-list control refreshes.
unsigned FollowOf(TParamList list) {
  // Size and quality changes move the estimates and the page holding the same field; a codec
  // change refills its own page and the quick pane. Lists returning pfNone still reach
  // OnEntryChosen in Choose.
  switch (list) {
    case TParamList::QuickSize:
    case TParamList::QuickVideoQuality:
      return pfRefreshEstimates | pfVideoPage;
    case TParamList::QuickAudioQuality:
      return pfRefreshEstimates | pfAudioPage;
    case TParamList::QuickAspect:
      return pfVideoPage;
    case TParamList::Extension:
      return pfRefreshEstimates;
    case TParamList::VideoCodec:
      return pfVideoPage | pfQuickPane | pfRefreshEstimates;
    case TParamList::AudioCodec:
      return pfAudioPage | pfQuickPane | pfRefreshEstimates;
    case TParamList::VideoSize:
    case TParamList::VideoBitrate:
    case TParamList::AudioBitrate:
      return pfQuickPane | pfRefreshEstimates;
    case TParamList::Aspect:
      return pfQuickPane;
    case TParamList::FrameRate:
    case TParamList::Zoom:
    case TParamList::SampleRate:
    case TParamList::Channels:
    case TParamList::Volume:
      break;
  }
  return pfNone;
}

}  // namespace

// A view without items (for example a profile with no bit rates) leaves the control empty.
TChoiceView ShowChoice(TParamList list, const TMediaInfo* shownEntry) {
  if (!PaneStateOf(shownEntry).Filled) return ClearedChoice(list);
  const TMediaInfo& entry = *shownEntry;
  const TProfile& profile = *entry.Profile;
  switch (list) {
    case TParamList::QuickVideoQuality:
    case TParamList::QuickAudioQuality: {
      const TQualityBinding q = BindQuality(list, entry);
      if (!q.Bitrates || q.Bitrates->empty()) return {};
      return {kQualityTexts, QualityOf(*q.Bitrates, entry.*q.Field, *q.Own), true};
    }
    case TParamList::Volume: {
      TChoiceView view{kVolumeTexts, -1, true};
      for (size_t i = 0; i < kVolumeTexts.size(); ++i) {
        // The texts parse to distinct numbers, so at most one matches, and a volume outside the
        // list leaves -1.
        if (VolumeFromText(kVolumeTexts[i]) == entry.Volume) view.Selected = int(i);
      }
      return view;
    }
    case TParamList::VideoCodec: {
      const TVideoCodc* shown = OfferedChoice(profile.VideoCodecs, entry.VideoCodc);
      TChoiceLists lists = VideoCodecLists(profile);
      // -1 when neither the entry's codec nor the default name is among the profile's codec names.
      const int selected = lists.IndexOf(shown ? shown->Name : profile.DefaultVCodec);
      return {lists.Items(), selected};
    }
    case TParamList::AudioCodec: {
      const TAudioCodc* shown = OfferedChoice(profile.AudioCodecs, entry.AudioCodc);
      TChoiceLists lists = AudioCodecLists(profile);
      const int selected = lists.IndexOf(shown ? shown->Name : profile.DefaultACodec);
      return {lists.Items(), selected};
    }
    default:
      break;
  }
  const TFieldBinding b = BindField(list, entry);
  TChoiceView view{b.Lists.Items(), -1};
  if (view.Items.empty()) return view;
  const std::string& value = entry.*b.Field;
  // Only the aspect list maps an empty value to its first item; elsewhere an empty or unlisted
  // value selects -1.
  view.Selected = (b.FirstWhenEmpty && value.empty()) ? 0 : b.Lists.IndexOf(value);
  return view;
}

// A converting entry, or one whose probe is pending, is left unchanged and gives pfNone.
unsigned ChooseItem(TParamList list, TMediaInfo& entry, int index) {
  const TPaneState state = PaneStateOf(&entry);
  if (!state.Filled || !state.Enabled) return pfNone;
  const TProfile& profile = *entry.Profile;
  switch (list) {
    case TParamList::QuickVideoQuality:
    case TParamList::QuickAudioQuality: {
      const TQualityBinding q = BindQuality(list, entry);
      // The index is a position in kQualityTexts and is cast to TQuality below.
      if (!q.Bitrates || index < 0 || size_t(index) >= kQualityTexts.size()) return pfNone;
      // Custom stores nothing but is still a choice: the estimates and the page follow.
      if (auto bitrate = QualityBitrate(TQuality(index), *q.Bitrates)) entry.*q.Field = *bitrate;
      return FollowOf(list);
    }
    case TParamList::Volume: {
      if (index < 0 || size_t(index) >= kVolumeTexts.size()) return pfNone;
      entry.Volume = VolumeFromText(kVolumeTexts[size_t(index)]);
      return FollowOf(list);
    }
    case TParamList::VideoCodec: {
      // The names list has one name per codec, so passing this check keeps the vector index below
      // in range.
      if (!VideoCodecLists(profile).ValueAt(index)) return pfNone;
      const TVideoCodc& codec = *profile.VideoCodecs[size_t(index)];
      entry.VideoCodc = &codec;
      TakeVideoChoice(entry.Values(), codec);
      return FollowOf(list);
    }
    case TParamList::AudioCodec: {
      if (!AudioCodecLists(profile).ValueAt(index)) return pfNone;
      const TAudioCodc& codec = *profile.AudioCodecs[size_t(index)];
      entry.AudioCodc = &codec;
      TakeAudioChoice(entry.Values(), codec);
      return FollowOf(list);
    }
    default:
      break;
  }
  const TFieldBinding b = BindField(list, entry);
  // Null for an empty binding or an out-of-range index, so the field is written only with a listed
  // value.
  const std::string* value = b.Lists.ValueAt(index);
  if (!value) return pfNone;
  entry.*b.Field = *value;
  return FollowOf(list);
}

// The adapter's current item; null when there is none, and Choose then does nothing.
TMediaInfo* TParamEditor::Entry() const {
  return adapter_.CurrentItem();
}

// The callbacks run in a fixed order: entry chosen, video page, audio page, quick pane, then
// estimates; any callback left unset is skipped.
unsigned TParamEditor::Choose(TParamList list, int index) {
  TMediaInfo* entry = Entry();
  if (!entry) return pfNone;
  const unsigned follow = ChooseItem(list, *entry, index);
  // Some values have nothing to follow (pfNone) and still changed the entry.
  const TPaneState state = PaneStateOf(entry);
  if (state.Filled && state.Enabled && OnEntryChosen) OnEntryChosen();
  if ((follow & pfVideoPage) && FillVideoPage) FillVideoPage();
  if ((follow & pfAudioPage) && FillAudioPage) FillAudioPage();
  if ((follow & pfQuickPane) && FillQuickPane) FillQuickPane();
  if ((follow & pfRefreshEstimates) && RefreshEstimates) RefreshEstimates();
  return follow;
}

}  // namespace corvell
