#pragma once
// Test doubles of the ports the device manager uses: file dialogs that answer
// from a script, a PDF writer that records what it was asked to write, and an
// asset store that serves test descriptions over the shipped data files.

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "utils/file_asset_store.h"
#include "platform/file_dialogs.h"
#include "platform/hotplug_service.h"
#include "platform/pdf_writer.h"

class FakeDmFileDialogs : public FileDialogs {
 public:
  struct Call {
    std::string kind;  // "save", "open", "directory"
    std::string title;
    std::string proposedName;
  };

  // Answers are used in order; with none left a dialog is cancelled.
  void answerSave(std::optional<std::string> path) { saves_.push_back(std::move(path)); }
  void answerOpen(std::optional<std::string> path) { opens_.push_back(std::move(path)); }
  void answerDirectory(std::optional<std::string> path) { directories_.push_back(std::move(path)); }
  // The next dialog of any kind throws instead of answering.
  void failNext() { failNext_ = true; }

  std::optional<std::string> saveFile(const std::string& title, const std::string& proposedName) override;
  std::optional<std::string> openFile(const std::string& title) override;
  std::optional<std::string> chooseDirectory(const std::string& title) override;

  const std::vector<Call>& calls() const { return calls_; }

 private:
  std::optional<std::string> next(std::deque<std::optional<std::string>>& answers);

  std::deque<std::optional<std::string>> saves_, opens_, directories_;
  std::vector<Call> calls_;
  bool failNext_ = false;
};

class FakeDmPdfWriter : public PdfWriter {
 public:
  struct Page {
    std::string path;
    std::string line;
  };
  bool writeSingleLinePage(const std::string& path, const std::string& line) override {
    pages.push_back({path, line});
    return result;
  }
  bool result = true;
  std::vector<Page> pages;
};

// Paths set here answer their text; every other path is read from the
// shipped assets. A path set to nothing reads as missing.
class FakeDmAssetStore : public AssetStore {
 public:
  FakeDmAssetStore();
  void set(const std::string& path, std::optional<std::string> text) { overlay_[path] = std::move(text); }
  // Device `id` described as the shipped `model` is, under `name` (in the
  // flavour's devices folder).
  void describeDeviceAs(int id, const std::string& name, int model);
  std::string loadString(const std::string& path) override;

 private:
  std::map<std::string, std::optional<std::string>> overlay_;
  FileAssetStore shipped_;
};

// Hot-plug notifications the test sends itself, delivered at once.
class FakeDmHotplugService : public HotplugService {
 public:
  int subscribe(Handler handler) override {
    handlers_[nextId_] = std::move(handler);
    return nextId_++;
  }
  void unsubscribe(int id) override { handlers_.erase(id); }
  void fire(const HotplugNotification& notification) {
    const auto handlers = handlers_;
    for (const auto& [id, handler] : handlers) handler(notification);
  }
  std::size_t subscribers() const { return handlers_.size(); }

 private:
  std::map<int, Handler> handlers_;
  int nextId_ = 1;
};
