/*
 * Resolves a setting by name through a fixed table, the environment and the values read from up to
 * two configuration files. LoadConfiguration asks ConfigurationPaths for the files, ReadFile
 * passes each one's bytes to ParseConfiguration, and the lines that pass LineProblem land in one
 * map held in a static object. LookUpSetting reads that map, and Setting, SettingSwitch and
 * SettingNumber are built on it. The computed defaults and the file paths themselves call back
 * into Setting, so the rows they rest on must not form a circle. Before the first load the map is
 * empty, and a lookup gives the environment's value or the default.
 */
#include "runtime/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>

#include "runtime/paths.h"
#include "runtime/serve_address.h"

namespace quill {

namespace {

constexpr const char* SystemConfiguration = "/etc/quillomatic.conf";
// A configuration is a few lines; a file far longer is not one.
constexpr std::size_t MostConfigurationBytes = 64 * 1024;

// A variable set to nothing counts as set, so an empty value still overrides the files and the
// default.
std::optional<std::string> FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// A base directory as the XDG base directories have it: a relative value
// is ignored, and the one below HOME stands in.
std::string BaseDirectory(const char* variable, const char* below_home) {
    // Both lookups are of rows the files cannot set, so this works before any file is read.
    std::string base = Setting(variable);
    if (base.starts_with('/')) return base;
    std::string home = Setting("HOME");
    return home.starts_with('/') ? JoinPath(home, below_home) : std::string();
}

std::string DefaultState() {
    std::string base = BaseDirectory("XDG_STATE_HOME", ".local/state");
    return base.empty() ? base : JoinPath(base, "quillomatic");
}

std::string DefaultLog() {
    std::string state = Setting("QUILLO_STATE");
    return state.empty() ? state : JoinPath(state, "sent.jsonl");
}

std::string DefaultServe() { return AddressText(ServeAddress{}); }

// A name ending in '_' makes the row a family, and a Computed function is used before Default. The
// rows that decide where the files are have InFile false, since they are needed before a file can
// be read.
constexpr auto Table = std::to_array<SettingRow>({
    {"RA", "the BBS's home directory, where USERON.BBS and CONFIG.RA are (a Linux or a DOS path)",
     SettingKind::Text, true, nullptr},
    {"QUILLO_DRIVE_", "the Linux directory of a DOS drive, the letter after the name (QUILLO_DRIVE_C)",
     SettingKind::Path, true, nullptr},
    {"QUILLO_STATE", "the board's state place: its database (board.db) and the web's token, shared where it is setgid",
     SettingKind::Path, true, nullptr, DefaultState},
    {"QUILLO_LOG", "an earlier version's log of the messages sent, taken into board.db once; empty: no history is kept",
     SettingKind::PathOrNone, true, nullptr,
     DefaultLog},
    {"QUILLO_KEEP_DAYS", "the days a message is kept in the history once it no longer waits (0: for ever)",
     SettingKind::Number, true, "0"},
    {"QUILLO_SERVE", "where --serve listens unless it names an address", SettingKind::Address, true, nullptr,
     DefaultServe},
    {"QUILLO_PUBLIC", "whether --serve shows the node list without the token", SettingKind::Switch, true, "no"},
    {"QUILLO_SERVER_NAMES", "the host names --serve answers for besides its address and localhost (a proxy's)",
     SettingKind::HostNames, true, nullptr},
    {"QUILLO_MOUSE", "whether the full screen takes the mouse (0: the terminal keeps it)", SettingKind::Switch, true,
     "1"},
    {"ESCDELAY", "milliseconds after Esc in which a byte still belongs to the same key", SettingKind::Number, true,
     "25"},
    {"NO_COLOR", "set to anything: a monochrome display", SettingKind::Text, true, nullptr},
    {"QUILLO_TRACE", "the file the full screen appends each key read to", SettingKind::Text, false, nullptr},
    {"QUILLO_FAULT", "the faults the tests inject", SettingKind::Text, false, nullptr},
    {"QUILLO_SYSTEM_CONFIG", "the system's configuration file, read before the user's (empty: none)",
     SettingKind::Text, false, SystemConfiguration},
    {"XDG_CONFIG_HOME", "where the user's configuration is (quillomatic/config)", SettingKind::Text, false, nullptr},
    {"XDG_STATE_HOME", "where the user's state is (quillomatic/)", SettingKind::Text, false, nullptr},
    {"HOME", "the user's home directory", SettingKind::Text, false, nullptr},
    {"TERM", "the terminal's type", SettingKind::Text, false, nullptr},
});

bool IsFamily(const SettingRow& row) { return std::string_view(row.Name).ends_with('_'); }

// Set once by main's load, read-only after: the server's threads read it.
struct Loaded {
    Configuration Config;
    std::map<std::string, SettingValue, std::less<>> Values;
};
Loaded& TheLoaded() {
    static Loaded loaded;
    return loaded;
}

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool IsNameCharacter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'; }
// Without the cast a signed char would make the bytes from 0x80 on negative, and UTF-8 text would
// be refused as control characters.
bool IsControl(char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f; }

std::optional<long> WholeNumber(std::string_view text) {
    long value = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so the end is compared too:
    // "25ms" gives 25 with "ms" left over and is refused. "-1" parses and fails on its sign.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// Why a line cannot set the name to the value; empty when it can.
std::string LineProblem(std::string_view name, std::string_view value) {
    const SettingRow* row = FindSettingRow(name);
    if (row == nullptr) {
        // Families come first, so that QUILLO_DRIVE_c is told about its letter and not about
        // capitals.
        for (const SettingRow& family : Table)
            if (IsFamily(family) && name.starts_with(family.Name))
                return std::string(name) + ": one letter from A to Z follows " + family.Name;
        if (name.empty() || !std::all_of(name.begin(), name.end(), IsNameCharacter))
            return "'" + std::string(name) + "' is no setting's name (NAME=value, the name in capitals)";
        return "no setting is called " + std::string(name) + " ('quillomatic --config' lists them)";
    }
    if (!row->InFile) return std::string(name) + " is read from the environment only";
    // A Text value has no other check than this one. It covers a tab inside the value too, since
    // trimming takes only the outer blanks.
    if (std::any_of(value.begin(), value.end(), IsControl)) return std::string(name) + ": a control character in the value";
    if (std::string problem = KindProblem(row->Kind, value); !problem.empty()) return std::string(name) + ": " + problem;
    return {};
}

ConfigurationFile ReadFile(const std::string& path, std::map<std::string, SettingValue, std::less<>>& values) {
    ConfigurationFile file{path, false, {}};
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the fstat below
    // then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A file that is not there is normal: Found stays false and no problem is recorded.
        if (errno != ENOENT && errno != ENOTDIR) file.Problems.push_back({0, "cannot read it: " + std::string(std::strerror(errno))});
        return file;
    }
    std::string bytes;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        file.Problems.push_back({0, "not a regular file"});
    } else if (static_cast<std::uint64_t>(info.st_size) > MostConfigurationBytes) {
        file.Problems.push_back({0, "longer than " + std::to_string(MostConfigurationBytes / 1024) +
                                        " KiB: no configuration file is"});
    } else {
        bytes.resize(MostConfigurationBytes + 1);
        ssize_t got;
        do got = ::read(fd, bytes.data(), bytes.size());
        while (got < 0 && errno == EINTR);
        if (got < 0) file.Problems.push_back({0, "cannot read it: " + std::string(std::strerror(errno))});
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    ::close(fd);
    file.Found = true;
    // At this point a problem concerns the whole file, so none of its settings are taken.
    if (!file.Problems.empty()) return file;
    ParsedConfiguration parsed = ParseConfiguration(bytes);
    file.Problems = std::move(parsed.Problems);
    // The map is shared by the files, so a later file replaces an earlier one's value, and a later
    // line replaces one from the same file. Path and line go along for Where.
    for (FileSetting& setting : parsed.Settings)
        values[setting.Name] = SettingValue{std::move(setting.Value), SettingSource::File, path, setting.Line};
    return file;
}

}  // namespace

std::span<const SettingRow> SettingTable() { return Table; }

const SettingRow* FindSettingRow(std::string_view name) {
    for (const SettingRow& row : Table) {
        // A member is the family's name and one more letter: QUILLO_DRIVE_C has 13 + 1 characters.
        // The bare QUILLO_DRIVE_ finds no row.
        if (!IsFamily(row)) {
            if (name == row.Name) return &row;
        } else if (name.size() == std::strlen(row.Name) + 1 && name.starts_with(row.Name) && name.back() >= 'A' &&
                   name.back() <= 'Z') {
            return &row;
        }
    }
    return nullptr;
}

std::string SettingValue::Where() const {
    switch (Source) {
        case SettingSource::Environment: return "environment";
        case SettingSource::File: return File + " line " + std::to_string(Line);
        case SettingSource::Default: return "default";
        case SettingSource::Unset: break;
    }
    return "not set";
}

SettingValue LookUpSetting(std::string_view name) {
    const std::string whole(name);
    // The environment's value is taken unchecked, and also for names the table lacks;
    // SettingSwitch and SettingNumber deal with values that do not fit.
    if (std::optional<std::string> set = FromEnvironment(whole.c_str())) return {std::move(set), SettingSource::Environment, {}, 0};
    const SettingRow* row = FindSettingRow(name);
    if (row != nullptr && row->InFile) {
        const auto& values = TheLoaded().Values;
        if (auto found = values.find(name); found != values.end()) return found->second;
    }
    if (row == nullptr) return {};
    if (row->Computed != nullptr) {
        std::string value = row->Computed();
        // A computed default that comes out empty, as DefaultState does without a usable base
        // directory, counts as unset.
        if (!value.empty()) return {std::move(value), SettingSource::Default, {}, 0};
        return {};
    }
    if (row->Default != nullptr) return {std::string(row->Default), SettingSource::Default, {}, 0};
    return {};
}

std::string Setting(std::string_view name) { return LookUpSetting(name).Value.value_or(""); }

// The comparison is exact, so "Yes" or "ON" is neither.
std::optional<bool> SwitchValue(std::string_view text) {
    for (const char* yes : {"1", "yes", "on", "true"})
        if (text == yes) return true;
    for (const char* no : {"0", "no", "off", "false"})
        if (text == no) return false;
    return std::nullopt;
}

bool SettingSwitch(std::string_view name) {
    if (std::optional<bool> value = SwitchValue(Setting(name))) return *value;
    const SettingRow* row = FindSettingRow(name);
    return row != nullptr && row->Default != nullptr && SwitchValue(row->Default).value_or(false);
}

int SettingNumber(std::string_view name) {
    // The range is checked before the cast, as long can be wider than int: ESCDELAY=3000000000 is
    // over 2147483647 and gives the default 25.
    if (std::optional<long> value = WholeNumber(Setting(name)); value && *value <= INT32_MAX) return static_cast<int>(*value);
    const SettingRow* row = FindSettingRow(name);
    return row != nullptr && row->Default != nullptr ? static_cast<int>(WholeNumber(row->Default).value_or(0)) : 0;
}

std::string KindProblem(SettingKind kind, std::string_view value) {
    // There is no default case: a kind added without a case of its own would reach the last return
    // and accept any value.
    switch (kind) {
        case SettingKind::Text: return {};
        case SettingKind::PathOrNone:
            if (value.empty()) return {};
            [[fallthrough]];
        case SettingKind::Path:
            return value.starts_with('/') ? std::string() : "give the whole path, from / on";
        case SettingKind::Number:
            // The limit is the one SettingNumber uses, so a number accepted from a file is not
            // later swapped for the default.
            return WholeNumber(value) && *WholeNumber(value) <= INT32_MAX ? std::string() : "give a whole number";
        case SettingKind::Switch: return SwitchValue(value) ? std::string() : "give yes or no (1 or 0)";
        case SettingKind::Address:
            return ParseServeAddress(std::string(value)) ? std::string() : ServeAddressHint;
        case SettingKind::HostNames: return ParseHostNames(value) ? std::string() : HostNamesHint;
    }
    return {};
}

std::vector<std::string> SettingNames() {
    std::vector<std::string> names;
    for (const SettingRow& row : Table) {
        // A plain row is listed even when unset, while a family shows only the letters that have a
        // value.
        if (!IsFamily(row)) {
            names.emplace_back(row.Name);
            continue;
        }
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            std::string name = row.Name + std::string(1, letter);
            if (LookUpSetting(name).Source != SettingSource::Unset) names.push_back(name);
        }
    }
    return names;
}

