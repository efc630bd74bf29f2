#include "jobs/saved_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <pugixml.hpp>
#include <string_view>
#include <type_traits>

#include "jobs/entry_values.h"
#include "jobs/input_paths.h"

namespace corvell {

namespace {

// The reader's texts for the log, translated like the windows' texts.
class TSavedList {
  Q_DECLARE_TR_FUNCTIONS(TSavedList)
};

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

constexpr char kRoot[] = "corvell-list";
constexpr char kEntry[] = "entry";
constexpr char kEntryEnd[] = "</entry>";

pugi::xml_parse_result Parse(pugi::xml_document& doc, const std::string& text) {
  // Attribute values keep their blanks and tabs: they hold file names and watermark texts.
  return doc.load_buffer(text.data(), text.size(),
                         pugi::parse_default & ~pugi::parse_wconv_attribute, pugi::encoding_utf8);
}

struct TStateName {
  TSavedState State;
  const char* Name;
};
constexpr TStateName kStateNames[] = {
    {TSavedState::New, "new"},
    {TSavedState::Stopped, "stopped"},
    {TSavedState::Failed, "failed"},
    {TSavedState::Converting, "converting"},
};

const char* StateName(TSavedState state) {
  for (const TStateName& s : kStateNames) {
    if (s.State == state) return s.Name;
  }
  return "new";
}

template <typename T>
std::string NumberText(T value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The whole text as a number of type T; nothing else may follow.
template <typename T>
bool ParseNumber(const char* text, T& value) {
  const char* end = text + std::strlen(text);
  if (text == end) return false;
  T parsed{};
  const auto result = std::from_chars(text, end, parsed);
  if (result.ec != std::errc() || result.ptr != end) return false;
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(parsed)) return false;
  }
  value = parsed;
  return true;
}

// Collects what an element holds and what it could not read.
class TReader {
 public:
  TReader(pugi::xml_node node, std::string what, std::vector<std::string>& problems)
      : node_(node), what_(std::move(what)), problems_(problems) {}

  std::string Text(const char* name) { return node_.attribute(name).value(); }

  // A number within [low, high]; false (and a problem named) when it is there but unreadable.
  template <typename T>
  bool Number(const char* name, T& value, T low, T high) {
    const pugi::xml_attribute attribute = node_.attribute(name);
    if (!attribute) return true;  // absent: the default stays
    T parsed{};
    if (ParseNumber(attribute.value(), parsed) && parsed >= low && parsed <= high) {
      value = parsed;
      return true;
    }
    problems_.push_back(TSavedList::tr("%1: %2=\"%3\" 不可用")
                            .arg(Q(what_), Q(name), Q(attribute.value()))
                            .toStdString());
    return false;
  }

  bool Flag(const char* name) { return node_.attribute(name).as_bool(); }

 private:
  pugi::xml_node node_;
  std::string what_;
  std::vector<std::string>& problems_;
};

constexpr long double kPercentMax = 100;

// The file's text is written straight into a string, as an XML library lays it out indented
// (every element with its own end tag), without building a document first: at a hundred
// thousand entries that document costs the keeper several times the writing.
void AppendEscaped(std::string& out, std::string_view text) {
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // As the library escapes an attribute: '>' needs no escape there.
    const char* named = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '"' ? "&quot;" : nullptr;
    if (!named && static_cast<unsigned char>(c) >= 32) continue;
    out.append(text, plain, i - plain);
    if (named) {
      out += named;
    } else {
      // Tabs and line ends of file names and watermark texts keep their place.
      out += "&#";
      out += char('0' + c / 10);
      out += char('0' + c % 10);
      out += ';';
    }
    plain = i + 1;
  }
  out.append(text, plain, text.size() - plain);
}

void Attribute(std::string& out, const char* name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendEscaped(out, value);
  out += '"';
}

// An element of an entry: attributes only, on a line of its own, ended when it goes.
class TChild {
 public:
  TChild(std::string& out, const char* name) : out_(out), name_(name) {
    out_ += "    <";
    out_ += name;
  }
  ~TChild() {
    out_ += "></";
    out_ += name_;
    out_ += ">\n";
  }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  TChild& Text(const char* name, std::string_view value) {
    Attribute(out_, name, value);
    return *this;
  }
  template <typename T>
  TChild& Number(const char* name, T value) {
    Attribute(out_, name, NumberText(value));
    return *this;
  }
  TChild& Flag(const char* name, bool value) {
    Attribute(out_, name, value ? "true" : "false");
    return *this;
  }

 private:
  std::string& out_;
  const char* name_;
};

