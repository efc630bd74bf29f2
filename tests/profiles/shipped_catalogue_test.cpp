// Checks the catalogue that corvell ships (data/Profile) against the system's media libraries.
// Each choice, with each of its values, is taken into a list entry the way the parameter panes
// take it; the task builder turns the entry into the task's output options, and those options
// must open their encoders and their container. The zAzi choices stay within what the tablet
// plays.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/parseutils.h>
}

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "jobs/entry_values.h"
#include "jobs/list_item.h"
#include "jobs/param_editor.h"
#include "jobs/task_builder.h"
#include "profiles/pf_data_service.h"

namespace corvell {
namespace {

using ::testing::IsEmpty;

// ---- the catalogue, loaded once

struct Shipped {
  // The catalogue is read from the source tree's data directory, and every line the service logs
  // is kept, so a test can require that loading logged nothing.
  Shipped() {
    service.AppDir = CORVELL_SOURCE_DIR "/data/";
    service.OnLog = [this](const std::string& line) { log.push_back(line); };
    loaded = service.Load("Profile/", "general.xml");
  }
  TPfDataService service;
  std::vector<std::string> log;
  bool loaded = false;
};

const Shipped& Catalogue() {
  // A function-local static is built on the first call and shared by every test in the run, so the
  // catalogue is parsed only once.
  static const Shipped shipped;
  return shipped;
}

template <class Visit>
void ForEachProfile(Visit visit) {
  // Visits categories in catalogue order and, within each category, its profiles in order, passing
  // the owning category along with each profile.
  for (const auto& entry : Catalogue().service.General.Categories()) {
    for (const auto& profile : entry.Category->Profiles) visit(*entry.Category, *profile);
  }
}

// The current value followed by every list value.
std::vector<std::string> AllValues(const std::string& current, const TStringList& list) {
  // The current value comes first and may also appear in the list; the checks only test each
  // value, so a repeat does no harm.
  std::vector<std::string> values{current};
  values.insert(values.end(), list.begin(), list.end());
  return values;
}

// Whether catalogue texts read as the task builder reads them.
bool IsFrameSize(const std::string& text) {
  return TFrameSize::Parse(text).has_value();
}
bool IsBitrate(const std::string& text) {
  // The default of -1 makes text that cannot be read fail the check, the same as a zero or
  // negative bitrate.
  return BitrateFromText(text, -1) > 0;
}
bool IsPositive(const std::string& text) {
  // The same -1 default as for bitrates: text that cannot be read counts as not positive.
  return IntOrDefault(text, -1) > 0;
}
// A frame rate is handed to the engine as text, which reads it with the library.
bool IsFrameRate(const std::string& text, AVRational* rate = nullptr) {
  AVRational parsed{0, 1};
  // Empty text is rejected before the library is asked. The library also accepts ratios such as
  // "30000/1001".
  if (text.empty() || av_parse_video_rate(&parsed, text.c_str()) < 0) return false;
  // The parsed rate is written out only on success, so a caller's default stays in place when
  // parsing fails.
  if (rate) *rate = parsed;
  return true;
}

// ---- entries and tasks, built as the windows build them

// A stand-in for the source when a choice keeps the source's size.
constexpr char kSourceSize[] = "640x480";

// One pick in a parameter list: the list and the item's index.
using Pick = std::pair<TParamList, int>;

// An entry that took `profile` (its default choices, as the list applies a profile), then the
// picks in order, as the user makes them in the panes.
std::unique_ptr<TListItem> Entry(const TProfile& profile, const std::vector<Pick>& picks = {}) {
  auto item = std::make_unique<TListItem>();
  // The file fields are filled before the profile is applied, so the entry looks like a real
  // source file when the profile's choices are taken in.
  item->Info().FileName = "source.mp4";
  item->Info().FilePath = "/nowhere/source.mp4";
  item->Info().VideoSize = kSourceSize;
  item->ApplyProfile(&profile);
  // Picks are applied in the given order; the callers put a codec pick first, so later picks index
  // into the lists of that codec choice.
  for (const auto& [list, index] : picks) ChooseItem(list, item->Info(), index);
  return item;
}

// How many items a list offers for the entry.
int ItemCount(const TListItem& item, TParamList list) {
  // Counts the items the pane would show for this entry in its current state, so the count depends
  // on the picks already made.
  return int(ShowChoice(list, &item.Info()).Items.size());
}

// Every index of `list` for the entry, or one -1 (no pick) when the list is empty.
std::vector<int> Indexes(const TListItem& item, TParamList list) {
  std::vector<int> indexes;
  for (int i = 0; i < ItemCount(item, list); ++i) indexes.push_back(i);
  // The -1 placeholder lets a caller's loop still run once when the list is empty; With then drops
  // it, leaving the default in place.
  if (indexes.empty()) indexes.push_back(-1);
  return indexes;
}

std::vector<Pick> With(std::vector<Pick> picks, TParamList list, int index) {
  // The picks are taken by value and extended as a copy; a negative index leaves them unchanged,
  // meaning "keep the default".
  if (index >= 0) picks.push_back({list, index});
  return picks;
}

// The picks alone, then with each item of each of `lists` picked in turn, one list at a time.
std::vector<std::vector<Pick>> EachItemInTurn(const TProfile& profile,
                                              const std::vector<Pick>& picks,
                                              std::initializer_list<TParamList> lists) {
  // Item counts come from an entry that already holds the picks, so each list is counted under the
  // chosen codec.
  const auto entry = Entry(profile, picks);
  std::vector<std::vector<Pick>> tries = {picks};
  for (TParamList list : lists) {
    // Each list is varied alone, not combined. Example: 3 sample rates and 2 channel counts give 1
    // + 3 + 2 = 6 tries.
    for (int i = 0; i < ItemCount(*entry, list); ++i) tries.push_back(With(picks, list, i));
  }
  return tries;
}

// The task's output options, from the task builder.
TOutputOptions Built(const TListItem& item) {
  TTaskBuildContext context;
  // A fixed output directory; only the file name's extension and the options matter to the checks.
  context.OutputDir = "/nowhere";
  return item.BuildOutputOptions(context);
}

// ---- media library helpers

struct CodecContextFree {
  // The library call takes a pointer to the pointer, so it is given the deleter's local copy.
  void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;

struct FormatContextFree {
  void operator()(AVFormatContext* ctx) const {
    // Only contexts opened by WriteHeader have a memory output. Its buffer must be taken back with
    // avio_close_dyn_buf and freed, and pb cleared, because avformat_free_context does not close
    // the output itself.
    if (ctx->pb) {
      uint8_t* buffer = nullptr;
      avio_close_dyn_buf(ctx->pb, &buffer);
      av_free(buffer);
      ctx->pb = nullptr;
    }
    avformat_free_context(ctx);
  }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextFree>;

std::string ErrorText(int code) {
  // Zero-filled so that the text is terminated even if the library writes nothing.
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The container the engine writes for the options: a disc target's muxer where the task builder
// set a target, else the one the output name's extension selects.
const AVOutputFormat* ContainerOf(const TOutputOptions& o) {
  // Index 0 is unused; Target 1, 2 and 3 select the "vcd", "svcd" and "dvd" muxers.
  static const char* const kTargets[] = {nullptr, "vcd", "svcd", "dvd"};
  if (o.Target >= 1 && o.Target <= 3) return av_guess_format(kTargets[o.Target], nullptr, nullptr);
  // Any other Target falls back to the muxer matched by the output file name; this gives null when
  // nothing matches.
  return av_guess_format(nullptr, o.FileName.c_str(), nullptr);
}

// The encoder the engine uses: the one named, or the container's own where none is named.
const AVCodec* EncoderOf(const std::string& name, AVCodecID containerDefault) {
  // An empty encoder name means the container's default codec ID for that media type.
  return name.empty() ? avcodec_find_encoder(containerDefault)
                      : avcodec_find_encoder_by_name(name.c_str());
}

CodecContextPtr OpenVideoEncoder(const TOutputOptions& o, const AVOutputFormat* format,
                                 std::string& error) {
  // Checks run in order: encoder, frame size, frame rate. The first failure sets the error text
  // and stops.
  const AVCodec* codec = EncoderOf(o.VideoCodec, format->video_codec);
  if (!codec) {
    error = "no encoder";
    return nullptr;
  }
  const std::optional<TFrameSize> size = TFrameSize::Parse(o.FrameSize);
  if (!size) {
    error = "frame size \"" + o.FrameSize + "\"";
    return nullptr;
  }
  const int width = size->Width, height = size->Height;
  // No frame rate leaves the engine's 25.
  AVRational rate{25, 1};
  if (!o.FrameRate.empty() && !IsFrameRate(o.FrameRate, &rate)) {
    error = "frame rate \"" + o.FrameRate + "\"";
    return nullptr;
  }
  // On every later failure the unique_ptr frees the context as the function returns null.
  CodecContextPtr ctx(avcodec_alloc_context3(codec));
  ctx->width = width;
  ctx->height = height;
  ctx->bit_rate = o.VideoBitrate;
  ctx->framerate = rate;
  // The time base is the reciprocal of the frame rate: 30000/1001 gives 1001/30000, and the
  // default 25/1 gives 1/25.
  ctx->time_base = AVRational{rate.den, rate.num};
  // Takes the first pixel format the encoder lists, or yuv420p when the encoder lists none.
  ctx->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
  ctx->sample_aspect_ratio = AVRational{1, 1};
  // Containers that need global headers get the flag before the encoder opens, since the encoder
  // reads it when it opens.
  if (format->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int result = avcodec_open2(ctx.get(), codec, nullptr);
  if (result < 0) {
    error = ErrorText(result);
    return nullptr;
  }
  return ctx;
}

CodecContextPtr OpenAudioEncoder(const TOutputOptions& o, const AVOutputFormat* format,
                                 std::string& error) {
  const AVCodec* codec = EncoderOf(o.AudioCodec, format->audio_codec);
  if (!codec) {
    error = "no encoder";
    return nullptr;
  }
  CodecContextPtr ctx(avcodec_alloc_context3(codec));
  ctx->sample_rate = o.AudioSampleRate;
  // Uses the library's default layout for the requested channel count.
  av_channel_layout_default(&ctx->ch_layout, o.AudioChannels);
  ctx->bit_rate = o.AudioBitrate;
  // Takes the first sample format the encoder lists, or S16 when it lists none.
  ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  // One tick per sample: 44100 Hz gives a time base of 1/44100.
  ctx->time_base = AVRational{1, ctx->sample_rate};
  if (format->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int result = avcodec_open2(ctx.get(), codec, nullptr);
  if (result < 0) {
    error = ErrorText(result);
    return nullptr;
  }
  return ctx;
}

// Writes the container header for the given encoders into memory.
std::string WriteHeader(const AVOutputFormat* format,
                        const std::vector<AVCodecContext*>& encoders) {
  // Returns an empty string on success and a message otherwise; callers compare the result with
  // "".
  AVFormatContext* raw = nullptr;
  int result = avformat_alloc_output_context2(&raw, format, nullptr, nullptr);
  if (result < 0) return "cannot create the container: " + ErrorText(result);
  FormatContextPtr ctx(raw);
  // One stream per encoder, in the order given, with parameters and timing copied from the opened
  // encoder contexts.
  for (AVCodecContext* encoder : encoders) {
    AVStream* stream = avformat_new_stream(ctx.get(), nullptr);
    if (!stream) return "cannot add a stream";
    avcodec_parameters_from_context(stream->codecpar, encoder);
    stream->time_base = encoder->time_base;
    stream->avg_frame_rate = encoder->framerate;
  }
  // Formats flagged AVFMT_NOFILE write through no I/O context, so they get no memory buffer and pb
  // stays null for the deleter.
  if (!(format->flags & AVFMT_NOFILE)) {
    result = avio_open_dyn_buf(&ctx->pb);
    if (result < 0) return "cannot open memory output: " + ErrorText(result);
  }
  // Only the header is written; no packets or trailer follow, and the deleter frees the context
  // and its buffer on every return path.
  result = avformat_write_header(ctx.get(), nullptr);
  if (result < 0) return "header refused: " + ErrorText(result);
  return "";
}

// What a built task writes, for the messages.
std::string Describe(const TProfile& profile, const TOutputOptions& o) {
  // Example shape: "id -> .mp4 [codec WxH bitrate rate] [codec bitrate rate Hz n ch]". The
  // extension keeps its dot, and empty fields leave double spaces.
  return profile.UniqueId + " -> " + std::filesystem::path(o.FileName).extension().string() + " [" +
         o.VideoCodec + " " + o.FrameSize + " " + std::to_string(o.VideoBitrate) + " " +
         o.FrameRate + "] [" + o.AudioCodec + " " + std::to_string(o.AudioBitrate) + " " +
         std::to_string(o.AudioSampleRate) + " Hz " + std::to_string(o.AudioChannels) + " ch]";
}

// ---- tests

class ShippedCatalogueTest : public ::testing::Test {
 protected:
  // Silences the library's log output globally for the whole suite, since opening many encoders
  // would otherwise flood the test output.
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }
};

TEST_F(ShippedCatalogueTest, LoadsWithoutProblemsAndOffersTheExpectedProfiles) {
  ASSERT_TRUE(Catalogue().loaded);
  EXPECT_THAT(Catalogue().log, IsEmpty());
  const TGeneral& general = Catalogue().service.General;

  std::set<std::string> keys;
  for (const auto& entry : general.Categories()) {
    // Category keys must be unique, must contain no comma, and must have an icon that reads as a
    // non-negative number.
    EXPECT_TRUE(keys.insert(entry.Key).second) << "duplicate category " << entry.Key;
    EXPECT_EQ(entry.Key.find(','), std::string::npos) << "category keys are split at commas";
    EXPECT_GE(IntOrDefault(entry.Category->Icon, -1), 0) << entry.Key;
  }

  auto extensions_of = [&](const char* key) {
    std::multiset<std::string> extensions;
    // A missing category yields an empty multiset, so the inclusion check below fails instead of
    // crashing.
    const TProfileAdp* category = general.FindCategory(key);
    if (category) {
      for (const auto& profile : category->Profiles) extensions.insert(profile->ExtName);
    }
    return extensions;
  };
  auto includes = [](const std::multiset<std::string>& all, std::multiset<std::string> wanted) {
    // std::includes counts multiplicity on sorted ranges, so wanting "mp4" three times requires at
    // least three mp4 profiles in the category.
    return std::includes(all.begin(), all.end(), wanted.begin(), wanted.end());
  };
  EXPECT_TRUE(includes(extensions_of("zAzi"), {"mp4", "mp4", "mp4", "m4a", "mp3"}));
  // The disc profiles (VCD, SVCD, DVD) write MPEG program streams, ".mpg" like MPEG-1 and -2.
  EXPECT_TRUE(includes(extensions_of("video"), {"avi", "avi", "mpg", "mpg", "mpg", "mpg", "mpg",
                                                "flv", "wmv", "mkv", "mov", "3gp", "rm"}));
  EXPECT_TRUE(includes(extensions_of("audio"),
                       {"mp3", "aac", "m4a", "wav", "flac", "ogg", "wma", "ac3", "mp2"}));

  // The names the task builder looks for.
  std::set<std::string> names;
  ForEachProfile([&](const TProfileAdp&, const TProfile& profile) {
    names.insert(profile.Name);
    // These four profiles must offer exactly the choice names PAL and NTSC. Because the names are
    // gathered into a set, a repeated name still passes.
    if (profile.Name == "MPEG-2" || profile.Name == "VCD" || profile.Name == "SVCD" ||
        profile.Name == "DVD") {
      std::set<std::string> choices;
      for (const auto& choice : profile.VideoCodecs) choices.insert(choice->Name);
      EXPECT_EQ(choices, (std::set<std::string>{"PAL", "NTSC"})) << profile.UniqueId;
    }
  });
  // Every one of these profile names must appear somewhere in the catalogue.
  for (const char* name : {"DivX", "MPEG-1", "MPEG-2", "VCD", "SVCD", "DVD"}) {
    EXPECT_TRUE(names.count(name)) << name;
  }

  // The catalogue exercises the optional parts of its format.
  bool metadata = false, two_extensions = false, own_size_lists = false, same_quality = false;
  // Each flag becomes true once any profile uses that optional part, so each part must appear at
  // least once in the whole catalogue.
  ForEachProfile([&](const TProfileAdp&, const TProfile& profile) {
    metadata |= profile.Metadata != nullptr;
    two_extensions |= profile.ExtNames.size() >= 2;
    for (const auto& choice : profile.VideoCodecs) {
      // A choice with no default size but with its own size list.
      own_size_lists |= choice->DefSize.empty() && !choice->SizeItemData.empty();
      same_quality |= choice->SameQuality;
    }
  });
  EXPECT_TRUE(metadata && two_extensions && own_size_lists && same_quality);
}

// The English windows and corvell-cli show the catalogue in English: every category and profile
// carries English texts, and none of them is left in Chinese.
TEST_F(ShippedCatalogueTest, EveryCategoryAndProfileHasEnglishTexts) {
  auto english = [](const std::string& text) {
    // A text counts as English when it is non-empty and every byte is ASCII, below 0x80.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x80;
    });
  };
  for (const auto& entry : Catalogue().service.General.Categories()) {
    EXPECT_TRUE(english(entry.Category->ViewNameEn))
        << entry.Key << ": " << entry.Category->ViewNameEn;
  }
  ForEachProfile([&](const TProfileAdp&, const TProfile& profile) {
    SCOPED_TRACE(profile.UniqueId);
    EXPECT_TRUE(english(profile.DisplayName(true))) << profile.DisplayName(true);
    EXPECT_TRUE(english(profile.FullNameEn)) << profile.FullNameEn;
    EXPECT_TRUE(english(profile.DescEn)) << profile.DescEn;
  });
}

TEST_F(ShippedCatalogueTest, ValuesAreConsistentWithTheirLists) {
  std::set<std::string> unique_ids;
  ForEachProfile([&](const TProfileAdp& category, const TProfile& profile) {
    SCOPED_TRACE(profile.UniqueId);
    // Unique IDs must be unique across the whole catalogue, and each profile's Catalog field must
    // name the category that holds it.
    EXPECT_TRUE(unique_ids.insert(profile.UniqueId).second);
    EXPECT_EQ(profile.Catalog, category.Name);
    EXPECT_THAT(profile.ExtNames, ::testing::Contains(profile.ExtName));
    // A profile must offer at least one video or audio choice, and each non-empty side must
    // resolve its default choice.
    EXPECT_FALSE(profile.VideoCodecs.empty() && profile.AudioCodecs.empty());
    if (!profile.VideoCodecs.empty()) {
      EXPECT_NE(profile.DefaultVideoCodec(), nullptr);
    }
    if (!profile.AudioCodecs.empty()) {
      EXPECT_NE(profile.DefaultAudioCodec(), nullptr);
    }

    auto in_list = [](const std::string& value, const TStringList& list) {
      // An empty list accepts any current value.
      return list.empty() || std::find(list.begin(), list.end(), value) != list.end();
    };
    for (const auto& v : profile.VideoCodecs) {
      SCOPED_TRACE(v->Name);
      // Each display list must pair one to one with its data list.
      EXPECT_EQ(v->SizeItems.size(), v->SizeItemData.size());
      EXPECT_EQ(v->FrameRateItems.size(), v->FrameRateItemData.size());
      EXPECT_EQ(v->AspectItems.size(), v->AspectItemData.size());
      EXPECT_EQ(v->ZoomItems.size(), v->ZoomItemData.size());
      EXPECT_TRUE(in_list(v->Size, v->SizeItemData)) << v->Size;
      EXPECT_TRUE(in_list(v->Bitrate, v->BitrateItems)) << v->Bitrate;
      EXPECT_TRUE(in_list(v->FrameRate, v->FrameRateItemData)) << v->FrameRate;
      EXPECT_TRUE(in_list(v->Aspect, v->AspectItemData)) << v->Aspect;
      for (const auto& size : AllValues(v->Size, v->SizeItemData)) {
        // The kIgnoreMe marker stands in for a size; every other size must parse as a frame size.
        EXPECT_TRUE(size == kIgnoreMe || IsFrameSize(size)) << size;
      }
      for (const auto& bitrate : AllValues(v->Bitrate, v->BitrateItems)) {
        EXPECT_TRUE(IsBitrate(bitrate)) << bitrate;
      }
      for (const auto& rate : AllValues(v->FrameRate, v->FrameRateItemData)) {
        // An empty rate or the marker is allowed here; any other rate must parse.
        EXPECT_TRUE(rate.empty() || rate == kIgnoreMe || IsFrameRate(rate)) << rate;
      }
    }
    for (const auto& a : profile.AudioCodecs) {
      SCOPED_TRACE(a->Name);
      EXPECT_EQ(a->ChannelsItems.size(), a->ChannelsItemData.size());
      EXPECT_TRUE(in_list(a->Bitrate, a->BitrateItems)) << a->Bitrate;
      EXPECT_TRUE(in_list(a->SampleRate, a->SampleRateItems)) << a->SampleRate;
      EXPECT_TRUE(in_list(a->Channels, a->ChannelsItemData)) << a->Channels;
      for (const auto& bitrate : a->BitrateItems) EXPECT_TRUE(IsBitrate(bitrate)) << bitrate;
      for (const auto& rate : AllValues(a->SampleRate, a->SampleRateItems)) {
        EXPECT_TRUE(IsPositive(rate)) << rate;
      }
      for (const auto& count : AllValues(a->Channels, a->ChannelsItemData)) {
        EXPECT_TRUE(IsPositive(count)) << count;
      }
    }
  });
}

TEST_F(ShippedCatalogueTest, EveryCodecAndExtensionIsKnownToTheLibraries) {
  ForEachProfile([&](const TProfileAdp&, const TProfile& profile) {
    SCOPED_TRACE(profile.UniqueId);
    const auto entry = Entry(profile);
    // The extension pane must offer exactly the profile's extensions, in the same order.
    EXPECT_EQ(ShowChoice(TParamList::Extension, &entry->Info()).Items, profile.ExtNames);
    for (int i : Indexes(*entry, TParamList::Extension)) {
      // Each extension is picked in turn and built into a task, and the resulting file name must
      // select a container.
      const TOutputOptions o = Built(*Entry(profile, With({}, TParamList::Extension, i)));
      EXPECT_NE(ContainerOf(o), nullptr) << o.FileName;
    }
    for (const auto& v : profile.VideoCodecs) {
      const AVCodec* codec = avcodec_find_encoder_by_name(v->Codec.c_str());
      // ASSERT inside the lambda returns only from the lambda, so the remaining profiles are still
      // checked.
      ASSERT_NE(codec, nullptr) << "video encoder " << v->Codec;
      EXPECT_EQ(codec->type, AVMEDIA_TYPE_VIDEO) << v->Codec;
    }
    for (const auto& a : profile.AudioCodecs) {
      const AVCodec* codec = avcodec_find_encoder_by_name(a->Codec.c_str());
      ASSERT_NE(codec, nullptr) << "audio encoder " << a->Codec;
      EXPECT_EQ(codec->type, AVMEDIA_TYPE_AUDIO) << a->Codec;
    }
  });
}

TEST_F(ShippedCatalogueTest, EveryChoiceOpensItsEncoderWithEachOfItsValues) {
  ForEachProfile([&](const TProfileAdp&, const TProfile& profile) {
    // Builds the task for the picks and opens the matching encoder; a failed ASSERT here returns
    // only from this call.
    const auto open = [&](const std::vector<Pick>& picks, bool video) {
      const TOutputOptions o = Built(*Entry(profile, picks));
      const AVOutputFormat* format = ContainerOf(o);
      ASSERT_NE(format, nullptr) << o.FileName;
      std::string error;
      const CodecContextPtr ctx =
          video ? OpenVideoEncoder(o, format, error) : OpenAudioEncoder(o, format, error);
      EXPECT_TRUE(ctx) << Describe(profile, o) << ": " << error;
    };
    for (int vi = 0; vi < int(profile.VideoCodecs.size()); ++vi) {
      const std::vector<Pick> choice = {{TParamList::VideoCodec, vi}};
      // The entry holds the codec pick, so the lists below are counted for that choice.
      const auto entry = Entry(profile, choice);
      // Each size with each frame rate, then each bitrate, the other values at their defaults.
      for (int size : Indexes(*entry, TParamList::VideoSize)) {
        for (int rate : Indexes(*entry, TParamList::FrameRate)) {
          open(With(With(choice, TParamList::VideoSize, size), TParamList::FrameRate, rate), true);
        }
      }
      for (int bitrate : Indexes(*entry, TParamList::VideoBitrate)) {
        open(With(choice, TParamList::VideoBitrate, bitrate), true);
      }
    }
    for (int ai = 0; ai < int(profile.AudioCodecs.size()); ++ai) {
      const std::vector<Pick> choice = {{TParamList::AudioCodec, ai}};
      const auto entry = Entry(profile, choice);
      // Audio values are tried as the full product of bitrates, sample rates and channel counts.
      for (int bitrate : Indexes(*entry, TParamList::AudioBitrate)) {
        for (int rate : Indexes(*entry, TParamList::SampleRate)) {
          for (int channels : Indexes(*entry, TParamList::Channels)) {
            open(With(With(With(choice, TParamList::AudioBitrate, bitrate), TParamList::SampleRate,
                           rate),
                      TParamList::Channels, channels),
                 false);
          }
        }
      }
    }
  });
}

// Containers restrict sample rates and channel counts more than the encoders do, so each
// extension is tried with every pair of choices and with each audio rate and channel count.
TEST_F(ShippedCatalogueTest, EveryExtensionTakesEveryPairOfChoices) {
  ForEachProfile([&](const TProfileAdp&, const TProfile& profile) {
    const auto entry = Entry(profile);
    // -1 means no codec pick, so the default choice stays in place when a side has no choices.
    std::vector<int> videos = {-1}, audios = {-1};
    if (!profile.VideoCodecs.empty()) videos = Indexes(*entry, TParamList::VideoCodec);
    if (!profile.AudioCodecs.empty()) audios = Indexes(*entry, TParamList::AudioCodec);
    for (int ext : Indexes(*entry, TParamList::Extension)) {
      for (int vi : videos) {
        for (int ai : audios) {
          const std::vector<Pick> pair =
              With(With(With({}, TParamList::Extension, ext), TParamList::VideoCodec, vi),
                   TParamList::AudioCodec, ai);
          for (const std::vector<Pick>& picks :
               EachItemInTurn(profile, pair, {TParamList::SampleRate, TParamList::Channels})) {
            const TOutputOptions o = Built(*Entry(profile, picks));
            const std::string what = Describe(profile, o);
            const AVOutputFormat* format = ContainerOf(o);
            ASSERT_NE(format, nullptr) << what;
            std::string error;
            CodecContextPtr video, audio;
            std::vector<AVCodecContext*> encoders;
            // Encoders are opened only for the streams the task keeps. The contexts stay owned by
            // video and audio, which outlive the WriteHeader call.
            if (!o.DisableVideo) {
              video = OpenVideoEncoder(o, format, error);
              ASSERT_TRUE(video) << what << ": " << error;
              encoders.push_back(video.get());
            }
            if (!o.DisableAudio) {
              audio = OpenAudioEncoder(o, format, error);
              ASSERT_TRUE(audio) << what << ": " << error;
              encoders.push_back(audio.get());
            }
            // The container must accept the header for the opened encoders, video first, then
            // audio.
            EXPECT_EQ(WriteHeader(format, encoders), "") << what;
          }
        }
      }
    }
  });
}

TEST_F(ShippedCatalogueTest, ZAziChoicesStayWithinWhatTheTabletPlays) {
  const TProfileAdp* zazi = Catalogue().service.General.FindCategory("zAzi");
  ASSERT_NE(zazi, nullptr);
  ASSERT_FALSE(zazi->Profiles.empty());
  const std::set<std::string> video_extensions{"mp4", "m4v", "mov"};
  const std::set<std::string> audio_extensions{"mp3", "aac", "m4a"};

  for (const auto& owned : zazi->Profiles) {
    const TProfile& profile = *owned;
    SCOPED_TRACE(profile.UniqueId);
    const bool has_video = !profile.VideoCodecs.empty();
    for (const auto& ext : AllValues(profile.ExtName, profile.ExtNames)) {
      // Every extension must suit the tablet: video profiles need mp4, m4v or mov, and audio-only
      // profiles need mp3, aac or m4a.
      EXPECT_TRUE((has_video ? video_extensions : audio_extensions).count(ext)) << ext;
    }
    for (int vi = 0; vi < int(profile.VideoCodecs.size()); ++vi) {
      const TVideoCodc& v = *profile.VideoCodecs[size_t(vi)];
      SCOPED_TRACE(v.Name);
      const bool h264 = v.Codec == "libx264";
      ASSERT_TRUE(h264 || v.Codec == "mpeg4") << v.Codec;
      // The H.264 choices may go up to 1280x720, and the MPEG-4 choices up to 640x480.
      const int maxWidth = h264 ? 1280 : 640, maxHeight = h264 ? 720 : 480;
      const std::vector<Pick> choice = {{TParamList::VideoCodec, vi}};
      // The source's size or rate could exceed the limits, so every value the task gets is
      // explicit.
      for (const std::vector<Pick>& picks : EachItemInTurn(
               profile, choice,
               {TParamList::VideoSize, TParamList::FrameRate, TParamList::VideoBitrate})) {
        const TOutputOptions o = Built(*Entry(profile, picks));
        const std::string what = Describe(profile, o);
        const std::optional<TFrameSize> size = TFrameSize::Parse(o.FrameSize);
        // The size must parse, so a choice that keeps the source's size fails here.
        ASSERT_TRUE(size) << what;
        EXPECT_LE(size->Width, maxWidth) << what;
        EXPECT_LE(size->Height, maxHeight) << what;
        EXPECT_TRUE(size->IsEven()) << what;
        AVRational rate{0, 1};
        // The rate must parse as well; an empty rate, which would leave the source's rate, fails.
        ASSERT_TRUE(IsFrameRate(o.FrameRate, &rate)) << what;
        // Compared without division: 30000/1001 passes, since 30000 ≤ 30 × 1001 = 30030.
        EXPECT_LE(rate.num, 30L * rate.den) << what;
        EXPECT_LE(o.VideoBitrate, 2500000) << what;
      }
      if (h264) {
        // Level 3.1 at most, written as in the encoder's level option (31 = 3.1), and the task
        // asks the encoder for it.
        for (const auto& text : AllValues(v.Level, v.LevelItems)) {
          // The default of 1 << 30 makes a level that cannot be read fail the check.
          EXPECT_LE(IntOrDefault(text, 1 << 30), 31) << "[" << text << "]";
        }
        // The task built with only the choice's default level must carry that level in its extra
        // encoder options.
        EXPECT_NE(Built(*Entry(profile, choice)).ExtOptions.find("level=" + v.Level),
                  std::string::npos);
      }
    }
    for (int ai = 0; ai < int(profile.AudioCodecs.size()); ++ai) {
      const TAudioCodc& a = *profile.AudioCodecs[size_t(ai)];
      SCOPED_TRACE(a.Name);
      const bool aac = a.Codec == "aac";
      // Audio must be AAC, or MP3 in a profile whose extension is mp3.
      ASSERT_TRUE(aac || (a.Codec == "libmp3lame" && profile.ExtName == "mp3")) << a.Codec;
      const int max_bitrate = aac ? 160000 : 320000;
      const std::vector<Pick> choice = {{TParamList::AudioCodec, ai}};
      for (const std::vector<Pick>& picks : EachItemInTurn(
               profile, choice,
               {TParamList::AudioBitrate, TParamList::SampleRate, TParamList::Channels})) {
        const TOutputOptions o = Built(*Entry(profile, picks));
        const std::string what = Describe(profile, o);
        // At most 160 kbit/s for AAC and 320 kbit/s for MP3, at most 48 kHz, and one or two
        // channels.
        EXPECT_LE(o.AudioBitrate, max_bitrate) << what;
        EXPECT_LE(o.AudioSampleRate, 48000) << what;
        EXPECT_TRUE(o.AudioChannels == 1 || o.AudioChannels == 2) << what;
      }
      if (aac) {
        // The tablet decodes AAC-LC only; the encoder must produce that profile.
        const TOutputOptions o = Built(*Entry(profile, choice));
        const AVOutputFormat* format = ContainerOf(o);
        ASSERT_NE(format, nullptr);
        std::string error;
        CodecContextPtr ctx = OpenAudioEncoder(o, format, error);
        ASSERT_TRUE(ctx) << error;
        EXPECT_EQ(ctx->profile, FF_PROFILE_AAC_LOW);
      }
    }
  }
}

}  // namespace
}  // namespace corvell
