#pragma once
#include <memory>
#include <string>

// The text of a data file shipped with the tool, by its path
// ("assets/configs/cfg_versions.json"), cached after the first read.
class AssetStore {
 public:
  virtual ~AssetStore() = default;
  // Throws DataError naming the path when the file cannot be read.
  virtual std::string loadString(const std::string& path) = 0;
};

// The process-wide store used by JsonHelper; a FileAssetStore
// (utils/file_asset_store.h) on first use.
AssetStore& assetStore();
// Tests and tools install their own; the store must outlive its use.
void setAssetStore(std::shared_ptr<AssetStore> store);
