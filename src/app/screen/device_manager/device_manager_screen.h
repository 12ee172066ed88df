#pragma once
// The device manager: one device's configuration and every operation on it
// (read, write, password change over USB or NFC; reset, save, load, PDF,
// manual). DeviceManagerScreen takes the route arguments and owns the two
// controllers; DeviceManagerScreenV2 is the screen proper.
//
// USB exchanges run on a worker thread and come back through the UI
// scheduler; while one runs the bottom bar shows a busy bar and further link
// operations are refused, so a device never sees two exchanges at once.

#include "screen/device_manager/bloc_device_manager.h"
#include "operations/device_operations.h"
#include "operations/operation_sequence.h"
#include "screen/nfc/bloc_nfc.h"
#include "utils/usb_utils.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "navigator.h"
#include "models/edit_history.h"
#include "report/installation_report.h"
#include "route_arguments.h"
#include "widgets/nfc_widgets/wait_alert.h"
#include "widgets/page_scaffold.h"

class DeviceDspManager;
class ExpandableFab;
class QAbstractButton;
class QDialog;
class QLabel;
class LinkProgressBar;
class QToolButton;
class DeviceManagerScreenV2;

class DeviceManagerScreen : public QWidget, public NfcBlocProvider, public LeaveGuard {
  Q_OBJECT
 public:
  static inline const char* route = "device_manager";

  explicit DeviceManagerScreen(const RouteArguments& arguments, QWidget* parent = nullptr);
  ~DeviceManagerScreen() override;

  NfcBloc* nfcBloc() const override { return nfcBloc_.get(); }
  DeviceManagerBloc& deviceManagerBloc() const { return *deviceManagerBloc_; }
  DeviceManagerScreenV2* screen() const { return screen_; }

  bool holdsUnsavedWork() const override;
  void confirmLeave(std::function<void()> leave) override;

 private:
  RouteArguments arguments_;
  std::unique_ptr<DeviceManagerBloc> deviceManagerBloc_;
  std::unique_ptr<NfcBloc> nfcBloc_;
  DeviceManagerScreenV2* screen_ = nullptr;
};

class DeviceManagerScreenV2 : public PageScaffold {
  Q_OBJECT
 public:
  DeviceManagerScreenV2(const RouteArguments& arguments, DeviceManagerBloc& deviceManagerBloc, NfcBloc& nfcBloc,
                        QWidget* parent = nullptr);
  ~DeviceManagerScreenV2() override;

  // What the screen holds.
  const std::shared_ptr<OrvDeviceDsp>& model() const { return model_; }
  const NfcState& nfcState() const { return nfcState_; }
  bool linkBusy() const { return linkBusy_; }
  bool floatingButtonShown() const { return fabVisible_; }
  ExpandableFab* floatingButton() const { return fab_; }
  // The bottom-bar buttons in order, and one by its label ("READ", ...).
  QList<QAbstractButton*> bottomButtons() const;
  QAbstractButton* bottomButton(const QString& label) const;
  QToolButton* linkIndicator() const { return linkIndicator_; }
  QToolButton* manualButton() const { return manualButton_; }
  QToolButton* historyButton() const { return historyButton_; }
  DeviceDspManager* settingsList() const { return settings_; }
  // The shown configuration differs from the one last read, loaded, reset,
  // written or saved.
  bool holdsUnsavedWork() const;
  // Where the shown settings come from: the unit (read, or written and
  // verified, unchanged since), or planned.
  ReportOrigin shownOrigin() const;
  // Asks before edits are dropped; `leave` runs when the user agrees.
  void confirmLeave(std::function<void()> leave);

  // The operations of the bottom bar, the floating actions and the app bar.
  void read();
  void write();
  void lock();
  void reset();
  // The filters from a list of wanted channels (FillFiltersDialog).
  void fillFilters();
  // The unit's kept configurations (UnitHistoryDialog), after a READ.
  void history();
  // The shown configuration one edit back or forward (Ctrl+Z, Ctrl+Shift+Z).
  void undo();
  void redo();
  void save();
  void load();
  void pdf();
  // Writes the installation report: settings not on the unit are written
  // first or reported as planned, as the user chooses.
  void report();
  void manual();

 Q_SIGNALS:
  // A link operation (read, write or password change) has ended, whatever
  // its outcome.
  void linkOperationFinished();

 private:
  using Continue = std::function<void(bool)>;

  void buildBottomBar();
  void buildFloatingButton();
  void updateLinkIndicator();
  void setFloatingVisible(bool visible);
  void showBody(QWidget* body);

  void onDeviceManagerState(const DeviceManagerState& state);
  // A model loaded (read, loaded from a file, reset): the settings list shows it.
  void showLoaded(const DeviceManagerStateLoaded& loaded);
  void showUnknownDevice();
  // Shows a configuration in place of the shown one, as one edit (FILL, RESTORE).
  void showAsEdit(const OrvDeviceDsp& configuration);
  // Shows a configuration of the history of edits, saying what changed.
  void showEdit(const OrvDeviceDsp& configuration, const std::string& done);
  void onNfcState(const NfcState& state);
  void onHotplug(const HotplugNotification& notification);

  bool usbAttached() const;
  void orderTabs();

