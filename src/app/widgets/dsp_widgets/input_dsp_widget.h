#pragma once
// An RF input: its panel in the settings list and its editor. The editor
// changes the model's own input at once (leaving it any way keeps the
// changes), lists the filters fed by the input and adds new ones.

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "global_var.h"
#include "models/orv_device_dsp.h"
#include "utils/channel_plans.h"
#include "widgets/dsp_widgets/dsp_ui.h"

class QComboBox;
class QLabel;
class QPushButton;
class SlotDspWidget;

class InputDspWidget : public DspUi::TappableCard {
  Q_OBJECT
 public:
  InputDspWidget(Input* input, std::shared_ptr<OrvDeviceDsp> device, Plan plan, std::vector<LookUpTableElement> table,
                 std::function<void()> refresh, const CustomDefaults& customization, QWidget* parent = nullptr);

  void _showSetupDialog();
  Input* input() const { return input_; }
  // Shows the same row of another (or the reloaded) configuration.
  void rebind(Input* input, std::shared_ptr<OrvDeviceDsp> device, Plan plan, std::vector<LookUpTableElement> table);

 private:
  void build();

  Input* input_;
  std::shared_ptr<OrvDeviceDsp> device_;
  Plan plan_;
  std::vector<LookUpTableElement> table_;
  std::function<void()> refresh_;
  CustomDefaults customization_;
};

class InputDetailScreen : public DspUi::DspEditorPage {
  Q_OBJECT
 public:
  InputDetailScreen(Input* input, std::shared_ptr<OrvDeviceDsp> device, Plan plan,
                    std::vector<LookUpTableElement> table, const CustomDefaults& customization,
                    QWidget* parent = nullptr);

  // The panels of the slot list, as last built.
  QList<SlotDspWidget*> slotPanels() const;
  QPushButton* addFilterButton() const { return addFilter_; }

 protected:
  std::any result() const override { return _input; }

 private:
  // The editor's cards, each shown when the input has the setting and the user may change it.
  void addAttenuationCard();
  void addFilterList();
  void refresh();
  void slotListBuilder();
  void addFilter();

  Input* _input;
  std::shared_ptr<OrvDeviceDsp> _device;
  Plan _chplan;
  std::vector<LookUpTableElement> _lookuptable;
  CustomDefaults customization_;
  std::int64_t _lte;
  bool _thereIsDabSwitch;

  QLabel* dcText_ = nullptr;
  DspUi::ToggleSwitch* dcSwitch_ = nullptr;
  QLabel* attText_ = nullptr;
  DspUi::ToggleSwitch* attSwitch_ = nullptr;
  DspUi::ValueSlider* attSlider_ = nullptr;
  QLabel* dabText_ = nullptr;
  DspUi::ToggleSwitch* dabSwitch_ = nullptr;
  QLabel* thresText_ = nullptr;
  DspUi::ValueSlider* thresSlider_ = nullptr;
  QLabel* lteText_ = nullptr;
  QComboBox* lteChoice_ = nullptr;
  QWidget* slotList_ = nullptr;
  QPushButton* addFilter_ = nullptr;
};
