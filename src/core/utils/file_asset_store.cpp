#include "utils/file_asset_store.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "utils/data_error.h"

namespace fs = std::filesystem;

namespace {

std::shared_ptr<AssetStore>& storeInstance() {
  static std::shared_ptr<AssetStore> store;
  return store;
}

bool holdsAssets(const fs::path& folder) {
  std::error_code ignored;
  return fs::is_directory(folder / "assets" / "configs", ignored);
}

bool insideFolder(const fs::path& file, const fs::path& folder) {
  const fs::path relative = file.lexically_normal().lexically_relative(folder.lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

FileAssetStore::FileAssetStore(std::string rootFolder) : root_(std::move(rootFolder)) {}

std::string FileAssetStore::loadString(const std::string& path) {
  if (auto cached = cache_.find(path); cached != cache_.end()) return cached->second;
  const fs::path full = fs::path(root_) / path;
  // Read with stdio: a process's first iostream sets up the C++ locale, which
  // nothing else at start-up needs.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(full.c_str(), "rb"), &std::fclose);
  if (!file) throw DataError(path + ": cannot read " + full.string());
  std::string text;
  char buffer[16384];
  while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get())) text.append(buffer, count);
  if (std::ferror(file.get())) throw DataError(path + ": read error on " + full.string());
  return cache_.emplace(path, std::move(text)).first->second;
}

std::string FileAssetStore::findRootFolder() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  const fs::path installed =
      error ? fs::path(ORV_INSTALLED_ROOT) : exe.parent_path().parent_path() / "share" / "orvusb";
  if (holdsAssets(installed)) return installed.string();
  // A program of this build tree reads the checkout's data; an installed one
  // never does, so it cannot pick up whatever a checkout holds.
  if (!error && insideFolder(exe, ORV_BUILD_DIR)) return fs::path(ORV_SOURCE_ASSETS).parent_path().string();
  return installed.string();
}

AssetStore& assetStore() {
  auto& store = storeInstance();
  if (!store) store = std::make_shared<FileAssetStore>(FileAssetStore::findRootFolder());
  return *store;
}

void setAssetStore(std::shared_ptr<AssetStore> store) { storeInstance() = std::move(store); }
