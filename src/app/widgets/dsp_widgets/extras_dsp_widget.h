#pragma once
// The device-wide settings: their panel in the settings list and their
// editor. The editor works on a copy and hands back an ExtraDialogResult; the
// panel writes it into the extras, into the inputs (settings set once for
// all) and into the DAB slots of a new-library device.

#include <QDialog>
#include <memory>
#include <optional>

#include "global_var.h"
#include "models/orv_device_dsp.h"
#include "widgets/dsp_widgets/dsp_ui.h"

class QComboBox;
class QLabel;

struct ExtraDialogResult {
  Extras extras;
  std::int64_t lteValue = 0;
  std::int64_t thresValue = 0;
  bool dab = false;
  bool operator==(const ExtraDialogResult&) const = default;
};

// Whether a new-library device has its DAB slots on: every slot listed in
// newLib.slotdab enabled with input and output on the first plan's DAB entry.
bool extrasDabState(const OrvDeviceDsp& device);

// The yes/no question; true for yes, false for no, nothing when it is closed
// without an answer.
std::optional<bool> _showYesNoAlert(QWidget* parent, const QString& title, const QString& message,
                                    const QString& yesText, const QString& noText);

class ExtrasDspWidget : public DspUi::TappableCard {
  Q_OBJECT
 public:
  ExtrasDspWidget(Extras* extras, std::shared_ptr<OrvDeviceDsp> device, const CustomDefaults& customization,
                  QWidget* parent = nullptr);

  void _showSetupDialog();
  bool dabRowVisible() const;
  bool dabState() const { return extrasDabState(*device_); }
  // Shows the same row of another (or the reloaded) configuration.
  void rebind(Extras* extras, std::shared_ptr<OrvDeviceDsp> device);

 private:
  void build();
  void apply(const ExtraDialogResult& result, bool dabStateAtOpen);

  Extras* extras_;
  std::shared_ptr<OrvDeviceDsp> device_;
  CustomDefaults customization_;
};

class ExtrasDetailScreen : public DspUi::DspEditorPage {
  Q_OBJECT
 public:
  ExtrasDetailScreen(const Extras& extras, std::shared_ptr<OrvDeviceDsp> device, bool dabState,
                     QWidget* parent = nullptr);

  ExtraDialogResult currentResult() const { return {_extras, _lteValue, _thresValue, dab_}; }

 protected:
  std::any result() const override { return currentResult(); }
  bool edited() const override { return !(currentResult() == opened_); }

 private:
  void initDropBox();
  void addRemoteSupplyCard();
  void refresh();
  void onFilterShapeChosen(int index);

  Extras _extras;
  std::shared_ptr<OrvDeviceDsp> device_;
  std::int64_t _lteValue = 0;
  std::int64_t _thresValue = 0;
  bool dab_ = false;
  ExtraDialogResult opened_;  // as the editor showed it first

  QLabel* remoteText_ = nullptr;
  QComboBox* remoteChoice_ = nullptr;
  QLabel* lteText_ = nullptr;
  QComboBox* lteChoice_ = nullptr;
  QLabel* thresText_ = nullptr;
  DspUi::ValueSlider* thresSlider_ = nullptr;
  QLabel* agcText_ = nullptr;
  DspUi::ToggleSwitch* agcSwitch_ = nullptr;
  QLabel* monitorText_ = nullptr;
  DspUi::ToggleSwitch* monitorSwitch_ = nullptr;
  QLabel* firText_ = nullptr;
  QComboBox* firChoice_ = nullptr;
  QLabel* planText_ = nullptr;
  QComboBox* planChoice_ = nullptr;
  QLabel* dabText_ = nullptr;
  DspUi::ToggleSwitch* dabSwitch_ = nullptr;
};
