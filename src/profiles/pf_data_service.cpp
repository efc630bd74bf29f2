/*
 * Reads the XML catalogue with pugixml. general.xml lists categories, each category lists profile
 * files by href, and each profile's codec choices point at codec files. A codec file supplies
 * default lists and values that a choice may override. TCatalogueReader walks this tree top-down.
 * The helpers throw TCatalogueFault for a missing file, element or attribute, and the loop over
 * categories, profiles or codec choices catches it, logs one line through OnLog and skips only
 * that entry. Codec files are parsed once per load and cached by path, failures included;
 * TPfDataService::Load turns any other exception into a logged false.
 */
#include "profiles/pf_data_service.h"

#include <filesystem>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <system_error>
#include <utility>

namespace corvell {

namespace {

// Starts every line this loader logs.
const char kLogPrefix[] = "Profile catalogue: ";

// A problem found in one catalogue file. It travels up to the entry (category, profile or
// codec choice) that holds it; that entry is skipped and the problem logged. It never leaves
// the loader.
struct TCatalogueFault {
  std::string File;
  std::string Problem;
};

// Recursive walk that joins PCDATA and CDATA in document order, descends into child elements and
// ignores comments and other node kinds. E.g. <a>x<b>y</b><!--c-->z</a> gives "xyz".
void AppendText(pugi::xml_node node, std::string& out) {
  for (pugi::xml_node child : node.children()) {
    switch (child.type()) {
      case pugi::node_pcdata:
      case pugi::node_cdata:
        out += child.value();
        break;
      case pugi::node_element:
        AppendText(child, out);
        break;
      default:
        break;
    }
  }
}

// The value of an element: all character data inside it.
std::string TextOf(pugi::xml_node node) {
  std::string text;
  AppendText(node, text);
  return text;
}

// Formats an element for messages, e.g. "<vcodec>".
std::string ElementName(pugi::xml_node node) {
  return std::string("<") + node.name() + ">";
}

// Only the first child of that name is used. Its absence is a fault blamed on file, and the
// catching caller skips the enclosing entry.
pugi::xml_node RequiredChild(pugi::xml_node parent, const char* name, const std::string& file) {
  pugi::xml_node child = parent.child(name);
  if (!child) {
    throw TCatalogueFault{file,
                          "missing element <" + std::string(name) + "> in " + ElementName(parent)};
  }
  return child;
}

// An attribute the file may leave out (the English texts: catalogues written before them still
// load); empty when it does.
std::string OptionalAttribute(pugi::xml_node node, const char* name) {
  // pugixml returns "" as the value of a missing attribute, so absence and an empty value read the
  // same.
  return node.attribute(name).value();
}

// Presence is checked, so an attribute written as empty is accepted and returns "".
std::string RequiredAttribute(pugi::xml_node node, const char* name, const std::string& file) {
  pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) {
    throw TCatalogueFault{
        file, "missing attribute \"" + std::string(name) + "\" of " + ElementName(node)};
  }
  return attribute.value();
}

// Elements that hold one child per item take every child element in document order,
// whatever its name. Comments and stray text are not items.
template <class Visit>
void ForEachElement(pugi::xml_node parent, Visit visit) {
  for (pugi::xml_node child : parent.children()) {
    if (child.type() == pugi::node_element) visit(child);
  }
}

// Turns a pugixml failure into a fault that carries the library's description; the byte offset is
// added only when the failure lies inside the file's content.
void LoadDocument(pugi::xml_document& doc, const std::string& path) {
  const pugi::xml_parse_result result = doc.load_file(path.c_str());
  if (!result) {
    std::string problem = std::string("cannot be read: ") + result.description();
    if (result.status != pugi::status_file_not_found && result.status != pugi::status_io_error &&
        result.status != pugi::status_out_of_memory) {
      problem += " at offset " + std::to_string(result.offset);
    }
    throw TCatalogueFault{path, std::move(problem)};
  }
  // Callers use document_element() without further checks once this returns.
  if (!doc.document_element()) throw TCatalogueFault{path, "has no root element"};
}

// One parameter of a codec choice that the profile may override (size, bitrate, frame rate,
// sample rate). Lists come from the override only when it brings all of them itself;
// otherwise from the codec file's element.
struct TParam {
  // Tells the caller whether to call the matching Set...Items setter; when false, the codec's
  // lists keep their defaults.
  bool HasLists = false;
  std::string Items, ItemData;
  // DefValue comes only from the codec file; Value is what the choice starts with.
  std::string Value, DefValue;
};

// Covers three cases: an override with its own lists, an override taking its lists from the codec
// element, or the codec element alone. E.g. a frame_rate override with items but no item_data
// takes both lists from own, while its own text still becomes Value.
TParam ReadParam(pugi::xml_node override_node, pugi::xml_node own, bool with_item_data,
                 const std::string& codec_file) {
  TParam param;
  auto take_own_lists = [&] {
    param.HasLists = true;
    param.Items = RequiredAttribute(own, "items", codec_file);
    // These attributes are required on own, so a codec element that lacks them drops the whole
    // choice.
    if (with_item_data) param.ItemData = RequiredAttribute(own, "item_data", codec_file);
  };
  if (override_node) {
    const pugi::xml_attribute items = override_node.attribute("items");
    const pugi::xml_attribute item_data = override_node.attribute("item_data");
    if (items && (!with_item_data || item_data)) {
      param.HasLists = true;
      param.Items = items.value();
      if (with_item_data) param.ItemData = item_data.value();
    } else if (own) {
      take_own_lists();
    }
    param.Value = TextOf(override_node);  // DefValue stays empty: the profile overrides it
  } else if (own) {
    take_own_lists();
    param.DefValue = TextOf(own);
    param.Value = param.DefValue;
  }
  // With neither node present, every field is empty and HasLists is false.
  return param;
}

// Names a choice in messages by its quoted name attribute, e.g. name="hq" gives "\"hq\"", or by
// its element name, e.g. "<item>", when it has none.
std::string ChoiceLabel(pugi::xml_node choice) {
  const pugi::xml_attribute name = choice.attribute("name");
  return name ? "\"" + std::string(name.value()) + "\"" : ElementName(choice);
}

// Holds the state of one load: the folder every href is joined to, a reference to the caller's log
// hook, the TGeneral being filled and the codec-file cache. Because log_ is a reference, the
// reader must not outlive the hook, which is why Load keeps it local.
class TCatalogueReader {
 public:
  TCatalogueReader(std::string folder, const TPfDataService::TLogProc& log, TGeneral& general)
      : folder_(std::move(folder)), log_(log), general_(general) {}

