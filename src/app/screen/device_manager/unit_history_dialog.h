#pragma once
// HISTORY: the configurations kept of the unit (those that can be read),
// newest first, each with its
// time, "as found" or "as left" and what differs from the unit now. The one
// chosen shows in a settings list of its own, read-only, with its band map,
// beside every change; RESTORE asks the screen to show it as a LOAD would
// (restoreRequested), to be written with WRITE.

#include <QDialog>
#include <memory>
#include <vector>

#include "global_var.h"
#include "operations/kept_configurations.h"

class CFG_versions;
class Channel_Plans;
class DeviceDspManager;
class QLabel;
class QListWidget;
class QPushButton;

class UnitHistoryDialog : public QDialog {
  Q_OBJECT
 public:
  UnitHistoryDialog(std::vector<KeptConfiguration> kept, const OrvDeviceDsp& onUnit,
                    std::shared_ptr<const Channel_Plans> plans, std::shared_ptr<const CFG_versions> cfgVersions,
                    const CustomDefaults& customization, QWidget* parent = nullptr);

  QListWidget* list() const { return list_; }
  // The chosen configuration's settings (the unit's now while none is chosen).
  DeviceDspManager* preview() const { return preview_; }
  QLabel* changes() const { return changes_; }
  QPushButton* restoreButton() const { return restore_; }
  // The configuration chosen; null when none is.
  const KeptConfiguration* chosen() const;

 Q_SIGNALS:
  void restoreRequested();

 private:
  // What restoring the chosen configuration changes, and whether RESTORE can.
  void showChanges();

  std::vector<KeptConfiguration> kept_;
  OrvDeviceDsp onUnit_;
  std::shared_ptr<const Channel_Plans> plans_;
  std::shared_ptr<const CFG_versions> cfgVersions_;
  CustomDefaults customization_;
  QListWidget* list_;
  DeviceDspManager* preview_;
  QLabel* changes_;
  QPushButton* restore_;
};
