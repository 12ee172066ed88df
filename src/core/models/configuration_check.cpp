/*
 * Checks a configuration image and a decoded or edited configuration against what the device
 * description, the layout and the channel plans allow, and puts the findings into words.
 * checkImageFrame compares size, model and layout number; checkImageBytes looks for stored numbers
 * the description does not know; checkValues tests the values of a whole configuration. All three
 * return a list of problems, which is empty if nothing was found, and problemsText turns such a
 * list into translated lines. Limits and names come from the description, the values under test
 * from the configuration. The two are walked with the same index, so checkValues compares their
 * counts before anything else.
 */
#include "models/configuration_check.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

#include "i18n/strings.h"
#include "models/codec/codec_areas.h"
#include "models/orv_device_dsp.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/layout_capabilities.h"

namespace {

using Problems = std::vector<ConfigProblem>;

std::string rangeText(std::int64_t min, std::int64_t max) { return fill(t().range_from_to, {std::to_string(min), std::to_string(max)}); }

// Both limits are allowed values. A violation is added to the list and checking goes on, so the
// user sees all the range problems together.
void checkRange(Problems& problems, const std::string& setting, std::int64_t value, std::int64_t min,
                std::int64_t max) {
  if (value < min || value > max) {
    problems.push_back({ConfigProblemKind::outOfRange, setting, std::to_string(value), rangeText(min, max)});
  }
}

void checkChoice(Problems& problems, const std::string& setting, std::int64_t value,
                 const std::vector<std::string>& choices) {
  // The value is a position in the list: three choices allow 0 to 2. An empty list rejects every
  // value, and the problem then shows "-" as what is allowed.
  if (value >= 0 && value < static_cast<std::int64_t>(choices.size())) return;
  std::string allowed;
  for (const std::string& choice : choices) allowed += (allowed.empty() ? "" : ", ") + choice;
  problems.push_back({ConfigProblemKind::outOfRange, setting, std::to_string(value), allowed.empty() ? "-" : allowed});
}

std::string inputSetting(const Input& input, const std::string& what) { return input.name + " " + what; }

// The input types the encoder can write: SAT has no number of its own.
constexpr InputType kWritableInputTypes[] = {InputType::UNDEFINED, InputType::VHF, InputType::UHF, InputType::VHFUHF,
                                             InputType::BAND};

std::string writableInputTypesText() {
  std::string text;
  for (const InputType type : kWritableInputTypes) text += (text.empty() ? "" : ", ") + std::string(jsonName(type));
  return text;
}

// Every input block is written, supported or not: every value in it is checked.
void checkInputs(Problems& problems, const OrvDeviceDsp& config, const OrvDeviceDsp& description,
                 const LayoutCapabilities& capabilities) {
  // The loop counts the description's inputs and reads the configuration at the same place, which
  // relies on the count check in checkValues. Names in the messages come from the description.
  for (std::size_t i = 0; i < description.inputs.size(); ++i) {
    const Input& rule = description.inputs[i];
    const Input& input = config.inputs[i];
    if (std::find(std::begin(kWritableInputTypes), std::end(kWritableInputTypes), input.type) ==
        std::end(kWritableInputTypes)) {
      problems.push_back({ConfigProblemKind::outOfRange, inputSetting(rule, t().input_type),
                          std::string(jsonName(input.type)), writableInputTypesText()});
    }
    checkRange(problems, inputSetting(rule, t().atten), input.att.value, rule.att.min, rule.att.max);
    // One global threshold byte: the extras' threshold is written, not the inputs'.
    if (!capabilities.globalThreshold) {
      checkRange(problems, inputSetting(rule, t().thres), input.thres.value, rule.thres.min, rule.thres.max);
    }
    // The LTE choices are kept once in the description's extras and apply to all inputs.
    checkChoice(problems, inputSetting(rule, "LTE"), input.lte.value, description.extras.lte.availables);
  }
}

// Every output value is written, whatever the model lets the user change.
void checkOutputs(Problems& problems, const OrvDeviceDsp& config, const OrvDeviceDsp& description) {
  for (std::size_t i = 0; i < description.outputs.size(); ++i) {
    const Output& rule = description.outputs[i];
    const Output& output = config.outputs[i];
    // Outputs without a name in the description are shown under the general word for output.
    const std::string name = rule.name.empty() ? t().output : rule.name;
    checkRange(problems, name + " " + t().level, output.att.value, rule.att.min, rule.att.max);
    checkRange(problems, name + " " + t().slope, output.slope.value, rule.slope.min, rule.slope.max);
    checkRange(problems, name + " " + t().vhfatt, output.attvhf.value, rule.attvhf.min, rule.attvhf.max);
  }
}

void checkExtras(Problems& problems, const OrvDeviceDsp& config, const OrvDeviceDsp& description,
                 const cfg_version& layout, const LayoutCapabilities& capabilities, const Channel_Plans& plans) {
  const Extras& rule = description.extras;
  const Extras& extras = config.extras;
  // The value is checked if the model supports remote supply or if the layout has a byte for it.
  if (rule.remoteDC.support || layout.dc1224) {
    std::vector<std::string> volts;
    // The setting is a position, while the message lists voltages: with 12 and 24 available, value
    // 1 stands for "24V" and value 2 is reported.
    for (const std::int64_t value : rule.remoteDC.availables) volts.push_back(std::to_string(value) + "V");
    checkChoice(problems, t().remotesupp, extras.remoteDC.value, volts);
  }
  // The plan number picks the channel table of every filter: it must name a plan in any case.
  std::vector<std::string> planNames;
  // A plan number needs both a name in the description and a plan behind it, so the shorter list
  // decides: 4 names and 3 plans allow 0 to 2.
  for (std::size_t i = 0; i < std::min(rule.plans.availables.size(), plans.plans.size()); ++i) {
    planNames.push_back(rule.plans.availables[i]);
  }
  // If the description names no plan, only number 0 remains valid, under the first plan's name.
  // This needs at least one plan, because front() on an empty vector is undefined.
  if (planNames.empty()) planNames.push_back(plans.plans.front().name);
  checkChoice(problems, t().plan, extras.plans.value, planNames);
  checkChoice(problems, t().filtershape, extras.fir.value, rule.fir.availables);
  // The global threshold byte takes the extras' threshold.
  if (rule.threshold.support || (capabilities.globalThreshold && layout.gthres)) {
    checkRange(problems, t().thres, extras.threshold.value, rule.threshold.min, rule.threshold.max);
  }
}

// Serial number and bar code: what the layout's bytes can hold, never cut.
void checkIdentity(Problems& problems, const OrvDeviceDsp& config, const cfg_version& layout) {
  // A password no dialog can type would lock the installer out for good.
  checkRange(problems, t().passcode, config.info.psw_usr, 0, 999);
  checkRange(problems, t().passcode + " (global)", config.info.psw_gbl, 0, 999);
  if (!layout.serialNbr.empty()) {
    // Two bytes hold up to 65535. From eight bytes on, the shift would be 64 bits or more, which
    // is undefined, so the largest signed value is the limit.
    const std::int64_t most = layout.serialNbr.size() >= 8 ? INT64_MAX : (std::int64_t{1} << (8 * layout.serialNbr.size())) - 1;
    checkRange(problems, t().serial, config.info.serial, 0, most);
  }
  if (layout.barcode && layout.barcode->nbytes > 0) {
    // The last place of the field stays 0; blanks at the end are padding.
    const std::int64_t places = layout.barcode->nbytes - 1;
    // Counting code points and not UTF-8 bytes matches the image, where each character takes one
    // byte.
    const std::vector<std::int64_t> codes = codec::codePoints(config.info.barcode);
    // Blanks and zeros at the end are not counted. An 8-byte field decodes to 8 characters, the
    // last normally a blank, and so still fits into its 7 places.
    std::size_t used = codes.size();
    while (used > 0 && (codes[used - 1] == ' ' || codes[used - 1] == 0)) --used;
    // Each character that counts must also fit into one byte, so codes above 0xFF are reported
    // even in a short text.
    const bool fits = static_cast<std::int64_t>(used) <= places &&
                      std::all_of(codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(used),
                                  [](std::int64_t code) { return code >= 0 && code <= 0xFF; });
    if (!fits) {
      problems.push_back({ConfigProblemKind::outOfRange, t().barcode, config.info.barcode,
                          fill(t().barcode_fits, {std::to_string(places)})});
    }
  }
}

// The name of a lookup index in the first plan that has it; the index itself otherwise.
std::string channelName(const Channel_Plans& plans, std::int64_t index) {
  for (const Plan& plan : plans.plans) {
    // The plan's upper UHF index is taken as the last place in its lookup table, so the range test
    // here also guards the access.
    if (index >= 0 && index <= plan.uhf.upper) return plan.buildLookUpTable()[static_cast<std::size_t>(index)].name;
  }
  // An index that no plan has, negative ones included, is shown as a number such as "#-1".
  std::string number("#");
  number += std::to_string(index);
  return number;
}

// The inputs a filter may take, for "allowed": "1 VHF, 2 UHF, …".
std::string filterInputsText(const OrvDeviceDsp& description) {
  std::string text;
  for (std::size_t i = 0; i < description.inputs.size(); ++i) {
    // Unsupported inputs are left out, but the numbering still counts them: if input 2 is
    // unsupported, the text goes from 1 to 3. The numbers thus match the input number shown in the
    // slot's problem.
    if (!description.inputs[i].support) continue;
    text += (text.empty() ? "" : ", ") + std::to_string(i + 1) + " " + description.inputs[i].name;
  }
  return text.empty() ? "-" : text;
}

// The channels the slot editor offers on an input of `type`, as a text:
// "E05–E12, DAB" for VHF, "E21–E69" for UHF.
std::string inputChannelsText(const std::vector<LookUpTableElement>& table, const Plan& plan, std::int64_t first,
                              std::int64_t last) {
  const auto name = [&](std::int64_t index) { return table[static_cast<std::size_t>(index)].name; };
  // DAB is the entry after the VHF channels, so a range that ends there is split, and DAB is named
  // by itself instead of as the end of a row of channels.
  if (last == plan.dab.index && first < last) return name(first) + "–" + name(last - 1) + ", " + name(last);
  return name(first) + "–" + name(last);
}

// Reports at most one problem per slot and returns at the first. The order matters: later steps
// look up names in the table and depend on the first test having shown that the indexes lie inside
// it.
void checkSlotChannels(Problems& problems, const std::string& setting, const Slot& slot, const Input& input,
                       const Plan& plan, const Channel_Plans& plans, const LayoutCapabilities& capabilities) {
  const std::vector<LookUpTableElement> table = plan.buildLookUpTable();
  // The same width applies on both sides, so the input and the output each cover the channels from
  // their first index to that index plus the band index.
  for (const std::int64_t first : {slot.inIndex, slot.outIndex}) {
    const std::int64_t last = first + slot.bandIndex;
    if (first < 0 || last > plan.uhf.upper) {
      // Names the channel that is really missing. If the plan ends at 60, a slot from 58 with band
      // index 4 reaches 62, and 62 is named; if the first channel is itself outside, that one is
      // named.
      const std::int64_t missing = first < 0 || first > plan.uhf.upper ? first : last;
      problems.push_back({ConfigProblemKind::planLacksChannel, setting, channelName(plans, missing), plan.name});
      return;
    }
    // A filter of several channels may neither contain DAB nor begin or end on it. With DAB at 8,
    // the range 6 to 9 is reported, while a single channel at 8 goes on to the next test.
    if (first != last && first <= plan.dab.index && last >= plan.dab.index) {
      problems.push_back({ConfigProblemKind::crossesDab, setting,
                          table[static_cast<std::size_t>(first)].name + "–" + table[static_cast<std::size_t>(last)].name,
                          {}});
      return;
    }
    // After the test above, DAB can only occur here as a single channel, so comparing the first
    // index is enough.
    if (first == plan.dab.index && !capabilities.holdsDabSlot) {
      problems.push_back({ConfigProblemKind::layoutCannotHold, setting, "DAB", {}});
      return;
    }
  }
  // The input side: only the channels the slot editor offers on that input's band.
  if (input.type != InputType::VHF && input.type != InputType::UHF && input.type != InputType::VHFUHF) return;
  const auto lowest = static_cast<std::int64_t>(Slot::getMinChannels(plan, input.type));
  const auto highest = static_cast<std::int64_t>(Slot::getMaxChannels(plan, input.type));
  const std::int64_t last = slot.inIndex + slot.bandIndex;
  if (slot.inIndex < lowest || last > highest) {
    // The start is named if it lies below the band, otherwise the end. Both are valid table
    // places, as the loop above has already tested them against the plan.
    const std::int64_t outside = slot.inIndex < lowest ? slot.inIndex : last;
    problems.push_back({ConfigProblemKind::inputLacksChannel, setting, table[static_cast<std::size_t>(outside)].name,
                        input.name + " (" + inputChannelsText(table, plan, lowest, highest) + ")"});
  }
}

void checkSlots(Problems& problems, const OrvDeviceDsp& config, const OrvDeviceDsp& description,
                const cfg_version& layout, const Channel_Plans& plans) {
  // The plan comes from the configuration under test and not from the description, because the
  // slots' indexes refer to the plan chosen there.
  const Plan plan = plans.getPlan(config.extras.plans.value);
  const LayoutCapabilities capabilities = layoutCapabilities(layout.name);
  const auto widths = static_cast<std::int64_t>(description.slotAvailableBands.size());
  for (const Slot& slot : config.slots) {
    // Slots that are off are not checked at all, so values left over in them raise no problem.
    if (!slot.enable) continue;
    const std::string setting = t().slot + " " + std::to_string(slot.id + 1);
    const auto inputs = static_cast<std::int64_t>(description.inputs.size());
    // Input numbers are stored from 0 and shown from 1. The slot is skipped after this problem,
    // because the number is used below to index the configuration's inputs.
    if (slot.inNum < 0 || slot.inNum >= inputs || !description.inputs[static_cast<std::size_t>(slot.inNum)].support) {
      problems.push_back({ConfigProblemKind::outOfRange, setting + " " + t().input, std::to_string(slot.inNum + 1),
                          filterInputsText(description)});
      continue;
    }
    // The number of available widths limits the band index. A model that lists none still allows a
    // width of one channel, which is band index 0.
    if (slot.bandIndex < 0 || slot.bandIndex >= std::max<std::int64_t>(widths, 1)) {
      problems.push_back({ConfigProblemKind::outOfRange, setting, std::to_string(slot.bandIndex + 1) + " ch",
                          rangeText(1, std::max<std::int64_t>(widths, 1)) + " ch"});
      continue;
    }
    // Whether an input exists was decided by the description; its type is taken from the
    // configuration, since that decides which channels it may carry.
    checkSlotChannels(problems, setting, slot, config.inputs[static_cast<std::size_t>(slot.inNum)], plan, plans,
                      capabilities);
    // The rule is found by the slot's own id and not by its place in the list, so the id has to be
    // tested before it serves as an index. Flags without a rule in the description are not
    // checked.
    if (slot.flags && slot.id >= 0 && slot.id < static_cast<std::int64_t>(description.slots.size())) {
      const auto& rule = description.slots[static_cast<std::size_t>(slot.id)].flags;
      if (rule) {
        checkRange(problems, setting + " bw", slot.flags->bwshift.value, rule->bwshift.min, rule->bwshift.max);
        checkRange(problems, setting + " f", slot.flags->fshift.value, rule->fshift.min, rule->fshift.max);
        checkRange(problems, setting + " " + t().level, slot.flags->levshift.value, rule->levshift.min,
                   rule->levshift.max);
      }
    }
  }
}

}  // namespace

