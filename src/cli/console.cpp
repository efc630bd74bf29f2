#include "cli/console.h"

#include <algorithm>

namespace corvell::cli {

namespace {

std::string Clock(int64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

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

}  // namespace

std::string ProgressLine(const std::string& name, const TEntryProgress& p, int width) {
  std::string tail;
  switch (p.State) {
    case TEntryState::Waiting:
      tail = "waiting";
      break;
    case TEntryState::Finished:
      tail = "finished";
      break;
    case TEntryState::Failed:
      tail = "FAILED";
      break;
    case TEntryState::Stopped:
      tail = "stopped";
      break;
    case TEntryState::Converting: {
      constexpr int kBar = 20;
      const int filled = std::clamp(p.Percent, 0, 100) * kBar / 100;
      char numbers[96];
      std::snprintf(numbers, sizeof numbers, "] %3d%%", std::clamp(p.Percent, 0, 100));
      tail = "[" + std::string(size_t(filled), '#') + std::string(size_t(kBar - filled), '-') +
             numbers;
      if (p.Speed > 0) {
        std::snprintf(numbers, sizeof numbers, "  %.1fx", p.Speed);
        tail += numbers;
      }
      if (p.SecondsLeft >= 0) tail += "  " + Clock(p.SecondsLeft) + " left";
      break;
    }
  }
  if (width <= 0) return name + ": " + tail;
  const int room = std::max(8, width - int(TextColumns(tail)) - 2);
  std::string label = Shorten(name, size_t(room));
  label += std::string(size_t(room) - TextColumns(label), ' ');
  return label + "  " + tail;
}

TConsole::TConsole(std::FILE* out, std::FILE* err, bool redraw, int width)
    : out_(out), err_(err), redraw_(redraw), width_(std::max(40, width)) {}

void TConsole::AppendLine(const std::string& text) {
  // The logger's lines start with "#thread.level: "; the chosen level hides the chattier ones.
  if (text.size() > 1 && text[0] == '#') {
    size_t p = 1;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p;
    if (p > 1 && p + 3 < text.size() && text[p] == '.' && text[p + 1] >= '0' &&
        text[p + 1] <= '9' && text.compare(p + 2, 2, ": ") == 0 && text[p + 1] - '0' > maxLevel_) {
      return;
    }
  }
  Erase();
  std::fprintf(err_, "%s\n", text.c_str());
  std::fflush(err_);
  Draw();
}

void TConsole::Print(const std::string& line) {
  Erase();
  std::fprintf(out_, "%s\n", line.c_str());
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
  if (entry >= progress_.size()) return;
  const TEntryState before = progress_[entry].State;
  progress_[entry] = progress;
  if (redraw_) {
    Erase();
    Draw();
    return;
  }
  // Plain output: one line per tenth reached and one when the entry ends.
  const int step = progress.State == TEntryState::Converting ? progress.Percent / 10 : -1;
  if ((progress.State == TEntryState::Converting && step != printedStep_[entry]) ||
      (progress.State != TEntryState::Converting && progress.State != before)) {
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
  if (!redraw_ || closed_) return;
  for (size_t i = 0; i < names_.size(); ++i) {
    std::fprintf(out_, "%s\n", ProgressLine(names_[i], progress_[i], width_ - 1).c_str());
  }
  drawnLines_ = int(names_.size());
  std::fflush(out_);
}

}  // namespace corvell::cli