void WriteEntry(std::string& out, const TSavedEntry& e) {
  out += "  <";
  out += kEntry;
  Attribute(out, "source", e.Source);
  Attribute(out, "state", StateName(e.State));
  if (!e.PartialOutput.empty()) Attribute(out, "partial", e.PartialOutput);
  const bool probed = !e.VideoSize.empty() || !e.DurationText.empty() || !e.FormatName.empty() ||
                      !e.FileSizeText.empty();
  if (!probed && e.ProfileId.empty() && !e.Values && !e.Trim && !e.Crop && !e.Watermark) {
    out += "></";
    out += kEntry;
    out += ">\n";
    return;
  }
  out += ">\n";
  if (probed) {
    TChild(out, "probe")
        .Text("video-size", e.VideoSize)
        .Text("duration", e.DurationText)
        .Text("format", e.FormatName)
        .Text("file-size", e.FileSizeText);
  }
  if (!e.ProfileId.empty()) {
    TChild(out, "profile")
        .Text("id", e.ProfileId)
        .Text("video-choice", e.VideoChoice)
        .Text("audio-choice", e.AudioChoice);
  }
  if (e.Values) {
    TChild values(out, "values");
    for (const TEntryField& field : kEntryFields) values.Text(field.Name, field.Text(*e.Values));
  }
  if (e.Trim) {
    TChild(out, "trim")
        .Flag("enabled", e.Trim->Enabled)
        .Number("start", e.Trim->StartTime)
        .Number("duration", e.Trim->Duration)
        .Number("sel-start", e.Trim->SelStart)
        .Number("sel-end", e.Trim->SelEnd);
  }
  if (e.Crop) {
    TChild(out, "crop")
        .Flag("enabled", e.Crop->Enabled)
        .Number("left", e.Crop->Left)
        .Number("top", e.Crop->Top)
        .Number("right", e.Crop->Right)
        .Number("bottom", e.Crop->Bottom);
  }
  if (e.Watermark) {
    TChild(out, "watermark")
        .Flag("enabled", e.Watermark->Enabled)
        .Text("text", e.Watermark->Text)
        .Number("left", e.Watermark->Left)
        .Number("top", e.Watermark->Top)
        .Text("font", e.Watermark->FontName)
        .Number("font-size", e.Watermark->FontSize)
        .Number("color", e.Watermark->FontColor)
        .Number("style", unsigned(e.Watermark->FontStyle));
  }
  out += "  </";
  out += kEntry;
  out += ">\n";
}

