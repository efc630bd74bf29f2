/*
 * Reads and writes a work folder's manifest, names the files inside that folder, works out a
 * piece's length from the output's frame rate, and scans a folder for work that a later conversion
 * can go on from. ManifestText and ParseManifest turn a manifest into "key=value" lines ending in
 * "end" and back again. WriteManifest and ReadManifest apply these two to the file "manifest" in a
 * work folder. ForEachWork reads the manifest of each work folder for WorkFolders,
 * FindResumableOutput and KeptWork, and the last two keep only the folders that Resumable accepts.
 */
#include "jobs/piece_work.h"

#include <stdio.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "jobs/entry_values.h"
#include "jobs/output_file.h"
#include "jobs/saved_list.h"

namespace corvell {

namespace {

// ParseManifest rejects any text whose first line differs from this, so a manifest of another
// layout is never read as this one.
constexpr char kManifestHead[] = "corvell pieces 1";
constexpr char kManifestName[] = "manifest";

// Values stay on one line: backslashes and line breaks are escaped.
std::string Escape(const std::string& text) {
  // Doubling each backslash keeps the escape unambiguous: a value "a\b" is written as "a\\b", and
  // a line break inside a value becomes the two characters "\n", so every value stays on its own
  // line.
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// Reverses Escape. A backslash followed by 'n' or 'r' gives the line break, and followed by any
// other character gives that character, so "\\" gives a single backslash. A backslash that ends
// the text is kept as it is.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

// A leading minus sign is stripped and the result negated. When the rest does not read as a whole
// number, the result is empty.
std::optional<long long> NumberOf(const std::string& text) {
  if (!text.empty() && text[0] == '-') {
    const std::optional<long long> n = WholeNumber(std::string_view(text).substr(1));
    return n ? std::optional<long long>(-*n) : std::nullopt;
  }
  return WholeNumber(text);
}

// A frame rate as num/den: "25", "29.97" (NTSC's 30000/1001), "30000/1001".
bool RateOf(const std::string& text, long long& num, long long& den) {
  // The "A/B" form: both sides must read as whole numbers above zero.
  if (const size_t slash = text.find('/'); slash != std::string::npos) {
    const std::optional<long long> n = WholeNumber(std::string_view(text).substr(0, slash));
    const std::optional<long long> d = WholeNumber(std::string_view(text).substr(slash + 1));
    if (!n || !d || *n <= 0 || *d <= 0) return false;
    num = *n;
    den = *d;
    return true;
  }
  char* end = nullptr;
  const double rate = std::strtod(text.c_str(), &end);
  // The whole text must be consumed, and the rate must be above zero; a NaN fails the !(rate > 0)
  // test too.
  if (end == text.c_str() || *end != '\0' || !(rate > 0)) return false;
  const double ntsc = rate * 1.001;
  // For example, 29.97 is not whole, and 29.97 * 1.001 = 29.99997 lies within 0.005 of 30, so it
  // gives 30000/1001; 23.976 likewise gives 24000/1001. A whole rate such as 25 skips this branch.
  if (std::fabs(rate - std::round(rate)) > 1e-6 && std::fabs(ntsc - std::round(ntsc)) < 0.005) {
    num = std::llround(ntsc) * 1000;
    den = 1001;
  } else {
    // Millisecond precision: 25 gives 25000/1000 and 12.5 gives 12500/1000.
    num = std::llround(rate * 1000);
    den = 1000;
  }
  return true;
}

// Returns the lowercased extension with its dot. The result is empty when the last path component
// has no dot: for "dir.x/file" the dot lies before the slash.
std::string Extension(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = name.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

}  // namespace

TSourceIdentity IdentityOf(const std::string& path) {
  TSourceIdentity id;
  id.Path = path;
  struct stat info {};
  // When stat fails, Size stays -1 and ModifiedNs stays 0. These values then differ from those of
  // any file that stat can read.
  if (::stat(path.c_str(), &info) == 0) {
    id.Size = static_cast<long long>(info.st_size);
    id.ModifiedNs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  }
  return id;
}

bool TPieceManifest::HasPiece(int index) const {
  return std::find(Done.begin(), Done.end(), index) != Done.end();
}

// A part with Frames 0 runs up to the piece's end, so it adds nothing to this sum.
int TPieceManifest::Covered(int index) const {
  int frames = 0;
  for (const TPiecePart& part : Parts) {
    if (part.Piece == index) frames += part.Frames;
  }
  return frames;
}

// Text values are escaped and numbers are written plainly. "done" and "part" repeat once per entry
// in their stored order, and each flag is written only when it is set. The closing "end" line is
// what ParseManifest checks for first.
std::string ManifestText(const TPieceManifest& m) {
  std::ostringstream out;
  out << kManifestHead << "\n";
  out << "source=" << Escape(m.Source.Path) << "\n";
  out << "size=" << m.Source.Size << "\n";
  out << "modified=" << m.Source.ModifiedNs << "\n";
  out << "output=" << Escape(m.Output) << "\n";
  out << "settings=" << Escape(m.Settings) << "\n";
  out << "piece_length=" << m.PieceLength << "\n";
  out << "pieces=" << m.PieceCount << "\n";
  for (const int index : m.Done) out << "done=" << index << "\n";
  if (m.RestDone) out << "rest=done\n";
  if (m.NoRest) out << "rest=none\n";
  if (m.Marked) out << "marked=1\n";
  for (const TPiecePart& p : m.Parts) {
    out << "part=" << p.Piece << "," << p.From << "," << p.Frames << "\n";
  }
  out << "end\n";
  return out.str();
}

bool ParseManifest(const std::string& text, TPieceManifest& m) {
  // A manifest cut short is no manifest: it is only ever replaced whole.
  if (!text.ends_with("\nend\n")) return false;
  std::istringstream in(text);
  std::string line;
  // The first line must be the header exactly.
  if (!std::getline(in, line) || line != kManifestHead) return false;
  TPieceManifest read;
  bool ended = false;
  while (std::getline(in, line)) {
    if (line == "end") {
      ended = true;
      break;
    }
    const size_t eq = line.find('=');
    // A single line without '=' makes the whole text unreadable.
    if (eq == std::string::npos) return false;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    // The number is read up front but only checked for the numeric keys. The text keys are matched
    // before the !number test, so their values may be anything. An unknown key is ignored when its
    // value is a number and rejects the text otherwise.
    const std::optional<long long> number = NumberOf(value);
    if (key == "source") {
      read.Source.Path = Unescape(value);
    } else if (key == "output") {
      read.Output = Unescape(value);
    } else if (key == "settings") {
      read.Settings = Unescape(value);
    } else if (key == "rest") {
      // "rest" may appear more than once; each flag stays set once any line sets it.
      read.RestDone = read.RestDone || value == "done";
      read.NoRest = read.NoRest || value == "none";
    } else if (key == "part") {
      TPiecePart part;
      char tail = 0;
      // The trailing %c makes sscanf return 4 when anything follows the third number, so only
      // exactly three numbers are accepted.
      if (std::sscanf(value.c_str(), "%d,%d,%d%c", &part.Piece, &part.From, &part.Frames, &tail) !=
              3 ||
          part.Piece < 0 || part.From < 0 || part.Frames < 0) {
        return false;
      }
      read.Parts.push_back(part);
    } else if (!number) {
      return false;
    } else if (key == "size") {
      read.Source.Size = *number;
    } else if (key == "modified") {
      read.Source.ModifiedNs = *number;
    } else if (key == "piece_length") {
      read.PieceLength = *number;
    } else if (key == "pieces") {
      read.PieceCount = int(*number);
    } else if (key == "done") {
      read.Done.push_back(int(*number));
    } else if (key == "marked") {
      read.Marked = *number != 0;
    }
  }
  // Reading stops at the first "end" line, and lines after it are not read.
  if (!ended) return false;
  // `m` is changed only on success; on any failure the caller's manifest is left as it was.
  m = std::move(read);
  return true;
}

bool WriteManifest(const std::string& folder, const TPieceManifest& manifest, std::string& error) {
  const std::string name = folder + "/" + kManifestName;
  if (WriteFileAtomically(name, ManifestText(manifest), error)) return true;
  // The error is prefixed with the manifest's path.
  error = name + ": " + error;
  return false;
}

bool ReadManifest(const std::string& folder, TPieceManifest& manifest) {
  std::ifstream in(folder + "/" + kManifestName, std::ios::binary);
  // When the file is missing or cannot be opened, the result is false and the manifest is
  // untouched.
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  return ParseManifest(text.str(), manifest);
}

std::string ManifestMismatch(const TPieceManifest& found, const TPieceManifest& wanted) {
  // Not named tr: the translation tools would take the calls for their own and miss the texts.
  const auto said = [](const char* text) {
    return QCoreApplication::translate("TPieceTask", text).toStdString();
  };
  // The first difference found is the one reported: path, then size or modification time, then
  // output, then settings, piece length or count. Done, Parts and the flags are not compared.
  if (found.Source.Path != wanted.Source.Path)
    return said(QT_TRANSLATE_NOOP("TPieceTask", "源文件不同"));
  if (found.Source.Size != wanted.Source.Size ||
      found.Source.ModifiedNs != wanted.Source.ModifiedNs)
    return said(QT_TRANSLATE_NOOP("TPieceTask", "源文件已改变"));
  if (found.Output != wanted.Output) return said(QT_TRANSLATE_NOOP("TPieceTask", "输出文件不同"));
  if (found.Settings != wanted.Settings || found.PieceLength != wanted.PieceLength ||
      found.PieceCount != wanted.PieceCount)
    return said(QT_TRANSLATE_NOOP("TPieceTask", "转换设置不同"));
  return {};
}

std::string WorkFolderName(const std::string& finalName) {
  const size_t slash = finalName.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : finalName.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? finalName : finalName.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A dot at position 0 is kept, so "/v/out.mp4" gives "/v/.out.work", "a.tar.gz" gives
  // ".a.tar.work" and ".x" gives "..x.work".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return folder + "." + name + ".work";
}

std::string PieceFileName(const std::string& folder, int index, const std::string& ext) {
  char number[16];
  // Index 3 gives "0003". Indexes of 10000 or more use more digits, so they still give distinct
  // names.
  std::snprintf(number, sizeof number, "%04d", index);
  return folder + "/piece_" + number + ext;
}

std::string RestFileName(const std::string& folder, const std::string& ext) {
  return folder + "/rest" + ext;
}

std::string PartFileName(const std::string& folder, int index, int from) {
  char tail[32];
  // For example, piece 3 from frame 120 gives FOLDER/piece_0003.f0120.mp4.
  std::snprintf(tail, sizeof tail, ".f%04d.mp4", from);
  return PieceFileName(folder, index, tail);
}

std::string UnfinishedName(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  if (slash == std::string::npos) return "." + file;
  // A dot is put in front of the last component: "/w/piece_0003.mp4" becomes "/w/.piece_0003.mp4".
  return file.substr(0, slash + 1) + "." + file.substr(slash + 1);
}

bool PieceKept(const TPieceManifest& manifest, const std::string& folder, int index,
               const std::string& restExt) {
  // A negative index stands for the rest, which counts as done when RestDone or NoRest is set. A
  // piece counts as done when it is in Done.
  if (index < 0 ? manifest.RestDone || manifest.NoRest : manifest.HasPiece(index)) return true;
  if (!manifest.Marked) return false;
  // Only when Marked does a file under its final name count as done, provided its size is above
  // zero.
  const std::string file =
      index < 0 ? RestFileName(folder, restExt) : PieceFileName(folder, index, ".mp4");
  return RegularFileSize(file) > 0;
}

// The lines come in a fixed order, and ManifestMismatch compares the text whole. Changing any
// value, name or the order here therefore makes every existing work folder a mismatch. File names
// are not written.
std::string TaskSettingsText(const TInputOptions& i, const TOutputOptions& o) {
  std::ostringstream s;
  const auto put = [&s](const char* name, const auto& value) { s << name << '=' << value << '\n'; };
  put("in.format", i.FileFormat);
  put("in.start", i.StartTime);
  put("in.program", i.ProgramId);
  put("in.ext", i.ExtOptions);
  put("format", o.FileFormat);
  put("packet_size", o.PacketSize);
  put("mux_rate", o.MuxRate);
  put("mux_delay", o.MuxDelay);
  put("mux_preload", o.MuxPreload);
  put("acodec", o.AudioCodec);
  put("apreset", o.AudioPreset);
  put("an", o.DisableAudio);
  put("volume", o.AudioVolume);
  put("channels", o.AudioChannels);
  put("sample_rate", o.AudioSampleRate);
  put("abitrate", o.AudioBitrate);
  put("abt", o.AudioBitrateTolerance);
  put("alang", o.AudioLanguage);
  put("async", o.AudioSync);
  put("atag", o.AudioTag);
  put("vcodec", o.VideoCodec);
  put("vpreset", o.VideoPreset);
  put("vn", o.DisableVideo);
  put("rate", o.FrameRate);
  put("size", o.FrameSize);
  put("aspect", o.FrameAspectRatio);
  put("crop", std::to_string(o.CropTop) + "," + std::to_string(o.CropBottom) + "," +
                  std::to_string(o.CropLeft) + "," + std::to_string(o.CropRight));
  put("gop", o.GopSize);
  put("vbitrate", o.VideoBitrate);
  put("maxrate", o.VideoMaxRate);
  put("minrate", o.VideoMinRate);
  put("vbt", o.VideoBitrateTolerance);
  put("bufsize", o.VideoBufferSize);
  put("vsync", o.VideoSync);
  put("vtag", o.VideoTag);
  put("vfilters", o.VideoFilters);
  put("vlang", o.VideoLanguage);
  put("scodec", o.SubtitleCodec);
  put("spreset", o.SubtitlePreset);
  put("sn", o.DisableSubtitle);
  put("slang", o.SubtitleLanguage);
  put("isync", o.InputSync);
  put("copyts", o.CopyTimestamps);
  put("start", o.StartTime);
  put("time", o.RecordingTime);
  put("title", o.Title);
  put("author", o.Author);
  put("copyright", o.Copyright);
  put("comment", o.Comment);
  put("album", o.Album);
  put("genre", o.Genre);
  put("year", o.Year);
  put("track", o.Track);
  put("target", std::to_string(o.Target) + "," + std::to_string(o.TargetNorm) + "," +
                    std::to_string(o.TargetFallbackNorm));
  // The three hook flags are written side by side with no separator, followed by a comma and the
  // bits per pixel.
  put("hooks", std::to_string(o.AudioHook) + std::to_string(o.VideoInputHook) +
                   std::to_string(o.VideoOutputHook) + "," + std::to_string(o.VideoHookBitsPixel));
  put("ext", o.ExtOptions);
  return s.str();
}

TPieceSize PieceSizeFor(const TMediaInfo& entry, const TOutputOptions& o, double seconds) {
  // A zero, negative or NaN `seconds` returns a Length of 0, which means the output converts
  // whole.
  if (!(seconds > 0)) return {};
  // Containers whose demuxer and muxer carry a coded video stream unchanged from piece to piece.
  static const std::set<std::string> kContainers = {".mp4", ".m4v", ".mov", ".mkv"};
  // Encoders whose pieces start with a key picture and share one set of stream headers when their
  // settings are the same.
  static const std::set<std::string> kEncoders = {"libx264", "libx265", "mpeg4"};
  // When the output has no file name yet, the entry's extension is checked instead through a
  // placeholder name.
  if (!kContainers.count(Extension(o.FileName.empty() ? "x." + entry.Ext : o.FileName))) return {};
  if (o.DisableVideo || !kEncoders.count(o.VideoCodec) || o.Target != 0) return {};
  if (!entry.Source.Video.Present() || o.Join || o.CopyTimestamps) return {};
  long long num = 0, den = 0;
  // A frame rate set on the output must parse; otherwise the source's rate is used and must be
  // known.
  if (!o.FrameRate.empty() && o.FrameRate != kIgnoreMe) {
    if (!RateOf(o.FrameRate, num, den)) return {};
  } else {
    num = entry.Source.Video.FrameRateNum;
    den = entry.Source.Video.FrameRateDen;
    if (num <= 0 || den <= 0) return {};
  }
  // For example, 10 seconds at 30000/1001 is 299.7 frames, rounded to 300. The length is then 300
  // * 1001 * 1e6 / 30000 = 10,010,000 µs. At least one frame is always kept.
  const long long frames =
      std::max<long long>(1, std::llround(seconds * double(num) / double(den)));
  // A whole number of frames: the pieces' pictures then lie on the whole run's frame grid.
  return {int64_t(std::llround(double(frames) * double(den) * 1e6 / double(num))), int(frames)};
}

namespace {

// Calls `each` with the manifest and the path of every work folder in `folder` whose manifest
// reads; stops when it returns true.
void ForEachWork(const std::string& folder,
                 const std::function<bool(const TPieceManifest&, const std::string&)>& each) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // With the error_code overload, a folder that cannot be read yields no entries instead of
  // throwing.
  for (const fs::directory_entry& item : fs::directory_iterator(folder, ec)) {
    const std::string name = item.path().filename().string();
    // ".x.work" is the shortest name this accepts: a leading dot, at least one character, then
    // ".work".
    if (name.size() < 7 || name[0] != '.' || !name.ends_with(".work")) continue;
    TPieceManifest manifest;
    // Entries that are not folders, and folders whose manifest does not read, are skipped.
    if (!item.is_directory(ec) || !ReadManifest(item.path().string(), manifest)) continue;
    if (each(manifest, item.path().string())) return;
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> WorkFolders(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> found;
  ForEachWork(folder, [&](const TPieceManifest& manifest, const std::string& path) {
    found.emplace_back(manifest.Source.Path, path);
    return false;
  });
  return found;
}

// Whether the work folder at `path` can be gone on from: it is the one of its output, whose
// name is still free.
bool Resumable(const TPieceManifest& manifest, const std::string& path) {
  // The folder's name must be the one WorkFolderName gives for the manifest's output. A folder
  // that was renamed or copied is therefore not taken for that output.
  if (std::filesystem::path(WorkFolderName(manifest.Output)).filename() !=
      std::filesystem::path(path).filename()) {
    return false;
  }
  std::error_code ec;
  // The output name must be free: neither a regular file nor anything else may exist under it.
  return RegularFileSize(manifest.Output) < 0 && !std::filesystem::exists(manifest.Output, ec);
}

std::string FindResumableOutput(const std::string& folder, const std::string& source) {
  std::string output;
  // The first matching folder wins, in the order the directory listing returns.
  ForEachWork(folder, [&](const TPieceManifest& manifest, const std::string& path) {
    if (manifest.Source.Path != source || !Resumable(manifest, path)) return false;
    output = manifest.Output;
    return true;
  });
  return output;
}

std::map<std::string, int> KeptWork(const std::string& folder) {
  std::map<std::string, int> kept;
  ForEachWork(folder, [&](const TPieceManifest& manifest, const std::string& path) {
    // Folders with no pieces, no finished pieces or no way to resume are left out.
    if (manifest.PieceCount <= 0 || manifest.Done.empty() || !Resumable(manifest, path)) {
      return false;
    }
    // Not 100 while the join is still to come.
    const int percent =
        std::clamp(int(manifest.Done.size() * 100 / size_t(manifest.PieceCount)), 1, 99);
    int& shown = kept[manifest.Source.Path];
    // When several folders share a source, the largest share is kept.
    shown = std::max(shown, percent);
    return false;
  });
  return kept;
}

}  // namespace corvell
