/*
 * Loads the tool's data files as text from a root folder found at run time, and keeps the store
 * that the whole process shares.
 */
#include "platform/asset_store.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "utils/data_error.h"

namespace fs = std::filesystem;

namespace {

std::shared_ptr<AssetStore>& storeInstance() {
  static std::shared_ptr<AssetStore> store;
  return store;
}

bool holdsAssets(const fs::path& folder) {
  // With the error code, a folder that cannot be examined counts as holding no assets instead of
  // throwing.
  std::error_code ignored;
  return fs::is_directory(folder / "assets" / "configs", ignored);
}

}  // namespace

FileAssetStore::FileAssetStore(std::string rootFolder) : root_(std::move(rootFolder)) {}

std::string FileAssetStore::loadString(const std::string& path) {
  if (auto cached = cache_.find(path); cached != cache_.end()) return cached->second;
  const fs::path full = fs::path(root_) / path;
  std::ifstream in(full, std::ios::binary);
  if (!in) throw DataError(path + ": cannot read " + full.string());
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw DataError(path + ": read error on " + full.string());
  // Reached only after a complete read, so a failed one is tried again next time.
  return cache_.emplace(path, text.str()).first->second;
}

std::string FileAssetStore::findRootFolder() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    // /usr/bin/tool leads to /usr/share/orvusb.
    const fs::path installed = exe.parent_path().parent_path() / "share" / "orvusb";
    if (holdsAssets(installed)) return installed.string();
  }
  const fs::path source = fs::path(ORV_SOURCE_ASSETS).parent_path();
  if (holdsAssets(source)) return source.string();
  if (holdsAssets(fs::current_path(error))) return fs::current_path(error).string();
  // Returned even without assets; the missing file then shows up as a DataError in loadString.
  return source.string();
}

AssetStore& assetStore() {
  auto& store = storeInstance();
  if (!store) store = std::make_shared<FileAssetStore>(FileAssetStore::findRootFolder());
  return *store;
}

// Drops the previous store, so references from assetStore() may dangle; a null pointer brings back
// the default on next use.
void setAssetStore(std::shared_ptr<AssetStore> store) { storeInstance() = std::move(store); }