std::string ConfigurationFile::Told(const ConfigurationProblem& problem) const {
    return Path + (problem.Line > 0 ? " line " + std::to_string(problem.Line) : std::string()) + ": " + problem.Why;
}

std::string Configuration::FirstProblem() const {
    for (const ConfigurationFile& file : Files)
        if (!file.Problems.empty()) return file.Told(file.Problems.front());
    return {};
}

std::vector<std::string> ConfigurationPaths() {
    std::vector<std::string> paths;
    std::string system = Setting("QUILLO_SYSTEM_CONFIG");
    if (!system.empty()) paths.push_back(system);
    std::string user = BaseDirectory("XDG_CONFIG_HOME", ".config");
    if (!user.empty()) paths.push_back(JoinPath(user, "quillomatic/config"));
    return paths;
}

const Configuration& LoadConfiguration() {
    // The new state is built aside and moved in whole, so an exception while reading leaves the
    // last load as it was. References from earlier calls stay valid, but what they show changes,
    // and values no longer in a file are gone.
    Loaded loaded;
    for (const std::string& path : ConfigurationPaths()) loaded.Config.Files.push_back(ReadFile(path, loaded.Values));
    TheLoaded() = std::move(loaded);
    return TheLoaded().Config;
}

const Configuration& CurrentConfiguration() { return TheLoaded().Config; }

ParsedConfiguration ParseConfiguration(std::string_view text) {
    ParsedConfiguration parsed;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its newline: end is then npos, and the whole rest is taken and
        // removed, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank lines and comments count too, so the number matches an editor's.
        ++number;
        // A carriage return is no blank to Trimmed; left on, it would be refused as a control
        // character.
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = Trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        // Only the first = splits the line, so a value may contain more of them.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            parsed.Problems.push_back({number, "not NAME=value"});
            continue;
        }
        const std::string_view name = Trimmed(line.substr(0, equals));
        std::string_view value = Trimmed(line.substr(equals + 1));
        // Two characters are required so that a lone quote is not taken for a pair. Blanks inside
        // the quotes stay, and "" gives an empty value.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (std::string problem = LineProblem(name, value); !problem.empty()) {
            parsed.Problems.push_back({number, std::move(problem)});
            continue;
        }
        parsed.Settings.push_back({std::string(name), std::string(value), number});
    }
    return parsed;
}

}  // namespace quill
