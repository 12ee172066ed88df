#pragma once
#include <memory>

#include "platform/url_launcher.h"

// Opens URIs with the desktop's handlers (mail client, browser).
class QtUrlLauncher : public UrlLauncher {
 public:
  bool launch(const std::string& uri) override;
};

// The launcher the screens use; a QtUrlLauncher unless a test installed another.
UrlLauncher& urlLauncher();
// Tests install their own; nullptr goes back to the desktop one.
void setUrlLauncher(std::shared_ptr<UrlLauncher> launcher);