// One entry; false when it cannot be used at all (no source).
bool ReadEntry(pugi::xml_node node, int number, TSavedEntry& e,
               std::vector<std::string>& problems) {
  const std::string what = "entry " + std::to_string(number);
  TReader entry(node, what, problems);
  e.Source = entry.Text("source");
  if (e.Source.empty() || e.Source[0] != '/') {
    problems.push_back(TSavedList::tr("第 %1 项没有完整的源文件路径 (\"%2\"), 已略去")
                           .arg(number)
                           .arg(Q(e.Source))
                           .toStdString());
    return false;
  }
  const std::string state = entry.Text("state");
  bool known = false;
  for (const TStateName& s : kStateNames) {
    if (state == s.Name) e.State = s.State, known = true;
  }
  if (!known && !state.empty()) {
    problems.push_back(TSavedList::tr("%1: 未知的状态 \"%2\", 按未转换处理")
                           .arg(Q(e.Source), Q(state))
                           .toStdString());
  }
  e.PartialOutput = entry.Text("partial");

  if (pugi::xml_node probe = node.child("probe")) {
    TReader p(probe, e.Source, problems);
    e.VideoSize = p.Text("video-size");
    e.DurationText = p.Text("duration");
    e.FormatName = p.Text("format");
    e.FileSizeText = p.Text("file-size");
  }
  if (pugi::xml_node profile = node.child("profile")) {
    TReader p(profile, e.Source, problems);
    e.ProfileId = p.Text("id");
    e.VideoChoice = p.Text("video-choice");
    e.AudioChoice = p.Text("audio-choice");
  }
  if (pugi::xml_node values = node.child("values")) {
    // Each value is checked as corvell-cli checks its options; one that is no value of its
    // field is named and left out, and the entry takes its codec choice's value there.
    TEntryValues v;
    for (size_t i = 0; i < kEntryFields.size(); ++i) {
      const TEntryField& field = kEntryFields[i];
      const pugi::xml_attribute attribute = values.attribute(field.Name);
      if (attribute && field.Take(v, attribute.value())) continue;
      e.ValuesLeftOut |= 1u << i;
      if (!attribute) continue;
      problems.push_back(TSavedList::tr("%1: %2=\"%3\" 不可用, 改用转换方案的值")
                             .arg(Q(e.Source), Q(field.Name), Q(attribute.value()))
                             .toStdString());
    }
    e.Values = v;
  }
  // An effect with a value that cannot be used is left out whole: half an effect would convert
  // something the user did not set up.
  if (pugi::xml_node trim = node.child("trim")) {
    TReader t(trim, e.Source + " (trim)", problems);
    TDurationEft eft;
    eft.Enabled = t.Flag("enabled");
    constexpr int32_t kBar = std::numeric_limits<int32_t>::max();
    if (!t.Number<int64_t>("start", eft.StartTime, 0, kLongestTrim) ||
        !t.Number<int64_t>("duration", eft.Duration, 0, kLongestTrim) ||
        !t.Number<int32_t>("sel-start", eft.SelStart, 0, kBar) ||
        !t.Number<int32_t>("sel-end", eft.SelEnd, 0, kBar)) {
      // Named by the reader.
    } else if (eft.Enabled && !TrimConvertsSomething(eft.StartTime, eft.Duration)) {
      // Marks set but never applied may cover nothing yet; an applied trim must.
      problems.push_back(TSavedList::tr("%1: 剪辑 (start=%2 duration=%3) 不包含任何内容, 已略去")
                             .arg(Q(e.Source))
                             .arg(qint64(eft.StartTime))
                             .arg(qint64(eft.Duration))
                             .toStdString());
    } else {
      e.Trim = eft;
    }
  }
  if (pugi::xml_node crop = node.child("crop")) {
    TReader c(crop, e.Source + " (crop)", problems);
    TCropEft eft;
    eft.Enabled = c.Flag("enabled");
    if (!c.Number<long double>("left", eft.Left, 0, kPercentMax) ||
        !c.Number<long double>("top", eft.Top, 0, kPercentMax) ||
        !c.Number<long double>("right", eft.Right, 0, kPercentMax) ||
        !c.Number<long double>("bottom", eft.Bottom, 0, kPercentMax)) {
      // Named by the reader.
    } else if (!CropLeavesPicture(eft.Left, eft.Top, eft.Right, eft.Bottom)) {
      // The builder takes a crop whether it is applied or not.
      problems.push_back(
          TSavedList::tr("%1: 裁剪 (left=%2 top=%3 right=%4 bottom=%5) 不会留下画面, 已略去")
              .arg(Q(e.Source), Q(NumberText(eft.Left)), Q(NumberText(eft.Top)),
                   Q(NumberText(eft.Right)), Q(NumberText(eft.Bottom)))
              .toStdString());
    } else {
      e.Crop = eft;
    }
  }
  if (pugi::xml_node mark = node.child("watermark")) {
    TReader m(mark, e.Source + " (watermark)", problems);
    TWarterMarkEft eft;
    eft.Enabled = m.Flag("enabled");
    eft.Text = m.Text("text");
    eft.FontName = m.Text("font");
    unsigned style = 0;
    if (m.Number<long double>("left", eft.Left, 0, kPercentMax) &&
        m.Number<long double>("top", eft.Top, 0, kPercentMax) &&
        m.Number<int32_t>("font-size", eft.FontSize, 0, 1000) &&
        m.Number<uint32_t>("color", eft.FontColor, 0, 0xFFFFFF) &&
        m.Number<unsigned>("style", style, 0, fsBold | fsItalic | fsUnderline | fsStrikeOut)) {
      eft.FontStyle = uint8_t(style);
      e.Watermark = eft;
    }
  }
  return true;
}

}  // namespace

std::string SavedListText(const std::vector<TSavedEntry>& entries) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- corvell's conversion list: the entries not converted yet, in list order -->\n";
  text += "<";
  text += kRoot;
  Attribute(text, "version", NumberText(kSavedListVersion));
  if (entries.empty()) {
    text += "></";
    text += kRoot;
    text += ">\n";
    return text;
  }
  text += ">\n";
  // Every element with its own end tag: a reader of a damaged file knows which entries are whole.
  for (const TSavedEntry& entry : entries) WriteEntry(text, entry);
  text += "</";
  text += kRoot;
  text += ">\n";
  return text;
}

