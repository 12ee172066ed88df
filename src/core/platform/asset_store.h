#pragma once
#include <map>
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

// Reads from the folder that holds "assets/": next to an installed binary
// (<bin>/../share/orvusb) or, for a program of the build tree only, the
// source folder.
class FileAssetStore : public AssetStore {
 public:
  explicit FileAssetStore(std::string rootFolder);
  std::string loadString(const std::string& path) override;
  const std::string& rootFolder() const { return root_; }

  // <bin>/../share/orvusb when it holds "assets/configs"; the source folder
  // for a program inside the build tree; the installed folder otherwise.
  static std::string findRootFolder();

 private:
  std::string root_;
  std::map<std::string, std::string> cache_;
};

// The process-wide store used by JsonHelper; a FileAssetStore on first use.
AssetStore& assetStore();
// Tests and tools install their own; the store must outlive its use.
void setAssetStore(std::shared_ptr<AssetStore> store);
