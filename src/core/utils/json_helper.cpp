/*
 * Loads the text of a data file from the asset store and parses it into JSON.
 */
#include "utils/json_helper.h"

#include <nlohmann/json.hpp>

#include "platform/asset_store.h"
#include "utils/data_error.h"
#include "utils/debug_console.h"

namespace JsonHelper {

nlohmann::json getJsonFromAssets(const std::string& path) {
  logInfo("JsonHelper.getJsonFromAssets -> Parse json from <" + path + ">", "json_helper");
  // Kept outside the try, so errors from the store itself pass on unchanged.
  const std::string text = assetStore().loadString(path);
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    throw DataError(path + ": not valid JSON (byte " + std::to_string(error.byte) + ")");
  }
}

}  // namespace JsonHelper
