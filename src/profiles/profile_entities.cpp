/*
 * Implements the catalogue's entity types. Codec choices and profiles store option lists split
 * from delimited attribute text by SplitDelimitedText, and profiles and categories pick between
 * their Chinese and English texts. TGeneral keeps categories in insertion order, plus a map from
 * each key to its first index. The loader fills these through the setters and AddCategory; the
 * adapter reads them through FindCategory and the category list.
 */
#include "profiles/profile_entities.h"

#include "profiles/split_text.h"

namespace corvell {

namespace {

// Catalogues written before the English texts, and entries nobody translated yet, show the
// Chinese text in every language rather than nothing.
const std::string& InLanguage(const std::string& chinese, const std::string& english,
                              bool wantEnglish) {
  // English wins only when it is requested and non-empty, e.g. NameEn "" with english=true returns
  // Name. The result refers to one of the entity's own fields.
  return wantEnglish && !english.empty() ? english : chinese;
}

}  // namespace

// Each setter replaces its lists outright rather than appending to them.
void TVideoCodc::SetSizeItems(std::string_view items, std::string_view item_data) {
  SizeItems = SplitDelimitedText(items);
  SizeItemData = SplitDelimitedText(item_data);
}

void TVideoCodc::SetBitrateItems(std::string_view items) {
  BitrateItems = SplitDelimitedText(items);
}

void TVideoCodc::SetFrameRateItems(std::string_view items, std::string_view item_data) {
  FrameRateItems = SplitDelimitedText(items);
  FrameRateItemData = SplitDelimitedText(item_data);
}

void TVideoCodc::SetZoomItems(std::string_view items, std::string_view item_data) {
  ZoomItems = SplitDelimitedText(items);
  ZoomItemData = SplitDelimitedText(item_data);
}

void TVideoCodc::SetAspectItems(std::string_view items, std::string_view item_data) {
  AspectItems = SplitDelimitedText(items);
  AspectItemData = SplitDelimitedText(item_data);
}

void TVideoCodc::SetLevelItems(std::string_view items) {
  LevelItems = SplitDelimitedText(items);
}

void TAudioCodc::SetSampleRateItems(std::string_view items) {
  SampleRateItems = SplitDelimitedText(items);
}

void TAudioCodc::SetBitrateItems(std::string_view items) {
  BitrateItems = SplitDelimitedText(items);
}

void TAudioCodc::SetChannelsItems(std::string_view items, std::string_view item_data) {
  ChannelsItems = SplitDelimitedText(items);
  ChannelsItemData = SplitDelimitedText(item_data);
}

void TAudioCodc::SetCbrOrVbrItems(std::string_view items) {
  CbrOrVbrItems = SplitDelimitedText(items);
}

void TAudioCodc::SetVbrQualityItems(std::string_view items) {
  VbrQualityItems = SplitDelimitedText(items);
}

void TProfile::SetExtNames(std::string_view items) {
  ExtNames = SplitDelimitedText(items);
}

const std::string& TProfile::DisplayName(bool english) const {
  return InLanguage(Name, NameEn, english);
}

const std::string& TProfile::DisplayFullName(bool english) const {
  return InLanguage(FullName, FullNameEn, english);
}

const std::string& TProfile::DisplayDesc(bool english) const {
  return InLanguage(Desc, DescEn, english);
}

// Matched by Name against the default attribute. Returns null when no loaded choice has that name,
// e.g. one skipped while loading, or when the profile had no vcodec element.
const TVideoCodc* TProfile::DefaultVideoCodec() const {
  for (const auto& codec : VideoCodecs) {
    if (codec->Name == DefaultVCodec) return codec.get();
  }
  return nullptr;
}

const TAudioCodc* TProfile::DefaultAudioCodec() const {
  for (const auto& codec : AudioCodecs) {
    if (codec->Name == DefaultACodec) return codec.get();
  }
  return nullptr;
}

const std::string& TProfileAdp::DisplayViewName(bool english) const {
  return InLanguage(ViewName, ViewNameEn, english);
}

TProfileAdp& TGeneral::AddCategory(std::string key, std::unique_ptr<TProfileAdp> category) {
  // A null category is replaced by an empty one, so every entry holds a pointer that can be
  // dereferenced.
  if (!category) category = std::make_unique<TProfileAdp>();
  // try_emplace reads key before it is moved and keeps the first index for a repeated key, while
  // push_back still appends the duplicate. E.g. adding "a", "b", "a" gives three entries, and
  // FindCategory("a") returns the first.
  first_index_.try_emplace(key, categories_.size());
  categories_.push_back({std::move(key), std::move(category)});
  return *categories_.back().Category;
}

// Looks up the key given to AddCategory, which the loader sets to the category's Name.
const TProfileAdp* TGeneral::FindCategory(const std::string& key) const {
  const auto it = first_index_.find(key);
  return it == first_index_.end() ? nullptr : categories_[it->second].Category.get();
}

}  // namespace corvell
