/*
 * Turns the identity block into JSON for logging, with both passwords replaced by a fixed mask.
 */
#include "models/dsp_sub_models/dsp_info.h"

#include "utils/debug_console.h"
#include "utils/json_record.h"

nlohmann::ordered_json Info::toLogJson() const {
  nlohmann::ordered_json json = json_record::write(*this);
  maskInfoPasswords(json);
  return json;
}

namespace {

template <class Json>
void maskPasswords(Json& info) {
  if (!info.is_object()) return;
  for (const char* key : {"psw_gbl", "psw_usr"}) {
    // The contains test keeps operator[] from inserting a password key the object never had.
    if (info.contains(key)) info[key] = kPasswordMask;
  }
}

}  // namespace

void maskInfoPasswords(nlohmann::json& info) { maskPasswords(info); }
void maskInfoPasswords(nlohmann::ordered_json& info) { maskPasswords(info); }
