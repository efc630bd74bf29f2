/*
 * Holds the picker's selection state: the category lines split into key, icon number and view
 * name, the profile pointers of the selected category, and the selected category and profile
 * indices. Pointing, stepping and keyboard opening all go through FillCategory, which replaces the
 * profile list and forgets the remembered profile text. Only Choose changes the adapter's current
 * profile. LoadCategories comes first, since every other call checks its index against the list it
 * builds.
 */
#include "profiles/profile_picker.h"

#include <charconv>

#include "profiles/pf_data_adapter.h"

namespace corvell {

// For "Video,3,Common video" the key is Video, the icon 3 and the view name Common video; a line
// without a comma is all key.
TPickerCategory SplitCategoryLine(const std::string& line) {
  TPickerCategory category;
  category.Line = line;
  // The name and the icon number hold no commas; the view name is the rest of the line, so a
  // view name with blanks or commas is shown whole.
  const size_t first = line.find(',');
  category.Key = line.substr(0, first);
  if (first == std::string::npos) return category;
  const size_t second = line.find(',', first + 1);
  const std::string icon =
      line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  int number = 0;
  const auto [end, error] = std::from_chars(icon.data(), icon.data() + icon.size(), number);
  // The whole text must parse, so "3a" or an empty icon keeps -1.
  if (error == std::errc() && end == icon.data() + icon.size() && !icon.empty()) {
    category.Icon = number;
  }
  if (second != std::string::npos) category.ViewName = line.substr(second + 1);
  return category;
}

std::string ShownDescription(const std::string& desc, int widthInPixels, bool* cut) {
  const bool tooWide = widthInPixels >= kDescriptionMaxWidth;
  size_t end = desc.size();
  if (tooWide) {
    // The byte offset after kDescriptionCutChars code points (continuation bytes are 10xxxxxx).
    int chars = 0;
    // Only lead bytes are counted. With 60 ASCII characters, i reaches 48 once 48 characters are
    // counted, so the first 48 are kept and ".." follows.
    for (size_t i = 0; i < desc.size(); ++i) {
      if ((static_cast<unsigned char>(desc[i]) & 0xC0) == 0x80) continue;
      if (chars++ == kDescriptionCutChars) {
        end = i;
        break;
      }
    }
  }
  if (cut) *cut = tooWide;
  return tooWide ? desc.substr(0, end) + ".." : desc;
}

void TProfilePicker::LoadCategories() {
  categories_.clear();
  for (const std::string& line : adapter_.GetCategoryLines()) {
    categories_.push_back(SplitCategoryLine(line));
  }
  // The remembered line stays, so pointing at the same category after a reload does not refill its
  // list.
  if (category_ >= int(categories_.size())) category_ = -1;
}

bool TProfilePicker::PointCategory(int index) {
  if (index < 0 || index >= int(categories_.size())) return false;
  if (categories_[size_t(index)].Line == lastCategoryText_) return false;
  FillCategory(index);
  return true;
}

void TProfilePicker::FillCategory(int index) {
  const TPickerCategory& category = categories_[size_t(index)];
  category_ = index;
  lastCategoryText_ = category.Line;
  profiles_.clear();
  profile_ = -1;
  // The remembered profile text named an item of the list just replaced; keeping it would leave
  // the item with the same number in the new list unselectable by pointing.
  lastProfileText_.clear();
  if (const auto* profiles = adapter_.GetProfiles(category.Key)) {
    for (const auto& profile : *profiles) profiles_.push_back(profile.get());
  }
}

void TProfilePicker::OpenOn(const TProfile* current) {
  if (categories_.empty()) return;
  int category = 0, profile = 0;
  // Matching is by pointer identity; clearing current also ends the outer loop. When nothing
  // matches, category 0 and profile 0 are used.
  for (size_t i = 0; current && i < categories_.size(); ++i) {
    const auto* profiles = adapter_.GetProfiles(categories_[i].Key);
    for (size_t j = 0; profiles && j < profiles->size(); ++j) {
      if ((*profiles)[j].get() != current) continue;
      category = int(i);
      profile = int(j);
      current = nullptr;  // found: the search ends
      break;
    }
  }
  FillCategory(category);
  profile_ = profiles_.empty() ? -1 : profile;
}

bool TProfilePicker::StepCategory(int delta) {
  // With no category selected, the first one is taken whatever delta is.
  const int next = category_ < 0 ? 0 : category_ + delta;
  if (next < 0 || next >= int(categories_.size()) || next == category_) return false;
  FillCategory(next);
  profile_ = profiles_.empty() ? -1 : 0;
  return true;
}

std::string TProfilePicker::ProfileItemText(int index) {
  return "Profile" + std::to_string(index);
}

bool TProfilePicker::PointProfile(int index) {
  if (index < 0 || index >= int(profiles_.size())) return false;
  const std::string text = ProfileItemText(index);
  if (text == lastProfileText_) return false;
  // This is remembered even when a scroll step had already selected the item, so staying over it
  // changes nothing further.
  lastProfileText_ = text;
  const bool moved = profile_ != index;
  profile_ = index;
  return moved;
}

bool TProfilePicker::StepUp() {
  // At -1 nothing lies above; StepDown from -1 selects item 0.
  if (profiles_.empty() || profile_ <= 0) return false;
  --profile_;
  return true;
}

bool TProfilePicker::StepDown() {
  if (profiles_.empty() || profile_ >= int(profiles_.size()) - 1) return false;
  ++profile_;
  return true;
}

const TProfile* TProfilePicker::Choose(int index) {
  if (index < 0 || index >= int(profiles_.size())) return nullptr;
  profile_ = index;
  const TProfile* profile = profiles_[size_t(index)];
  adapter_.SetCurrentProfile(profile);
  return profile;
}

}  // namespace corvell
