/*
 * Turns byte differences between two images into names a user knows. fieldsOf() lists named byte
 * ranges from the layout, differingSettings() looks up each differing byte in that list, and
 * differingIdentity() keeps part of the resulting names. The list is searched from its start, so
 * where ranges overlap the one added first gives the name. The names are also what the identity
 * filter compares, so one changed in fieldsOf() may have to change there too.
 */
#include "operations/image_fields.h"

#include <algorithm>
#include <optional>

#include "i18n/strings.h"
#include "models/orv_device_dsp.h"
#include "utils/cfg_versions.h"

namespace {

struct Field {
  std::string name;
  std::int64_t first = 0;  // offsets first … last, inclusive
  std::int64_t last = 0;
};

void addList(std::vector<Field>& fields, const std::string& name, const std::vector<std::int64_t>& offsets) {
  for (const std::int64_t offset : offsets) fields.push_back({name, offset, offset});
}

void addOne(std::vector<Field>& fields, const std::string& name, std::optional<std::int64_t> offset) {
  if (offset) fields.push_back({name, *offset, *offset});
}

// The span of one block of a repeated record: from its lowest offset, nbytes long.
void addBlocks(std::vector<Field>& fields, const std::vector<std::string>& names, std::int64_t lowest,
               std::int64_t nbytes, std::int64_t count) {
  // A record without a size has no span to name; its bytes become "byte N" unless another field
  // covers them.
  if (nbytes <= 0) return;
  for (std::int64_t k = 0; k < count && k < static_cast<std::int64_t>(names.size()); ++k) {
    // Both ends are inclusive, hence the -1: with lowest 40 and nbytes 8, block 0 covers 40 to 47
    // and block 1 covers 48 to 55.
    fields.push_back({names[static_cast<std::size_t>(k)], lowest + k * nbytes, lowest + (k + 1) * nbytes - 1});
  }
}

// `first` must hold at least one offset, as its minimum is dereferenced; the lists may be empty.
std::int64_t lowestOf(std::initializer_list<std::int64_t> first, const std::vector<const std::vector<std::int64_t>*>& lists) {
  std::int64_t lowest = *std::min_element(first.begin(), first.end());
  for (const auto* list : lists) {
    for (const std::int64_t offset : *list) lowest = std::min(lowest, offset);
  }
  return lowest;
}

std::vector<Field> fieldsOf(const cfg_version& layout, const OrvDeviceDsp& model) {
  std::vector<Field> fields;
  addOne(fields, "model", layout.model);
  addOne(fields, "HW", layout.relHW);
  addOne(fields, "FW", layout.relFW);
  addOne(fields, "layout", layout.cfgver);
  addList(fields, t().passcode, layout.pswUser);
  addList(fields, t().passcode + " (global)", layout.pswGlobal);
  addList(fields, t().serial, layout.serialNbr);
  if (layout.barcode) {
    fields.push_back({t().barcode, layout.barcode->start, layout.barcode->start + layout.barcode->nbytes - 1});
  }
  std::vector<std::string> inputNames;
  for (const Input& input : model.inputs) inputNames.push_back(t().input + " " + input.name);
  const cfg_inputs& in = layout.inputs;
  // A setting the layout lacks stands in as the type offset, which is already in the list and so
  // cannot move the minimum.
  const std::int64_t inputStart =
      std::min({in.enabled.value_or(in.type), in.type, in.lte, in.thres.value_or(in.type), in.atten, in.remsupp});
  addBlocks(fields, inputNames, inputStart, in.nbytes, in.nelements);
  // Names single offsets instead of a whole span, so bytes between them are not claimed for the
  // input. A missing setting repeats the type offset, which is harmless since the first match
  // wins.
  const auto fixedBlock = [&](const std::string& name, const cfg_inputs& block) {
    for (const std::int64_t offset : {block.enabled.value_or(block.type), block.type, block.lte,
                                      block.thres.value_or(block.type), block.atten, block.remsupp}) {
      fields.push_back({t().input + " " + name, offset, offset});
    }
  };
  fixedBlock("FM", layout.bifm);
  if (layout.aux) fixedBlock("AUX", *layout.aux);
  if (layout.dab) fixedBlock("DAB", *layout.dab);
  // The blocks share one name, so differences in several outputs are reported once. A negative
  // count becomes 0 before the cast, which would otherwise make it a huge size.
  std::vector<std::string> outputNames(static_cast<std::size_t>(std::max<std::int64_t>(layout.output.nelements, 0)),
                                       t().output);
  const cfg_output& out = layout.output;
  addBlocks(fields, outputNames, std::min({out.interstage, out.slope, out.attenvhf}), out.nbytes, out.nelements);
  addOne(fields, t().plan, layout.chplan);
  addOne(fields, "monitor", layout.monitor);
  addOne(fields, t().remotesupp, layout.dc1224);
  addOne(fields, t().thres, layout.gthres);
  addOne(fields, t().fastagc, layout.agcspeed);
  addOne(fields, "tuning", layout.tuningmode);
  addOne(fields, t().filtershape, layout.filtershape);
  addOne(fields, "DAB", layout.usedDAB);
  const cfg_css& css = layout.css;
  std::vector<std::string> slotNames;
  for (std::int64_t k = 0; k < css.nelements; ++k) slotNames.push_back(t().slot + " " + std::to_string(k + 1));
  addBlocks(fields, slotNames, lowestOf({css.enabled, css.inputNbr}, {&css.inputFreq, &css.outputFreq, &css.bandwidth}),
            css.nbytes, css.nelements);
  return fields;
}

}  // namespace

std::vector<std::string> differingSettings(const cfg_version& layout, const OrvDeviceDsp& model,
                                           std::span<const std::uint8_t> expected,
                                           std::span<const std::uint8_t> found) {
  const std::vector<Field> fields = fieldsOf(layout, model);
  std::vector<std::string> names;
  const std::size_t size = std::max(expected.size(), found.size());
  for (std::size_t i = 0; i < size; ++i) {
    // A byte only one image has counts as differing: with 4 bytes expected and 6 found, offsets 4
    // and 5 are reported.
    const bool same = i < expected.size() && i < found.size() && expected[i] == found[i];
    if (same) continue;
    const auto offset = static_cast<std::int64_t>(i);
    const auto field = std::find_if(fields.begin(), fields.end(),
                                    [offset](const Field& f) { return f.first <= offset && offset <= f.last; });
    const std::string name = field != fields.end() ? field->name : "byte " + std::to_string(i);
    // Several bytes of one field, such as a serial number's, give its name once, at the first that
    // differs.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::vector<std::string> differingIdentity(const cfg_version& layout, const OrvDeviceDsp& model,
                                           std::span<const std::uint8_t> expected,
                                           std::span<const std::uint8_t> found) {
  // These must equal the names fieldsOf() gives, letter for letter; one that did not would drop
  // out of the result unnoticed.
  const std::vector<std::string> identity{"model", "HW", "FW", "layout", t().passcode, t().passcode + " (global)",
                                          t().serial, t().barcode};
  std::vector<std::string> names;
  for (std::string& name : differingSettings(layout, model, expected, found)) {
    const bool unnamed = name.rfind("byte ", 0) == 0;
    if (unnamed || std::find(identity.begin(), identity.end(), name) != identity.end()) names.push_back(std::move(name));
  }
  return names;
}