// Returns at most one problem, from the most basic to the most specific. The size comes first,
// because the offsets of this layout mean little in an image of another length.
std::vector<ConfigProblem> checkImageFrame(std::span<const std::uint8_t> image, const OrvDeviceDsp& description,
                                           const cfg_version& layout, const ModelNamer& modelName) {
  const std::size_t expected = layout.imageSize();
  if (image.size() != expected) {
    return {{ConfigProblemKind::wrongSize, {}, std::to_string(image.size()), std::to_string(expected)}};
  }
  const auto byteAt = [&](std::int64_t offset) -> std::int64_t {
    // An offset outside the image gives -1, which no stored byte can equal, so it shows up as a
    // mismatch and not as a read past the end.
    return offset >= 0 && static_cast<std::size_t>(offset) < image.size() ? image[static_cast<std::size_t>(offset)]
                                                                           : -1;
  };
  // A layout without a model byte gives nothing to compare, so the description's own number stands
  // in.
  const std::int64_t model = layout.model ? byteAt(*layout.model) : description.deviceId;
  // The image has one byte for the model, so only the low 8 bits of the device number are
  // compared: 300 is looked for as 44.
  if (model != (description.deviceId & 0xFF)) {
    // The setting field carries the raw model number here. problemText shows only the two names,
    // so the number is there for the caller.
    return {{ConfigProblemKind::wrongModel, std::to_string(model), modelName(model), description.name}};
  }
  const std::int64_t version = byteAt(layout.cfgver);
  // encodeIdentity stores the layout's index in this byte, so any other number means the image was
  // written with a different layout.
  if (version != layout.index) {
    return {{ConfigProblemKind::wrongLayout, {}, std::to_string(version),
             layout.name + " (" + std::to_string(layout.index) + ")"}};
  }
  return {};
}

