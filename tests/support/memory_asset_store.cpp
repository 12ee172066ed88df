/*
 * Serves asset text by exact path lookup in a map, returning a copy.
 */
#include "memory_asset_store.h"

#include "utils/data_error.h"

std::string MemoryAssetStore::loadString(const std::string& path) {
  auto found = files_.find(path);
  if (found == files_.end()) throw DataError(path + ": no such asset");
  return found->second;
}
