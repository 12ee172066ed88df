#pragma once
// The output: its panel in the settings list (with the current plan's name)
// and its editor, which works on a copy and hands back the three values.

#include <memory>

#include "global_var.h"
#include "models/orv_device_dsp.h"
#include "widgets/dsp_widgets/dsp_ui.h"

class QLabel;

class OutputDspWidget : public DspUi::TappableCard {
  Q_OBJECT
 public:
  OutputDspWidget(Output* output, std::shared_ptr<OrvDeviceDsp> device, const CustomDefaults& customization,
                  QWidget* parent = nullptr);

  void _showSetupDialog();
  // Shows the same row of another (or the reloaded) configuration.
  void rebind(Output* output, std::shared_ptr<OrvDeviceDsp> device);

 private:
  void build();

  Output* output_;
  std::shared_ptr<OrvDeviceDsp> device_;
  CustomDefaults customization_;
};

class OutputDetailScreen : public DspUi::DspEditorPage {
  Q_OBJECT
 public:
  explicit OutputDetailScreen(const Output& output, QWidget* parent = nullptr);
  const Output& workingCopy() const { return _output; }

 protected:
  std::any result() const override { return _output; }
  bool edited() const override { return !(_output == opened_); }

 private:
  void refresh();

  Output _output;
  Output opened_;  // as the editor showed it first
  QLabel* attText_ = nullptr;
  DspUi::ToggleSwitch* attSwitch_ = nullptr;
  DspUi::ValueSlider* attSlider_ = nullptr;
  QLabel* slopeText_ = nullptr;
  DspUi::ValueSlider* slopeSlider_ = nullptr;
  QLabel* vhfText_ = nullptr;
  DspUi::ValueSlider* vhfSlider_ = nullptr;
};
