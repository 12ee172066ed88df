/*
 * Keeps a form of station choices and the barcode derived from them in step, then sends frames
 * over the NFC link. A changed list, release or serial number first stores its member, then goes
 * through rebuild(), which recomposes the barcode and refreshes the serial controls. Both sends
 * open a waiting dialog and hand link_.exchange() a function that builds the frame and one that
 * takes the answer. The record behind ParametriZentalo() is shared with the frame builder, so it
 * must be filled before the exchange starts.
 */
#include "screen/collaudo/collaudo_frames.h"
#include "qt_text.h"
#include "screen/nfc/bloc_nfc.h"

#include "screen/collaudo/zentalo_widget.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/strings.h"
#include "screen/collaudo/number_picker.h"
#include "screen/collaudo/serial_buttons.h"
#include "utils/debug_console.h"
#include "widgets/nfc_widgets/result_alert.h"
#include "widgets/nfc_widgets/wait_alert.h"
#include "app_theme.h"

namespace {
constexpr char kTag[] = "zentalo_widget";
// Used as the picker's limit, the clamp in setSerial() and the test for the last number after a
// send; these have to agree.
constexpr int kMaxSerial = 65535;

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QLabel* rowLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}
}  // namespace

// The settings and custom values are copied, but bloc and link are kept as references and must
// outlive the panel.
ZentaloWidget::ZentaloWidget(const FactorySettings& settings, NfcBloc& bloc, CollaudoNfcLink& link,
                             const CustomDefaults& customValues, QWidget* parent)
    : QWidget(parent), settings_(settings), bloc_(bloc), link_(link), customValues_(customValues) {
  setObjectName("zentaloWidget");
  // The start codes must be in place before stationRows(), because choiceList() picks each box's
  // first selection from them.
  operatorCode_ = settings_.operators.start;
  benchCode_ = settings_.benches.start;
  brandCode_ = settings_.brands.start;
  productCode_ = settings_.products.start;
  serial_ = settings_.startSerial;
  // The leading :: is needed: inside the class, serialText names the accessor and hides the free
  // function.
  serialText_ = ::serialText(serial_);
  prepareRecord();

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(10);
  layout->addLayout(stationRows());
  layout->addWidget(divider(this));
  addSerialRows(layout);
  layout->addWidget(divider(this));
  layout->addLayout(barcodeRow());
  layout->addWidget(divider(this));
  layout->addLayout(actionRow());
  layout->addStretch();
  // Comes last because rebuild() uses serialPicker_ and barcodeLabel_ without a null check, and
  // the row builders above create them.
  rebuild();
}

// The station's record: its serial number and bar code carried over from the
// last unit, its global password derived from the serial number.
void ZentaloWidget::prepareRecord() {
  ParametriPerCollaudo& record = ParametriZentalo();
  // The record outlives the panel, so the settings' start values go in only once; a later panel
  // finds the earlier serial number and barcode.
  if (!record.initialised) {
    record.serialNumber = settings_.startSerial;
    record.barcode = settings_.defaultBarcode;
    record.initialised = true;
  }
  // Runs for a kept record too: setting the same number again brings its global password in line
  // with the current settings.
  record.setSerial(record.serialNumber, settings_.globalPsw);
  record.barcode = padLeftZeros(record.barcode, FactorySettings::kBarcodeLength);
}

