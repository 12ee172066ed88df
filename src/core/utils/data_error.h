#pragma once
#include <stdexcept>
#include <string>

// A shipped data file (catalogue, description, layouts, plans) that cannot be
// used. The message names the file and the key path, e.g.
// "cfg_versions.json: versions[1].css.nbytes: expected an integer".
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
