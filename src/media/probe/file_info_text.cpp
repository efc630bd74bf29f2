// The probe's description of an open file: the record and the text report.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numeric>
#include <vector>

#include "media/base/ffapi.h"
#include "media/probe/ff_decoder.h"

namespace corvell {
namespace {

// GetFileInfo and GetFileInfoText log this as a warning when no container is open. kEol ends every
// line of the text report, giving the CR LF line ends the header promises.
constexpr char kNotLoaded[] = "file not loaded.";
constexpr char kEol[] = "\r\n";

// Tag keys shown under a friendlier name (ID3 frame names, exact match).
const char* DisplayKey(const char* key) {
  static const struct {
    const char* key;
    const char* shown;
  } kKeys[] = {
      {"TALB", "album"},     {"TAL", "album"},      {"TCOM", "composer"},  {"TCON", "genre"},
      {"TCO", "genre"},      {"TCOP", "copyright"}, {"TDRL", "date"},      {"TENC", "encoder"},
      {"TEN", "encoder"},    {"TIT2", "title"},     {"TT2", "title"},      {"TLAN", "language"},
      {"TPE1", "artist"},    {"TP1", "artist"},     {"TPOS", "disc"},      {"TPUB", "publisher"},
      {"TRCK", "track"},     {"TRK", "track"},      {"TSOA", "albumsort"}, {"TSOP", "authorsort"},
      {"TSOT", "titlesort"}, {"TYER", "year"},
  };
  // A linear scan of the table; any key not in it is returned unchanged.
  for (const auto& k : kKeys) {
    if (std::strcmp(k.key, key) == 0) return k.shown;
  }
  return key;
}

// "Metadata:" and one line per tag; nothing when the only tag is the language, which the stream
// line already shows.
void AppendTagBlock(std::string& text, const AVDictionary* tags, const char* indent) {
  // A null dictionary counts as empty, so no header line is written.
  const int count = tags ? av::av_dict_count(tags) : 0;
  if (count == 0) return;
  const AVDictionaryEntry* first = av::av_dict_get(tags, "", nullptr, AV_DICT_IGNORE_SUFFIX);
  // Only the lone-language case is left out. When other tags exist the header is written, and the
  // loop below skips the language entry.
  if (count == 1 && first && std::strcmp(first->key, "language") == 0) return;
  text += Printf("%sMetadata:", indent) + kEol;
  const AVDictionaryEntry* e = nullptr;
  while ((e = av::av_dict_get(tags, "", e, AV_DICT_IGNORE_SUFFIX))) {
    if (std::strcmp(e->key, "language") == 0) continue;
    // Keys are padded to 16 columns so the values line up, e.g. "  title           : Intro" with
    // an indent of "".
    text += Printf("%s  %-16s: %s", indent, DisplayKey(e->key), e->value) + kEol;
  }
}

// ", 29.97 fps", ", 25 fps", ", 90k tbn".
std::string RateText(AVRational q, const char* unit) {
  // A zero numerator or denominator means the rate is unknown, and nothing is added. The value is
  // rounded to hundredths. 30000/1001 gives 2997, which is not whole, so two decimals are shown.
  // 25/1 gives 2500, whole but not a multiple of 100000, so "25". 90000/1 gives 9000000, a
  // multiple of 100000, so "90k".
  if (q.num == 0 || q.den == 0) return {};
  const double d = av_q2d(q);
  const long long v = std::llround(d * 100);
  if (v % 100 != 0) return Printf(", %3.2f %s", d, unit);
  if (v % 100000 != 0) return Printf(", %1.0f %s", d, unit);
  return Printf(", %1.0fk %s", d / 1000, unit);
}

// "12.345678"; a time before zero keeps its sign in front ("-0.040000").
std::string SecondsText(int64_t microseconds) {
  const char* sign = microseconds < 0 ? "-" : "";
  // Negating in unsigned arithmetic keeps even the most negative value's magnitude representable.
  // For example, -40000 gives the sign "-", 0 seconds and 040000 microseconds.
  const unsigned long long magnitude =
      microseconds < 0 ? 0ull - (unsigned long long)microseconds : (unsigned long long)microseconds;
  return Printf("%s%llu.%.6llu", sign, magnitude / 1000000, magnitude % 1000000);
}

// The library's codec description. For pictures the frame size stays the third item: the
// decorations the present libraries put between the codec name and the size (profile, codec
// tag, colour details, all with blanks or commas) are left out.
std::string CodecDescription(const AVCodecParameters* par) {
  // A temporary codec context is filled from the parameters only so that avcodec_string can
  // describe them. If that copy fails, the description stays empty.
  AVCodecContext* c = av::avcodec_alloc_context3(nullptr);
  if (!c) return {};
  char text[256] = "";
  if (av::avcodec_parameters_to_context(c, par) >= 0) av::avcodec_string(text, sizeof text, c, 0);
  av::avcodec_free_context(&c);
  std::string desc = text;
  // Non-picture streams, and pictures without a known width, keep the library's text as it is.
  if (par->codec_type != AVMEDIA_TYPE_VIDEO || par->width <= 0) return desc;

  const std::string size = Printf("%dx%d", par->width, par->height);
  // Everything from ", WxH" on is kept, and everything before it is rebuilt from the codec and
  // pixel format names, e.g. "Video: h264, yuv420p, 1280x720, ...". When the size text is not
  // found, the library's text is returned unchanged.
  const size_t at = desc.find(", " + size);
  if (at == std::string::npos) return desc;
  const char* pixFmt = av::av_get_pix_fmt_name(AVPixelFormat(par->format));
  return "Video: " + std::string(av::avcodec_get_name(par->codec_id)) + ", " +
         (pixFmt ? pixFmt : "none") + desc.substr(at);
}

// Seconds since 1970 as local standard time (daylight saving not applied).
std::string LocalStandardTime(int64_t seconds) {
  // tzset loads the zone, so ::timezone holds the standard offset in seconds west of UTC.
  // Subtracting it and then formatting with gmtime_r gives the local standard clock. For example,
  // a zone one hour east has -3600, so one hour is added.
  tzset();
  std::time_t t = std::time_t(seconds - ::timezone);
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return {};
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// The leading number of a tag ("3/12" gives 3, "2009-05-01" gives 2009), 0 when there is none.
int32_t TagNumber(const AVDictionary* tags, const char* key) {
  const std::string value = TagValue(tags, key);
  // strtol stops at the first non-digit, so an absent or non-numeric tag gives 0.
  return int32_t(std::strtol(value.c_str(), nullptr, 10));
}

int64_t CreationTime(const AVDictionary* tags) {
  const std::string value = TagValue(tags, "creation_time");
  int64_t us = 0;
  // av_parse_time, with its duration flag off, reads the tag as a date in microseconds since 1970.
  // A missing or unparsable tag gives 0, which the report treats as no time stamp.
  if (value.empty() || av::av_parse_time(&us, value.c_str(), 0) < 0) return 0;
  return us / 1000000;
}

}  // namespace

void TCustomDecoder::GetFileInfo(TFileStreamInfo& info) {
  // Resetting first means a closed probe returns the struct's defaults (-1 and empty strings). An
  // open file without the tags gets 0 for TimeStamp, Year and Track.
  info = TFileStreamInfo{};
  if (!ic_) {
    ReportError(TLogLevel::llWarning, kNotLoaded);
    return;
  }
  info.StartTime = ic_->start_time == AV_NOPTS_VALUE ? -1 : ic_->start_time;
  info.Duration = ic_->duration == AV_NOPTS_VALUE ? -1 : ic_->duration;
  // The 64-bit container bit rate is capped so that it fits the 32-bit field.
  info.BitRate = int32_t(std::min<int64_t>(ic_->bit_rate, INT32_MAX));
  // The present libraries keep these as tags rather than container fields.
  info.TimeStamp = CreationTime(ic_->metadata);
  // A "year" tag is preferred; otherwise the leading number of "date" ("2009-05-01") is taken as
  // the year.
  info.Year = TagNumber(ic_->metadata, TagValue(ic_->metadata, "year").empty() ? "date" : "year");
  info.Track = TagNumber(ic_->metadata, "track");
  info.Title = TagValue(ic_->metadata, "title");
  info.Author = TagValue(ic_->metadata, "author");
  info.Copyright = TagValue(ic_->metadata, "copyright");
  info.Comment = TagValue(ic_->metadata, "comment");
  info.Album = TagValue(ic_->metadata, "album");
  info.Genre = TagValue(ic_->metadata, "genre");
}

std::string TCustomDecoder::StreamLine(int index) const {
  const AVStream* st = ic_->streams[index];
  const AVCodecParameters* par = st->codecpar;
  std::string line = Printf("Stream #%d", index);
  // Formats whose flags ask for stream ids show them in hex after the index.
  if (ic_->iformat->flags & AVFMT_SHOW_IDS) line += Printf("[0x%x]", st->id);
  const std::string language = TagValue(st->metadata, "language");
  if (!language.empty()) line += "(" + language + ")";

  // Reduces the time base for display, so 2/50 prints as 1/25. A 0/0 time base has a gcd of 0, so
  // 1 is used instead, which avoids dividing by zero.
  int g = std::gcd(st->time_base.num, st->time_base.den);
  if (g == 0) g = 1;
  line += Printf(", %d/%d", st->time_base.num / g, st->time_base.den / g);
  line += ": " + CodecDescription(par);

  const AVRational sar = st->sample_aspect_ratio;
  // PAR and DAR are added only when the stream's aspect ratio is set and differs from the codec's.
  // DAR reduces width*num : height*den with terms up to 1024*1024. For example, 720x576 at 16:15
  // gives 11520:8640, which is 4:3.
  if (sar.num != 0 && av_cmp_q(sar, par->sample_aspect_ratio) != 0) {
    int darNum = 0, darDen = 0;
    av::av_reduce(&darNum, &darDen, int64_t(par->width) * sar.num, int64_t(par->height) * sar.den,
                  1024 * 1024);
    line += Printf(", PAR %d:%d DAR %d:%d", sar.num, sar.den, darNum, darDen);
  }

  if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
    line += RateText(st->avg_frame_rate, "fps");
    line += RateText(st->r_frame_rate, "tbr");
    line += RateText(av_inv_q(st->time_base), "tbn");
    // The codec rate appears only when OpenCodecFor gives a context for this stream. Its time base
    // is inverted into a rate.
    if (const AVCodecContext* c = OpenCodecFor(index))
      line += RateText(AVRational{c->time_base.den, c->time_base.num}, "tbc");
  }

