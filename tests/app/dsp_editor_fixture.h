/*
 * Builds device models from the JSON configuration files and hosts widgets in a real window, so
 * tests can operate them by object name. Host looks names up on the navigator's current page, so
 * the same helpers reach an editor once it has opened on top.
 */
#pragma once
// Shared by the panel and editor tests: a model built from a shipped
// description, the shipped channel plans, and a navigator to open editors on.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "global_var.h"
#include "models/orv_device_dsp.h"
#include "navigator.h"
#include "utils/channel_plans.h"
#include "widgets/dsp_widgets/dsp_ui.h"

namespace fixture {

// Copying through the stream buffer leaves the state of file untouched, so the check catches a
// failed open. An empty file yields an empty string, which the JSON parser rejects by throwing.
inline std::string readText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  if (!file) throw std::runtime_error("cannot read " + path);
  return text.str();
}

inline std::string assetsDir() { return ORV_FIXTURES_DIR "/../../assets/configs/"; }

// Parsed on first use, then shared as const by every model.
inline std::shared_ptr<const Channel_Plans> plans() {
  static const auto loaded = std::make_shared<const Channel_Plans>(
      Channel_Plans::fromJson(nlohmann::json::parse(readText(assetsDir() + "channel_plans.json"))));
  return loaded;
}

// A shipped description by its number ("210"), with the plans attached.
inline std::shared_ptr<OrvDeviceDsp> device(const std::string& id) {
  // "210" becomes devs/orv/210.json below the assets directory. Each call builds a fresh model, so
  // edits stay within one test.
  std::string path = assetsDir();
  path += "devs/orv/" + id + ".json";
  auto model = std::make_shared<OrvDeviceDsp>(OrvDeviceDsp::fromJson(nlohmann::json::parse(readText(path)), path));
  model->setChannelPlans(plans());
  return model;
}

// Returns a reference: changes reach the device, which must outlive it.
inline std::vector<Slot>& slotList(OrvDeviceDsp& device) { return device.slots; }

inline Plan currentPlan(const OrvDeviceDsp& device) { return plans()->getPlan(device.extras.plans.value); }

// A window holding a navigator whose first page hosts the widgets under test.
struct Host {
  // Must stay declared before navigator, whose initializer takes its address. As parent it also
  // deletes the navigator.
  QWidget window;
  Navigator* navigator;
  QWidget* root;
  QVBoxLayout* rootLayout;

  Host() : navigator(new Navigator(&window)), root(new QWidget()) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigator);
    rootLayout = new QVBoxLayout(root);
    navigator->push(root);
    window.resize(1280, 800);
    window.show();
  }
  template <class W>
  W* add(W* widget) {
    // The layout gives the widget a parent, so pass one created with new.
    rootLayout->addWidget(widget);
    return widget;
  }
  QWidget* top() const { return navigator->top(); }
  template <class W = QWidget>
  W* onTop(const QString& name) const {
    return top()->findChild<W*>(name);
  }
  void press(const QString& buttonName) const {
    auto* button = top()->findChild<QAbstractButton*>(buttonName);
    // A failed check returns from this helper only; the calling test runs on.
    QVERIFY2(button != nullptr, qPrintable("no button " + buttonName));
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  // Chooses an entry of a drop-down list as a user does.
  void choose(const QString& boxName, const QString& text) const {
    auto* box = top()->findChild<QComboBox*>(boxName);
    QVERIFY2(box != nullptr, qPrintable("no list " + boxName));
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable("no entry " + text));
    box->setCurrentIndex(index);
    // setCurrentIndex() does not emit activated, which Qt reserves for user choices, so it is sent
    // by hand.
    Q_EMIT box->activated(index);
    QCoreApplication::processEvents();
  }
  void drag(const QString& sliderName, double to) const {
    auto* slider = top()->findChild<DspUi::ValueSlider*>(sliderName);
    QVERIFY2(slider != nullptr, qPrintable("no slider " + sliderName));
    QVERIFY2(slider->isEnabled(), qPrintable("slider not usable " + sliderName));
    slider->dragTo(to);
  }
  QString text(const QString& labelName) const {
    auto* label = top()->findChild<QLabel*>(labelName);
    // A missing label gives a readable placeholder, so a comparison fails with its name instead of
    // crashing.
    return label ? label->text() : QString("<no label %1>").arg(labelName);
  }
};

inline void tap(QWidget* widget) {
  QVERIFY(widget != nullptr);
  // Clicks near the top left corner, not the centre, so the widget must extend beyond 5 pixels
  // both ways.
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QCoreApplication::processEvents();
}

}  // namespace fixture
