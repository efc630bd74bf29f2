// Checks the catalogue that corvell ships (data/Profile) against the system's media
// libraries: every encoder and extension it names exists, every choice's values open its
// encoder and its container, and the zAzi choices stay within what the tablet plays.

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
#include <charconv>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "profiles/pf_data_service.h"

namespace corvell {
namespace {

using ::testing::IsEmpty;

// ---- the catalogue, loaded once

struct Shipped {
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
  static const Shipped shipped;
  return shipped;
}

template <class Visit>
void ForEachProfile(Visit visit) {
  for (const auto& entry : Catalogue().service.General.Categories()) {
    for (const auto& profile : entry.Category->Profiles) visit(*entry.Category, *profile);
  }
}

// ---- reading catalogue values

std::optional<long> ParseInt(const std::string& text) {
  long value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// "768K" -> 768
std::optional<long> ParseKbit(const std::string& text) {
  if (text.size() < 2 || text.back() != 'K') return std::nullopt;
  return ParseInt(text.substr(0, text.size() - 1));
}

struct FrameSize {
  int width = 0, height = 0;
};
std::optional<FrameSize> ParseSize(const std::string& text) {
  const auto x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  const auto w = ParseInt(text.substr(0, x));
  const auto h = ParseInt(text.substr(x + 1));
  if (!w || !h || *w <= 0 || *h <= 0) return std::nullopt;
  return FrameSize{static_cast<int>(*w), static_cast<int>(*h)};
}

std::optional<AVRational> ParseRate(const std::string& text) {
  AVRational rate{0, 1};
  if (text.empty() || av_parse_video_rate(&rate, text.c_str()) < 0) return std::nullopt;
  return rate;
}

// The current value followed by every list value.
std::vector<std::string> AllValues(const std::string& current, const TStringList& list) {
  std::vector<std::string> values{current};
  values.insert(values.end(), list.begin(), list.end());
  return values;
}

// ---- media library helpers

struct CodecContextFree {
  void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;

struct FormatContextFree {
  void operator()(AVFormatContext* ctx) const {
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
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The container a profile writes under an extension. The disc profiles write ".mpg" files
// through their disc target, whose muxer carries the profile's name (as the task builder picks
// it); the old disc extensions select the same targets.
const AVOutputFormat* OutputFormatFor(const TProfile& profile, const std::string& ext) {
  static const std::pair<const char*, const char*> kDiscs[] = {
      {"VCD", "vcd"}, {"SVCD", "svcd"}, {"DVD", "dvd"}};
  for (const auto& [name, format] : kDiscs) {
    if (profile.Name == name || ext == format) return av_guess_format(format, nullptr, nullptr);
  }
  const std::string file = "out." + ext;
  return av_guess_format(nullptr, file.c_str(), nullptr);
}

// A stand-in for the source when a choice keeps the source's size.
constexpr FrameSize kSourceSize{640, 480};

struct VideoValues {
  std::string size, bitrate, rate;
};
struct AudioValues {
  std::string bitrate, sample_rate, channels;
};

CodecContextPtr OpenVideoEncoder(const std::string& name, const VideoValues& values,
                                 bool global_header, std::string& error) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
  if (!codec) {
    error = "no encoder";
    return nullptr;
  }
  CodecContextPtr ctx(avcodec_alloc_context3(codec));
  const FrameSize size =
      values.size == "ignore_me" ? kSourceSize : ParseSize(values.size).value_or(FrameSize{});
  // As when a task is built: no (or "ignore_me") frame rate leaves the engine's 25.
  const AVRational rate = ParseRate(values.rate).value_or(AVRational{25, 1});
  ctx->width = size.width;
  ctx->height = size.height;
  ctx->bit_rate = ParseKbit(values.bitrate).value_or(200) * 1000;
  ctx->framerate = rate;
  ctx->time_base = AVRational{rate.den, rate.num};
  ctx->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
  ctx->sample_aspect_ratio = AVRational{1, 1};
  if (global_header) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int result = avcodec_open2(ctx.get(), codec, nullptr);
  if (result < 0) {
    error = ErrorText(result);
    return nullptr;
  }
  return ctx;
}

CodecContextPtr OpenAudioEncoder(const std::string& name, const AudioValues& values,
                                 bool global_header, std::string& error) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
  if (!codec) {
    error = "no encoder";
    return nullptr;
  }
  CodecContextPtr ctx(avcodec_alloc_context3(codec));
  ctx->sample_rate = static_cast<int>(ParseInt(values.sample_rate).value_or(22050));
  av_channel_layout_default(&ctx->ch_layout,
                            static_cast<int>(ParseInt(values.channels).value_or(2)));
  ctx->bit_rate = ParseKbit(values.bitrate).value_or(64) * 1000;
  ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  ctx->time_base = AVRational{1, ctx->sample_rate};
  if (global_header) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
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
  AVFormatContext* raw = nullptr;
  int result = avformat_alloc_output_context2(&raw, format, nullptr, nullptr);
  if (result < 0) return "cannot create the container: " + ErrorText(result);
  FormatContextPtr ctx(raw);
  for (AVCodecContext* encoder : encoders) {
    AVStream* stream = avformat_new_stream(ctx.get(), nullptr);
    if (!stream) return "cannot add a stream";
    avcodec_parameters_from_context(stream->codecpar, encoder);
    stream->time_base = encoder->time_base;
    stream->avg_frame_rate = encoder->framerate;
  }
  if (!(format->flags & AVFMT_NOFILE)) {
    result = avio_open_dyn_buf(&ctx->pb);
    if (result < 0) return "cannot open memory output: " + ErrorText(result);
  }
  result = avformat_write_header(ctx.get(), nullptr);
  if (result < 0) return "header refused: " + ErrorText(result);
  return "";
}

std::string Describe(const TProfile& profile, const std::string& choice) {
  return profile.UniqueId + " / " + choice;
}

// ---- tests

class ShippedCatalogueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }
};

TEST_F(ShippedCatalogueTest, LoadsWithoutProblemsAndOffersTheExpectedProfiles) {
  ASSERT_TRUE(Catalogue().loaded);
  EXPECT_THAT(Catalogue().log, IsEmpty());
  const TGeneral& general = Catalogue().service.General;

  std::set<std::string> keys;
  for (const auto& entry : general.Categories()) {
    EXPECT_TRUE(keys.insert(entry.Key).second) << "duplicate category " << entry.Key;
    EXPECT_EQ(entry.Key.find(','), std::string::npos) << "category keys are split at commas";
    EXPECT_TRUE(ParseInt(entry.Category->Icon).has_value()) << entry.Key;
  }

  auto extensions_of = [&](const char* key) {
    std::multiset<std::string> extensions;
    const TProfileAdp* category = general.FindCategory(key);
    if (category) {
      for (const auto& profile : category->Profiles) extensions.insert(profile->ExtName);
    }
    return extensions;
  };
  auto includes = [](const std::multiset<std::string>& all, std::multiset<std::string> wanted) {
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
    if (profile.Name == "MPEG-2" || profile.Name == "VCD" || profile.Name == "SVCD" ||
        profile.Name == "DVD") {
      std::set<std::string> choices;
      for (const auto& choice : profile.VideoCodecs) choices.insert(choice->Name);
      EXPECT_EQ(choices, (std::set<std::string>{"PAL", "NTSC"})) << profile.UniqueId;
    }
  });
  for (const char* name : {"DivX", "MPEG-1", "MPEG-2", "VCD", "SVCD", "DVD"}) {
    EXPECT_TRUE(names.count(name)) << name;
  }

