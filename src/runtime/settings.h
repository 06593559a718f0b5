// The program's settings, each found by one lookup: the environment first,
// then the configuration files (/etc/quillomatic.conf, then the user's
// own, the later winning), then the setting's default. The table in
// settings.cpp names every one, what it is and its default; nothing else
// reads the environment for a setting.
//
// A configuration file holds NAME=value lines; blanks around the name and
// the value do not count, a value may stand in a pair of double or single
// quotes (taken as written inside, backslashes too), and a line that
// starts with # is a comment.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// What a value must be in a configuration file.
enum class SettingKind : std::uint8_t {
    Text,        // anything without a control character
    Path,        // an absolute Linux path
    PathOrNone,  // the same, or empty for none
    Number,      // a whole number from 0
    Switch,      // 1, yes, on or true; 0, no, off or false
    Address,     // ADDRESS:PORT, as --serve takes it
    HostNames,   // host names separated by commas, as --server-name takes them
};

struct SettingRow {
    const char* Name;  // a family ends with '_', a letter from A to Z after it (QUILLO_DRIVE_C)
    const char* Meaning;
    SettingKind Kind;
    bool InFile;          // false: the environment's alone
    const char* Default;  // nullptr: unset unless something sets it
    std::string (*Computed)() = nullptr;  // a default made of other settings
};
std::span<const SettingRow> SettingTable();
// The row of a name, a family's member included; none for no setting.
const SettingRow* FindSettingRow(std::string_view name);

enum class SettingSource : std::uint8_t { Unset, Default, File, Environment };

struct SettingValue {
    std::optional<std::string> Value;  // none: unset
    SettingSource Source = SettingSource::Unset;
    std::string File;  // with File: which file, and the line
    int Line = 0;
    // "environment", "/etc/quillomatic.conf line 3", "default", "not set".
    std::string Where() const;
};

SettingValue LookUpSetting(std::string_view name);
// The value; empty when unset.
std::string Setting(std::string_view name);
// A switch's or a number's value; the default's where the value is
// neither (so that a stray value in the environment changes nothing).
bool SettingSwitch(std::string_view name);
int SettingNumber(std::string_view name);
// What a switch's text says; none for a text that is no switch.
std::optional<bool> SwitchValue(std::string_view text);
// Why a value cannot be a setting of this kind; empty when it can.
std::string KindProblem(SettingKind kind, std::string_view value);
// Every name set now and every row of the table but the families: for
// --config, in the table's order.
std::vector<std::string> SettingNames();

// One line of a file it cannot use.
struct ConfigurationProblem {
    int Line = 0;  // 0: the file as a whole (it cannot be read)
    std::string Why;
};
struct ConfigurationFile {
    std::string Path;
    bool Found = false;  // there (and a regular file)
    std::vector<ConfigurationProblem> Problems;
    // "/etc/quillomatic.conf line 3: why", for each problem.
    std::string Told(const ConfigurationProblem& problem) const;
};
struct Configuration {
    std::vector<ConfigurationFile> Files;  // in the order read
    // The first problem, told; empty when every line could be used.
    std::string FirstProblem() const;
};

// $QUILLO_SYSTEM_CONFIG (for tests: another file in its place; set and
// empty, none) or /etc/quillomatic.conf, then
// $XDG_CONFIG_HOME/quillomatic/config or ~/.config/quillomatic/config.
std::vector<std::string> ConfigurationPaths();
// Reads the files (again); from then on the lookup takes their settings,
// every line it can use. main calls it once, before anything else runs.
const Configuration& LoadConfiguration();
// What the last load read.
const Configuration& CurrentConfiguration();

// One file's lines, as the load reads them: the settings and the lines it
// cannot use.
struct FileSetting {
    std::string Name, Value;
    int Line = 0;
};
struct ParsedConfiguration {
    std::vector<FileSetting> Settings;
    std::vector<ConfigurationProblem> Problems;
};
ParsedConfiguration ParseConfiguration(std::string_view text);

}  // namespace quill
