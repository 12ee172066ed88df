#pragma once
// An asset store held in memory, for tests that need data files the tool
// does not ship (malformed descriptions, small catalogues).

#include <map>
#include <memory>
#include <string>

#include "platform/asset_store.h"

class MemoryAssetStore : public AssetStore {
 public:
  void put(const std::string& path, std::string text) { files_[path] = std::move(text); }
  // Throws DataError naming the path when no such file was put.
  std::string loadString(const std::string& path) override;

 private:
  std::map<std::string, std::string> files_;
};

// Installs a store for one scope; afterwards the default file store is used again.
class ScopedAssetStore {
 public:
  explicit ScopedAssetStore(std::shared_ptr<AssetStore> store) { setAssetStore(std::move(store)); }
  ~ScopedAssetStore() { setAssetStore(nullptr); }
  ScopedAssetStore(const ScopedAssetStore&) = delete;
  ScopedAssetStore& operator=(const ScopedAssetStore&) = delete;
};
