#pragma once
// One row of the settings list: its group title (translated) and the record it
// shows. The item points into the model that built the list and is valid while
// that model lives and its lists keep their size.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "models/dsp_sub_models/dsp_extras.h"
#include "models/dsp_sub_models/dsp_info.h"
#include "models/dsp_sub_models/dsp_input.h"
#include "models/dsp_sub_models/dsp_output.h"
#include "models/dsp_sub_models/dsp_slot.h"

struct DspSettingsRow {
  std::string group;
  std::variant<Info*, Input*, Output*, Extras*, Slot*> item;
  std::optional<std::int64_t> id;  // slot rows only: the slot's id
};
