/*
 * Plays the file dialogs and the asset store from what a test queued or set beforehand. Each
 * dialog method records its call before it draws from its own queue, so a dialog that is cancelled
 * or throws still shows up in calls(). Asset reads look in the overlay first and go to the shipped
 * files only for paths it does not hold.
 */
#include "fake_dm_ports.h"
#include "utils/file_asset_store.h"

#include <nlohmann/json.hpp>

#include "global_var.h"
#include "utils/data_error.h"

std::optional<std::string> FakeDmFileDialogs::next(std::deque<std::optional<std::string>>& answers) {
  if (failNext_) {
    // Cleared before the throw, so one dialog fails and the queued answers stay for the next ones.
    failNext_ = false;
    throw std::runtime_error("dialog not available");
  }
  if (answers.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(answers.front());
  answers.pop_front();
  return answer;
}

std::optional<std::string> FakeDmFileDialogs::saveFile(const std::string& title, const std::string& proposedName) {
  calls_.push_back({"save", title, proposedName});
  return next(saves_);
}

std::optional<std::string> FakeDmFileDialogs::openFile(const std::string& title) {
  calls_.push_back({"open", title, {}});
  return next(opens_);
}

std::optional<std::string> FakeDmFileDialogs::chooseDirectory(const std::string& title) {
  calls_.push_back({"directory", title, {}});
  return next(directories_);
}

FakeDmAssetStore::FakeDmAssetStore() : shipped_(FileAssetStore::findRootFolder()) {}

std::string FakeDmAssetStore::loadString(const std::string& path) {
  if (auto it = overlay_.find(path); it != overlay_.end()) {
    if (!it->second) throw DataError(path + ": no such asset");
    return *it->second;
  }
  return shipped_.loadString(path);
}

void FakeDmAssetStore::describeDeviceAs(int id, const std::string& name, int model) {
  const std::string folder = "assets/configs/devs/" + FlavorDefaults.devicesFolder + "/";
  // Read from the shipped files, past the overlay, so a text set for the model's path does not
  // reach the copy.
  nlohmann::json description = nlohmann::json::parse(shipped_.loadString(folder + std::to_string(model) + ".json"));
  description["name"] = name;
  description["deviceId"] = id;
  set(folder + std::to_string(id) + ".json", description.dump());
}