  // Stream times are in the stream's time base and are rescaled to microseconds. For example, 3600
  // at 1/90000 becomes 40000, shown as "0.040000".
  const AVRational us{1, AV_TIME_BASE};
  if (st->start_time != AV_NOPTS_VALUE)
    line += ", StartTime: " + SecondsText(av::av_rescale_q(st->start_time, st->time_base, us));
  if (st->duration == AV_NOPTS_VALUE)
    line += ", Duration: N/A";
  else
    line += ", Duration: " + TimeText(av::av_rescale_q(st->duration, st->time_base, us));
  return line;
}

std::string TCustomDecoder::GetFileInfoText() {
  if (!ic_) {
    ReportError(TLogLevel::llWarning, kNotLoaded);
    return {};
  }
  std::string text;
  text += "File Name: " + GetFileName() + kEol;
  // A format without a name still yields this line, with an empty value, so readers of "Format
  // Name:" always find it.
  text += std::string("Format Name: ") + (ic_->iformat->name ? ic_->iformat->name : "") + kEol;
  text += std::string("Format Long Name: ") +
          (ic_->iformat->long_name ? ic_->iformat->long_name : "") + kEol;
  text += "File Size: " + SizeText(FileSize()) + kEol;

  // A negative duration is shown as unknown, like a missing one.
  if (ic_->duration == AV_NOPTS_VALUE || ic_->duration < 0)
    text += std::string("Duration: N/A") + kEol;
  else
    text += "Duration: " + TimeText(ic_->duration) + kEol;
  if (ic_->start_time != AV_NOPTS_VALUE && ic_->start_time >= 0)
    text += "StartTime: " + SecondsText(ic_->start_time) + kEol;
  // Kilobits are truncated, so 1,499,999 bit/s prints as 1499 kb/s.
  if (ic_->bit_rate < 1)
    text += std::string("Bit Rate: N/A") + kEol;
  else
    text += Printf("Bit Rate: %lld kb/s", (long long)(ic_->bit_rate / 1000)) + kEol;
  const int64_t stamp = CreationTime(ic_->metadata);
  // Only a creation time after 1970 gets a line. CreationTime returns 0 when the tag is absent or
  // unreadable.
  if (stamp > 0) text += "Time Stamp: " + LocalStandardTime(stamp) + kEol;
  AppendTagBlock(text, ic_->metadata, "");

  std::vector<bool> shown(ic_->nb_streams, false);
  // Streams are listed first under each program that names them, so a stream in two programs
  // appears twice. An index past the stream count is skipped.
  for (unsigned p = 0; p < ic_->nb_programs; ++p) {
    const AVProgram* program = ic_->programs[p];
    text += Printf("Program %d %s@%s", program->id,
                   TagValue(program->metadata, "provider_name", "N/A").c_str(),
                   TagValue(program->metadata, "name", "N/A").c_str()) +
            kEol;
    AppendTagBlock(text, program->metadata, "  ");
    for (unsigned k = 0; k < program->nb_stream_indexes; ++k) {
      const unsigned i = program->stream_index[k];
      if (i >= ic_->nb_streams) continue;
      text += StreamLine(int(i)) + kEol;
      AppendTagBlock(text, ic_->streams[i]->metadata, "  ");
      shown[i] = true;
    }
  }
  // Streams that no program lists follow in index order. Without programs, this is every stream.
  for (unsigned i = 0; i < ic_->nb_streams; ++i) {
    if (shown[i]) continue;
    text += StreamLine(int(i)) + kEol;
    AppendTagBlock(text, ic_->streams[i]->metadata, "  ");
  }
  return text;
}

}  // namespace corvell
