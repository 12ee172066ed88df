/*
 * Drives the device manager bloc by events and checks the sequence of states it emits, the models
 * it decodes and the files it writes. The fixture puts fakes behind assets, dialogs and PDF output
 * and a fixed date behind the clock, then records each emitted state and log line. Most tests
 * encode an edited model into an image, pass it in as an NFC frame, a USB read or a file, and
 * compare what comes back. An event returns only after its states have been recorded, so tests
 * read them straight after adding it. The log sink, asset store and flavour defaults are
 * process-wide and are put back after each test.
 */
#include "screen/device_manager/bloc_device_manager.h"
#include "models/image_decoding.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_dm_ports.h"
#include "global_var.h"
#include "i18n/strings.h"
#include "utils/debug_console.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Parsed anew on each call, so a test may alter its copy without affecting others. If the file
// cannot be opened, parse throws and the test fails there.
nlohmann::json fixtureDescription() {
  std::ifstream in(std::string(ORV_FIXTURES_DIR) + "/device_manager/dsp_usb_v3.json");
  return nlohmann::json::parse(in);
}

std::string descriptionAsset(std::int64_t id) { return "assets/configs/devs/orv/" + std::to_string(id) + ".json"; }

// tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024. The bloc gets this
// function as its clock, which makes the date in proposed file names predictable: 20240307.
std::tm march7th2024() {
  std::tm date{};
  date.tm_year = 124;
  date.tm_mon = 2;
  date.tm_mday = 7;
  return date;
}

