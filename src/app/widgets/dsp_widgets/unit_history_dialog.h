#pragma once
// HISTORY: the configurations kept of the unit, newest first, each with its
// time, "as found" or "as left" and what differs from the unit now. The one
// chosen shows on the band map with every change; RESTORE asks the screen
// to show it as a LOAD would (restoreRequested), to be written with WRITE.

#include <QDialog>
#include <memory>
#include <vector>

#include "history/kept_configurations.h"

class BandMapWidget;
class Channel_Plans;
class QLabel;
class QListWidget;
class QPushButton;

class UnitHistoryDialog : public QDialog {
  Q_OBJECT
 public:
  UnitHistoryDialog(std::vector<KeptConfiguration> kept, const OrvDeviceDsp& onUnit,
                    std::shared_ptr<const Channel_Plans> plans, QWidget* parent = nullptr);

  QListWidget* list() const { return list_; }
  BandMapWidget* preview() const { return preview_; }
  QLabel* changes() const { return changes_; }
  QPushButton* restoreButton() const { return restore_; }
  // The configuration chosen; null when none is.
  const KeptConfiguration* chosen() const;

 Q_SIGNALS:
  void restoreRequested();

 private:
  void showChosen();

  std::vector<KeptConfiguration> kept_;
  OrvDeviceDsp onUnit_;
  std::shared_ptr<const Channel_Plans> plans_;
  QListWidget* list_;
  BandMapWidget* preview_;
  QLabel* changes_;
  QPushButton* restore_;
};
