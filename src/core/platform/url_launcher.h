#pragma once
#include <string>

class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  // Opens a URI ("mailto:...", "https://..."); false when the platform cannot.
  virtual bool launch(const std::string& uri) = 0;
};
