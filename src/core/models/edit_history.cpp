/*
 * Keeps whole configurations in a list with `at_` marking the current one. Recording cuts off the
 * undone tail and drops the oldest step beyond the limit; undo and redo only move `at_`.
 */
#include "models/edit_history.h"

void EditHistory::start(const OrvDeviceDsp& current) {
  steps_.assign(1, current);
  at_ = 0;
}

void EditHistory::record(const OrvDeviceDsp& now) {
  if (steps_.empty()) return start(now);
  if (steps_[at_].sameSettings(now)) return;
  steps_.resize(at_ + 1);
  steps_.push_back(now);
  if (steps_.size() > kMostSteps) steps_.erase(steps_.begin());
  at_ = steps_.size() - 1;
}

std::optional<OrvDeviceDsp> EditHistory::undo() {
  if (!canUndo()) return std::nullopt;
  return steps_[--at_];
}

std::optional<OrvDeviceDsp> EditHistory::redo() {
  if (!canRedo()) return std::nullopt;
  return steps_[++at_];
}
