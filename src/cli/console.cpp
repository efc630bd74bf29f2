#include "cli/console.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "jobs/pf_tools.h"
#include "media/base/base_component.h"
#include "media/base/concat.h"

namespace corvell::cli {

std::string ClockText(int64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

namespace {

// The code point starting at text[i] and its length in bytes (a stray byte counts as one).
char32_t CodePoint(const std::string& text, size_t i, size_t& length) {
  const auto b = [&](size_t k) { return char32_t(static_cast<unsigned char>(text[i + k])); };
  const char32_t c = b(0);
  length = c < 0x80 ? 1 : c >> 5 == 0x6 ? 2 : c >> 4 == 0xE ? 3 : c >> 3 == 0x1E ? 4 : 1;
  if (i + length > text.size()) length = 1;
  if (length == 2) return ((c & 0x1F) << 6) | (b(1) & 0x3F);
  if (length == 3) return ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  if (length == 4) {
    return ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
  return c;
}

// Terminal columns of a code point: East Asian wide and full-width characters take two.
int Columns(char32_t c) {
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
                    (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

// Cuts a UTF-8 text to at most `n` terminal columns.
std::string Shorten(const std::string& text, size_t n) {
  size_t used = 0, i = 0, length = 0;
  while (i < text.size()) {
    const int columns = Columns(CodePoint(text, i, length));
    if (used + size_t(columns) > n) break;
    used += size_t(columns);
    i += length;
  }
  return text.substr(0, i);
}

size_t TextColumns(const std::string& text) {
  size_t n = 0, length = 0;
  for (size_t i = 0; i < text.size(); i += length) n += size_t(Columns(CodePoint(text, i, length)));
  return n;
}

std::string SizeText(int64_t bytes) {
  const std::string text = TPFTools::FormatSize(bytes);
  return text.empty() ? std::to_string(bytes) + "B" : text;
}

}  // namespace

std::string ProgressLine(const std::string& name, const TEntryProgress& p, int width) {
  std::string tail;
  auto add = [&tail](const std::string& piece) { tail += (tail.empty() ? "" : "  ") + piece; };
  const int percent = std::clamp(p.Percent, 0, 100);
  switch (p.State) {
    case TEntryState::Waiting:
      add("waiting");
      break;
    case TEntryState::Finished:
      add("finished");
      break;
    case TEntryState::Failed:
      add("FAILED");
      break;
    case TEntryState::Stopped:
      add("stopped");
      break;
    case TEntryState::Converting: {
      char numbers[32];
      std::snprintf(numbers, sizeof numbers, "%3d%%", percent);
      add(numbers);
      if (p.Speed > 0) {
        std::snprintf(numbers, sizeof numbers, "%.1fx", p.Speed);
        add(numbers);
      }
      break;
    }
  }
  if (p.State != TEntryState::Waiting) {
    if (p.Bytes >= 0) add(SizeText(p.Bytes));
    if (p.Elapsed >= 0) add(ClockText(p.Elapsed) + " elapsed");
  }
  if (p.State == TEntryState::Converting && p.SecondsLeft >= 0) {
    add(ClockText(p.SecondsLeft) + " left");
  }
  auto bar = [percent](int length) {
    const int filled = percent * length / 100;
    return Concat(
        {"[", std::string(size_t(filled), '#'), std::string(size_t(length - filled), '-'), "] "});
  };
  constexpr int kBar = 20;
  const bool converting = p.State == TEntryState::Converting;
  if (width <= 0) return name + ": " + (converting ? bar(kBar) : "") + tail;

  // The numbers always show; the name keeps up to kName columns before the bar gives way.
  constexpr int kMinName = 8, kName = 20, kMinBar = 6;
  const int tailColumns = int(TextColumns(tail));
  const int nameWanted = std::min(int(TextColumns(name)), kName);
  const int barRoom = std::min(kBar, width - 2 - tailColumns - nameWanted - 3);
  if (converting && barRoom >= kMinBar) tail = bar(barRoom) + tail;
  const int room = std::max(kMinName, width - int(TextColumns(tail)) - 2);
  std::string label = Shorten(name, size_t(room));
  label += std::string(size_t(room) - TextColumns(label), ' ');
  // A line wider than the terminal would wrap, and redrawing in place would go astray.
  return Shorten(label + "  " + tail, size_t(width));
}

bool PresentLogLine(const std::string& line, int maxLevel, std::string& shown) {
  std::string text = line;
  // The logger's lines start with "#thread.level: "; the chosen level hides the chattier ones.
  if (text.size() > 1 && text[0] == '#') {
    size_t p = 1;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p;
    if (p > 1 && p + 3 < text.size() && text[p] == '.' && text[p + 1] >= '0' &&
        text[p + 1] <= '9' && text.compare(p + 2, 2, ": ") == 0) {
      if (text[p + 1] - '0' > maxLevel) return false;
      text.erase(0, p + 4);
    }
  }
  // A library line names the object that wrote it and its address, "[mov,mp4,m4a @ 00005F...]":
  // the address tells a user nothing and the first of the format's names is enough.
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    const size_t at = close == std::string::npos ? close : text.rfind(" @ ", close);
    if (at != std::string::npos && at > 1 && close > at + 3 &&
        std::all_of(text.begin() + long(at + 3), text.begin() + long(close),
                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
      const std::string item = text.substr(1, std::min(at, text.find(',')) - 1);
      std::string rest = text.substr(close + 1);
      while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      text = "[" + item + "]" + (rest.empty() ? "" : " " + rest);
    }
  }
  if (text.empty()) return false;
  shown = "corvell-cli: " + NameSystemErrors(text);
  return true;
}

TConsole::TConsole(std::FILE* out, std::FILE* err, bool redraw, int width)
    : out_(out), err_(err), redraw_(redraw), width_(std::max(40, width)) {}

void TConsole::AppendLine(const std::string& text) {
  std::string shown;
  if (!PresentLogLine(text, maxLevel_, shown)) return;
  Erase();
  std::fprintf(err_, "%s\n", shown.c_str());
  std::fflush(err_);
  Draw();
}

void TConsole::Report(const std::string& text) {
  Erase();
  std::fprintf(err_, "corvell-cli: %s\n", NameSystemErrors(text).c_str());
  std::fflush(err_);
  Draw();
}

void TConsole::Print(const std::string& line) {
  Erase();
  std::fprintf(out_, "%s\n", NameSystemErrors(line).c_str());
  std::fflush(out_);
  Draw();
}

void TConsole::SetEntries(std::vector<std::string> names) {
  Erase();
  names_ = std::move(names);
  progress_.assign(names_.size(), {});
  printedStep_.assign(names_.size(), -1);
  Draw();
}

void TConsole::Update(size_t entry, const TEntryProgress& progress) {
  if (entry >= progress_.size() || quiet_) return;
  const TEntryState before = progress_[entry].State;
  progress_[entry] = progress;
  if (redraw_) {
    Erase();
    Draw();
    return;
  }
  // Plain output: one line per tenth reached, one when the entry is told to wait for the memory
  // of others and one when it ends.
  constexpr int kWaitingPrinted = -2;
  const bool waiting = progress.State == TEntryState::Waiting;
  const int step = progress.State == TEntryState::Converting ? progress.Percent / 10
                   : waiting                                 ? kWaitingPrinted
                                                             : -1;
  if (((progress.State == TEntryState::Converting || waiting) && step != printedStep_[entry]) ||
      (progress.State != TEntryState::Converting && !waiting && progress.State != before)) {
    printedStep_[entry] = step;
    std::fprintf(out_, "%s\n", ProgressLine(names_[entry], progress, 0).c_str());
    std::fflush(out_);
  }
}

void TConsole::Close() {
  drawnLines_ = 0;
  closed_ = true;
  std::fflush(out_);
}

void TConsole::Erase() {
  if (!redraw_ || drawnLines_ == 0) return;
  // Up to the first progress line, and clear everything below.
  std::fprintf(out_, "\x1b[%dA\r\x1b[J", drawnLines_);
  // Standard error is not buffered: the block must be gone before a log line goes out.
  std::fflush(out_);
  drawnLines_ = 0;
}

void TConsole::Draw() {
  if (!redraw_ || closed_ || quiet_) return;
  for (size_t i = 0; i < names_.size(); ++i) {
    std::fprintf(out_, "%s\n", ProgressLine(names_[i], progress_[i], width_ - 1).c_str());
  }
  drawnLines_ = int(names_.size());
  std::fflush(out_);
}

}  // namespace corvell::cli
