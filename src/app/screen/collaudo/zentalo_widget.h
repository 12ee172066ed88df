#pragma once
// The station panel of the final test: composes a unit's serial number and
// 19-character barcode from the station's choices, writes both to the device
// with the unit's global password, and starts the device's test mode.

#include "screen/collaudo/collaudo_barcode.h"
#include "screen/collaudo/collaudo_nfc_link.h"
#include "screen/collaudo/factory_settings.h"
#include "screen/collaudo/parametri_per_collaudo.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "global_var.h"

class HorizontalNumberPicker;
class QComboBox;
class QLabel;
class QPushButton;
class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;
class WaitAlert;
class NfcBloc;

class ZentaloWidget : public QWidget {
  Q_OBJECT
 public:
  ZentaloWidget(const FactorySettings& settings, NfcBloc& bloc, CollaudoNfcLink& link,
                const CustomDefaults& customValues, QWidget* parent = nullptr);

  // The date the barcode is composed with (today by default).
  void setDateSource(std::function<CivilDate()> source);

  // The panel's state.
  const std::string& operatorCode() const { return operatorCode_; }
  const std::string& serialText() const { return serialText_; }
  int serial() const { return serial_; }
  int hwRelease() const { return hwRelease_; }
  int fwRelease() const { return fwRelease_; }
  const std::string& barcode() const { return barcode_; }

  QComboBox* operatorList() const { return operators_; }
  QComboBox* benchList() const { return benches_; }
  QComboBox* brandList() const { return brands_; }
  QComboBox* productList() const { return products_; }
  HorizontalNumberPicker* hwPicker() const { return hw_; }
  HorizontalNumberPicker* fwPicker() const { return fw_; }
  HorizontalNumberPicker* serialPicker() const { return serialPicker_; }
  QPushButton* serialButton(const QString& label) const;
  QLabel* barcodeLabel() const { return barcodeLabel_; }
  QPushButton* sendSerialButton() const { return sendSerial_; }
  QPushButton* collaudoButton() const { return collaudo_; }
  QDialog* waitingDialog() const;
  // The failure shown after a send that did not reach the unit, or was refused.
  QDialog* failureDialog() const { return failure_; }

  void setSerial(int serial);
  // "INVIA SERIE&BC" and "GO COLLAUDO".
  void sendSerialAndBarcode();
  void goCollaudo();

 private:
  void prepareRecord();
  QGridLayout* stationRows();
  void addSerialRows(QVBoxLayout* layout);
  QHBoxLayout* barcodeRow();
  QHBoxLayout* actionRow();
  QComboBox* choiceList(const ChoiceList& list, const QString& objectName, std::string& field);
  void rebuild();
  void showWaiting();
  void closeWaiting();
  void showFailure(const QString& text);

  FactorySettings settings_;
  NfcBloc& bloc_;
  CollaudoNfcLink& link_;
  CustomDefaults customValues_;
  std::function<CivilDate()> date_ = today;

  std::string operatorCode_;
  std::string benchCode_ = "1";
  std::string brandCode_;
  std::string productCode_;
  int serial_ = 1;
  std::string serialText_ = "00001";
  int hwRelease_ = 10;
  int fwRelease_ = 10;
  std::string barcode_;

  QComboBox* operators_ = nullptr;
  QComboBox* benches_ = nullptr;
  QComboBox* brands_ = nullptr;
  QComboBox* products_ = nullptr;
  HorizontalNumberPicker* hw_ = nullptr;
  HorizontalNumberPicker* fw_ = nullptr;
  HorizontalNumberPicker* serialPicker_ = nullptr;
  QList<QPushButton*> serialButtons_;
  QLabel* barcodeLabel_ = nullptr;
  QPushButton* sendSerial_ = nullptr;
  QPushButton* collaudo_ = nullptr;
  QPointer<WaitAlert> waiting_;
  QPointer<QDialog> failure_;
  std::optional<int> lastSentSerial_;  // the serial the last unit received
};