std::vector<ConfigProblem> checkImageBytes(std::span<const std::uint8_t> image, const OrvDeviceDsp& description,
                                           const cfg_version& layout) {
  Problems problems;
  const auto byteAt = [&](std::int64_t offset) -> std::optional<std::int64_t> {
    // Bytes outside the image are skipped without a problem here; a wrong size is the business of
    // checkImageFrame.
    if (offset < 0 || static_cast<std::size_t>(offset) >= image.size()) return std::nullopt;
    return image[static_cast<std::size_t>(offset)];
  };
  const auto unknown = [&](const std::string& setting, std::int64_t offset, std::int64_t value,
                           const std::string& allowed) {
    problems.push_back({ConfigProblemKind::unknownByte, setting + " (" + fill(t().byte_at, {std::to_string(offset)}) + ")",
                        std::to_string(value), allowed});
  };
  // Types are stored as numbers, and the five writable ones take 0 to 4, so this is 4. Adding a
  // type to the list raises the limit as well.
  const auto lastType = static_cast<std::int64_t>(std::size(kWritableInputTypes)) - 1;
  const auto checkType = [&](const Input& input, std::int64_t offset) {
    const std::optional<std::int64_t> type = byteAt(offset);
    // Inputs that the device does not support are passed over, as the decoder does not read them
    // either.
    if (input.support && type && *type > lastType) {
      unknown(inputSetting(input, t().input_type), offset, *type, rangeText(0, lastType));
    }
  };
  const cfg_inputs& blocks = layout.inputs;
  // The loop stops at the shorter of the two lists, so extra blocks or extra inputs are not looked
  // at.
  for (std::int64_t k = 0; k < blocks.nelements && k < static_cast<std::int64_t>(description.inputs.size()); ++k) {
    checkType(description.inputs[static_cast<std::size_t>(k)], blocks.type + k * blocks.nbytes);
  }
  const auto fixed = [&](const char* name, const std::optional<cfg_inputs>& block) {
    const std::int64_t position = description.getInputIndexFromName(name);
    // If the device lacks the input or the layout lacks its block, there is no byte to check.
    if (position == 255 || !block) return;
    checkType(description.inputs[static_cast<std::size_t>(position)], block->type);
  };
  fixed("FM", layout.bifm);
  fixed("AUX", layout.aux);
  fixed("DAB", layout.dab);
  const cfg_css& css = layout.css;
  for (std::int64_t k = 0; k < css.nelements; ++k) {
    // Finds the input number in block k: with the field at 100 and 20 bytes per block, the third
    // slot's byte is at 140.
    const std::int64_t offset = css.inputNbr + k * css.nbytes;
    const std::optional<std::int64_t> input = byteAt(offset);
    // The decoder leaves a slot unchanged if it meets such a number, so this is where the user
    // learns about it.
    if (input && *input >= static_cast<std::int64_t>(description.inputs.size())) {
      unknown(t().slot + " " + std::to_string(k + 1) + " " + t().input, offset, *input, filterInputsText(description));
    }
  }
  const Extras::Threshold& threshold = description.extras.threshold;
  // The byte counts only in layouts with a global threshold; elsewhere each input block has its
  // own threshold, which is not checked here.
  if (layoutCapabilities(layout.name).globalThreshold && layout.gthres) {
    const std::optional<std::int64_t> value = byteAt(*layout.gthres);
    if (value && (*value < threshold.min || *value > threshold.max)) {
      unknown(t().thres, *layout.gthres, *value, rangeText(threshold.min, threshold.max));
    }
  }
  return problems;
}

