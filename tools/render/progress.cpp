/*
 * Draws a bar that rewrites itself in place, using a carriage return and no newline. Update
 * decides whether a redraw is due and draw paints it; Finish or the destructor wipes the line,
 * after which Update does nothing.
 */
#include "render/progress.h"

#include <unistd.h>

#include <cstdio>

namespace quarrion::render {

Progress::Progress(std::string label, int64_t total, double rate)
    : label_(std::move(label)), total_(total) {
  shown_ =
      isatty(STDERR_FILENO) != 0 && total > 0 && static_cast<double>(total) >= kMinSeconds * rate;
}

Progress::~Progress() { Finish(); }

void Progress::Update(int64_t done) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first call and the one reaching the total skip the 100 ms throttle, so a bar appears at
  // once and can show 100%.
  if (drawn_ && now - last_ < std::chrono::milliseconds(100) && done < total_) return;
  last_ = now;
  draw(done);
}

void Progress::draw(int64_t done) {
  constexpr int kWidth = 32;
  const double part = total_ > 0 ? static_cast<double>(done) / static_cast<double>(total_) : 1;
  const int filled = static_cast<int>(part * kWidth);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '-');
  std::fprintf(stderr, "\r%s [%s] %3d%%", label_.c_str(), bar.c_str(),
               static_cast<int>(part * 100));
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::Finish() {
  if (drawn_) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
  drawn_ = false;
  shown_ = false;
}

}  // namespace quarrion::render
