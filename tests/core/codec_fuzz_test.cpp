// Hostile input for the codec: random and truncated images, layouts with
// random numbers and missing keys, models with extreme values. The only
// acceptable failure is one DecodeError; the sanitizers of the test build
// catch anything undefined.

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codec_fixtures.h"
#include "models/orv_device_dsp.h"
#include "utils/data_error.h"

namespace {

using namespace codec_fixtures;
using nlohmann::ordered_json;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// About one draw in three takes a boundary value from the table. The others are uniform in -50 to
// 700, so they mix small negatives with offsets inside and just past an image of a few hundred
// bytes.
std::int64_t hostileNumber(std::mt19937& rng) {
  static const std::int64_t special[] = {-1, 0, 1, 2, 3, 4, 255, 256, 575, 576, 577, 578, 1000, 65535, 65536,
                                         kMax, kMin, kMax / 2, kMin / 2, kMax - 1, kMin + 1};
  std::uniform_int_distribution<int> choice(0, 2);
  // The distribution includes both ends, so the upper bound is the size minus one; the plain size
  // would read past the table.
  if (choice(rng) == 0) return special[std::uniform_int_distribution<std::size_t>(0, std::size(special) - 1)(rng)];
  return std::uniform_int_distribution<std::int64_t>(-50, 700)(rng);
}

// Every integer or list-of-integers leaf of a JSON tree, by pointer.
void collectNumbers(ordered_json& node, std::vector<ordered_json*>& out) {
  if (node.is_number_integer()) {
    out.push_back(&node);
  } else if (node.is_structured()) {
    // The collected pointers refer into the tree itself. They stay usable only while no containing
    // array or object is resized or replaced.
    for (auto& child : node) collectNumbers(child, out);
  }
}

// Gathers the members of nested objects, a parent before its children; arrays are not entered.
// Emptying a parent destroys its children, so after one write through these pointers the others
// may dangle.
void collectNullable(ordered_json& node, std::vector<ordered_json*>& out) {
  if (!node.is_object()) return;
  for (auto& [key, child] : node.items()) {
    out.push_back(&child);
    collectNullable(child, out);
  }
}

// The shipped layouts are read once, on the first call, and the references stay valid for the rest
// of the run. An unknown name makes at() throw.
const cfg_version& cachedLayout(const std::string& name) {
  static const std::map<std::string, cfg_version> layouts = [] {
    std::map<std::string, cfg_version> byName;
    for (const auto& version : shippedLayouts().versions) byName.emplace(version.name, version);
    return byName;
  }();
  return layouts.at(name);
}

// Builds a device on first use and keeps it. Map nodes do not move on insertion, so earlier
// references survive later calls. Callers copy the result before changing it.
const OrvDeviceDsp& cachedDevice(const std::string& name) {
  static std::map<std::string, OrvDeviceDsp> devices;
  auto found = devices.find(name);
  if (found == devices.end()) found = devices.emplace(name, device(name)).first;
  return found->second;
}

// A shipped layout with some numbers replaced, some keys emptied and some
// offset lists cut or grown.
cfg_version hostileLayout(const std::string& name, std::mt19937& rng) {
  ordered_json json = json_record::write(cachedLayout(name));
  std::vector<ordered_json*> numbers;
  collectNumbers(json, numbers);
  // The same number can be drawn twice, so fewer distinct leaves than this may change. An integer
  // replaces an integer in place, which keeps the other pointers valid.
  const int changes = std::uniform_int_distribution<int>(1, 6)(rng);
  for (int i = 0; i < changes; ++i) {
    *numbers[std::uniform_int_distribution<std::size_t>(0, numbers.size() - 1)(rng)] = hostileNumber(rng);
  }
  // Half of the layouts also lose one key. This has to follow the number changes, because emptying
  // an object frees the leaves that the number pointers refer to.
  if (std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
    std::vector<ordered_json*> keys;
    collectNullable(json, keys);
    *keys[std::uniform_int_distribution<std::size_t>(0, keys.size() - 1)(rng)] = nullptr;
  }
  for (const char* path : {"/css/inputFreq", "/css/bandwidth", "/pswUser", "/css/flags"}) {
    const ordered_json::json_pointer pointer(path);
    // The step above may have emptied this list or its parent, so the path is looked up again and
    // skipped unless it still leads to an array.
    if (!json.contains(pointer) || !json.at(pointer).is_array()) continue;
    ordered_json* list = &json.at(pointer);
    // A list is altered with a chance of one in six: then it loses its last entry or gains a
    // hostile one, with equal odds. An empty list can only grow.
    if (std::uniform_int_distribution<int>(0, 5)(rng) != 0) continue;
    if (!list->empty() && std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
      list->erase(list->size() - 1);
    } else {
      list->push_back(hostileNumber(rng));
    }
  }
  // A rejected layout leads to a new attempt from the shipped one. The generator has moved on by
  // then, so the retry draws different changes instead of repeating the rejected ones.
  try {
    return json_record::read<cfg_version>(JsonField(json, "hostile layout"));
  } catch (const DataError&) {
    // A required key emptied: the table reader rejects it; keep the numbers.
    return hostileLayout(name, rng);
  }
}

// The model with some of its numbers replaced by extreme ones.
OrvDeviceDsp hostileModel(const std::string& name, std::mt19937& rng) {
  static std::map<std::string, ordered_json> descriptions;
  if (!descriptions.contains(name)) descriptions[name] = ordered_json(descriptionJson(name));
  // Works on a copy, so changes made for one model do not pile up in the cached description.
  ordered_json json = descriptions[name];
  std::vector<ordered_json*> numbers;
  collectNumbers(json, numbers);
  // Zero is possible, so some models pass through with their shipped values.
  const int changes = std::uniform_int_distribution<int>(0, 12)(rng);
  for (int i = 0; i < changes; ++i) {
    *numbers[std::uniform_int_distribution<std::size_t>(0, numbers.size() - 1)(rng)] = hostileNumber(rng);
  }
  // This conversion runs outside cleanly(), so an exception from it would fail the test instead of
  // counting as an acceptable error.
  return OrvDeviceDsp::fromJson(nlohmann::json(json), "hostile description");
}

DspImage randomImage(std::mt19937& rng, std::size_t maxSize) {
  DspImage image(std::uniform_int_distribution<std::size_t>(0, maxSize)(rng));
  // Draws an int and narrows it, because the standard does not define uniform_int_distribution for
  // 8-bit types.
  for (auto& byte : image) byte = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng));
  return image;
}

