#pragma once
// Undo and redo of the edits of one shown configuration: each step is the
// whole configuration after a confirmed change (an editor, LOAD, RESET, FILL,
// a history's RESTORE). A READ or a verified WRITE starts a new history.

#include <cstddef>
#include <optional>
#include <vector>

#include "models/orv_device_dsp.h"

class EditHistory {
 public:
  static constexpr std::size_t kMostSteps = 100;

  // The configuration shown now begins a new history: nothing to undo or redo.
  void start(const OrvDeviceDsp& current);
  // A change: it becomes the current step, and what was undone is gone. The
  // same settings as the current step make no step.
  void record(const OrvDeviceDsp& now);

  bool canUndo() const { return at_ > 0; }
  bool canRedo() const { return at_ + 1 < steps_.size(); }
  // The configuration to show; nothing when there is no step that way.
  std::optional<OrvDeviceDsp> undo();
  std::optional<OrvDeviceDsp> redo();

 private:
  std::vector<OrvDeviceDsp> steps_;
  std::size_t at_ = 0;
};