// Operator, bench, customer, product, hardware and firmware releases.
QGridLayout* ZentaloWidget::stationRows() {
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  // The field is passed on to a connection that writes to it for as long as the box lives, so it
  // must be a member, never a local.
  const auto addChoice = [&](int row, const char* title, const ChoiceList& list, const QString& name,
                             std::string& field) {
    grid->addWidget(rowLabel(title, this), row, 0);
    QComboBox* box = choiceList(list, name, field);
    grid->addWidget(box, row, 1);
    return box;
  };
  operators_ = addChoice(0, "COLLAUDATORE: ", settings_.operators, "operatorList", operatorCode_);
  benches_ = addChoice(1, "BANCO: ", settings_.benches, "benchList", benchCode_);
  brands_ = addChoice(2, "CLIENTE: ", settings_.brands, "brandList", brandCode_);
  products_ = addChoice(3, "PRODOTTO: ", settings_.products, "productList", productCode_);
  const auto addRelease = [&](int row, const char* title, const QString& name, int& release) {
    QLabel* label = rowLabel(title, this);
    grid->addWidget(label, row, 0);
    // The range 10 to 99 keeps a release at exactly two digits.
    auto* picker = new HorizontalNumberPicker(10, 99, 1, release, this);
    label->setBuddy(picker);
    picker->setObjectName(name);
    // Capturing the reference parameter binds to the member it refers to, hwRelease_ or
    // fwRelease_, so it stays valid after addRelease returns.
    connect(picker, &HorizontalNumberPicker::valueChanged, this, [this, &release](int value) {
      release = value;
      rebuild();
    });
    grid->addWidget(picker, row, 1, Qt::AlignLeft);
    return picker;
  };
  hw_ = addRelease(4, "HW: ", "hwPicker", hwRelease_);
  fw_ = addRelease(5, "FW: ", "fwPicker", fwRelease_);
  grid->setColumnStretch(1, 1);
  return grid;
}

// The serial number's picker and its step buttons.
void ZentaloWidget::addSerialRows(QVBoxLayout* layout) {
  auto* serialLine = new QHBoxLayout;
  QLabel* serialLabel = rowLabel("SERIALE :", this);
  serialLine->addWidget(serialLabel);
  serialPicker_ = new HorizontalNumberPicker(0, kMaxSerial, 1, serial_, this);
  serialLabel->setBuddy(serialPicker_);
  serialPicker_->setObjectName("serialPicker");
  // A change made in the picker comes back through setSerial() to rebuild(), which finds the
  // picker already at that value and leaves it alone.
  connect(serialPicker_, &HorizontalNumberPicker::valueChanged, this, [this](int value) { setSerial(value); });
  serialLine->addWidget(serialPicker_);
  serialLine->addStretch();
  layout->addLayout(serialLine);
  auto* buttons = new QGridLayout;
  buttons->setSpacing(6);
  // Counts down each column first: index 0 goes to row 0, column 0; index 1 to row 1, column 0;
  // index 2 to row 0, column 1. The table must therefore alternate its two kinds of step.
  int index = 0;
  for (const SerialButton& step : kSerialButtons) {
    const QString label = q(std::string(step.label));
    auto* button = new QPushButton(label, this);
    button->setObjectName("serial" + label);
    button->setMinimumWidth(72);
    // The step is applied to serial_ as it is at the click. An empty result means the step gives
    // no number, and the panel stays unchanged.
    connect(button, &QPushButton::clicked, this, [this, &step] {
      if (const std::optional<int> next = step.apply(serial_)) setSerial(*next);
    });
    // "+" buttons on the first line, "-" buttons under them.
    buttons->addWidget(button, index % 2, index / 2);
    // Kept so that rebuild() can enable or disable each button as the serial number moves.
    serialButtons_.append(button);
    ++index;
  }
  layout->addLayout(buttons);
}

QHBoxLayout* ZentaloWidget::barcodeRow() {
  auto* barcodeLine = new QHBoxLayout;
  barcodeLine->addWidget(rowLabel("BARCODE:", this));
  barcodeLabel_ = new QLabel(this);
  barcodeLabel_->setObjectName("barcodeLabel");
  QFont big = barcodeLabel_->font();
  big.setPixelSize(24);
  big.setFamily("monospace");
  barcodeLabel_->setFont(big);
  barcodeLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  barcodeLine->addWidget(barcodeLabel_);
  barcodeLine->addStretch();
  return barcodeLine;
}

// The two big buttons: send serial number and bar code, start the test.
QHBoxLayout* ZentaloWidget::actionRow() {
  auto bigButton = [this](const QString& text, const QString& name, const QColor& colour) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setMinimumHeight(64);
    QFont font = button->font();
    font.setPixelSize(22);
    font.setBold(true);
    button->setFont(font);
    button->setStyleSheet(QString("QPushButton { background: %1; color: %2; border-radius: 8px; padding: 8px 20px; }")
                              .arg(colour.name(), Colours::white.name()));
    return button;
  };
  auto* actions = new QHBoxLayout;
  // In a button's text Qt takes a single & as a shortcut mark, so && is what shows one ampersand.
  sendSerial_ = bigButton("INVIA SERIE&&BC", "sendSerialButton", Colours::blue);
  collaudo_ = bigButton("GO COLLAUDO", "collaudoButton", Colours::green);
  connect(sendSerial_, &QPushButton::clicked, this, &ZentaloWidget::sendSerialAndBarcode);
  connect(collaudo_, &QPushButton::clicked, this, &ZentaloWidget::goCollaudo);
  actions->addWidget(sendSerial_);
  actions->addWidget(collaudo_);
  return actions;
}

