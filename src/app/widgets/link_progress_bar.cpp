/*
 * Draws a running operation as a thin busy line that later grows into a bar with counts. start()
 * resets the state and arms a one-shot timer; transfer() stores the latest numbers but draws them
 * just when that timer has already fired. finish() stops the timer and hides the bar.
 */
#include "widgets/link_progress_bar.h"

#include "i18n/strings.h"

namespace {
constexpr int kLineHeight = 4;
constexpr int kCountsHeight = 18;
}  // namespace

LinkProgressBar::LinkProgressBar(QWidget* parent) : QProgressBar(parent) {
  setObjectName("busyIndicator");
  countsDelay_.setSingleShot(true);
  countsDelay_.setInterval(kCountsAfterMs);
  connect(&countsDelay_, &QTimer::timeout, this, [this] {
    showingCounts_ = true;
    showCounts();
  });
  finish();
}

void LinkProgressBar::start() {
  showingCounts_ = false;
  done_ = total_ = 0;
  // An empty range of 0 to 0 is what puts QProgressBar into its busy animation.
  setRange(0, 0);
  setTextVisible(false);
  setFixedHeight(kLineHeight);
  show();
  countsDelay_.start();
}

void LinkProgressBar::transfer(LinkPhase phase, std::size_t done, std::size_t total) {
  phase_ = phase;
  done_ = done;
  total_ = total;
  if (showingCounts_) showCounts();
}

void LinkProgressBar::finish() {
  // Stopped first, so a short operation cannot have its counts appear after it ended.
  countsDelay_.stop();
  showingCounts_ = false;
  hide();
}

void LinkProgressBar::showCounts() {
  if (total_ == 0) return;  // no transfer heard yet: the busy line stays
  setFixedHeight(kCountsHeight);
  setRange(0, static_cast<int>(total_));
  setValue(static_cast<int>(done_));
  const std::string& text = phase_ == LinkPhase::reading ? t().progress_reading : t().progress_writing;
  const QString counts = QString::fromStdString(fill(text, {std::to_string(done_), std::to_string(total_)}));
  setFormat(counts);
  setAccessibleName(counts);
  setTextVisible(true);
}
