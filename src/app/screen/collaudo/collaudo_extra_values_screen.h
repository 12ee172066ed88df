#pragma once
// The general values screen of the final test: one row per factory setting,
// each sent to (or, for the temperature, read from) the device over NFC.

#include "screen/collaudo/collaudo_nfc_link.h"
#include "screen/collaudo/factory_settings.h"
#include "screen/collaudo/general_value.h"
#include "screen/nfc/bloc_nfc.h"

#include <QPointer>
#include <deque>
#include <memory>
#include <optional>

#include "route_arguments.h"
#include "widgets/nfc_widgets/wait_alert.h"
#include "widgets/page_scaffold.h"

class GeneralValueWidget;
class QLabel;
class QScrollArea;
class QStackedWidget;

class CollaudoExtraValuesScreen : public PageScaffold, public NfcBlocProvider {
  Q_OBJECT
 public:
  static inline const char* route = "dsp-collaudo-extravalues";

  explicit CollaudoExtraValuesScreen(const RouteArguments& arguments, QWidget* parent = nullptr);
  ~CollaudoExtraValuesScreen() override;

  NfcBloc* nfcBloc() const override { return nfcBloc_.get(); }
  const GeneralParams& generalParams() const { return generalParams_; }
  // The row widget of a header ("SERIAL", ...); nullptr when none.
  GeneralValueWidget* rowWidget(const QString& header) const;
  // The dialog of a running exchange, the page shown while a value is awaited.
  QDialog* writingDialog() const { return writing_; }
  QWidget* currentBody() const;

  void _selectAction(GeneralValueWidget& row);

 private:
  void fillRows(QScrollArea& page);
  void onNfcState(const NfcState& state);
  void showWriting();
  void closeWriting();
  // What became of a row's command, on the row.
  void showAnswer(const std::string& header, FactoryAnswer answer);
  void showWaitPage();

  RouteArguments arguments_;
  std::unique_ptr<NfcBloc> nfcBloc_;
  std::unique_ptr<CollaudoNfcLink> link_;
  GeneralParams generalParams_;
  // Deque: rows keep their place while widgets point at them.
  std::deque<GeneralValue> rows_;
  std::vector<GeneralValueWidget*> rowWidgets_;
  QStackedWidget* stack_ = nullptr;
  QWidget* rowsPage_ = nullptr;
  QLabel* noNfc_ = nullptr;
  QWidget* waitPage_ = nullptr;
  bool nfcMissing_ = false;
  QPointer<WaitAlert> writing_;
  std::optional<NfcTagService::AvailabilityWatch> readersWatch_;
};
