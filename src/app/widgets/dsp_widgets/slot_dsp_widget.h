#pragma once
// A filter slot: its panel in the settings list (and in the input editor) and
// the full-screen editor the panel opens. The editor works on a copy; the
// panel copies a confirmed result back, checks overlaps and has the list
// rebuilt.

#include <QPointer>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

#include "global_var.h"
#include "models/orv_device_dsp.h"
#include "utils/channel_plans.h"
#include "widgets/dsp_widgets/dsp_ui.h"

class BandMapWidget;
class QComboBox;
class QFrame;
class QLabel;

// Texts and numbers of a slot that the panel and the editor show.
struct SlotFacts {
  const Plan& plan;
  const std::vector<LookUpTableElement>& table;

  // Channel name of lookup index i ("?" outside the table).
  std::string channelName(std::int64_t index) const;
  double frequency(std::int64_t index) const;
  double bandwidth(const Slot& slot) const;
  double spacing(const Slot& slot) const;
};

class SlotDspWidget : public DspUi::TappableCard {
  Q_OBJECT
 public:
  SlotDspWidget(Slot* slot, std::shared_ptr<OrvDeviceDsp> device, Plan plan, std::vector<LookUpTableElement> table,
                std::function<void()> refresh, QWidget* parent = nullptr);

  void _showSetupDialog();
  Slot* slot() const { return slot_; }
  // Shows the same row of another (or the reloaded) configuration.
  void rebind(Slot* slot, std::shared_ptr<OrvDeviceDsp> device, Plan plan, std::vector<LookUpTableElement> table);

 private:
  void createContent();
  // Shows the slot's values in the widgets createContent() made.
  void build();
  // Why the slot's mark is a warning (overlaps, channels not in the plan); empty when it is not.
  void showChannels(const Slot& slot);
  QString warningText(const Slot& slot) const;

  Slot* slot_;
  std::shared_ptr<OrvDeviceDsp> device_;
  Plan plan_;
  std::vector<LookUpTableElement> table_;
  std::function<void()> refresh_;
  QFrame* block_ = nullptr;
  QLabel* inputName_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* title2_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QLabel* disc_ = nullptr;
  std::optional<bool> shownEnabled_;  // the state the colours were last set for
};

class SlotDetailScreen : public DspUi::DspEditorPage {
  Q_OBJECT
 public:
  SlotDetailScreen(const Slot& slot, std::shared_ptr<OrvDeviceDsp> device, Plan plan,
                   std::vector<LookUpTableElement> table, QWidget* parent = nullptr);

  const Slot& workingCopy() const { return _slot; }
  BandMapWidget* bandStrip() const { return strip_; }
  std::int64_t lteLimit() const { return lteLimit_; }

 protected:
  std::any result() const override { return _slot; }
  bool edited() const override { return !(_slot == opened_); }
  QString discardQuestion() const override;

 private:
  // The editor's cards, top to bottom.
  void addEnableCard();
  void addInputCard();
  void addBandCard();
  void addChannelCard();
  void addShiftCard();
  void refresh();
  void refreshBand(const SlotFacts& facts, bool isDab);
  void refreshChannels(bool isDab);
  void refreshShifts();
  void onEnable(bool on);
  void onInputChosen(const QString& name);
  void onBandMoved(double position);
  void onInputChannelMoved(double position);
  void onOutputChannelMoved(double position);
  const Input* inputAt(std::int64_t position) const;
  InputType slotInputType() const;
  QString channelText(const std::string& label, std::int64_t index) const;

  Slot _slot;
  Slot opened_;  // as the editor showed it first
  std::shared_ptr<OrvDeviceDsp> device_;
  Plan plan_;
  std::vector<LookUpTableElement> table_;
  bool _settingVisible;
  QStringList inputChoices_;
  std::int64_t lteLimit_;

  DspUi::ToggleSwitch* enableSwitch_;
  QFrame* inputCard_;
  QLabel* inputText_;
  QComboBox* inputChoice_;
  QFrame* bandCard_ = nullptr;
  QLabel* bandText_ = nullptr;
  DspUi::ValueSlider* bandSlider_ = nullptr;
  QFrame* channelCard_;
  QLabel* inChannelText_;
  DspUi::ValueSlider* inSlider_;
  QLabel* outChannelText_;
  DspUi::ValueSlider* outSlider_;
  QLabel* outNote_;  // why the output slider cannot move
  QFrame* adjustCard_ = nullptr;
  BandMapWidget* strip_ = nullptr;  // the band map with this filter highlighted
  QLabel* bwAdjText_ = nullptr;
  DspUi::ValueSlider* bwAdjSlider_ = nullptr;
  QLabel* freqAdjText_ = nullptr;
  DspUi::ValueSlider* freqAdjSlider_ = nullptr;
  QLabel* levAdjText_ = nullptr;
  DspUi::ValueSlider* levAdjSlider_ = nullptr;
};