  // The unit's link (device_manager_link_flow.cpp).
  struct NfcExchange;
  bool usbLink() const;
  // Starts an operation on the unit's link: false when one runs, or NFC has no reader.
  bool beginLinkOperation(const UnitModel& unit);
  void endLinkOperation();
  // Runs one step of a device operation on the link's worker; `then` gets its
  // outcome on the UI thread (never once the screen is gone or the NFC
  // exchange was canceled).
  void onWorker(std::function<OperationOutcome(UnitLink&)> step, std::function<void(OperationOutcome)> then);
  // CANCEL during an NFC exchange: it ends at once on screen, saying whether
  // the unit may have taken something; the link stops at its next wait.
  void cancelNfcExchange();
  // Leaving the screen: the NFC link stops at its next wait, nothing is shown.
  void stopNfcExchange();
  // Tags lay on several readers: the snack bar names the one used (the first).
  void sayReaderUsed(const std::vector<std::string>& readersWithTag);
  std::optional<UnitModel> unitModel() const;
  // How the operations run here: link steps on the link's worker, passwords
  // asked in dialogs.
  OperationDriver operationDriver();
  // Ends the link operation and says what happened and what to do (another
  // device that answered is offered).
  void failOperation(const OperationOutcome& outcome);
  // Runs the operation, unless a USB unit is not attached ("NOT CONNECTED").
  void onLink(void (DeviceManagerScreenV2::*operation)());
  void linkRead();
  void linkWrite();
  void linkLock();
  // "Written and verified", and why the unit's history was not kept when it was not.
  void toastWritten(const UnitOperation& operation);

  // NFC reader and progress (device_manager_nfc_flow.cpp).
  void showNfcApproach(const std::string& text);
  void showNfcHoldStill();
  // Another device answered: offers to open it.
  void offerFoundDevice(const std::string& requiredName, const std::string& foundName, int foundId);
  void showProgress(const QString& title, const QString& message, bool ring, const QColor& background,
                    const QColor& text, const QString& image);
  void closeProgress();
  void goToIdle();
  void openFoundDevice(const std::string& foundName, int foundId);

  // Dialogs (device_manager_dialogs.cpp).
  void _showAlert(const QString& message);
  void _showYesNoAlert(const QString& title, const QString& message, const QString& yes, const QString& no,
                       const QString& iconName, Continue then);
  void _showAlert_withOptions(const std::string& requiredName, const std::string& foundName, Continue then);
  // A question with one button per choice; `then` gets the index chosen, or
  // nothing when the dialog was closed.
  void askChoice(const QString& message, const std::vector<QString>& choices,
                 std::function<void(std::optional<std::size_t>)> then);
  // The installation details, then a folder, then the report of what is shown.
  void makeReport();
  void askPassword(const QString& message, std::function<void(std::optional<int>)> then);
  // A new password typed twice; none chosen when the two differ or a dialog was closed.
  void askNewPassword(NewPasswordHandler then);
  void showSnackBar(const QString& text);
  void toast(const QString& text, bool success);

  std::optional<cfg_version> layout() const;
  DeviceManagerArgs blocArgs() const;

  RouteArguments arguments_;
  OrvDevice entry_;
  DeviceManagerBloc& deviceManagerBloc_;
  NfcBloc& nfcBloc_;
  std::shared_ptr<OrvDeviceDsp> model_;
  std::optional<OrvDeviceDsp> kept_;  // the model as last read, loaded, written or saved
  std::optional<std::string> loadedFrom_;  // a LOAD's file, until its model is shown
  struct OnUnit {
    OrvDeviceDsp settings;
    ReportOrigin origin;
  };
  std::optional<OnUnit> onUnit_;  // what the unit held when last read or written and verified
  // This visit: what the unit held when first read here, and what the last verified WRITE left.
  std::optional<OrvDeviceDsp> visitFound_;
  std::optional<OrvDeviceDsp> visitLeft_;
  EditHistory edits_;
  bool startEdits_ = true;  // the next configuration shown begins a new history of edits
  ReportDetails reportDetails_;   // this device manager's, for its next report
  std::function<void()> afterVerifiedWrite_;  // the report waiting for a WRITE
  std::shared_ptr<const Channel_Plans> channelPlans_;
  std::shared_ptr<const CFG_versions> cfgVersions_;
  std::string manualLink_;
  bool fabVisible_ = false;
  NfcState nfcState_ = NfcState_Idle{};
  bool linkBusy_ = false;
  std::shared_ptr<NfcExchange> nfcExchange_;
  // The USB unit the link talks to (with several, the lowest port) and the
  // password bytes its dumps hide.
  UsbUnitChoice usbChoice_;

  DeviceDspManager* settings_ = nullptr;
  ExpandableFab* fab_ = nullptr;
  QWidget* bottomBar_ = nullptr;
  LinkProgressBar* busy_ = nullptr;
  QToolButton* linkIndicator_ = nullptr;
  QToolButton* manualButton_ = nullptr;
  QToolButton* historyButton_ = nullptr;
  QPointer<QDialog> progress_;
  std::optional<int> hotplugSubscription_;
  std::optional<NfcTagService::AvailabilityWatch> readersWatch_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
