#pragma once
// The shipped data files on disk, and the process-wide store.

#include <map>
#include <string>

#include "platform/asset_store.h"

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