// Runs one codec call: nothing, or one DecodeError with a message.
template <class Call>
bool cleanly(Call call, const std::string& what) {
  // True means that the call returned. A DecodeError gives false without failing the test,
  // provided it has a message, while another standard exception gives false and records a failure.
  try {
    call();
    return true;
  } catch (const DecodeError& error) {
    EXPECT_FALSE(std::string(error.what()).empty()) << what;
    return false;
  } catch (const std::exception& error) {
    ADD_FAILURE() << what << ": unexpected " << typeid(error).name() << ": " << error.what();
    return false;
  }
}

const char* const kLayouts[] = {"versione2", "versione3", "versione5"};

TEST(CodecFuzz, RandomImagesDecodeOrFailCleanly) {
  NullLog quiet;
  // The fixed seed repeats the same sequence on each run with the same standard library, so a
  // failing round can be reproduced.
  std::mt19937 rng(20261215);
  const Plan plan = ccir();
  int decoded = 0;
  // The layout follows round % 3 and the size limit round % 2, so each of the three layouts gets
  // 100 images of up to 700 bytes and 100 of up to 120.
  for (int round = 0; round < 600; ++round) {
    const std::string name = kLayouts[round % 3];
    const cfg_version& version = cachedLayout(name);
    const DspImage image = randomImage(rng, round % 2 == 0 ? 700 : 120);
    OrvDeviceDsp model = cachedDevice(name);
    decoded += cleanly([&] { model.fromBufferToDevice(image, version, plan); }, name + " random image") ? 1 : 0;
    cleanly([&] { OrvDeviceDsp::getPswUsrOnly(version, image); }, name + " password");
  }
  EXPECT_GT(decoded, 0);  // full-size random images decode
}

