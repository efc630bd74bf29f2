#pragma once

// The profile catalogue: categories of conversion profiles, each profile with its video and
// audio codec choices. The tree is built once when the catalogue is loaded and never changed
// afterwards; list entries and panes hold plain pointers into it. Every value is kept as the
// text the catalogue file gives; numbers are parsed only where a conversion task is built.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvell {

// An ordered list of texts, filled from one comma-separated catalogue attribute.
using TStringList = std::vector<std::string>;

// Marker: the profile declares tag data (shown as the tag page of the parameter pane).
class TMetadata {};

class TVideoCodc {
 public:
  // Items are display texts, item data the values in the same order; a current value is
  // always an item-data value.
  TStringList SizeItems, SizeItemData;
  TStringList BitrateItems;
  TStringList FrameRateItems, FrameRateItemData;
  TStringList ZoomItems, ZoomItemData;
  TStringList AspectItems, AspectItemData;
  TStringList LevelItems;

  std::string Name;                 // name of the choice, matched against TProfile::DefaultVCodec
  std::string Codec;                // engine encoder name
  std::string Size, DefSize;        // DefSize stays empty when the profile overrides the size
  std::string Bitrate, DefBitrate;  // kbit/s followed by K
  std::string FrameRate, DefFrameRate;
  std::string Zoom;
  std::string Aspect;
  std::string Level;
  bool SameQuality = false;
  bool Pass = false;

  void SetSizeItems(std::string_view items, std::string_view item_data);
  void SetBitrateItems(std::string_view items);
  void SetFrameRateItems(std::string_view items, std::string_view item_data);
  void SetZoomItems(std::string_view items, std::string_view item_data);
  void SetAspectItems(std::string_view items, std::string_view item_data);
  void SetLevelItems(std::string_view items);
};

class TAudioCodc {
 public:
  TStringList SampleRateItems;
  TStringList BitrateItems;
  TStringList ChannelsItems, ChannelsItemData;
  TStringList CbrOrVbrItems;
  TStringList VbrQualityItems;

  std::string Name;  // matched against TProfile::DefaultACodec
  std::string Codec;
  std::string SampleRate, DefSampleRate;
  std::string Bitrate, DefBitrate;
  std::string Channels, DefChannels;
  std::string CbrOrVbr;
  std::string VbrQuality;

  void SetSampleRateItems(std::string_view items);
  void SetBitrateItems(std::string_view items);
  void SetChannelsItems(std::string_view items, std::string_view item_data);
  void SetCbrOrVbrItems(std::string_view items);
  void SetVbrQualityItems(std::string_view items);
};

class TProfile {
 public:
  TStringList ExtNames;  // extensions the user may pick, without dot
  std::vector<std::unique_ptr<TVideoCodc>> VideoCodecs;
  std::vector<std::unique_ptr<TAudioCodc>> AudioCodecs;
  std::string UniqueId;
  std::string Name;
  std::string FullName;
  std::string Desc;
  // English texts beside the Chinese ones above; empty where the catalogue gives none.
  std::string NameEn;
  std::string FullNameEn;
  std::string DescEn;
  std::string Catalog;
  std::string Icon;
  std::unique_ptr<TMetadata> Metadata;  // present only when the profile file declares it
  std::string ExtName;                  // default extension, without dot
  std::string DefaultVCodec;
  std::string DefaultACodec;

  void SetExtNames(std::string_view items);

  // The text to show in the language asked for: with `english`, the English text where the
  // catalogue gives one and the Chinese text otherwise; without, always the Chinese text.
  const std::string& DisplayName(bool english) const;
  const std::string& DisplayFullName(bool english) const;
  const std::string& DisplayDesc(bool english) const;

  // The first choice whose Name equals DefaultVCodec (DefaultACodec) exactly, or null.
  const TVideoCodc* DefaultVideoCodec() const;
  const TAudioCodc* DefaultAudioCodec() const;
};

// One category of the catalogue: a named, iconed group of profiles.
class TProfileAdp {
 public:
  std::vector<std::unique_ptr<TProfile>> Profiles;
  std::string Name;        // category key
  std::string Icon;        // icon number as text
  std::string ViewName;    // text shown for the category
  std::string ViewNameEn;  // its English text; empty where the catalogue gives none

  // ViewNameEn with `english` when the catalogue gives it, else ViewName.
  const std::string& DisplayViewName(bool english) const;
};

// The catalogue root.
class TGeneral {
 public:
  struct TCategoryEntry {
    std::string Key;
    std::unique_ptr<TProfileAdp> Category;
  };

  std::string Name = "general";

  void SetName(std::string name) { Name = std::move(name); }

  // Appends the category under the key; a key that is already used stays in the list too.
  TProfileAdp& AddCategory(std::string key, std::unique_ptr<TProfileAdp> category);

  // The categories in the order they were added.
  const std::vector<TCategoryEntry>& Categories() const { return categories_; }

  // The first category added under the key, or null.
  const TProfileAdp* FindCategory(const std::string& key) const;

 private:
  std::vector<TCategoryEntry> categories_;
  std::unordered_map<std::string, std::size_t> first_index_;
};

}  // namespace corvell
