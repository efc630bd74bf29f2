#pragma once

// What the floating profile picker does, without its window: the categories from the data
// adapter, the profiles of the category under the pointer, which profile is selected as the
// pointer moves or the scroll buttons tick, and the choosing of a profile through the adapter.
// The picker window only draws this state and forwards the pointer.

#include <string>
#include <vector>

namespace corvell {

class TPfDataAdapter;
class TProfile;

// One category line of the adapter ("Name,Icon,ViewName") split at its commas.
struct TPickerCategory {
  std::string Line;      // the whole line: what the pointer remembers
  std::string Key;       // the category's name
  int Icon = -1;         // icon number; -1 when the text is no number
  std::string ViewName;  // shown whole, blanks and commas included
};
TPickerCategory SplitCategoryLine(const std::string& line);

// The profile list scrolls by buttons only from this many profiles on.
inline constexpr int kPickerScrollFrom = 9;

// A description this many pixels wide or wider is cut to its first kDescriptionCutChars
// characters followed by "..".
inline constexpr int kDescriptionMaxWidth = 451;
inline constexpr int kDescriptionCutChars = 48;
// The description line as shown; `cut` tells whether it was cut (the item's tool tip then shows
// the whole text). Characters are counted as UTF-8 code points.
std::string ShownDescription(const std::string& desc, int widthInPixels, bool* cut = nullptr);

class TProfilePicker {
 public:
  explicit TProfilePicker(TPfDataAdapter& adapter) : adapter_(adapter) {}

  // The picker is shown: the categories are read from the adapter.
  void LoadCategories();
  const std::vector<TPickerCategory>& Categories() const { return categories_; }
  int CategoryIndex() const { return category_; }

  // The pointer is over (or pressed on) category item `index`, -1 for none. When that is
  // another category than the last one pointed at, it is selected and its profiles fill the
  // profile list; returns true then.
  bool PointCategory(int index);

  const std::vector<const TProfile*>& Profiles() const { return profiles_; }
  bool ScrollEnabled() const { return int(profiles_.size()) >= kPickerScrollFrom; }
  // The item text of profile item `index`.
  static std::string ProfileItemText(int index);

  // The selected profile item; -1 for none.
  int ProfileIndex() const { return profile_; }
  // The pointer moves over profile item `index` (-1: none). Selects it when it is another item
  // than the last one pointed at; returns true when the selection moved. Nothing is applied.
  bool PointProfile(int index);
  // A tick of the scroll buttons' timers: the item above (below) the selected one is selected,
  // stopping at the first (last) item. True when the selection moved.
  bool StepUp();
  bool StepDown();

  // The keyboard. Opening from the keyboard highlights `current` in its category, or the first
  // category's first profile when there is none (or the catalogue does not hold it).
  void OpenOn(const TProfile* current);
  // Up or Down in the category column (`delta` -1 or +1): the neighbouring category is selected,
  // its profiles fill the profile list and the first of them is highlighted, so that Enter always
  // has a profile to apply. True when it moved.
  bool StepCategory(int delta);

  // A click on profile item `index`: its profile becomes the adapter's current profile (whose
  // listeners apply it). Returns the profile, or null when there is no such item; the window is
  // hidden only after a profile was chosen.
  const TProfile* Choose(int index);

 private:
  // Selects category `index` and fills its profiles, none highlighted.
  void FillCategory(int index);

  TPfDataAdapter& adapter_;
  std::vector<TPickerCategory> categories_;
  std::vector<const TProfile*> profiles_;
  int category_ = -1;
  int profile_ = -1;
  // What the pointer was over last. They outlive each showing, so pointing at the same category
  // again keeps its profile list as the user left it.
  std::string lastCategoryText_;
  std::string lastProfileText_;
};

}  // namespace corvell
