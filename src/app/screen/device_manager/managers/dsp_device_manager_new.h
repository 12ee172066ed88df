#pragma once
// The settings list of a loaded DSP configuration: every record of the model
// as a panel, grouped under headings (Info, Inputs, Output, Extras, Filters);
// a build updates the panels in place, and makes new ones only when the rows
// change (another model, a slot shown or hidden), under a band card that maps the
// filters (it can be folded away; clicking a filter opens its editor). The heading of the group at the top
// stays pinned while scrolling; the scroll position survives rebuilds.
//
// The device manager screen keeps one instance while a configuration is
// loaded and hands it new parameters with setParameters(); constructing a new
// instance starts at the top again.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "global_var.h"
#include "models/dsp_settings_row.h"
#include "models/orv_device_dsp.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"

class BandMapWidget;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

class DeviceDspManager : public QWidget {
  Q_OBJECT
 public:
  // A preview is for looking: its panels and band card open no editor and
  // take no focus (it still scrolls), and it makes its panels a few per turn
  // of the event loop, so that opening one never holds the window.
  enum class Use { editing, preview };

  DeviceDspManager(std::shared_ptr<OrvDeviceDsp> device, std::shared_ptr<const Channel_Plans> plans,
                   std::shared_ptr<const CFG_versions> cfgVersions, const CustomDefaults& customization,
                   QWidget* parent = nullptr, Use use = Use::editing);

  // Takes the four parameters again and rebuilds, keeping the scroll position.
  void setParameters(std::shared_ptr<OrvDeviceDsp> device, std::shared_ptr<const Channel_Plans> plans,
                     std::shared_ptr<const CFG_versions> cfgVersions, const CustomDefaults& customization);

  // Marks the list for rebuilding; the rebuild runs from the event loop.
  void refreshSlotsList();
  // Rebuilds now.
  void build();

  QScrollArea* scrollArea() const { return scroll_; }
  // The band card above the list; its toggle folds it away.
  BandMapWidget* bandMap() const { return bandMap_; }
  QToolButton* bandMapToggle() const { return bandToggle_; }
  // The group headings of the list, in order ("<Info>", "<Inputs>", ...).
  QStringList headingTexts() const;
  // The text of the pinned heading band.
  QString pinnedHeading() const;
  // The panel widgets of the list in order (headings left out).
  QList<QWidget*> elementWidgets() const;
  int buildCount() const { return buildCount_; }

 Q_SIGNALS:
  // New panel widgets were made (not sent when the panels were updated in place).
  void panelsBuilt();
  // A panel or its editor changed the configuration.
  void edited();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Element {
    QString group;
    QWidget* widget;
  };
  // What decides whether the shown panels can take a configuration: the rows'
  // groups, kinds and ids, and which DAB slots hide behind the DAB switch.
  struct RowShape {
    std::string group;
    std::size_t kind = 0;
    std::optional<std::int64_t> id;
    bool hiddenDab = false;
    bool operator==(const RowShape&) const = default;
  };
  std::vector<RowShape> shapeOf(const std::vector<DspSettingsRow>& rows) const;
  void updatePanels(const std::vector<DspSettingsRow>& rows, const Plan& plan,
                    const std::vector<LookUpTableElement>& table);
  void buildPanels(const std::vector<DspSettingsRow>& rows, const Plan& plan,
                   const std::vector<LookUpTableElement>& table);
  void addPanels(const std::vector<DspSettingsRow>& rows, const Plan& plan,
                 const std::vector<LookUpTableElement>& table, std::size_t from);
  void takeDownPanels();
  QWidget* makePanel(const DspSettingsRow& row, bool hiddenDab, const Plan& plan,
                     const std::vector<LookUpTableElement>& table, const std::function<void()>& refresh);
  bool isHiddenDabSlot(const Slot& slot, std::int64_t id) const;
  void openFilterEditor(std::int64_t number);
  void updatePinnedHeading();
  void keepReadOnly();

  std::shared_ptr<OrvDeviceDsp> _device;
  std::shared_ptr<const Channel_Plans> _plans;
  std::shared_ptr<const CFG_versions> _cfgversions;
  CustomDefaults _customization;
  QScrollArea* scroll_;
  QWidget* content_;
  QVBoxLayout* list_;
  QLabel* pinned_;
  QToolButton* bandToggle_;
  BandMapWidget* bandMap_;
  std::vector<Element> elements_;
  std::vector<QLabel*> headings_;
  std::vector<RowShape> shape_;
  bool rebuildPending_ = false;
  // The scroll position to come back to once the rebuilt list is tall enough.
  std::optional<int> pendingScroll_;
  int buildCount_ = 0;
  const bool readOnly_;
};
