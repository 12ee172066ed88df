#pragma once
// FILL: the filters proposed for the channels wanted on each input. One line
// per input that holds filters, saying what it accepts and starting with the
// channels its filters pass now (the cursor in the first); the band map of the
// proposal and what cannot be placed follow every keystroke. APPLY is offered
// only for a proposal that places every wanted channel; the screen decides
// what applying does (applyRequested).

#include <QDialog>
#include <cstdint>
#include <vector>

#include "models/filter_planner.h"
#include "models/orv_device_dsp.h"
#include "utils/channel_plans.h"

class BandMapWidget;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class FillFiltersDialog : public QDialog {
  Q_OBJECT
 public:
  FillFiltersDialog(const OrvDeviceDsp& configuration, const Plan& plan, QWidget* parent = nullptr);

  // The shown configuration with the proposed filters in place of its own.
  const OrvDeviceDsp& proposal() const { return proposal_; }
  const FilterPlan& filters() const { return filters_; }
  // The channels field of an input, by its name ("UHF"); null when it has none.
  QLineEdit* channelsField(const QString& input) const;
  QCheckBox* gapsBox() const { return gaps_; }
  BandMapWidget* preview() const { return preview_; }
  QLabel* status() const { return status_; }
  QPushButton* applyButton() const { return apply_; }

 Q_SIGNALS:
  void applyRequested();

 private:
  void propose();

  struct Line {
    const Input* input;
    QLineEdit* field;
  };
  OrvDeviceDsp shown_;
  Plan plan_;
  std::vector<LookUpTableElement> table_;
  std::vector<Line> lines_;
  OrvDeviceDsp proposal_;
  FilterPlan filters_;
  QCheckBox* gaps_;
  BandMapWidget* preview_;
  QLabel* status_;
  QPushButton* apply_;
};