TSavedListRead ParseSavedList(const std::string& text) {
  TSavedListRead read;
  if (text.empty()) return read;
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = Parse(doc, text);
  // The entries that come after the damage, or that it cuts through, are left out: an entry cut
  // short could name another file (a path cut after "clip.mp4" of "clip.mp4.old"). Every entry
  // closes with its own end tag, so what ends before the damage is whole.
  std::vector<std::string> cutShort;
  if (!parsed) {
    read.KeepCopy = true;
    read.Problems.push_back(TSavedList::tr("文件在第 %1 字节处损坏: %2")
                                .arg(qint64(parsed.offset))
                                .arg(Q(parsed.description()))
                                .toStdString());
    std::vector<std::string> damaged;
    if (pugi::xml_node list = doc.child(kRoot)) {
      for (pugi::xml_node node : list.children(kEntry))
        damaged.push_back(node.attribute("source").value());
    }
    const size_t whole = text.rfind(kEntryEnd, size_t(parsed.offset));
    doc.reset();
    if (whole != std::string::npos) {
      parsed = Parse(doc, text.substr(0, whole + sizeof kEntryEnd - 1));
    } else {
      // Nothing whole but the list's start: the version and no entries.
      const size_t first = text.find(std::string("<") + kEntry);
      parsed = Parse(doc, text.substr(0, first == std::string::npos ? text.size() : first));
    }
    size_t kept = 0;
    if (pugi::xml_node list = doc.child(kRoot)) {
      for (pugi::xml_node node : list.children(kEntry)) (void)node, ++kept;
    }
    for (size_t i = kept; i < damaged.size(); ++i) {
      read.Problems.push_back(TSavedList::tr("第 %1 项 (\"%2\") 不完整, 已略去")
                                  .arg(qint64(i + 1))
                                  .arg(Q(damaged[i]))
                                  .toStdString());
    }
  }
  const pugi::xml_node list = doc.child(kRoot);
  if (!list) {
    read.KeepCopy = true;
    read.Problems.push_back(TSavedList::tr("文件中没有转换列表").toStdString());
    return read;
  }
  int version = 0;
  if (!ParseNumber(list.attribute("version").value(), version) || version < 1) {
    read.KeepCopy = true;
    read.Problems.push_back(
        TSavedList::tr("没有版本号, 按版本 %1 读取").arg(kSavedListVersion).toStdString());
  } else if (version > kSavedListVersion) {
    read.KeepCopy = true;
    read.Problems.push_back(
        TSavedList::tr("由较新的 corvell 写入 (版本 %1): 只读取本版本认识的部分")
            .arg(version)
            .toStdString());
  }
  int number = 0;
  for (pugi::xml_node node = list.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    if (std::strcmp(node.name(), kEntry) != 0) {
      read.KeepCopy = true;
      read.Problems.push_back(
          TSavedList::tr("未知的部分 <%1> 已略去").arg(Q(node.name())).toStdString());
      continue;
    }
    TSavedEntry entry;
    const size_t before = read.Problems.size();
    if (ReadEntry(node, ++number, entry, read.Problems)) read.Entries.push_back(std::move(entry));
    if (read.Problems.size() != before) read.KeepCopy = true;
  }
  return read;
}

TSavedListRead ReadSavedList(const std::string& path, size_t maxBytes) {
  TSavedListRead read;
  // Opening does not wait: a named pipe in the list's place would hold it until something
  // writes into it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT) {
      read.Problems.push_back(
          TSavedList::tr("无法读取: %1").arg(Q(std::strerror(errno))).toStdString());
    }
    return read;
  }
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    read.Problems.push_back(TSavedList::tr("不是普通文件 (%1), 未读取")
                                .arg(Q(NotFileKindText(NotFileKindOf(path))))
                                .toStdString());
  } else if (uint64_t(st.st_size) <= maxBytes) {
    text.reserve(size_t(st.st_size));
    char buffer[65536];
    // A file that grows while it is read is not read on beyond the bound.
    while (text.size() <= maxBytes) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer, size_t(n));
    }
  }
  ::close(fd);
  if (text.size() > maxBytes || (S_ISREG(st.st_mode) && uint64_t(st.st_size) > maxBytes)) {
    read.Problems.push_back(TSavedList::tr("文件超过 %1 字节, 不是转换列表, 未读取")
                                .arg(qulonglong(maxBytes))
                                .toStdString());
    text.clear();
  }
  if (!read.Problems.empty()) {
    read.KeepCopy = true;
    return read;
  }
  return ParseSavedList(text);
}

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error) {
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  bool ok = done == content.size();
  if (!ok) error = std::strerror(errno ? errno : EIO);
  // The new list must be on the disk before its name is: a power cut after the rename must not
  // find an empty file.
  if (ok && ::fsync(fd) != 0) ok = false, error = std::strerror(errno);
  if (::close(fd) != 0 && ok) ok = false, error = std::strerror(errno);
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false, error = std::strerror(errno);
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace corvell
