/*
 * Turns the command line into checked CliOptions and composes the help texts. parseCliArgs works
 * in two passes: scanArgs sorts the arguments into options, the command and its operands, and
 * checkAgainstCommand then holds them against the command's row in the table of commands(). A
 * request for help or the version returns between the two passes, so it needs no complete command.
 * Wrong arguments are thrown as UsageError. The help functions read the same table, so a row's
 * synopsis and texts are written once.
 */
#include "cli_args.h"

#include <charconv>
#include <algorithm>
#include <utility>
#include <string_view>

namespace {

// One row of the command table. The flags drive checkAgainstCommand and the three texts go into
// the helps. The rows are filled by position, so a field added or moved here changes the meaning
// of each row.
struct CommandInfo {
  CliCommand command;
  // False also forbids the option: checkAgainstCommand then refuses a --model that was given.
  // needsOut works the same way for --out.
  bool needsModel;
  bool needsOut;
  // False for diff and fill although they take operands: diff takes one or two files and fill
  // takes wishes, so both are checked on their own.
  bool needsInput;     // one FILE or JSON operand
  bool takesPassword;  // --password-stdin; such a command also takes --link and --reader
  // Begins with a blank, unless empty, because it is appended straight to the name. The short help
  // cuts it at the first " [", so required parts should stand before the optional ones.
  const char* synopsis;  // after the command's name
  const char* summary;   // one line, for the short help
  const char* help;      // the paragraph of the full help
};

// In the order the help lists them.
const std::vector<std::pair<std::string_view, CommandInfo>>& commands() {
  // Built at the first call and kept for the whole run, so pointers into it stay valid. In the row
  // of read, for example, the flags true, true, false, true mean that it needs --model and --out,
  // takes no file operand and may ask for a password.
  static const std::vector<std::pair<std::string_view, CommandInfo>> table = {
      {"list",
       {CliCommand::list, false, false, false, false, " [--units] [--link nfc [--reader NAME]]",
        "USB models and which are attached",
        R"(The catalogue's USB models, one a line: name, device ID (the USB
product ID), USB ID (vendor:product in hex), "attached" or "detached".
With --units: each unit attached, one a line: its port (bus and port
path, e.g. 1-2.3, the same while it stays in that socket), name, device ID,
"attached", in port order; read, write and diff take the port with --unit
when several units of one model are attached.
With --link nfc: the NFC readers, one a line, each with what lies on it:
the device ID and name of the NFC model whose tag answers (directly or
behind a BRDG-02), "no tag", or "a tag no device answers on".)"}},
      {"read",
       {CliCommand::read, true, true, false, true,
        " --model ID --out FILE [--password-stdin] [--unit PORT | --all-units] [--link nfc [--reader NAME]]",
        "save the device's configuration to FILE",
        R"(Reads the device's configuration memory (over USB, or with --link nfc
through the tag on an NFC reader) and saves it as a
configuration file, the same bytes the application's SAVE writes
(hardware and firmware release bytes and both passwords set to 0). Bytes
of the device that no setting of the model means are named in a warning
and saved as the model's own values.
With --all-units (USB) every attached unit of the model is read at once
and saved into the folder --out names, one file per unit named by its
serial ("1234.txt"; units sharing a serial get their port too); one line
per unit (port, serial, file or failure) on standard output.)"}},
      {"write",
       {CliCommand::write, true, false, true, true, " --model ID FILE [--password-stdin] [--no-history] [--unit PORT | --all-units] [--link nfc [--reader NAME]]",
        "write the configuration FILE to the device",
        R"(Writes the configuration file FILE to the device. FILE is checked first
(model, size, every value within the model's ranges, every filter inside
its channel plan). The device is read; when it is locked, its password
is asked (see Passwords). The device keeps its identity (releases,
serial number, bar code, passwords). The device is read back after the
write: a write it does not confirm or does not hold is a failure.
Overlapping filters are a warning on standard error. What the device held
before and after is kept in its history (see history) unless --no-history.
With --all-units (USB) FILE goes to every attached unit of the model at
once, each unit read, kept its identity, written, verified and kept in
its history on its own; one line per unit (port, serial, verdict) on
standard output, and exit 0 only when every unit was verified. One
password (--password-stdin) opens the locked ones.)"}},
      {"decode",
       {CliCommand::decode, true, false, true, false, " --model ID FILE", "print a configuration file as JSON",
        R"(Prints the configuration held in FILE as the model's JSON form, decoded
in the channel plan the file names. The models of both links are known.)"}},
      {"encode",
       {CliCommand::encode, true, true, true, false, " --model ID JSON --out FILE",
        "build a configuration file from JSON",
        R"(Builds the configuration file of the model from a JSON configuration of
that model (the form decode prints, or a device description) and saves
it, encoded in the configuration's own channel plan; values outside the
model's ranges and filters outside the plan are refused.)"}},
      {"fill",
       {CliCommand::fill, true, true, false, false,
        " --model ID --out FILE [--from FILE] [--plan NAME] [--allow-gaps] INPUT=CHANNELS ...",
        "fill the filters from a list of wanted channels",
        R"(Plans the filters for the wanted channels of each input and saves the
configuration with them. INPUT is an input's name (case ignored: UHF, VHF,
AUX, VHF/UHF); CHANNELS a comma-separated list of channels (E21 or 21) and
ranges (24-26), e.g. UHF=21,24-26 VHF=E5,E8. Adjacent channels share a
filter up to the model's widest band; a channel the input's band, the LTE
setting or the model does not allow, or an output no channel is free for,
is not placed. Starts from --from (a configuration file, checked as LOAD
checks it) or the model's defaults, in --plan (a plan's name) or the
configuration's plan. --allow-gaps lets two runs one unwanted channel apart
share a filter when the unit has too few. Prints the filters on standard
output, one a line ("2 UHF E24-E26 -> E24-E26"); saves only when every
channel was placed, otherwise says what was not and why, and saves nothing.)"}},
      {"diff",
       {CliCommand::diff, true, false, false, true,
        " --model ID A [B] [--password-stdin] [--unit PORT] [--link nfc [--reader NAME]]",
        "the settings that differ between two files, or the device and a file",
        R"(Compares two configuration files of the model setting by setting and
prints each setting that differs, one a line, in the application's words
("Filter 4 input UHF E39 → UHF E40"). Given one file, compares what the
device holds now with it: the changes a write of that file would make. The
device is read as read reads it (--unit, --link, --password-stdin). Exits 0
when they hold the same settings, 1 when they differ, 2 on a usage error.)"}},
      {"history",
       {CliCommand::history, true, false, false, false, " --model ID [--serial N]",
        "the configurations kept of each unit",
        R"(Lists the configurations kept of the model's units, newest first, one a
line: the unit, the time, "as found" (what a write or a password change
found on the unit) or "as left" (what it left there, verified), and the
file, which write takes back to the unit. --serial N lists one unit's; 0
is a unit whose serial was never set. Every write keeps them, in the
application and here, unless --no-history is given to write.)"}},
      {"plans",
       {CliCommand::plans, false, false, false, false, "", "channel plans and their channel tables",
        "The channel plans, each with its channel table (index, channel, MHz)."}},
  };
  return table;
}

// The loop binds by reference, so the returned pointer leads into the static table and not to a
// copy. The match is exact, case included; nullptr means that there is no such command.
const CommandInfo* findCommand(std::string_view name) {
  for (const auto& [commandName, info] : commands()) {
    if (commandName == name) return &info;
  }
  return nullptr;
}

// Each line of `text` indented by `indent`.
std::string indented(std::string_view text, std::string_view indent) {
  std::string result;
  // "a\nb" with an indent of two blanks becomes "  a\n  b\n". A line break at the end of the text
  // adds no extra line, and an empty text gives an empty result.
  std::size_t start = 0;
  while (start < text.size()) {
    // find gives npos for a last line without a line break; min turns that into the end of the
    // text.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    result += indent;
    result += text.substr(start, end - start);
    result += '\n';
    start = end + 1;
  }
  return result;
}

// A whole number from 0 up; otherwise a usage error saying `what`.
std::int64_t parseWholeNumber(std::string_view text, const std::string& what) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so "12a" is caught by comparing end
  // with the end of the text. Too large a number sets error, a leading blank or plus sign is
  // refused as well, and "-5" parses but fails on value < 0.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) throw UsageError(what);
  return value;
}

// Checks the form of the number, not whether a model with this ID exists.
std::int64_t parseModel(std::string_view text) {
  return parseWholeNumber(text, "--model takes a device ID, a whole number such as 210 (not '" + std::string(text) +
                                    "'); 'orvusb-cli list' shows the IDs");
}

// The command's needs: its model, its file, its --out, and nothing it does not take.
void checkAgainstCommand(CliOptions& options, const CommandInfo& info, const std::string& commandName,
                         const std::vector<std::string>& operands) {
  // The short usage that is appended to many of the errors below, put together from the row's
  // flags. For write it reads " (usage: write --model ID FILE)". It follows the order of the
  // checks, not the full synopsis, and leaves out the optional parts.
  const std::string usage = " (usage: " + commandName +
                            (info.needsModel ? " --model ID" : "") +
                            (info.command == CliCommand::encode ? " JSON" : info.needsInput ? " FILE" : "") +
                            (info.command == CliCommand::diff ? " A [B]" : "") +
                            (info.command == CliCommand::fill ? " INPUT=CHANNELS ..." : "") +
                            (info.needsOut ? " --out FILE" : "") + ")";
  // The model is an optional, so an ID of 0 counts as given.
  if (info.needsModel && !options.model) throw UsageError(commandName + " needs --model ID" + usage);
  if (!info.needsModel && options.model) throw UsageError(commandName + " takes no --model");
  if (info.needsOut && !options.out) throw UsageError(commandName + " needs --out FILE" + usage);
  if (!info.needsOut && options.out) throw UsageError(commandName + " takes no --out" + usage);
  if (options.passwordFromStdin && !info.takesPassword) {
    throw UsageError(commandName + " takes no --password-stdin (only read and write ask for a password)");
  }
  // These are read, write, diff and list. list asks for no password, so its flag is false and it
  // has to be named here.
  const bool takesLink = info.takesPassword || info.command == CliCommand::list;
  // Only nfc is refused; --link usb passes with any command.
  if (options.link == CliLink::nfc && !takesLink) {
    throw UsageError(commandName + " takes no --link (only list, read, write and diff talk to a device)");
  }
  // This runs after the whole line was scanned, so --reader may stand before --link.
  if (options.reader && options.link != CliLink::nfc) throw UsageError("--reader goes with --link nfc");
  // A unit is named by its USB port, which has no meaning for a tag on an NFC reader.
  if (options.unit && (!info.takesPassword || options.link == CliLink::nfc)) {
    throw UsageError(commandName + " takes no --unit (only read, write and diff over USB choose a unit)");
  }
  if (options.units && (info.command != CliCommand::list || options.link == CliLink::nfc)) {
    throw UsageError("--units goes with list (USB)");
  }
  const bool readsOrWrites = info.command == CliCommand::read || info.command == CliCommand::write;
  // diff may choose a single unit with --unit but cannot run on all of them, so takesPassword
  // would be too wide a test here.
  if (options.allUnits && (!readsOrWrites || options.link == CliLink::nfc || options.unit)) {
    throw UsageError("--all-units goes with read or write over USB, without --unit");
  }
  if (options.serial && info.command != CliCommand::history) throw UsageError(commandName + " takes no --serial (only history does)");
  if (options.noHistory && info.command != CliCommand::write) throw UsageError(commandName + " takes no --no-history (only write does)");
  // diff takes one or two operands, which needsInput cannot express, so it is checked here and
  // returns before the checks for a single file.
  if (info.command == CliCommand::diff) {
    if (operands.empty() || operands.size() > 2) {
      throw UsageError("diff compares two files, or the device with one, got " + std::to_string(operands.size()) +
                       " files" + usage);
    }
    // With two files no device is read, so options that choose or unlock one are refused instead
    // of being silently ignored.
    if (operands.size() == 2 && (options.passwordFromStdin || options.link == CliLink::nfc || options.unit)) {
      throw UsageError("diff of two files talks to no device: --password-stdin, --link and --unit go with one file");
    }
    // Keeps the order given. A single entry means that the device is compared with that file.
    options.compared = operands;
    return;
  }
  const bool fills = info.command == CliCommand::fill;
  if (!fills && (options.from || options.plan || options.allowGaps)) {
    throw UsageError(commandName + " takes no --from, --plan or --allow-gaps (only fill does)");
  }
  if (fills) {
    if (operands.empty()) throw UsageError("fill needs at least one INPUT=CHANNELS" + usage);
    // Here it is only checked that there is at least one wish. The form INPUT=CHANNELS is read by
    // parseChannelWishes, which needs a configuration and a plan for it.
    options.wishes = operands;
  } else if (info.needsInput) {
    if (operands.empty()) throw UsageError(commandName + " needs a file" + usage);
    if (operands.size() > 1) {
      throw UsageError(commandName + " takes one file, got " + std::to_string(operands.size()) + usage);
    }
    // Exactly one operand is left at this point, as the two checks above threw for none and for
    // more.
    options.input = operands.front();
  } else if (!operands.empty()) {
    throw UsageError(commandName + " takes no file operand ('" + operands.front() + "')" + usage);
  }
}

// What the arguments say before they are checked against the command.
struct ScannedArgs {
  CliOptions options;
  // Stays null until the command is met; scanArgs uses that to tell the command from its operands.
  const CommandInfo* info = nullptr;
  std::string commandName;
  std::vector<std::string> operands;
  // Help and version are noted here and acted on after the scan, so they work at any place among
  // the options.
  bool helpAsked = false;
  bool versionAsked = false;
};

// Accepts "--model" and "--model=210". The character after the name must be '=', so "--units" is
// not taken for "--unit", nor "--password-stdin" for "--password". The length is compared first,
// which keeps arg[name.size()] in range.
bool isOption(std::string_view arg, std::string_view name) {
  return arg == name || (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=');
}

// Takes the value of "--name VALUE" or "--name=VALUE".
std::string valueOf(const std::vector<std::string>& args, std::size_t& i, std::string_view name) {
  // Expects args[i] to have passed isOption for the same name, so a longer argument has its '='
  // right after the name. "--out=" therefore gives an empty value, which is left to the caller to
  // judge.
  const std::string_view arg = args[i];
  if (arg.size() > name.size() && arg[name.size()] == '=') return std::string(arg.substr(name.size() + 1));
  if (i + 1 >= args.size()) throw UsageError(std::string(name) + " needs a value");
  // Moves i onto the value, so that the loop in scanArgs goes on behind it. The argument is taken
  // as it stands, even with a leading dash: "--serial -5" reaches parseWholeNumber and fails
  // there.
  return args[++i];
}

// The option at args[i]; one taking a value moves i past it.
void takeOption(const std::vector<std::string>& args, std::size_t& i, ScannedArgs& scanned) {
  // Branches that compare with == are plain switches, so "--quiet=yes" matches none of them and
  // ends as an unknown option. Those using isOption go on to valueOf, apart from the password
  // branch, which throws.
  const std::string_view arg = args[i];
  CliOptions& options = scanned.options;
  if (arg == "-h") {
    scanned.helpAsked = true;
  } else if (arg == "--help") {
    scanned.helpAsked = true;
    // Sets --help apart from -h, which leaves fullHelp as it is.
    options.fullHelp = true;
  } else if (arg == "--version") {
    scanned.versionAsked = true;
  } else if (arg == "-q" || arg == "--quiet") {
    options.quiet = true;
  } else if (arg == "-v" || arg == "--verbose") {
    options.verbose = true;
  } else if (arg == "--password-stdin") {
    options.passwordFromStdin = true;
  } else if (isOption(arg, "--password") || isOption(arg, "-p")) {
    // Thrown before any value is looked at, and the message does not repeat what was typed.
    throw UsageError(
        "a password is never taken from the command line; use --password-stdin and give it on standard input, "
        "or run from a terminal to be asked for it");
  } else if (isOption(arg, "--model")) {
    // A repeated option is an error rather than a silent replacement of the first value. The
    // optional in options tells whether it was given before.
    if (options.model) throw UsageError("--model given twice");
    options.model = parseModel(valueOf(args, i, "--model"));
  } else if (isOption(arg, "--link")) {
    const std::string link = valueOf(args, i, "--link");
    if (link != "usb" && link != "nfc") throw UsageError("--link takes usb or nfc (not '" + link + "')");
    // Unlike the options around it, --link may be repeated; the last one counts.
    options.link = link == "nfc" ? CliLink::nfc : CliLink::usb;
  } else if (isOption(arg, "--reader")) {
    if (options.reader) throw UsageError("--reader given twice");
    options.reader = valueOf(args, i, "--reader");
    // An empty shell variable in quotes arrives as an empty value; it is refused here.
    if (options.reader->empty()) throw UsageError("--reader needs a reader's name ('orvusb-cli list --link nfc' shows them)");
  } else if (isOption(arg, "--from")) {
    if (options.from) throw UsageError("--from given twice");
    options.from = valueOf(args, i, "--from");
    if (options.from->empty()) throw UsageError("--from needs a file name");
  } else if (isOption(arg, "--plan")) {
    if (options.plan) throw UsageError("--plan given twice");
    options.plan = valueOf(args, i, "--plan");
  } else if (isOption(arg, "--serial")) {
    if (options.serial) throw UsageError("--serial given twice");
    // Kept in a variable of its own because the error message quotes it.
    const std::string text = valueOf(args, i, "--serial");
    options.serial = parseWholeNumber(text, "--serial takes a unit's serial number, a whole number (not '" + text + "')");
  } else if (isOption(arg, "--unit")) {
    if (options.unit) throw UsageError("--unit given twice");
    options.unit = valueOf(args, i, "--unit");
    if (options.unit->empty()) throw UsageError("--unit needs a port such as 1-2.3 ('orvusb-cli list --units' shows them)");
  } else if (arg == "--units") {
    options.units = true;
  } else if (arg == "--all-units") {
    options.allUnits = true;
  } else if (arg == "--no-history") {
    options.noHistory = true;
  } else if (arg == "--allow-gaps") {
    options.allowGaps = true;
  } else if (isOption(arg, "--out")) {
    if (options.out) throw UsageError("--out given twice");
    options.out = valueOf(args, i, "--out");
    if (options.out->empty()) throw UsageError("--out needs a file name");
  } else {
    throw UsageError("unknown option '" + std::string(arg) + "'");
  }
}

ScannedArgs scanArgs(const std::vector<std::string>& args) {
  ScannedArgs scanned;
  bool operandsOnly = false;
  // args[0] is the program's name, so the scan starts at 1. takeOption may move i further when an
  // option has its value in the next argument.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // An empty argument and a lone "-" count as words, not options. The test for empty has to come
    // before arg[0].
    if (operandsOnly || arg.empty() || arg[0] != '-' || arg == "-") {
      // The first word is the command and later ones are its operands, so "--model 210 read" and
      // "read --model 210" give the same result.
      if (scanned.info) {
        scanned.operands.emplace_back(arg);
        continue;
      }
      scanned.info = findCommand(arg);
      if (scanned.info == nullptr) {
        // This list is written by hand, apart from the table in commands(), so a new command has
        // to be added here too.
        throw UsageError("unknown command '" + std::string(arg) +
                         "'; the commands are list, read, write, decode, encode, fill, diff, history and plans");
      }
      scanned.commandName = std::string(arg);
    } else if (arg == "--") {
      // The marker itself is dropped. After it a file named "-x.txt" can be given as an operand;
      // if no command was met yet, the next word is still taken as the command.
      operandsOnly = true;
    } else {
      takeOption(args, i, scanned);
    }
  }
  return scanned;
}

}  // namespace

CliOptions parseCliArgs(const std::vector<std::string>& args) {
  ScannedArgs scanned = scanArgs(args);
  CliOptions& options = scanned.options;
  // Comes before the checks, so "read --help" works without --model or --out. Errors of the scan
  // itself, such as an unknown option, are still thrown. Help wins when the version was asked for
  // too.
  if (scanned.helpAsked) {
    options.command = CliCommand::help;
    // Without a command helpFor stays unset, which leaves the request a general one.
    if (scanned.info != nullptr) options.helpFor = scanned.commandName;
    return options;
  }
  if (scanned.versionAsked) {
    options.command = CliCommand::version;
    return options;
  }
  // scanned.info is dereferenced below, so a line without a command has to end here.
  if (!scanned.info) throw UsageError("no command given");
  options.command = scanned.info->command;
  // Besides checking, this moves the operands into options, as input, compared or wishes depending
  // on the command.
  checkAgainstCommand(options, *scanned.info, scanned.commandName, scanned.operands);
  return options;
}

std::string cliShortHelp() {
  std::string text = "usage: orvusb-cli [--quiet | --verbose] COMMAND [OPTIONS]\n";
  for (const auto& [name, info] : commands()) {
    // The options in brackets are for the longer helps.
    std::string synopsis = info.synopsis;
    // For read this leaves " --model ID --out FILE"; for list, whose synopsis starts with a
    // bracket, nothing. Without a bracket find gives npos and the whole synopsis stays.
    synopsis = synopsis.substr(0, synopsis.find(" ["));
    std::string line = "  " + std::string(name) + synopsis;
    // Pads the line so that the summaries start in column 40. The line for read has 28 characters
    // and grows to 40; one longer than 38 would still get two blanks, and as the new size is at
    // least size + 2, nothing is cut off.
    line.resize(std::max<std::size_t>(line.size() + 2, 40), ' ');
    text += line + info.summary + "\n";
  }
  return text + "'orvusb-cli --help' tells more; 'orvusb-cli COMMAND --help' about one command.\n";
}

std::string cliCommandHelp(std::string_view command) {
  const CommandInfo* info = findCommand(command);
  // An unknown name falls back to the short help instead of an error.
  if (info == nullptr) return cliShortHelp();
  // Uses the full synopsis with its brackets, unlike the short help.
  return "usage: orvusb-cli [--quiet | --verbose] " + std::string(command) + info->synopsis + "\n\n" + indented(info->help, "  ") +
         "\n'orvusb-cli --help' tells about options, passwords, output and exit status.\n";
}

std::string cliFullHelp() {
  // Raw strings keep their line breaks and blanks, so the text is printed just as it is laid out
  // here.
  std::string text = R"(orvusb-cli: the command-line companion of ORV USB.
Reads, writes and converts the configuration of the DSP amplifiers attached
by USB or reached by NFC, for scripts, service benches and production lines.

usage: orvusb-cli [--quiet | --verbose] COMMAND [OPTIONS]

Commands:
)";
  // The commands come from the table in its order, so a new row appears here by itself. The
  // options, exit codes and examples in the text below are fixed and have to be kept in step with
  // the parser by hand.
  for (const auto& [name, info] : commands()) text += "  " + std::string(name) + info.synopsis + "\n" + indented(info.help, "      ");
  return text + R"(
Options:
  --model ID        the device ID of the model, e.g. 210 ('list' shows them)
  --out FILE        where to save; the file is replaced only when complete
  --password-stdin  read the password of a locked device from standard input
  --link usb|nfc    how list, read and write reach the device (usb by default);
                    nfc: the NFC models, through a PC/SC reader
  --reader NAME     with --link nfc, the reader to use (any reader otherwise)
  --from FILE       fill: the configuration to start from (the model's defaults otherwise)
  --plan NAME       fill: the channel plan, by its name ('plans' lists them)
  --allow-gaps      fill: two runs one unwanted channel apart may share a filter
  -q, --quiet       nothing on standard error but a failure
  -v, --verbose     the tool's whole log on standard error too
  -h                short help;  --help  this help;  COMMAND --help  that command
  --version         the version

Passwords:
  A device locked with a user password is read or written only with its user
  or global password (a number from 0 to 999; blanks around it, leading zeros
  and a Windows line end are allowed). With --password-stdin the first line of
  standard input is the password; otherwise, when standard input is a
  terminal, it is asked without echo. A password is never taken from the
  command line, the environment or a configuration file, and never logged.

Files:
  Input files must be files (not a folder, device or pipe) and are read only
  up to one byte past what a configuration can hold. --out replaces only a
  file (a symbolic link itself, never what it points to), keeping its mode.

Output:
  Standard output carries only the command's result (list, plans, decode), so
  it can be piped. Standard error says what was done, the command's warnings
  and why it failed; --verbose adds the tool's coloured log, --quiet leaves
  only a failure.

Exit status:
  0  success
  1  a device or data error: a file of another model or
     size, a value out of range, a filter outside the plan, device not
     attached, no permission to open it, wrong password, a device that stopped
     answering or sent a short packet, a write not confirmed or not verified;
     over NFC also no tag on the reader within 20 s, another device's tag, a
     damaged frame, a tag that stops answering (each tag command is given up
     after 2 s)
  2  a usage error: unknown command or option, missing operand, a model ID
     that is not in the catalogue, a serial number the model cannot have

USB permission:
  On Linux the seat user needs the udev rule 70-orvusb.rules, which the
  package installs. From a build tree (BUILD is its folder):
    sudo cp BUILD/packaging/70-orvusb.rules /etc/udev/rules.d/
    sudo udevadm control --reload && sudo udevadm trigger
  then unplug and plug the device again.

Examples:
  orvusb-cli list
  orvusb-cli read --model 210 --out site12.txt
  orvusb-cli decode --model 210 site12.txt > site12.json
  orvusb-cli encode --model 210 site12.json --out site12.txt
  orvusb-cli fill --model 210 --out roof.txt UHF=21,24-26,33 VHF=E5,E8
  orvusb-cli write --model 210 --password-stdin site12.txt < password-file
  orvusb-cli list --link nfc
  orvusb-cli read --link nfc --model 101 --out roof3.txt
)";
}