TEST(CodecFuzz, TruncatedImagesFailWithOneErrorUntilTheyAreWhole) {
  NullLog quiet;
  const Plan plan = ccir();
  for (const std::string name : kLayouts) {
    const cfg_version& version = cachedLayout(name);
    OrvDeviceDsp source = cachedDevice(name);
    // Enables 32 slots on channels 9 to 40, so that the image holds real slot data. The index is
    // unchecked, so the model must have at least 32 slots.
    for (int k = 0; k < 32; ++k) {
      source.slots[static_cast<std::size_t>(k)].enable = true;
      source.slots[static_cast<std::size_t>(k)].inIndex = 9 + k;
      source.slots[static_cast<std::size_t>(k)].outIndex = 9 + k;
    }
    const DspImage whole = source.fromDeviceToBuffer(version, plan);
    // One more than the largest size tried stands for "nothing has decoded yet".
    std::size_t firstWhole = whole.size() + 1;
    for (std::size_t size = 0; size <= whole.size(); ++size) {
      const DspImage cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
      OrvDeviceDsp model = cachedDevice(name);
      // The decode comes first in the condition, so it also runs for the sizes after the first
      // success. The second test keeps the smallest size that worked.
      if (cleanly([&] { model.fromBufferToDevice(cut, version, plan); }, name + " cut at " + std::to_string(size)) &&
          firstWhole > whole.size()) {
        firstWhole = size;
      }
    }
    // The decoder needs every byte up to the last slot field it reads.
    EXPECT_GT(firstWhole, 400u) << name;
    // Fails if the marker value is still there, that is, if not even the uncut image decoded.
    EXPECT_LE(firstWhole, whole.size()) << name;
  }
}

TEST(CodecFuzz, HostileLayoutsAndModelsEncodeAndDecodeOrFailCleanly) {
  NullLog quiet;
  std::mt19937 rng(577);
  const Plan plan = ccir();
  int encoded = 0;
  int failed = 0;
  for (int round = 0; round < 600; ++round) {
    const std::string name = kLayouts[round % 3];
    // Every fifth round keeps the shipped layout, 120 of 600, so a failure there can come only
    // from the model's values.
    const cfg_version version = round % 5 == 0 ? cachedLayout(name) : hostileLayout(name, rng);
    // The model is hostile in those rounds and in the "versione3" ones, 280 in total. The other
    // 320 pair a shipped model with a hostile layout, so no round runs with both as shipped.
    OrvDeviceDsp model = round % 5 == 0 || round % 3 == 1 ? hostileModel(name, rng) : cachedDevice(name);
    DspImage image;
    if (cleanly([&] { image = model.fromDeviceToBuffer(version, plan); }, name + " encode")) {
      ++encoded;
      // An image of at most one byte is accepted without a look at its contents; a longer one must
      // end exactly at the layout's end offset.
      if (image.size() > 1) {
        EXPECT_EQ(static_cast<std::int64_t>(image.size()), version.end + 1);
        EXPECT_EQ(image.back(), 121);
      }
    } else {
      ++failed;
      // A failed encode leaves nothing to decode, so random bytes take its place and the decoder
      // still meets the hostile layout in this round.
      image = randomImage(rng, 700);
    }
    OrvDeviceDsp target = cachedDevice(name);
    cleanly([&] { target.fromBufferToDevice(image, version, plan); }, name + " decode");
  }
  // Both counts must be above zero: otherwise the inputs were so harsh or so mild that one of the
  // two outcomes went untested.
  EXPECT_GT(encoded, 0);
  EXPECT_GT(failed, 0);
}

}  // namespace