  bool ReadAll(const std::string& file);

 private:
  // Either a parsed document or the problem text. A broken codec file is therefore read once but
  // reported for each choice that uses it.
  struct TCachedDocument {
    std::unique_ptr<pugi::xml_document> Doc;
    std::string Problem;  // why the file could not be used; empty when Doc is good
  };

  void Report(const TCatalogueFault& fault, const std::string& consequence) const;
  void ReadCategory(pugi::xml_node node, const std::string& file);
  std::unique_ptr<TProfile> ReadProfile(const std::string& path);
  std::unique_ptr<TVideoCodc> ReadVideoChoice(pugi::xml_node choice,
                                              const std::string& profile_file);
  std::unique_ptr<TAudioCodc> ReadAudioChoice(pugi::xml_node choice,
                                              const std::string& profile_file);
  pugi::xml_node CodecElement(const std::string& path, const char* name);

  std::string folder_;
  const TPfDataService::TLogProc& log_;
  TGeneral& general_;
  // Codec files are shared by many choices; each is parsed once per load.
  std::map<std::string, TCachedDocument> codec_documents_;
};

// Each message reads prefix, file, ": ", problem, "; " and then the consequence for the entry.
void TCatalogueReader::Report(const TCatalogueFault& fault, const std::string& consequence) const {
  if (!log_) return;
  try {
    log_(kLogPrefix + fault.File + ": " + fault.Problem + "; " + consequence);
  } catch (...) {
    // A failing log sink must not stop the catalogue from loading.
  }
}

// Only faults in general.xml itself end the load with false. Faults below it are caught in the
// category and codec-choice loops.
bool TCatalogueReader::ReadAll(const std::string& file) {
  const std::string path = folder_ + file;
  pugi::xml_document doc;
  try {
    LoadDocument(doc, path);
  } catch (const TCatalogueFault& fault) {
    Report(fault, "no profiles loaded");
    return false;
  }
  const pugi::xml_node root = doc.document_element();
  // A missing <name> is only logged; the catalogue keeps the name TGeneral already had, and
  // loading goes on.
  if (const pugi::xml_node name = root.child("name")) {
    general_.SetName(TextOf(name));
  } else {
    Report({path, "missing element <name> in " + ElementName(root)},
           "catalogue name left as \"" + general_.Name + "\"");
  }
  const pugi::xml_node catalog = root.child("catalog");
  if (!catalog) {
    Report({path, "missing element <catalog> in " + ElementName(root)}, "no profiles loaded");
    return false;
  }
  // Every child element of <catalog> is a category, whatever its tag; path (folder plus file) is
  // the name used in messages.
  ForEachElement(catalog, [&](pugi::xml_node category) { ReadCategory(category, path); });
  return true;
}

// The category is added only once its three required attributes are read. A failing profile drops
// just itself, so a category whose profiles all fail is still added, empty.
void TCatalogueReader::ReadCategory(pugi::xml_node node, const std::string& file) {
  auto category = std::make_unique<TProfileAdp>();
  try {
    category->Name = RequiredAttribute(node, "name", file);
    category->Icon = RequiredAttribute(node, "icon", file);
    category->ViewName = RequiredAttribute(node, "viewname", file);
    category->ViewNameEn = OptionalAttribute(node, "viewname_en");
  } catch (const TCatalogueFault& fault) {
    Report(fault, "category skipped");
    return;
  }
  // Each child element is a profile reference whose href is joined to folder_.
  ForEachElement(node, [&](pugi::xml_node reference) {
    try {
      const std::string href = RequiredAttribute(reference, "href", file);
      category->Profiles.push_back(ReadProfile(folder_ + href));
    } catch (const TCatalogueFault& fault) {
      Report(fault, "profile skipped");
    }
  });
  // The key is copied first because category is moved in the same call, and the order in which
  // arguments are evaluated is unspecified.
  std::string key = category->Name;
  general_.AddCategory(std::move(key), std::move(category));
}

// A fault in the profile's own fields propagates and drops the whole profile. Faults inside single
// codec choices are caught here and drop only that choice.
std::unique_ptr<TProfile> TCatalogueReader::ReadProfile(const std::string& path) {
  pugi::xml_document doc;
  LoadDocument(doc, path);
  const pugi::xml_node root = doc.document_element();

  auto profile = std::make_unique<TProfile>();
  profile->UniqueId = RequiredAttribute(root, "unique_id", path);
  // Each text element may carry its English text in an "en" attribute.
  const pugi::xml_node name = RequiredChild(root, "name", path);
  const pugi::xml_node full_name = RequiredChild(root, "full_name", path);
  const pugi::xml_node desc = RequiredChild(root, "desc", path);
  profile->Name = TextOf(name);
  profile->NameEn = OptionalAttribute(name, "en");
  profile->FullName = TextOf(full_name);
  profile->FullNameEn = OptionalAttribute(full_name, "en");
  profile->Desc = TextOf(desc);
  profile->DescEn = OptionalAttribute(desc, "en");
  profile->Icon = TextOf(RequiredChild(root, "icon", path));
  profile->Catalog = TextOf(RequiredChild(root, "catalog", path));
  const pugi::xml_node ext_name = RequiredChild(root, "ext_name", path);
  // The items attribute is required; the element's text then picks the current extension.
  profile->SetExtNames(RequiredAttribute(ext_name, "items", path));
  profile->ExtName = TextOf(ext_name);

  // <vcodec> is optional, but when present its default attribute is required. It names a choice
  // that DefaultVideoCodec() looks up by Name and finds only if that choice loaded.
  if (const pugi::xml_node vcodec = root.child("vcodec")) {
    profile->DefaultVCodec = RequiredAttribute(vcodec, "default", path);
    ForEachElement(vcodec, [&](pugi::xml_node choice) {
      try {
        profile->VideoCodecs.push_back(ReadVideoChoice(choice, path));
      } catch (const TCatalogueFault& fault) {
        Report(fault, "video codec choice " + ChoiceLabel(choice) + " of " + path + " skipped");
      }
    });
  }
  if (const pugi::xml_node acodec = root.child("acodec")) {
    profile->DefaultACodec = RequiredAttribute(acodec, "default", path);
    ForEachElement(acodec, [&](pugi::xml_node choice) {
      try {
        profile->AudioCodecs.push_back(ReadAudioChoice(choice, path));
      } catch (const TCatalogueFault& fault) {
        Report(fault, "audio codec choice " + ChoiceLabel(choice) + " of " + path + " skipped");
      }
    });
  }
  // Only the element's presence is recorded; its content is not read here.
  if (root.child("metadata")) profile->Metadata = std::make_unique<TMetadata>();
  return profile;
}

pugi::xml_node TCatalogueReader::CodecElement(const std::string& path, const char* name) {
  // try_emplace inserts an empty entry on first use, so each path is loaded once whether it
  // succeeds or not. Later calls reuse the document or throw the stored problem again.
  auto [it, inserted] = codec_documents_.try_emplace(path);
  TCachedDocument& cached = it->second;
  if (inserted) {
    auto doc = std::make_unique<pugi::xml_document>();
    try {
      LoadDocument(*doc, path);
      cached.Doc = std::move(doc);
    } catch (const TCatalogueFault& fault) {
      cached.Problem = fault.Problem;
    }
  }
  if (!cached.Doc) throw TCatalogueFault{path, cached.Problem};
  // The named root child (vcodec or acodec) is required; without it the current choice is dropped.
  return RequiredChild(cached.Doc->document_element(), name, path);
}

std::unique_ptr<TVideoCodc> TCatalogueReader::ReadVideoChoice(pugi::xml_node choice,
                                                              const std::string& profile_file) {
  auto codec = std::make_unique<TVideoCodc>();
  // The codec file is resolved and read before the other fields, so an unreadable file drops the
  // choice early.
  const std::string codec_file = folder_ + RequiredAttribute(choice, "href", profile_file);
  codec->Name = RequiredAttribute(choice, "name", profile_file);
  const pugi::xml_node v = CodecElement(codec_file, "vcodec");

  // A video choice may override the codec string; otherwise the codec file's <codec> is required.
  if (const pugi::xml_node codec_override = choice.child("codec")) {
    codec->Codec = TextOf(codec_override);
  } else {
    codec->Codec = TextOf(RequiredChild(v, "codec", codec_file));
  }

  // Size and frame rate carry item_data lists and bitrate does not; when there are no lists, the
  // setter is not called.
  TParam size = ReadParam(choice.child("size"), v.child("size"), true, codec_file);
  if (size.HasLists) codec->SetSizeItems(size.Items, size.ItemData);
  codec->Size = std::move(size.Value);
  codec->DefSize = std::move(size.DefValue);

  TParam bitrate = ReadParam(choice.child("bitrate"), v.child("bitrate"), false, codec_file);
  if (bitrate.HasLists) codec->SetBitrateItems(bitrate.Items);
  codec->Bitrate = std::move(bitrate.Value);
  codec->DefBitrate = std::move(bitrate.DefValue);

  TParam rate = ReadParam(choice.child("frame_rate"), v.child("frame_rate"), true, codec_file);
  if (rate.HasLists) codec->SetFrameRateItems(rate.Items, rate.ItemData);
  codec->FrameRate = std::move(rate.Value);
  codec->DefFrameRate = std::move(rate.DefValue);

  // These settings come only from the codec file, with no per-choice override. Each is optional,
  // but when present its list attributes are required.
  if (const pugi::xml_node zoom = v.child("zoom")) {
    codec->SetZoomItems(RequiredAttribute(zoom, "items", codec_file),
                        RequiredAttribute(zoom, "item_data", codec_file));
    codec->Zoom = TextOf(zoom);
  }
  if (const pugi::xml_node aspect = v.child("aspect")) {
    codec->SetAspectItems(RequiredAttribute(aspect, "items", codec_file),
                          RequiredAttribute(aspect, "item_data", codec_file));
    codec->Aspect = TextOf(aspect);
  }
  if (const pugi::xml_node level = v.child("level")) {
    codec->SetLevelItems(RequiredAttribute(level, "items", codec_file));
    codec->Level = TextOf(level);
  }
  if (const pugi::xml_node same_quality = v.child("same_quality")) {
    // Any non-empty text sets the flag, whatever it says; an empty element sets false, and an
    // absent one leaves the field as it was.
    codec->SameQuality = !TextOf(same_quality).empty();
  }
  if (const pugi::xml_node pass = v.child("pass")) codec->Pass = !TextOf(pass).empty();
  return codec;
}

std::unique_ptr<TAudioCodc> TCatalogueReader::ReadAudioChoice(pugi::xml_node choice,
                                                              const std::string& profile_file) {
  auto codec = std::make_unique<TAudioCodc>();
  const std::string codec_file = folder_ + RequiredAttribute(choice, "href", profile_file);
  codec->Name = RequiredAttribute(choice, "name", profile_file);
  const pugi::xml_node a = CodecElement(codec_file, "acodec");
  // Audio choices cannot override the codec itself.
  codec->Codec = TextOf(RequiredChild(a, "codec", codec_file));

  TParam bitrate = ReadParam(choice.child("bitrate"), a.child("bitrate"), false, codec_file);
  if (bitrate.HasLists) codec->SetBitrateItems(bitrate.Items);
  codec->Bitrate = std::move(bitrate.Value);
  codec->DefBitrate = std::move(bitrate.DefValue);

  // The sample rate has no item_data list, unlike the video frame rate.
  TParam rate = ReadParam(choice.child("sample_rate"), a.child("sample_rate"), false, codec_file);
  if (rate.HasLists) codec->SetSampleRateItems(rate.Items);
  codec->SampleRate = std::move(rate.Value);
  codec->DefSampleRate = std::move(rate.DefValue);

  if (const pugi::xml_node channels = a.child("channels")) {
    codec->SetChannelsItems(RequiredAttribute(channels, "items", codec_file),
                            RequiredAttribute(channels, "item_data", codec_file));
    // Channels fills both DefChannels and Channels, whereas cbrorvbr and vbrquality set only the
    // current value.
    codec->DefChannels = TextOf(channels);
    codec->Channels = codec->DefChannels;
  }
  if (const pugi::xml_node cbr_or_vbr = a.child("cbrorvbr")) {
    codec->SetCbrOrVbrItems(RequiredAttribute(cbr_or_vbr, "items", codec_file));
    codec->CbrOrVbr = TextOf(cbr_or_vbr);
  }
  if (const pugi::xml_node vbr_quality = a.child("vbrquality")) {
    codec->SetVbrQualityItems(RequiredAttribute(vbr_quality, "items", codec_file));
    codec->VbrQuality = TextOf(vbr_quality);
  }
  return codec;
}

}  // namespace

std::string CurrentDirWithSlash() {
  std::error_code error;
  std::string dir = std::filesystem::current_path(error).string();
  // Falls back to "./" when the directory cannot be read, so the result always ends with '/'.
  if (error || dir.empty()) return "./";
  if (dir.back() != '/') dir += '/';
  return dir;
}

TPfDataService::TPfDataService() : AppDir(CurrentDirWithSlash()) {}

bool TPfDataService::Load(const std::string& Folder, const std::string& File) {
  // E.g. AppDir "/opt/c/" and Folder "Profile" become "/opt/c/Profile/". An empty Folder gets no
  // slash added, so hrefs join straight onto AppDir.
  std::string folder = AppDir + Folder;
  if (!Folder.empty() && folder.back() != '/') folder += '/';
  try {
    // The reader refers to OnLog, so OnLog must stay unchanged for the whole call; the adapter
    // clears it only after Load returns.
    TCatalogueReader reader(std::move(folder), OnLog, General);
    return reader.ReadAll(File);
  } catch (const std::exception& error) {
    if (OnLog) {
      try {
        OnLog(std::string(kLogPrefix) + "loading stopped: " + error.what());
      } catch (...) {
      }
    }
  } catch (...) {
  }
  return false;
}

}  // namespace corvell
