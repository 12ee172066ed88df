#pragma once
// The read-only identity panel: name, hardware and firmware release, serial
// number, bar code and whether the unit is locked. The passwords are never shown.

#include "models/dsp_sub_models/dsp_info.h"
#include "widgets/dsp_widgets/dsp_ui.h"

class InfoDspWidget : public DspUi::TappableCard {
  Q_OBJECT
 public:
  explicit InfoDspWidget(const Info& info, QWidget* parent = nullptr);
  // Shows another identity in the same panel.
  void rebind(const Info& info);

 private:
  void build();

  Info info_;
};
