#pragma once
// The station screen of the final test: hosts the station panel
// (ZentaloWidget) with the NFC controller its exchanges go through.

#include "screen/collaudo/collaudo_nfc_link.h"
#include "screen/nfc/bloc_nfc.h"

#include <memory>
#include <optional>

#include "route_arguments.h"
#include "widgets/nfc_widgets/wait_alert.h"
#include "widgets/page_scaffold.h"

class ZentaloWidget;

class CollaudoDspScreen : public PageScaffold, public NfcBlocProvider {
  Q_OBJECT
 public:
  static inline const char* route = "dsp-collaudo";

  explicit CollaudoDspScreen(const RouteArguments& arguments, QWidget* parent = nullptr);
  ~CollaudoDspScreen() override;

  NfcBloc* nfcBloc() const override { return nfcBloc_.get(); }
  // Nothing when the factory settings could not be read.
  ZentaloWidget* panel() const { return panel_; }

 private:
  void showStation();

  RouteArguments arguments_;
  std::unique_ptr<NfcBloc> nfcBloc_;
  std::unique_ptr<CollaudoNfcLink> link_;
  ZentaloWidget* panel_ = nullptr;
  std::optional<NfcTagService::AvailabilityWatch> readersWatch_;
};