QComboBox* ZentaloWidget::choiceList(const ChoiceList& list, const QString& objectName, std::string& field) {
  auto* box = new QComboBox(this);
  box->setObjectName(objectName);
  for (const CodeChoice& row : list.rows) box->addItem(q(row.label()), q(row.code));
  // findData() gives -1 for a code that is not in the list; max() turns that into 0, the first
  // row.
  box->setCurrentIndex(std::max(0, box->findData(q(field))));
  // Connected only after the box is filled and its row selected. Both emit this signal, and
  // rebuild() would then run before the serial picker and barcode label exist.
  connect(box, &QComboBox::currentIndexChanged, this, [this, box, &field] {
    field = box->currentData().toString().toStdString();
    rebuild();
  });
  return box;
}

// The source is called at once by rebuild(), so it must hold a callable function; an empty one
// would throw.
void ZentaloWidget::setDateSource(std::function<CivilDate()> source) {
  date_ = std::move(source);
  rebuild();
}

// Matches the full label text exactly and returns null when no button carries it.
QPushButton* ZentaloWidget::serialButton(const QString& label) const {
  for (QPushButton* button : serialButtons_) {
    if (button->text() == label) return button;
  }
  return nullptr;
}

// Defined here rather than in the header, where WaitAlert is only declared and cannot yet be
// converted to QDialog.
QDialog* ZentaloWidget::waitingDialog() const { return waiting_; }

// Out-of-range numbers are pulled to the nearest limit, so callers may pass serial + 1 freely:
// 65536 becomes 65535.
void ZentaloWidget::setSerial(int serial) {
  serial_ = std::clamp(serial, 0, kMaxSerial);
  rebuild();
}

// Recomputes whatever depends on the panel's fields. Code that changes one of them must call this
// afterwards, or the label and the next send keep the old barcode.
void ZentaloWidget::rebuild() {
  serialText_ = ::serialText(serial_);
  if (serialPicker_->value() != serial_) {
    // Without the blocker, setValue() would emit valueChanged and re-enter setSerial() and this
    // method.
    const QSignalBlocker quiet(serialPicker_);
    serialPicker_->setValue(serial_);
  }
  for (QPushButton* button : serialButtons_) {
    // The step is found again by the button's text, so the label doubles as its key; a text
    // without a step leaves the button disabled.
    const SerialButton* step = ::serialButton(button->text().toStdString());
    button->setEnabled(step != nullptr && step->allows(serial_));
  }
  barcode_ = composeBarcode({productCode_, benchCode_, serial_, operatorCode_, hwRelease_, fwRelease_, brandCode_}, date_());
  barcodeLabel_->setText(q(barcode_));
}

void ZentaloWidget::showWaiting() {
  // Closes an earlier dialog first, so that waiting_ refers to the one on screen.
  closeWaiting();
  auto* alert = new WaitAlert(q(t().stayclose), "AVVICINATI", true, Colours::green, Colours::white,
                              q(customValues_.assetDspApproach), this);
  alert->setNfcBloc(&bloc_);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setModal(true);
  // The dialog may come without a cancel button; then only the exchange's end closes it from here.
  if (QPushButton* cancel = alert->cancelButton()) {
    connect(cancel, &QPushButton::clicked, this, [this] {
      link_.cancel();
      closeWaiting();
    });
  }
  waiting_ = alert;
  // open() returns at once, unlike exec(), so the caller can go on to start the exchange.
  alert->open();
}

// Does no harm when nothing is open. The pointer is cleared by hand because a dialog that deletes
// itself on closing may live until the event loop runs again.
void ZentaloWidget::closeWaiting() {
  if (waiting_) waiting_->close();
  waiting_ = nullptr;
}

