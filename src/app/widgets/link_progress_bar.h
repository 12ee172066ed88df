#pragma once
// The link's progress above the bottom bar's buttons: a thin busy line while
// an operation starts; one still running after 300 ms shows the transfers of
// its current exchange done of the total, so a slow unit visibly moves on.

#include <QProgressBar>
#include <QTimer>

#include "operations/unit_link.h"

class LinkProgressBar : public QProgressBar {
  Q_OBJECT

 public:
  static constexpr int kCountsAfterMs = 300;

  explicit LinkProgressBar(QWidget* parent = nullptr);
  void start();
  void transfer(LinkPhase phase, std::size_t done, std::size_t total);
  void finish();

 private:
  void showCounts();

  QTimer countsDelay_;
  bool showingCounts_ = false;
  LinkPhase phase_ = LinkPhase::reading;
  std::size_t done_ = 0;
  std::size_t total_ = 0;
};
