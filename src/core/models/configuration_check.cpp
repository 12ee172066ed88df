#include "models/configuration_check.h"

#include <algorithm>

#include "i18n/strings.h"
#include "models/orv_device_dsp.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/layout_capabilities.h"

namespace {

using Problems = std::vector<ConfigProblem>;

std::string rangeText(std::int64_t min, std::int64_t max) { return fill(t().range_from_to, {std::to_string(min), std::to_string(max)}); }

void checkRange(Problems& problems, const std::string& setting, std::int64_t value, std::int64_t min,
                std::int64_t max) {
  if (value < min || value > max) {
    problems.push_back({ConfigProblemKind::outOfRange, setting, std::to_string(value), rangeText(min, max)});
  }
}

void checkChoice(Problems& problems, const std::string& setting, std::int64_t value,
                 const std::vector<std::string>& choices) {
  if (value >= 0 && value < static_cast<std::int64_t>(choices.size())) return;
  std::string allowed;
  for (const std::string& choice : choices) allowed += (allowed.empty() ? "" : ", ") + choice;
  problems.push_back({ConfigProblemKind::outOfRange, setting, std::to_string(value), allowed.empty() ? "-" : allowed});
}

std::string inputSetting(const Input& input, const std::string& what) { return input.name + " " + what; }

void checkInputs(Problems& problems, const OrvDeviceDsp& config, const OrvDeviceDsp& description) {
  for (std::size_t i = 0; i < description.inputs.size(); ++i) {
    const Input& rule = description.inputs[i];
    const Input& input = config.inputs[i];
    if (!rule.support) continue;
    if (rule.att.support) {
      checkRange(problems, inputSetting(rule, t().atten), input.att.value, rule.att.min, rule.att.max);
    }
    if (rule.thres.support) {
      checkRange(problems, inputSetting(rule, t().thres), input.thres.value, rule.thres.min, rule.thres.max);
    }
    if (rule.lte.support) {
      checkChoice(problems, inputSetting(rule, "LTE"), input.lte.value, description.extras.lte.availables);
    }
  }
}

void checkOutputs(Problems& problems, const OrvDeviceDsp& config, const OrvDeviceDsp& description) {
  for (std::size_t i = 0; i < description.outputs.size(); ++i) {
    const Output& rule = description.outputs[i];
    const Output& output = config.outputs[i];
    const std::string name = rule.name.empty() ? t().output : rule.name;
    if (rule.att.support) checkRange(problems, name + " " + t().level, output.att.value, rule.att.min, rule.att.max);
    if (rule.slope.support) {
      checkRange(problems, name + " " + t().slope, output.slope.value, rule.slope.min, rule.slope.max);
    }
    if (rule.attvhf.support) {
      checkRange(problems, name + " " + t().vhfatt, output.attvhf.value, rule.attvhf.min, rule.attvhf.max);
    }
  }
}

void checkExtras(Problems& problems, const OrvDeviceDsp& config, const OrvDeviceDsp& description,
                 const Channel_Plans& plans) {
  const Extras& rule = description.extras;
  const Extras& extras = config.extras;
  if (rule.remoteDC.support) {
    std::vector<std::string> volts;
    for (const std::int64_t value : rule.remoteDC.availables) volts.push_back(std::to_string(value) + "V");
    checkChoice(problems, t().remotesupp, extras.remoteDC.value, volts);
  }
  // The plan number picks the channel table of every filter: it must name a plan in any case.
  std::vector<std::string> planNames;
  for (std::size_t i = 0; i < std::min(rule.plans.availables.size(), plans.plans.size()); ++i) {
    planNames.push_back(rule.plans.availables[i]);
  }
  if (planNames.empty()) planNames.push_back(plans.plans.front().name);
  checkChoice(problems, t().plan, extras.plans.value, planNames);
  if (rule.fir.support) checkChoice(problems, t().filtershape, extras.fir.value, rule.fir.availables);
  if (rule.threshold.support) {
    checkRange(problems, t().thres, extras.threshold.value, rule.threshold.min, rule.threshold.max);
  }
}

// The name of a lookup index in the first plan that has it; the index itself otherwise.
std::string channelName(const Channel_Plans& plans, std::int64_t index) {
  for (const Plan& plan : plans.plans) {
    if (index >= 0 && index <= plan.uhf.upper) return plan.buildLookUpTable()[static_cast<std::size_t>(index)].name;
  }
  std::string number("#");
  number += std::to_string(index);
  return number;
}

void checkSlots(Problems& problems, const OrvDeviceDsp& config, const OrvDeviceDsp& description,
                const cfg_version& layout, const Channel_Plans& plans) {
  const Plan plan = plans.getPlan(config.extras.plans.value);
  const LayoutCapabilities capabilities = layoutCapabilities(layout.name);
  const auto widths = static_cast<std::int64_t>(description.slotAvailableBands.size());
  for (const Slot& slot : config.slots) {
    if (!slot.enable) continue;
    const std::string setting = t().slot + " " + std::to_string(slot.id + 1);
    const auto inputs = static_cast<std::int64_t>(description.inputs.size());
    if (slot.inNum < 0 || slot.inNum >= inputs || !description.inputs[static_cast<std::size_t>(slot.inNum)].support) {
      problems.push_back({ConfigProblemKind::outOfRange, setting + " " + t().input, std::to_string(slot.inNum + 1), "-"});
      continue;
    }
    if (slot.bandIndex < 0 || slot.bandIndex >= std::max<std::int64_t>(widths, 1)) {
      problems.push_back({ConfigProblemKind::outOfRange, setting, std::to_string(slot.bandIndex + 1) + " ch",
                          rangeText(1, std::max<std::int64_t>(widths, 1)) + " ch"});
      continue;
    }
    for (const std::int64_t first : {slot.inIndex, slot.outIndex}) {
      const std::int64_t last = first + slot.bandIndex;
      const bool inPlan = first >= 0 && last <= plan.uhf.upper;
      const bool crossesDab = first != last && first <= plan.dab.index && last >= plan.dab.index;
      if (!inPlan || crossesDab) {
        const std::int64_t missing = first < 0 || first > plan.uhf.upper ? first : last;
        problems.push_back({ConfigProblemKind::planLacksChannel, setting, channelName(plans, missing), plan.name});
        break;
      }
      if (first == plan.dab.index && !capabilities.holdsDabSlot) {
        problems.push_back({ConfigProblemKind::layoutCannotHold, setting, "DAB", {}});
        break;
      }
    }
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

std::vector<ConfigProblem> checkImageFrame(std::span<const std::uint8_t> image, const OrvDeviceDsp& description,
                                           const cfg_version& layout, const ModelNamer& modelName) {
  const auto expected = static_cast<std::size_t>(std::max<std::int64_t>(layout.end, 0)) + 1;
  if (image.size() != expected) {
    return {{ConfigProblemKind::wrongSize, {}, std::to_string(image.size()), std::to_string(expected)}};
  }
  const auto byteAt = [&](std::int64_t offset) -> std::int64_t {
    return offset >= 0 && static_cast<std::size_t>(offset) < image.size() ? image[static_cast<std::size_t>(offset)]
                                                                           : -1;
  };
  const std::int64_t model = layout.model ? byteAt(*layout.model) : description.deviceId;
  const std::int64_t version = byteAt(layout.cfgver);
  if (model != (description.deviceId & 0xFF) || version != layout.index) {
    const std::string madeFor = model == (description.deviceId & 0xFF) ? description.name + " (" + layout.name + "?)"
                                                                       : modelName(model);
    return {{ConfigProblemKind::wrongModel, {}, madeFor, description.name}};
  }
  return {};
}

std::vector<ConfigProblem> checkValues(const OrvDeviceDsp& config, const OrvDeviceDsp& description,
                                       const cfg_version& layout, const Channel_Plans& plans) {
  Problems problems;
  if (config.inputs.size() != description.inputs.size() || config.outputs.size() != description.outputs.size() ||
      config.slots.size() != description.slots.size()) {
    problems.push_back({ConfigProblemKind::wrongModel, {}, config.name, description.name});
    return problems;
  }
  checkInputs(problems, config, description);
  checkOutputs(problems, config, description);
  checkExtras(problems, config, description, plans);
  // A password no dialog can type would lock the installer out for good.
  checkRange(problems, t().passcode, config.info.psw_usr, 0, 999);
  checkRange(problems, t().passcode + " (global)", config.info.psw_gbl, 0, 999);
  checkSlots(problems, config, description, layout, plans);
  return problems;
}

std::string problemText(const ConfigProblem& problem) {
  switch (problem.kind) {
    case ConfigProblemKind::wrongSize:
      return fill(t().problem_wrong_size, {problem.value, problem.allowed});
    case ConfigProblemKind::wrongModel:
      return fill(t().problem_wrong_model, {problem.value, problem.allowed});
    case ConfigProblemKind::outOfRange:
      return fill(t().problem_out_of_range, {problem.setting, problem.value, problem.allowed});
    case ConfigProblemKind::planLacksChannel:
      return fill(t().problem_plan_lacks, {problem.setting, problem.value, problem.allowed});
    case ConfigProblemKind::layoutCannotHold:
      return fill(t().problem_layout_cannot_hold, {problem.setting, problem.value});
  }
  return problem.setting;
}

std::string problemsText(const std::vector<ConfigProblem>& problems, std::size_t most) {
  std::string text;
  for (std::size_t i = 0; i < problems.size() && i < most; ++i) {
    if (!text.empty()) text += '\n';
    text += problemText(problems[i]);
  }
  if (problems.size() > most) {
    if (!text.empty()) text += '\n';
    text += fill(t().problem_more, {std::to_string(problems.size() - most)});
  }
  return text;
}
