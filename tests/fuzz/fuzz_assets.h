#pragma once
// The shipped data files the fuzz targets start from, read once.

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace fuzz_assets {

inline nlohmann::json read(const std::string& relative) {
  const std::filesystem::path path = std::filesystem::path(ORV_ASSETS_DIR) / relative;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return nlohmann::json::parse(in);
}

}  // namespace fuzz_assets