void ZentaloWidget::showFailure(const QString& text) {
  closeWaiting();
  auto* alert = new ResultAlert(q(t().error), text, "error", Colours::red, 24, 18, this);
  alert->setObjectName("factoryFailure");
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->addButton(q(t().close), "factoryFailureClose", QDialog::Accepted);
  failure_ = alert;
  alert->open();
}

void ZentaloWidget::sendSerialAndBarcode() {
  // Copied, as is the barcode below, so that the answer is matched with what was sent even if the
  // panel has changed meanwhile.
  const int serial = serial_;
  // Two units must never share a serial number (and so a global password).
  if (lastSentSerial_ == serial) {
    // Reached by going back to the number just confirmed, or at 65535, where the clamp leaves the
    // number in place after a send. Before the first confirmed send lastSentSerial_ is empty and
    // equals no number.
    showFailure(q(fill(t().factory_same_serial, {::serialText(serial)})));
    return;
  }
  ParametriPerCollaudo& record = ParametriZentalo();
  const std::string barcode = barcode_;
  record.barcode = barcode;
  // Must precede the exchange: the frame builder takes the global password from this record, and
  // it has to belong to this serial number.
  record.setSerial(serial, settings_.globalPsw);

  showWaiting();
  logInfo("Actual NFC: serial=" + ::serialText(serial) + " barcode=" + barcode, kTag);
  // The answer may arrive after the panel is gone; the guarded pointer is then null and the answer
  // is dropped.
  QPointer<ZentaloWidget> self(this);
  try {
    link_.exchange(
        [serial, barcode] {
          const ParametriPerCollaudo& params = ParametriZentalo();
          const NfcBytes frame = serialAndBarcodeFrame(serial, params.globalPsw, barcode);
          logInfo("header: " + bytesToText(NfcBytes(frame.begin(), frame.begin() + NfcGeneralHeader::kSize)), kTag);
          logInfo("data: " + maskedCollaudoDataText(frame), kTag);
          logInfo("all: " + maskedCollaudoFrameText(frame), kTag);
          return frame;
        },
        [self, serial, barcode](FactoryAnswer answer) {
          if (!self) return;
          // Only the device's word moves the station on: a silent one may not hold the serial.
          if (answer != FactoryAnswer::done) {
            // Neither lastSentSerial_ nor the serial number has moved, so the same number can be
            // sent again.
            logError("serial and barcode not confirmed: serial=" + ::serialText(serial) + " stays", kTag);
            self->showFailure(q(factoryAnswerText(answer)));
            return;
          }
          self->closeWaiting();
          self->lastSentSerial_ = serial;
          if (serial >= kMaxSerial) {
            logWarning("serial " + ::serialText(serial) + " is the last one: it does not advance", kTag);
          }
          // After a confirmed 41, lastSentSerial_ is 41 and the panel shows 42 with a new barcode.
          self->setSerial(serial + 1);
          ParametriPerCollaudo& record = ParametriZentalo();
          // The record keeps the barcode just sent, while its serial number and password move to
          // the next unit. It takes self->serial_, not serial + 1, to get the clamped number.
          record.barcode = barcode;
          record.setSerial(self->serial_, self->settings_.globalPsw);
          logInfo("New NFC: serial=" + self->serialText_ + " barcode=" + self->barcode_, kTag);
        });
  } catch (const std::exception& error) {
    // Catches what exchange() throws before it returns; the waiting dialog would otherwise stay
    // open with no answer to close it.
    logError(std::string("ERRORE: ") + error.what(), kTag);
    closeWaiting();
  }
}

// Follows the same path as a send but changes neither the serial number nor the record, so it can
// be repeated at will.
void ZentaloWidget::goCollaudo() {
  showWaiting();
  QPointer<ZentaloWidget> self(this);
  try {
    link_.exchange([] { return collaudoFrame(); }, [self](FactoryAnswer answer) {
      if (!self) return;
      if (answer != FactoryAnswer::done) {
        logError("test mode not started", kTag);
        self->showFailure(q(factoryAnswerText(answer)));
        return;
      }
      self->closeWaiting();
    });
  } catch (const std::exception& error) {
    logError(std::string("ERRORE: ") + error.what(), kTag);
    closeWaiting();
  }
}
