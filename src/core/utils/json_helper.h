#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace JsonHelper {
// The JSON decoded from the data file at `path` (through the asset store).
// Throws DataError naming the file when it is missing or not valid JSON.
nlohmann::json getJsonFromAssets(const std::string& path);
}  // namespace JsonHelper