  // The catalogue exercises the optional parts of its format.
  bool metadata = false, two_extensions = false, own_size_lists = false, same_quality = false;
  ForEachProfile([&](const TProfileAdp&, const TProfile& profile) {
    metadata |= profile.Metadata != nullptr;
    two_extensions |= profile.ExtNames.size() >= 2;
    for (const auto& choice : profile.VideoCodecs) {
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
    EXPECT_TRUE(unique_ids.insert(profile.UniqueId).second);
    EXPECT_EQ(profile.Catalog, category.Name);
    EXPECT_THAT(profile.ExtNames, ::testing::Contains(profile.ExtName));
    EXPECT_FALSE(profile.VideoCodecs.empty() && profile.AudioCodecs.empty());
    if (!profile.VideoCodecs.empty()) {
      EXPECT_NE(profile.DefaultVideoCodec(), nullptr);
    }
    if (!profile.AudioCodecs.empty()) {
      EXPECT_NE(profile.DefaultAudioCodec(), nullptr);
    }

    auto in_list = [](const std::string& value, const TStringList& list) {
      return list.empty() || std::find(list.begin(), list.end(), value) != list.end();
    };
    for (const auto& v : profile.VideoCodecs) {
      SCOPED_TRACE(v->Name);
      EXPECT_EQ(v->SizeItems.size(), v->SizeItemData.size());
      EXPECT_EQ(v->FrameRateItems.size(), v->FrameRateItemData.size());
      EXPECT_EQ(v->AspectItems.size(), v->AspectItemData.size());
      EXPECT_EQ(v->ZoomItems.size(), v->ZoomItemData.size());
      EXPECT_TRUE(in_list(v->Size, v->SizeItemData)) << v->Size;
      EXPECT_TRUE(in_list(v->Bitrate, v->BitrateItems)) << v->Bitrate;
      EXPECT_TRUE(in_list(v->FrameRate, v->FrameRateItemData)) << v->FrameRate;
      EXPECT_TRUE(in_list(v->Aspect, v->AspectItemData)) << v->Aspect;
      for (const auto& size : AllValues(v->Size, v->SizeItemData)) {
        EXPECT_TRUE(size == "ignore_me" || ParseSize(size)) << size;
      }
      for (const auto& bitrate : AllValues(v->Bitrate, v->BitrateItems)) {
        EXPECT_TRUE(ParseKbit(bitrate)) << bitrate;
      }
      for (const auto& rate : AllValues(v->FrameRate, v->FrameRateItemData)) {
        EXPECT_TRUE(rate.empty() || ParseRate(rate)) << rate;
      }
    }
    for (const auto& a : profile.AudioCodecs) {
      SCOPED_TRACE(a->Name);
      EXPECT_EQ(a->ChannelsItems.size(), a->ChannelsItemData.size());
      EXPECT_TRUE(in_list(a->Bitrate, a->BitrateItems)) << a->Bitrate;
      EXPECT_TRUE(in_list(a->SampleRate, a->SampleRateItems)) << a->SampleRate;
      EXPECT_TRUE(in_list(a->Channels, a->ChannelsItemData)) << a->Channels;
      for (const auto& bitrate : a->BitrateItems) EXPECT_TRUE(ParseKbit(bitrate)) << bitrate;
      for (const auto& rate : AllValues(a->SampleRate, a->SampleRateItems)) {
        EXPECT_TRUE(ParseInt(rate)) << rate;
      }
      for (const auto& count : AllValues(a->Channels, a->ChannelsItemData)) {
        EXPECT_TRUE(ParseInt(count)) << count;
      }
    }
  });
}

TEST_F(ShippedCatalogueTest, EveryCodecAndExtensionIsKnownToTheLibraries) {
  ForEachProfile([&](const TProfileAdp&, const TProfile& profile) {
    SCOPED_TRACE(profile.UniqueId);
    for (const auto& ext : AllValues(profile.ExtName, profile.ExtNames)) {
      EXPECT_NE(OutputFormatFor(profile, ext), nullptr) << "extension " << ext;
    }
    for (const auto& v : profile.VideoCodecs) {
      const AVCodec* codec = avcodec_find_encoder_by_name(v->Codec.c_str());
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
    const AVOutputFormat* format = OutputFormatFor(profile, profile.ExtName);
    ASSERT_NE(format, nullptr) << profile.UniqueId;
    const bool global_header = format->flags & AVFMT_GLOBALHEADER;
    std::string error;

    for (const auto& v : profile.VideoCodecs) {
      // Each size with each frame rate, then each bitrate, the other values at their defaults.
      std::vector<VideoValues> tries;
      for (const auto& size : v->SizeItemData.empty() ? TStringList{v->Size} : v->SizeItemData) {
        for (const auto& rate :
             v->FrameRateItemData.empty() ? TStringList{v->FrameRate} : v->FrameRateItemData) {
          tries.push_back({size, v->Bitrate, rate});
        }
      }
      for (const auto& bitrate : v->BitrateItems) tries.push_back({v->Size, bitrate, v->FrameRate});
      for (const VideoValues& values : tries) {
        EXPECT_TRUE(OpenVideoEncoder(v->Codec, values, global_header, error))
            << Describe(profile, v->Name) << ": " << v->Codec << " " << values.size << " "
            << values.bitrate << " " << values.rate << ": " << error;
      }
    }
    for (const auto& a : profile.AudioCodecs) {
      for (const auto& bitrate :
           a->BitrateItems.empty() ? TStringList{a->Bitrate} : a->BitrateItems) {
        for (const auto& rate :
             a->SampleRateItems.empty() ? TStringList{a->SampleRate} : a->SampleRateItems) {
          for (const auto& channels :
               a->ChannelsItemData.empty() ? TStringList{a->Channels} : a->ChannelsItemData) {
            EXPECT_TRUE(OpenAudioEncoder(a->Codec, {bitrate, rate, channels}, global_header, error))
                << Describe(profile, a->Name) << ": " << a->Codec << " " << bitrate << " " << rate
                << " Hz, " << channels << " channels: " << error;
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
    std::vector<const TVideoCodc*> videos{nullptr};
    std::vector<const TAudioCodc*> audios{nullptr};
    if (!profile.VideoCodecs.empty()) videos.clear();
    if (!profile.AudioCodecs.empty()) audios.clear();
    for (const auto& v : profile.VideoCodecs) videos.push_back(v.get());
    for (const auto& a : profile.AudioCodecs) audios.push_back(a.get());

    for (const auto& ext : profile.ExtNames) {
      const AVOutputFormat* format = OutputFormatFor(profile, ext);
      ASSERT_NE(format, nullptr) << profile.UniqueId << " " << ext;
      const bool global_header = format->flags & AVFMT_GLOBALHEADER;
      for (const TVideoCodc* v : videos) {
        for (const TAudioCodc* a : audios) {
          std::vector<AudioValues> audio_tries{{}};
          if (a) {
            audio_tries = {{a->Bitrate, a->SampleRate, a->Channels}};
            for (const auto& rate : a->SampleRateItems) {
              audio_tries.push_back({a->Bitrate, rate, a->Channels});
            }
            for (const auto& channels : a->ChannelsItemData) {
              audio_tries.push_back({a->Bitrate, a->SampleRate, channels});
            }
          }
          for (const AudioValues& values : audio_tries) {
            const std::string what =
                Describe(profile, (v ? v->Name : "-") + " + " + (a ? a->Name : "-") + " (" +
                                      values.sample_rate + " Hz, " + values.channels +
                                      " channels) in ." + ext);
            std::string error;
            CodecContextPtr video, audio;
            std::vector<AVCodecContext*> encoders;
            if (v) {
              video = OpenVideoEncoder(v->Codec, {v->Size, v->Bitrate, v->FrameRate}, global_header,
                                       error);
              ASSERT_TRUE(video) << what << ": " << error;
              encoders.push_back(video.get());
            }
            if (a) {
              audio = OpenAudioEncoder(a->Codec, values, global_header, error);
              ASSERT_TRUE(audio) << what << ": " << error;
              encoders.push_back(audio.get());
            }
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

  for (const auto& profile : zazi->Profiles) {
    SCOPED_TRACE(profile->UniqueId);
    const bool has_video = !profile->VideoCodecs.empty();
    for (const auto& ext : AllValues(profile->ExtName, profile->ExtNames)) {
      EXPECT_TRUE((has_video ? video_extensions : audio_extensions).count(ext)) << ext;
    }
    for (const auto& v : profile->VideoCodecs) {
      SCOPED_TRACE(v->Name);
      const bool h264 = v->Codec == "libx264";
      ASSERT_TRUE(h264 || v->Codec == "mpeg4") << v->Codec;
      const FrameSize max = h264 ? FrameSize{1280, 720} : FrameSize{640, 480};
      // The source's size or rate could exceed the limits, so every value is explicit.
      for (const auto& text : AllValues(v->Size, v->SizeItemData)) {
        const auto size = ParseSize(text);
        ASSERT_TRUE(size) << text;
        EXPECT_LE(size->width, max.width) << text;
        EXPECT_LE(size->height, max.height) << text;
        EXPECT_EQ(size->width % 2 + size->height % 2, 0) << text;
      }
      for (const auto& text : AllValues(v->FrameRate, v->FrameRateItemData)) {
        const auto rate = ParseRate(text);
        ASSERT_TRUE(rate) << "[" << text << "]";
        EXPECT_LE(rate->num, 30L * rate->den) << text;
      }
      for (const auto& text : AllValues(v->Bitrate, v->BitrateItems)) {
        EXPECT_LE(ParseKbit(text).value_or(1 << 30), 2500) << text;
      }
      if (h264) {
        // Level 3.1 at most, written as in the encoder's level option (31 = 3.1).
        for (const auto& text : AllValues(v->Level, v->LevelItems)) {
          EXPECT_LE(ParseInt(text).value_or(1 << 30), 31) << "[" << text << "]";
        }
      }
    }
    for (const auto& a : profile->AudioCodecs) {
      SCOPED_TRACE(a->Name);
      const bool aac = a->Codec == "aac";
      ASSERT_TRUE(aac || (a->Codec == "libmp3lame" && profile->ExtName == "mp3")) << a->Codec;
      const long max_kbit = aac ? 160 : 320;
      for (const auto& text : AllValues(a->Bitrate, a->BitrateItems)) {
        EXPECT_LE(ParseKbit(text).value_or(1 << 30), max_kbit) << text;
      }
      for (const auto& text : AllValues(a->SampleRate, a->SampleRateItems)) {
        EXPECT_LE(ParseInt(text).value_or(1 << 30), 48000) << text;
      }
      for (const auto& text : AllValues(a->Channels, a->ChannelsItemData)) {
        const long channels = ParseInt(text).value_or(0);
        EXPECT_TRUE(channels == 1 || channels == 2) << text;
      }
      if (aac) {
        // The tablet decodes AAC-LC only; the encoder must produce that profile.
        std::string error;
        CodecContextPtr ctx =
            OpenAudioEncoder(a->Codec, {a->Bitrate, a->SampleRate, a->Channels}, false, error);
        ASSERT_TRUE(ctx) << error;
        EXPECT_EQ(ctx->profile, FF_PROFILE_AAC_LOW);
      }
    }
  }
}

}  // namespace
}  // namespace corvell