std::vector<ConfigProblem> checkValues(const OrvDeviceDsp& config, const OrvDeviceDsp& description,
                                       const cfg_version& layout, const Channel_Plans& plans) {
  Problems problems;
  const auto count = [&](const std::string& what, std::size_t found, std::size_t wanted) {
    if (found != wanted) {
      problems.push_back({ConfigProblemKind::wrongCount, what, std::to_string(found), std::to_string(wanted)});
    }
  };
  count(t().inputs, config.inputs.size(), description.inputs.size());
  count(t().outputs, config.outputs.size(), description.outputs.size());
  count(t().slots, config.slots.size(), description.slots.size());
  // The helpers below read the configuration at the description's positions, so with different
  // counts they could reach past the end of a list. Only the count problems are returned then.
  if (!problems.empty()) return problems;
  const LayoutCapabilities capabilities = layoutCapabilities(layout.name);
  checkInputs(problems, config, description, capabilities);
  checkOutputs(problems, config, description);
  checkExtras(problems, config, description, layout, capabilities, plans);
  checkIdentity(problems, config, layout);
  checkSlots(problems, config, description, layout, plans);
  return problems;
}

std::string problemText(const ConfigProblem& problem) {
  switch (problem.kind) {
    case ConfigProblemKind::wrongSize:
      return fill(t().problem_wrong_size, {problem.value, problem.allowed});
    case ConfigProblemKind::wrongModel:
      return fill(t().problem_wrong_model, {problem.value, problem.allowed});
    case ConfigProblemKind::wrongLayout:
      return fill(t().problem_wrong_layout, {problem.value, problem.allowed});
    case ConfigProblemKind::wrongCount:
      return fill(t().problem_wrong_count, {problem.setting, problem.value, problem.allowed});
    case ConfigProblemKind::outOfRange:
      return fill(t().problem_out_of_range, {problem.setting, problem.value, problem.allowed});
    case ConfigProblemKind::planLacksChannel:
      return fill(t().problem_plan_lacks, {problem.setting, problem.value, problem.allowed});
    case ConfigProblemKind::inputLacksChannel:
      return fill(t().problem_input_lacks, {problem.setting, problem.value, problem.allowed});
    // For this kind and the next, the text has no place for what is allowed, and the checks leave
    // that field empty.
    case ConfigProblemKind::crossesDab:
      return fill(t().problem_crosses_dab, {problem.setting, problem.value});
    case ConfigProblemKind::layoutCannotHold:
      return fill(t().problem_layout_cannot_hold, {problem.setting, problem.value});
    case ConfigProblemKind::unknownByte:
      return fill(t().problem_unknown_byte, {problem.setting, problem.value, problem.allowed});
  }
  // Reached only for a kind without a case above. As the switch has no default branch, compilers
  // can warn when a new kind is not handled.
  return problem.setting;
}

// Puts one problem on each line and stops after the given number, without a line break at the end.
// An empty list gives an empty text.
std::string problemsText(const std::vector<ConfigProblem>& problems, std::size_t most) {
  std::string text;
  for (std::size_t i = 0; i < problems.size() && i < most; ++i) {
    if (!text.empty()) text += '\n';
    text += problemText(problems[i]);
  }
  // With 12 problems and a limit of 10, ten lines are followed by one that says 2 more. With a
  // limit of 0 that last line is the whole text.
  if (problems.size() > most) {
    if (!text.empty()) text += '\n';
    text += fill(t().problem_more, {std::to_string(problems.size() - most)});
  }
  return text;
}
