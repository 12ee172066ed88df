#include "cli_nfc.h"

#include "cli_commands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ostream>
#include <vector>

#include "global_var.h"
#include "nfc_management/nfc_map_memory_v1.h"
#include "nfc_pcsc/pcsc_nfc_tag_service.h"
#include "operations/nfc_unit_link.h"
#include "utils/link_worker.h"
#include "utils/cfg_versions.h"

namespace {

// How long read and write wait for the tag to be laid on the reader.
constexpr std::chrono::seconds kTagPatience{20};
// How long a look at a reader waits: a tag lying there is seen at once.
constexpr std::chrono::milliseconds kLookPatience{300};

// The command line has no UI thread: the PC/SC service's notices about readers go nowhere.
class NoUiScheduler : public Scheduler {
 public:
  void post(Task) override {}
  void postDelayed(std::chrono::milliseconds, Task) override {}
  Clock::time_point now() const override { return Clock::now(); }
};

// The PC/SC service, or a failure that says how to get one.
class PcscReaders {
 public:
  PcscReaders() : service_(scheduler_, worker_) {
    if (!service_.daemonAnsweredAtStart()) {
      throw CliError("the PC/SC daemon does not answer: start it ('sudo systemctl start pcscd') and run again");
    }
    if (service_.readers().empty()) throw CliError("no NFC reader is plugged in: plug one in and run again");
  }
  PcscNfcTagService& service() { return service_; }

 private:
  NoUiScheduler scheduler_;
  // The command line reaches the tag through a channel; the worker serves the service's other ways.
  LinkWorker worker_;
  PcscNfcTagService service_;
};

// What lies on a reader, seen in one look.
struct ReaderLook {
  enum class What { noTag, silentTag, noDevice, device } what = What::noTag;
  int deviceId = 0;
  std::optional<std::int64_t> serial;  // when the frame is one of `layout`'s
};

ReaderLook lookAt(PcscNfcTagService& service, const std::string& reader, const cfg_version* layout) {
  const std::unique_ptr<NfcTagChannel> channel = service.openChannel(reader);
  const std::atomic<bool> stop{false};
  ReaderLook look;
  switch (channel->awaitTag(stop, kLookPatience)) {
    case TagArrival::none:
      return look;
    case TagArrival::silent:
      look.what = ReaderLook::What::silentTag;
      return look;
    case TagArrival::laid:
      break;
  }
  const std::size_t frameSize = layout ? static_cast<std::size_t>(layout->end) + 19 : NfcGeneralHeader::kSize;
  const std::vector<std::uint8_t> frame = channel->read(frameSize);
  const bool answered = frame.size() >= NfcGeneralHeader::kSize &&
                        (frame[kNfcDirectionOffset] == kNfcDirectionDone || frame[kNfcDirectionOffset] == 1);
  if (!answered) {
    look.what = frame.empty() ? ReaderLook::What::silentTag : ReaderLook::What::noDevice;
    return look;
  }
  look.what = ReaderLook::What::device;
  look.deviceId = frame[kNfcDeviceIdOffset];
  if (layout && frame.size() == frameSize) {
    try {
      look.serial = layout->getSerial(std::span(frame).subspan(kNfcImageOffset, frameSize - kNfcImageOffset - 2));
    } catch (const std::exception&) {
      // A frame the layout cannot read names no serial.
    }
  }
  return look;
}

// The reader to use: --reader, the only one holding a unit of the model, or
// any (none holds one yet: the user lays it on after starting).
std::string chooseReader(const CliOptions& options, const CatalogueModel& model, PcscNfcTagService& service) {
  const std::vector<std::string> names = service.readers();
  if (options.reader) {
    if (std::find(names.begin(), names.end(), *options.reader) == names.end()) {
      throw CliError("no NFC reader named '" + *options.reader + "': 'orvusb-cli list --link nfc' shows the readers");
    }
    return *options.reader;
  }
  if (names.size() < 2) return {};
  const int wanted = nfcTargetOf(*model.description, model.layout, FlavorDefaults.customerId).deviceId;
  std::vector<std::string> holding;
  std::string listed;
  for (const std::string& reader : names) {
    const ReaderLook look = lookAt(service, reader, &model.layout);
    if (look.what != ReaderLook::What::device || look.deviceId != wanted) continue;
    holding.push_back(reader);
    listed += (listed.empty() ? "" : ", ") + reader +
              (look.serial ? " (serial " + std::to_string(*look.serial) + ")" : std::string());
  }
  if (holding.size() > 1) {
    throw UsageError(std::to_string(holding.size()) + " units of " + model.entry->name + " lie on NFC readers: " +
                     listed + ": say which with --reader NAME");
  }
  return holding.empty() ? std::string() : holding.front();
}

// A unit on one NFC reader (or on any), for the device operations.
class CliNfcLink : public UnitLink {
 public:
  CliNfcLink(const CliOptions& options, const CatalogueModel& model) {
    channel_ = readers_.service().openChannel(chooseReader(options, model, readers_.service()));
    link_.emplace(*channel_, nfcTargetOf(*model.description, model.layout, FlavorDefaults.customerId), stop_,
                  LinkProgress{}, kTagPatience);
  }
  std::vector<std::uint8_t> readImage() override { return link_->readImage(); }
  void writeImage(const std::vector<std::uint8_t>& image) override { link_->writeImage(image); }
  void writeUserPassword(const std::vector<std::uint8_t>& image, int password) override {
    link_->writeUserPassword(image, password);
  }

 private:
  PcscReaders readers_;
  std::unique_ptr<NfcTagChannel> channel_;
  std::atomic<bool> stop_{false};
  std::optional<NfcUnitLink> link_;
};

}  // namespace

void runNfcList(const CliOptions& options, std::ostream& out) {
  PcscReaders readers;
  const OrvDeviceCategoryList catalogue = loadNfcCatalogue();
  for (const std::string& reader : readers.service().readers()) {
    if (options.reader && reader != *options.reader) continue;
    const ReaderLook look = lookAt(readers.service(), reader, nullptr);
    switch (look.what) {
      case ReaderLook::What::noTag:
        out << reader << "\tno tag\n";
        break;
      case ReaderLook::What::silentTag:
        out << reader << "\ta tag that does not answer\n";
        break;
      case ReaderLook::What::noDevice:
        out << reader << "\ta tag no device answers on\n";
        break;
      case ReaderLook::What::device: {
        const OrvDevice* entry = catalogue.find(look.deviceId);
        out << reader << '\t' << look.deviceId << '\t' << (entry ? entry->name : "unknown device") << '\n';
        break;
      }
    }
  }
}

std::unique_ptr<UnitLink> openNfcLink(const CliOptions& options, const CatalogueModel& model) {
  return std::make_unique<CliNfcLink>(options, model);
}