class DeviceManagerBlocTest : public ::testing::Test {
 protected:
  // The store is installed and filled before the layouts and plans are read as assets and before
  // the bloc exists. The listener is attached before any event, so states_ holds the full sequence
  // a test causes.
  void SetUp() override {
    setLogSink([this](const std::string& line) { log_ += line; });
    savedFlavor_ = FlavorDefaults;
    FlavorDefaults = OrvUsbDefaults();
    store_ = std::make_shared<FakeDmAssetStore>();
    setAssetStore(store_);
    describeAs(31, fixtureDescription());
    layouts_ = CFG_versions::getFromJsonAsset();
    plans_ = Channel_Plans::getFromJsonAsset();
    bloc_ = std::make_unique<DeviceManagerBloc>(dialogs_, pdf_, march7th2024);
    bloc_->listen([this](const DeviceManagerState& state) { states_.push_back(state); });
    // The process id keeps test processes that run in parallel out of each other's folder; within
    // one process the name is reused after TearDown has removed it.
    dir_ = fs::temp_directory_path() / ("dm_bloc_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  // The sink captures this fixture, so it is dropped first: a later log line would otherwise write
  // into a destroyed log_. The bloc is closed while the asset store is still installed.
  void TearDown() override {
    setLogSink({});
    bloc_->close();
    setAssetStore(nullptr);
    FlavorDefaults = savedFlavor_;
    fs::remove_all(dir_);
  }

  // The id is written into the description as well as into the path, so the two agree. Calling it
  // again with the same id replaces the earlier description, which tests use to change the model
  // behind 31.
  void describeAs(std::int64_t id, nlohmann::json description) {
    description["deviceId"] = id;
    store_->set(descriptionAsset(id), description.dump());
  }

  // The fixture model as the description gives it, with a few values changed,
  // encoded into an image with firmware release `fw`.
  OrvDeviceDsp editedModel() {
    OrvDeviceDsp model = OrvDeviceDsp::fromJson(fixtureDescription());
    // The description gives 100 here, so 93 in a loaded model proves that the value came from the
    // image and not from the defaults.
    model.outputs[0].att.value = 93;
    model.slots[5].enable = true;
    model.slots[5].inIndex = 30;
    model.slots[5].outIndex = 31;
    model.info.serial = 4242;
    model.info.psw_usr = 7;
    model.info.psw_gbl = 654;
    return model;
  }
  // The model is taken by value because the plan index is written into it; the caller's model
  // keeps its own plan. The same index selects the plan for encoding, so the plan number in the
  // image matches its channel coding. The release bytes are set after encoding and override
  // whatever the model's info holds; fw must fit in one byte.
  Bytes imageOf(OrvDeviceDsp model, int fw, std::int64_t planIndex = 0) {
    const cfg_version layout = layouts_.getVersionFromName(model.cfgversion);
    model.extras.plans.value = planIndex;
    Bytes image = model.fromDeviceToBuffer(layout, plans_.getPlan(planIndex));
    image.at(static_cast<std::size_t>(layout.relFW)) = static_cast<std::uint8_t>(fw);
    image.at(static_cast<std::size_t>(layout.relHW)) = 12;
    return image;
  }
  // For the 577-byte image of the fixture layout the frame has 16 + 577 + 2 = 595 bytes.
  static Bytes nfcFrame(const Bytes& image) {
    // Header bytes 0x01, the image, two CRC bytes 0 (filled in place: growing
    // the vector makes GCC 12 warn falsely in release builds).
    Bytes frame(16 + image.size() + 2, 0x00);
    std::fill(frame.begin(), frame.begin() + 16, 0x01);
    std::copy(image.begin(), image.end(), frame.begin() + 16);
    return frame;
  }

  // There are two ids: the first goes into the event, entryId into the catalogue entry that
  // travels with it. They differ only in the test about which of them selects the description.
  LoadDevice loadDevice(std::int64_t id, Bytes buffer = {}, std::int64_t entryId = 31) {
    auto entry = std::make_shared<OrvDevice>("DSP USB/3", entryId, OrvDeviceType::DSPUSB);
    return LoadDevice{id, std::move(buffer), DeviceManagerArgs{"Home", entry}};
  }

  std::vector<std::string> stateNames() const {
    std::vector<std::string> names;
    for (const auto& s : states_) {
      const std::string text = describe(s);
      // Keeps only the kind of state, the text before the first space. For a text without a space,
      // find gives npos and substr keeps it whole.
      names.push_back(text.substr(0, text.find(' ')));
    }
    return names;
  }
  // The reference points into states_, so it holds only until the next state is recorded or the
  // list is cleared. If the last state is of another kind, std::get throws and the test fails.
  // EXPECT is used because ASSERT macros need a function that returns void.
  template <class S>
  const S& last() const {
    EXPECT_FALSE(states_.empty());
    return std::get<S>(states_.back());
  }
  // Returns shared ownership, so the model outlives a clear of states_, unlike a reference from
  // last().
  std::shared_ptr<OrvDeviceDsp> loadedModel() const { return last<DeviceManagerStateLoaded>().device; }

  CustomDefaults savedFlavor_;
  std::shared_ptr<FakeDmAssetStore> store_;
  // Both fakes are handed to the bloc and declared before it, so they are destroyed after it.
  FakeDmFileDialogs dialogs_;
  FakeDmPdfWriter pdf_;
  CFG_versions layouts_;
  Channel_Plans plans_;
  std::unique_ptr<DeviceManagerBloc> bloc_;
  std::vector<DeviceManagerState> states_;
  std::string log_;
  fs::path dir_;
};

TEST_F(DeviceManagerBlocTest, StatesCompareByKindExceptWrongDeviceAndSavedOutcome) {
  EXPECT_EQ(DeviceManagerState(DeviceManagerStateError{-1}), DeviceManagerState(DeviceManagerStateError{5}));
  EXPECT_EQ(DeviceManagerState(DeviceManagerStateConfigLoaded{{1}, {}}), DeviceManagerState(DeviceManagerStateConfigLoaded{{2}, {}}));
  // The message takes no part in the comparison, while the release that was read does: 19 against
  // 21 makes two states different.
  EXPECT_EQ(DeviceManagerState(DeviceManagerStateWrongDevice{20, 19, "a"}),
            DeviceManagerState(DeviceManagerStateWrongDevice{20, 19, "b"}));
  EXPECT_NE(DeviceManagerState(DeviceManagerStateWrongDevice{20, 19, "a"}),
            DeviceManagerState(DeviceManagerStateWrongDevice{20, 21, "a"}));
  EXPECT_NE(DeviceManagerState(DeviceManagerStateConfigSaved{true, "x", {}, {}}),
            DeviceManagerState(DeviceManagerStateConfigSaved{false, "x", {}, {}}));
  EXPECT_NE(DeviceManagerState(DeviceManagerStateIdle{}), DeviceManagerState(DeviceManagerStateLoading{}));

  auto dsp = std::make_shared<OrvDeviceDsp>();
  dsp->name = "DSP/5";
  EXPECT_EQ(describe(DeviceManagerEvent(LoadDevice{31, {}, {}})), "LoadDevice - 31");
  EXPECT_EQ(describe(DeviceManagerEvent(LoadDeviceUSB{31, {}})), "LoadDeviceUSB - 31");
  EXPECT_EQ(describe(DeviceManagerEvent(MakeDevicePdfConfig{dsp, std::nullopt})), "MakeDevicePdfConfig - DSP/5");
  EXPECT_EQ(describe(DeviceManagerEvent(MakeDeviceFileConfig{dsp})), "MakeDeviceFileConfig - DSP/5");
  EXPECT_EQ(describe(DeviceManagerEvent(LoadDeviceFileConfig{dsp})), "LoadDeviceFileConfig - DSP/5");
}

TEST_F(DeviceManagerBlocTest, LoadDeviceWithoutBufferGivesTheDescriptionDefaultsAndLogsTheEvent) {
  bloc_->add(loadDevice(31));
  EXPECT_EQ(stateNames(), (std::vector<std::string>{"DeviceManagerStateLoading", "DeviceManagerStateLoaded"}));
  // With no buffer there is nothing to decode, so 100 is the description's own value. The
  // reference is last used before the second event below, which adds to states_.
  const auto& loaded = last<DeviceManagerStateLoaded>();
  EXPECT_EQ(loaded.device->name, "DSP USB/3");
  EXPECT_EQ(loaded.device->outputs[0].att.value, 100);
  ASSERT_TRUE(loaded.channelPlans && loaded.cfgVersions);
  EXPECT_EQ(loaded.channelPlans->plans.size(), plans_.plans.size());
  EXPECT_NE(log_.find("DeviceManagerBloc <mapEventToState> event is \x1b[31m<LoadDevice - 31>\x1b[0m"), std::string::npos);
  EXPECT_NE(log_.find("[bloc_device_manager]"), std::string::npos);

  // A second event starts from Idle again, so the same kind of state is delivered anew.
  bloc_->add(loadDevice(31));
  // Two states from the first event and three from the second: Idle, Loading, Loaded.
  EXPECT_EQ(stateNames().size(), 5u);
  EXPECT_EQ(stateNames()[2], "DeviceManagerStateIdle");
}

TEST_F(DeviceManagerBlocTest, DescriptionIdIsTheCatalogueEntryWhenItIsTenTimesTheEventId) {
  nlohmann::json big = fixtureDescription();
  big["name"] = "DSP 310";
  // Both 31 and 310 now have a description, each with its own name, so the name of the loaded
  // model tells which one was read.
  describeAs(310, big);
  struct Case {
    std::int64_t entryId, eventId;
    const char* expectedName;
  };
  // 310 is ten times 31, so the entry's id selects the description. 311 is not, and the event's id
  // 31 is used although the entry names another.
  for (const Case& c : {Case{310, 31, "DSP 310"}, Case{31, 31, "DSP USB/3"}, Case{311, 31, "DSP USB/3"}}) {
    bloc_->add(loadDevice(c.eventId, {}, c.entryId));
    EXPECT_EQ(loadedModel()->name, c.expectedName) << c.entryId << "/" << c.eventId;
  }
}

TEST_F(DeviceManagerBlocTest, MissingOrMalformedDescriptionGivesError) {
  bloc_->add(loadDevice(77));
  EXPECT_EQ(stateNames(), (std::vector<std::string>{"DeviceManagerStateLoading", "DeviceManagerStateError"}));
  EXPECT_EQ(last<DeviceManagerStateError>().code, -1);

  nlohmann::json broken = fixtureDescription();
  // The description can be found and is valid JSON, but the type is not one the model accepts, so
  // the failure comes from converting it rather than from reading it.
  broken["inputs"][0]["type"] = "uhf";
  describeAs(32, broken);
  states_.clear();
  bloc_->add(loadDevice(32));
  EXPECT_EQ(stateNames().back(), "DeviceManagerStateError");

  states_.clear();
  bloc_->add(LoadDeviceUSB{77, Bytes(640, 0)});
  EXPECT_EQ(stateNames().back(), "DeviceManagerStateError");
  states_.clear();
  // An empty buffer is an error for a USB read, whereas LoadDevice with an empty buffer loads the
  // defaults.
  bloc_->add(LoadDeviceUSB{31, {}});
  EXPECT_EQ(stateNames().back(), "DeviceManagerStateError");
}

// The header is filled with 0x01 and the image starts right after it, so decoding from any other
// offset would shift the fields and miss the edited values. Firmware byte 0 keeps the release
// check out of the way.
TEST_F(DeviceManagerBlocTest, FrameIsDecodedFromOffsetSixteen) {
  bloc_->add(loadDevice(31, nfcFrame(imageOf(editedModel(), 0))));
  const auto model = loadedModel();
  EXPECT_EQ(model->outputs[0].att.value, 93);
  EXPECT_TRUE(model->slots[5].enable);
  EXPECT_EQ(model->slots[5].inIndex, 30);
  EXPECT_EQ(model->slots[5].outIndex, 31);
  EXPECT_EQ(model->info.serial, 4242);
  EXPECT_NE(log_.find("DeviceManagerBloc: load DSP USB/3 from \x1b[31mBUFFER\x1b[0m"), std::string::npos);
}

TEST_F(DeviceManagerBlocTest, BufferTooShortForHeaderAndParametersIsIgnored) {
  // Sixteen bytes are just the header, with no byte left for parameters, so both sizes count as no
  // buffer and leave 100 in place. Longer but incomplete frames, such as the 40 bytes in the next
  // test, are decode errors instead.
  for (std::size_t size : {10u, 16u}) {
    states_.clear();
    bloc_->add(loadDevice(31, Bytes(size, 7)));
    EXPECT_EQ(stateNames().back(), "DeviceManagerStateLoaded") << size;
    EXPECT_EQ(loadedModel()->outputs[0].att.value, 100) << size;
  }
}

TEST_F(DeviceManagerBlocTest, ImagesThatDoNotFitTheLayoutGiveADecodeErrorAndNoModel) {
  const Bytes image = imageOf(editedModel(), 0);
  struct Case {
    const char* name;
    DeviceManagerEvent event;
  };
  const std::vector<Case> cases{
      {"short frame", loadDevice(31, Bytes(40, 3))},
      {"frame cut inside the slots", loadDevice(31, nfcFrame(Bytes(image.begin(), image.begin() + 300)))},
      {"short USB read", LoadDeviceUSB{31, Bytes(image.begin(), image.begin() + 128)}},
      {"USB read one byte short", LoadDeviceUSB{31, Bytes(image.begin(), image.end() - 1)}},
  };
  for (const auto& c : cases) {
    states_.clear();
    bloc_->add(c.event);
    const std::vector<std::string> names = stateNames();
    ASSERT_GE(names.size(), 2u) << c.name;
    // Only the last two states are compared, because each event after the first puts an Idle in
    // front. The pair also shows that no Loaded state with a half-decoded model comes between
    // Loading and the error.
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
              (std::vector<std::string>{"DeviceManagerStateLoading", "DeviceManagerStateDecodeError"}))
        << c.name;
  }
}

// With fwmin 20, a model with support rejects releases below it (19) and one without support
// rejects releases above it (21). The limit itself passes both ways, and so does 0, which is how
// an image without a release gets through.
TEST_F(DeviceManagerBlocTest, FirmwareReleaseIsCheckedAgainstTheNewLibraryLimits) {
  struct Case {
    bool support;
    int fw;
    bool wrong;
  };
  const std::vector<Case> cases{{true, 19, true},  {true, 0, false},  {true, 20, false}, {true, 21, false},
                                {false, 21, true}, {false, 20, false}, {false, 0, false}};
  for (const Case& c : cases) {
    nlohmann::json description = fixtureDescription();
    description["newLib"]["support"] = c.support;
    description["newLib"]["fwmin"] = 20;
    describeAs(31, description);
    OrvDeviceDsp model = editedModel();
    // Support is set in the description, which the bloc checks against, and in the model that is
    // encoded, so the two do not disagree.
    model.newLib.support = c.support;
    states_.clear();
    bloc_->add(loadDevice(31, nfcFrame(imageOf(model, c.fw))));
    const std::string where = std::string(c.support ? "support" : "no support") + " fw " + std::to_string(c.fw);
    if (c.wrong) {
      ASSERT_EQ(stateNames().back(), "DeviceManagerStateWrongDevice") << where;
      const auto& wrong = last<DeviceManagerStateWrongDevice>();
      EXPECT_EQ(wrong.fwMin, 20) << where;
      EXPECT_EQ(wrong.fwRead, c.fw) << where;
      EXPECT_EQ(wrong.message, c.support ? t().newlibnotsupported : t().newlibsupported) << where;
    } else {
      EXPECT_EQ(stateNames().back(), "DeviceManagerStateLoaded") << where;
    }
  }
  // log_ is not cleared between cases, so the line from the first case (release 19) is still there
  // after the loop.
  EXPECT_NE(log_.find("NewLib: fw_min=20 fw_read_device=19"), std::string::npos);
}

TEST_F(DeviceManagerBlocTest, UsbImageIsDecodedFromByteZeroWithoutFirmwareCheck) {
  // Release 99 would matter only if the USB path checked it; here it is just decoded into the
  // model. The padding takes the 577-byte image to 640 bytes, so extra bytes at the end must be
  // accepted, while a read that is one byte short is not.
  Bytes image = imageOf(editedModel(), 99);
  image.resize(640, 0);  // a USB read carries the padded packets
  bloc_->add(LoadDeviceUSB{31, image});
  EXPECT_EQ(stateNames(), (std::vector<std::string>{"DeviceManagerStateLoading", "DeviceManagerStateLoaded"}));
  EXPECT_EQ(loadedModel()->outputs[0].att.value, 93);
  EXPECT_EQ(loadedModel()->info.fw, 99);
}

TEST_F(DeviceManagerBlocTest, ImageIsDecodedInThePlanItNames) {
  // A frequency-coded layout: the same channel reads back only in its own plan.
  nlohmann::json description = fixtureDescription();
  description["cfgversion"] = "versione2";
  description["slotAvailableBands"] = {1};
  describeAs(31, description);
  OrvDeviceDsp model = OrvDeviceDsp::fromJson(description);
  model.slots[3].enable = true;
  model.slots[3].inIndex = 20;
  model.slots[3].outIndex = 22;
  const Bytes usaImage = imageOf(model, 0, 3);
  const cfg_version layout = layouts_.getVersionFromName("versione2");
  // Checks first that the image really carries plan 3. Without this, a failed comparison below
  // could come from the encoding rather than from the choice of plan.
  ASSERT_EQ(usaImage.at(static_cast<std::size_t>(*layout.chplan)), 3);

  bloc_->add(LoadDeviceUSB{31, usaImage});
  EXPECT_EQ(loadedModel()->extras.plans.value, 3);
  EXPECT_EQ(loadedModel()->slots[3].inIndex, 20);
  EXPECT_EQ(loadedModel()->slots[3].outIndex, 22);

  // A plan number that names no plan falls back to the description's plan.
  Bytes odd = imageOf(model, 0, 0);
  odd.at(static_cast<std::size_t>(*layout.chplan)) = 9;
  // imageOf changed only its own copy, so model still holds the description's plan and is what the
  // fallback uses.
  EXPECT_EQ(planForImage(model, layout, plans_, odd).id, plans_.getPlan(model.extras.plans.value).id);
  EXPECT_EQ(planForImage(model, layout, plans_, usaImage).id, plans_.plans[3].id);
  // Five bytes do not reach the plan number, so the lookup must fall back as well instead of
  // reading past the end.
  EXPECT_EQ(planForImage(model, layout, plans_, Bytes(5, 0)).id, plans_.getPlan(0).id);
}

TEST_F(DeviceManagerBlocTest, PdfIsOneCentredLineNamedAfterTheDeviceWithoutSlashes) {
  auto model = std::make_shared<OrvDeviceDsp>(OrvDeviceDsp::fromJson(fixtureDescription()));
  // Without a folder the event does nothing: no page is written and no state is emitted, not even
  // Idle.
  bloc_->add(MakeDevicePdfConfig{model, std::nullopt});
  EXPECT_TRUE(states_.empty());
  EXPECT_TRUE(pdf_.pages.empty());

  bloc_->add(MakeDevicePdfConfig{model, "/tmp/reports"});
  ASSERT_EQ(pdf_.pages.size(), 1u);
  // The slash is dropped from the file name, where it would act as a folder separator, but it
  // stays in the printed line.
  EXPECT_EQ(pdf_.pages[0].path, "/tmp/reports/DSP USB3.pdf");
  EXPECT_EQ(pdf_.pages[0].line, "Hello World: DSP USB/3");
  EXPECT_EQ(stateNames(), (std::vector<std::string>{"DeviceManagerStatePdfCreated"}));
  EXPECT_NE(log_.find("DeviceManagerBloc: PDF saved into: /tmp/reports"), std::string::npos);

  // When the writer reports failure, only the Idle that starts a second event appears and no
  // PdfCreated follows it.
  pdf_.result = false;
  states_.clear();
  bloc_->add(MakeDevicePdfConfig{model, "/tmp/reports"});
  EXPECT_EQ(stateNames(), (std::vector<std::string>{"DeviceManagerStateIdle"}));
}

TEST_F(DeviceManagerBlocTest, SavedFileIsTheEncodedImageWithoutReleasesOrPasswordsAndTheSaveIsReported) {
  bloc_->add(LoadDeviceUSB{31, imageOf(editedModel(), 33)});
  auto model = loadedModel();
  // A name with a slash shows that it is removed from the proposed file name: DSP/5 becomes DSP5,
  // followed by the date.
  model->name = "DSP/5";
  const fs::path target = dir_ / "saved.txt";
  dialogs_.answerSave(target.string());
  states_.clear();
  bloc_->add(MakeDeviceFileConfig{model});

  ASSERT_EQ(dialogs_.calls().size(), 1u);
  EXPECT_EQ(dialogs_.calls()[0].title, "Please select an output file:");
  EXPECT_EQ(dialogs_.calls()[0].proposedName, "DSP5_20240307.txt");
  // The shown model keeps its releases; only the file goes without them.
  EXPECT_EQ(model->info.fw, 33);
  EXPECT_EQ(model->info.hw, 12);
  EXPECT_EQ(stateNames(), (std::vector<std::string>{"DeviceManagerStateIdle", "DeviceManagerStateConfigSaved"}));
  EXPECT_TRUE(last<DeviceManagerStateConfigSaved>().ok);
  EXPECT_EQ(last<DeviceManagerStateConfigSaved>().message, "Configuration saved to " + target.string());

  std::ifstream in(target, std::ios::binary);
  const Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const cfg_version layout = layouts_.getVersionFromName(model->cfgversion);
  ASSERT_EQ(model->info.psw_usr, 7);  // the unit's passwords, shown, never saved
  // A copy, so the model on show keeps its values. Encoding it with releases and passwords at 0
  // gives the exact bytes the file should hold, so a change in any other byte fails too.
  OrvDeviceDsp withoutUnitBytes = *model;
  withoutUnitBytes.info.fw = withoutUnitBytes.info.hw = 0;
  withoutUnitBytes.info.psw_usr = withoutUnitBytes.info.psw_gbl = 0;
  EXPECT_EQ(written, withoutUnitBytes.fromDeviceToBuffer(layout, plans_.getPlan(model->extras.plans.value)));
  // layout.end is the index of the last byte, hence the + 1.
  EXPECT_EQ(written.size(), static_cast<std::size_t>(layout.end + 1));
  for (const std::int64_t offset : {layout.relFW, layout.relHW, layout.pswUser[0], layout.pswUser[1],
                                    layout.pswGlobal[0], layout.pswGlobal[1]}) {
    EXPECT_EQ(written.at(static_cast<std::size_t>(offset)), 0) << "byte " << offset;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporary left
}

TEST_F(DeviceManagerBlocTest, SaveCancelledWritesNothingAndAFailedWriteIsReportedWithoutAFile) {
  auto model = std::make_shared<OrvDeviceDsp>(OrvDeviceDsp::fromJson(fixtureDescription()));
  bloc_->add(MakeDeviceFileConfig{model});  // no answer: cancelled
  EXPECT_TRUE(states_.empty());

  // A dialog that fails is treated like one that is cancelled: no state is emitted in either case.
  dialogs_.failNext();
  bloc_->add(MakeDeviceFileConfig{model});
  EXPECT_TRUE(states_.empty());

  // The parent folder does not exist, so the write fails after the user has chosen a path. Unlike
  // a cancelled dialog, this is reported, with ok false.
  const fs::path unreachable = dir_ / "missing-folder" / "x.txt";
  dialogs_.answerSave(unreachable.string());
  bloc_->add(MakeDeviceFileConfig{model});
  ASSERT_EQ(stateNames().back(), "DeviceManagerStateConfigSaved");
  EXPECT_FALSE(last<DeviceManagerStateConfigSaved>().ok);
  EXPECT_FALSE(fs::exists(unreachable));

  // An existing file is replaced as a whole.
  const fs::path existing = dir_ / "old.txt";
  // The old content is longer than a configuration, so a write over it without truncation would
  // leave 2000 bytes instead of 577. The temporary stream closes at the end of the statement,
  // before the save starts.
  std::ofstream(existing) << std::string(2000, 'x');
  dialogs_.answerSave(existing.string());
  bloc_->add(MakeDeviceFileConfig{model});
  EXPECT_TRUE(last<DeviceManagerStateConfigSaved>().ok);
  EXPECT_EQ(fs::file_size(existing), 577u);
}

TEST_F(DeviceManagerBlocTest, LoadedFileGetsTheStandInHeaderAndNeitherReleasesNorPasswords) {
  const Bytes image = imageOf(editedModel(), 45);
  const fs::path file = dir_ / "config.txt";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  auto model = std::make_shared<OrvDeviceDsp>(OrvDeviceDsp::fromJson(fixtureDescription()));
  dialogs_.answerOpen(file.string());
  bloc_->add(LoadDeviceFileConfig{model});

  ASSERT_EQ(stateNames(), (std::vector<std::string>{"DeviceManagerStateConfigLoaded"}));
  // A reference into the recorded state; the event further down copies the bytes into itself
  // before new states are added, and the reference is not used after that.
  const Bytes& buffer = last<DeviceManagerStateConfigLoaded>().buffer;
  ASSERT_EQ(buffer.size(), image.size());  // the image itself, no frame around it
  Bytes expected = image;
  const cfg_version layout = layouts_.getVersionFromName(model->cfgversion);
  // Two release bytes and four password bytes are cleared on loading, even though this file was
  // written directly and still contains them. The rest must match the file byte for byte.
  for (const std::int64_t offset : {layout.relFW, layout.relHW, layout.pswUser[0], layout.pswUser[1],
                                    layout.pswGlobal[0], layout.pswGlobal[1]}) {
    expected[static_cast<std::size_t>(offset)] = 0;
  }
  EXPECT_EQ(buffer, expected);
  EXPECT_NE(log_.find("DeviceManagerBloc: CONFIG load from: " + file.string()), std::string::npos);

  // Passed back, it loads whatever the firmware limits are.
  nlohmann::json strict = fixtureDescription();
  strict["newLib"]["support"] = true;
  strict["newLib"]["fwmin"] = 60;
  describeAs(31, strict);
  bloc_->add(LoadDeviceUSB{31, buffer});
  EXPECT_EQ(loadedModel()->outputs[0].att.value, 93);
  EXPECT_EQ(loadedModel()->slots[5].inIndex, 30);
}

TEST_F(DeviceManagerBlocTest, OpenCancelledOrFailedReadsNothingAndWhatIsNotAConfigurationFileIsAnError) {
  auto model = std::make_shared<OrvDeviceDsp>(OrvDeviceDsp::fromJson(fixtureDescription()));
  bloc_->add(LoadDeviceFileConfig{model});
  dialogs_.failNext();
  bloc_->add(LoadDeviceFileConfig{model});
  EXPECT_TRUE(states_.empty());

  std::ofstream(dir_ / "tiny.txt", std::ios::binary) << "abc";
  std::ofstream(dir_ / "huge.txt");
  // The file has to exist before it can be resized, hence the empty stream above. The message says
  // "more than 577 bytes" rather than the true size.
  fs::resize_file(dir_ / "huge.txt", 100 * 1024 * 1024);  // sparse
  // Opening a pipe for reading blocks until a writer appears, and /dev/zero never ends, so both
  // must be recognised by their type before any read; otherwise the test would hang.
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const std::string notAFile = " is not a configuration file: it is a folder, a device or a pipe.";
  struct Case {
    std::string path;
    std::string says;
  };
  const Case cases[] = {
      {(dir_ / "tiny.txt").string(), "the file has 3 bytes, a configuration of this model has 577"},
      {(dir_ / "huge.txt").string(), "the file has more than 577 bytes, a configuration of this model has 577"},
      {(dir_ / "nowhere.txt").string(), "cannot be read (No such file or directory)"},
      {"/dev/zero", "/dev/zero" + notAFile},
      {(dir_ / "fifo").string(), (dir_ / "fifo").string() + notAFile},
      {dir_.string(), dir_.string() + notAFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    states_.clear();
    dialogs_.answerOpen(c.path);
    bloc_->add(LoadDeviceFileConfig{model});
    ASSERT_EQ(stateNames().back(), "DeviceManagerStateDecodeError");
    EXPECT_NE(last<DeviceManagerStateDecodeError>().message.find(c.says), std::string::npos)
        << last<DeviceManagerStateDecodeError>().message;
  }
}

TEST_F(DeviceManagerBlocTest, SaveThenLoadRestoresTheConfiguration) {
  bloc_->add(LoadDeviceUSB{31, imageOf(editedModel(), 33)});
  auto model = loadedModel();
  // Changes made after loading, so the file has to hold the current model and not the image it
  // came from.
  model->slots[7].enable = true;
  model->slots[7].inIndex = 40;
  model->slots[7].outIndex = 41;
  const fs::path file = dir_ / "round.txt";
  dialogs_.answerSave(file.string());
  bloc_->add(MakeDeviceFileConfig{model});
  dialogs_.answerOpen(file.string());
  bloc_->add(LoadDeviceFileConfig{model});
  bloc_->add(LoadDeviceUSB{31, last<DeviceManagerStateConfigLoaded>().buffer});
  const auto restored = loadedModel();
  // Compares pointers: the load must build a new model, otherwise the comparison at the end would
  // set an object against itself.
  ASSERT_NE(restored, model);
  model->info.fw = model->info.hw = 0;  // a file carries no releases and no passwords
  model->info.psw_usr = model->info.psw_gbl = 0;
  EXPECT_EQ(restored->toJson(), model->toJson());
}

}  // namespace
