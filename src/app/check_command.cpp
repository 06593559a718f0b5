/*
 * Looks over the set-up part by part and tells each finding as a fact, with a fix where something
 * is wrong. CheckSetUp hands one list to the checks in turn; apart from it they share no results,
 * and each looks up the settings and files it needs. A check returns without a fact when an
 * earlier one has already told the cause, so the order of the table matters. CheckFromShell prints
 * the list as text or JSON and draws the exit status from it.
 */
#include "app/check_command.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/exit_status.h"
#include "app/send_command.h"
#include "app/shell_output.h"
#include "bbs/board_store.h"
#include "bbs/config.h"
#include "bbs/dos_path.h"
#include "bbs/history.h"
#include "bbs/node_table.h"
#include "bbs/status_file.h"
#include "runtime/code_page.h"
#include "runtime/halt.h"
#include "runtime/paths.h"
#include "runtime/settings.h"
#include "runtime/state_place.h"

namespace quill {

namespace {

// The user the package's service runs as, and the group of its state place.
constexpr const char* ServiceUser = "quillomatic";

using Facts = std::vector<CheckFact>;

// A good fact has an empty fix, which neither the text nor the JSON shows.
void Good(Facts& facts, std::string subject, std::string fact) {
    facts.push_back({std::move(subject), std::move(fact), true, {}});
}
void Problem(Facts& facts, std::string subject, std::string fact, std::string fix) {
    facts.push_back({std::move(subject), std::move(fact), false, std::move(fix)});
}

// Someone who may or may not write a file: this program's user, or the service's.
struct Person {
    // The effective user, for this program, since that is the one the kernel judges file access
    // by.
    uid_t Uid = 0;
    std::string Name;
    std::vector<gid_t> Groups;  // the primary one among them
    bool In(gid_t group) const { return std::find(Groups.begin(), Groups.end(), group) != Groups.end(); }
};

std::string UserName(uid_t uid) {
    // getpwuid answers in storage that the next call may overwrite, so the name is copied out at
    // once. A user with no entry is shown by number.
    const passwd* user = ::getpwuid(uid);
    return user != nullptr ? user->pw_name : std::to_string(uid);
}
std::string GroupName(gid_t gid) {
    const group* found = ::getgrgid(gid);
    return found != nullptr ? found->gr_name : std::to_string(gid);
}

Person Me() {
    Person me{::geteuid(), UserName(::geteuid()), {::getegid()}};
    // The first call only counts the groups and the second fetches them. A failure gives -1, which
    // max turns into no groups at all, leaving the primary one put in above.
    std::vector<gid_t> more(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    more.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(more.size()), more.data()), 0)));
    me.Groups.insert(me.Groups.end(), more.begin(), more.end());
    return me;
}

std::optional<Person> Named(const char* name) {
    const passwd* user = ::getpwnam(name);
    if (user == nullptr) return std::nullopt;
    Person person{user->pw_uid, user->pw_name, {}};
    // Room for a first try. For a user in 70 groups the call fails and sets count to 70, and the
    // second call then has the room it needs. getgrouplist puts the primary group in the list
    // itself.
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        ::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count);
    }
    // On success count is the number really filled in, so the unused places, which would read as
    // group 0, are cut off.
    groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    person.Groups = groups;
    return person;
}

std::optional<struct stat> StatOf(const std::string& path) {
    // stat follows links, so a link to a directory passes as one. Whatever the failure, the answer
    // is empty: a path that may not be searched looks the same as one that is not there.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return info;
}

// By the permission bits, as the kernel grants them (root may do anything).
bool MayWrite(const struct stat& info, const Person& person) {
    if (person.Uid == 0) return true;
    // The first class that fits decides alone, with no falling through to the next. With mode 0570
    // the owner is refused even when a member of the group, which may write.
    if (info.st_uid == person.Uid) return (info.st_mode & S_IWUSR) != 0;
    if (person.In(info.st_gid)) return (info.st_mode & S_IWGRP) != 0;
    return (info.st_mode & S_IWOTH) != 0;
}

std::string Octal(mode_t mode) {
    char text[8];
    // The mask drops the file type and keeps the set-id and sticky bits: 0100640 gives "0640" and
    // 042770 gives "2770". Four digits and the end fit in the buffer.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}
std::string Ownership(const struct stat& info) {
    return "owner " + UserName(info.st_uid) + ", group " + GroupName(info.st_gid) + ", mode " + Octal(info.st_mode);
}

// Where the sysop names a setting, for the fixes.
std::string WhereToSet(const std::string& line) {
    // Names the first configuration file, or the environment when there is no place for one.
    const std::vector<std::string> paths = ConfigurationPaths();
    return "add " + line + " to " + (paths.empty() ? std::string("the environment") : paths.front());
}

std::string PlaceOf(const BbsPath& path) {
    // Both forms are told only when they differ: C:\RA mapped to /srv/bbs reads "C:\RA is
    // /srv/bbs", while a plain path appears once.
    return path.Path.empty() || path.Path == path.Named ? path.Named : path.Named + " is " + path.Path;
}

// The service's user, where the board's state is shared with it: its
// state place's group is the service's own.
std::optional<Person> ServiceSharingTheBoard() {
    std::optional<Person> service = Named(ServiceUser);
    const std::string state = StateDirectory();
    std::optional<struct stat> info = StatOf(state);
    // Each doubt gives no one: no such user, a check run by the service itself, a state place that
    // is missing or private, or one whose group the service is not in. Then CheckMessageDirectory
    // says nothing of the service.
    if (!service || service->Uid == ::geteuid() || !info || !IsSharedDirectory(state) || !service->In(info->st_gid))
        return std::nullopt;
    return service;
}

// The fix for a directory the sysop's user may not write.
std::string LetWrite(const std::string& path, const struct stat& info, const Person& who) {
    // Called once MayWrite has said no. A member of the group lacks only its write bit; for anyone
    // else the group must change first. The s in g+ws makes new files take the directory's group.
    if (who.In(info.st_gid))
        return "let the group write it: chmod g+w " + path;
    return "give it a group " + who.Name + " is in (chgrp GROUP " + path + "; chmod g+ws " + path +
           "), or run as its owner " + UserName(info.st_uid);
}

void CheckConfiguration(Facts& facts) {
    const Configuration& config = CurrentConfiguration();
    std::string read;
    for (const ConfigurationFile& file : config.Files)
        read += (read.empty() ? "" : "; ") + file.Path + (file.Found ? " read" : " not there");
    // A missing file is no problem in itself, so the list of files is told as good. Each line that
    // cannot be used follows as a problem of its own.
    Good(facts, "configuration", read.empty() ? "no configuration file (neither HOME nor XDG_CONFIG_HOME is set)" : read);
    for (const ConfigurationFile& file : config.Files)
        for (const ConfigurationProblem& problem : file.Problems)
            Problem(facts, "configuration", file.Told(problem),
                    problem.Line > 0 ? "mend the line, or make it a comment with # ('quillomatic --config' lists the settings)"
                                     : "make " + file.Path + " a readable file of NAME=value lines, or remove it");
}

void CheckBbsDirectory(Facts& facts) {
    const SettingValue ra = LookUpSetting("RA");
    // Set but empty counts as not set.
    if (!ra.Value || ra.Value->empty()) {
        Problem(facts, "BBS directory", "RA is not set", "name the board: " + WhereToSet("RA=/srv/bbs") +
                                                              " (the BBS's home directory, where USERON.BBS is)");
        return;
    }
    // The empty name asks for the BBS's home directory itself, with a DOS path turned into one of
    // this system.
    const BbsPath home = FindBbsDirectory("");
    const std::string from = " (RA from " + ra.Where() + ")";
    // Told apart from a missing directory because the fix is another setting: for drive C it names
    // that drive's variable, not RA.
    if (home.Problem == FileProblem::DriveNotMapped) {
        Problem(facts, "BBS directory", "RA is " + home.Named + ": " + PathProblemText(home) + from,
                WhereToSet(DriveVariable(home.Drive) + "=DIR") + ", DIR the directory the emulator mounts as " +
                    std::string(1, home.Drive) + ":");
        return;
    }
    std::optional<struct stat> info = StatOf(home.Path);
    if (!info || !S_ISDIR(info->st_mode)) {
        // An info that is present here means the path exists but is something else, such as a
        // file.
        Problem(facts, "BBS directory", PlaceOf(home) + (info ? ", which is no directory" : ", which is not there") + from,
                IsDosPath(home.Named) ? "set RA to the BBS's home directory, and its drive's QUILLO_DRIVE_ to the "
                                        "directory the emulator mounts as that drive"
                                      : "set RA to the BBS's home directory");
        return;
    }
    Good(facts, "BBS directory", PlaceOf(home) + from);
}

void CheckStatusFile(Facts& facts) {
    const BbsPath path = FindStatusFile();
    if (path.Problem == FileProblem::RaNotSet) return;  // told with RA
    StatusRead read;
    // A failed search is carried into the read's problem, so that the branch below tells a file
    // not found and a file not readable alike.
    read.Problem = path.Problem;
    if (path.Ok()) read = ReadStatusFileOnce(path.Path);
    if (!read.Ok()) {
        Problem(facts, StatusFileName, CannotUse(path, read.Problem),
                read.Problem == FileProblem::NotReadable ? "let " + Me().Name + " read it (its group, or chmod o+r)"
                                                         : "RA must name the directory the BBS keeps USERON.BBS in");
        return;
    }
    const std::vector<NodeRecord> records = DecodeStatusRecords(read.Bytes);
    const std::vector<int> online = OnlineNodes(records);
    std::string fact = KnownAs(path) + ": " + std::to_string(records.size()) +
                       (records.size() == 1 ? " record, " : " records, ") + "callers on " +
                       std::to_string(online.size()) + (online.size() == 1 ? " node" : " nodes");
    constexpr std::size_t MostNamed = 12;
    // Callers on nodes 1 and 3 give " (1, 3)". With 13 callers the twelfth is not the last, so no
    // bracket closes here and the line below adds " ...)". With none online nothing is added.
    for (std::size_t i = 0; i < online.size() && i < MostNamed; ++i)
        fact += (i == 0 ? " (" : ", ") + std::to_string(online[i]) + (i + 1 == online.size() ? ")" : "");
    if (online.size() > MostNamed) fact += " ...)";
    // The whole records are told either way; bytes after the last of them turn the fact into a
    // problem. The fix asks for a second check first, as one read may differ from the next.
    if (read.LeftOver() > 0)
        Problem(facts, StatusFileName,
                fact + "; the last " + std::to_string(read.LeftOver()) + " bytes are no whole record of " +
                    std::to_string(NodeRecordSize),
                "if a second check says so too, the file is damaged: let the BBS write it anew");
    else
        Good(facts, StatusFileName, fact);
}

void CheckMessageDirectory(Facts& facts) {
    const ConfigRead config = ReadConfigRecord();
    if (config.Config.Problem == FileProblem::RaNotSet) return;  // told with RA
    // Covers both a file that cannot be read and a record whose text cannot be used, which need
    // different fixes.
    if (!config.Ok()) {
        Problem(facts, ConfigFileName, CannotUse(config.Config, config.Problem),
                config.Problem == FileProblem::NulInText
                    ? "set the node message directory anew in the BBS's set-up program"
                    : "RA must name the directory the BBS keeps CONFIG.RA in (a whole record of " +
                          std::to_string(ConfigRecordSize) + " bytes)");
        return;
    }
    // An empty name in the record leads to RA's own directory, by the same call that finds the
    // home directory.
    const BbsPath directory = FindBbsDirectory(config.MessageDirectory);
    // Told before the directory is tested, so that the sysop sees which name CONFIG.RA gave even
    // when that directory fails below.
    Good(facts, ConfigFileName,
         KnownAs(config.Config) + " names the message directory " +
             (config.MessageDirectory.empty() ? "'' (RA's own)" : config.MessageDirectory));
    const char* subject = "message directory";
    if (directory.Problem == FileProblem::DriveNotMapped) {
        Problem(facts, subject, directory.Named + ": " + PathProblemText(directory),
                WhereToSet(DriveVariable(directory.Drive) + "=DIR") + ", DIR the directory the emulator mounts as " +
                    std::string(1, directory.Drive) + ":");
        return;
    }
    // Problems other than an unmapped drive lie in the name itself, so the fix points to
    // CONFIG.RA.
    if (!directory.Ok()) {
        Problem(facts, subject, directory.Named + ": " + PathProblemText(directory), "mend the directory in CONFIG.RA");
        return;
    }
    std::optional<struct stat> info = StatOf(directory.Path);
    if (!info || !S_ISDIR(info->st_mode)) {
        Problem(facts, subject, PlaceOf(directory) + (info ? ", which is no directory" : ", which is not there"),
                "make the directory (mkdir " + directory.Path + "), or mend the one CONFIG.RA names");
        return;
    }
    const Person me = Me();
    const std::string place = PlaceOf(directory) + ", ";
    // Without write access here no message file can be made, so this is a problem even when
    // everything else reads well.
    if (!MayWrite(*info, me)) {
        Problem(facts, subject, place + "not writable by you (" + me.Name + "); " + Ownership(*info),
                LetWrite(directory.Path, *info, me) + ": no message can be sent meanwhile");
        return;
    }
    Good(facts, subject, place + "writable by you (" + me.Name + "); " + Ownership(*info));
    // A second look at the same directory through the service's eyes. The sysop may pass and the
    // service fail, and then the list holds a good fact and a problem under one subject.
    if (std::optional<Person> service = ServiceSharingTheBoard(); service && !MayWrite(*info, *service))
        Problem(facts, subject, "the service's user " + service->Name + " may not write it: the web cannot send",
                "chgrp " + std::string(ServiceUser) + " " + directory.Path + "; chmod g+ws " + directory.Path +
                    " (or setfacl -m u:" + ServiceUser + ":rwx " + directory.Path + ")");
}

void CheckDrives(Facts& facts) {
    bool any = false;
    for (const std::string& name : SettingNames()) {
        if (!name.starts_with("QUILLO_DRIVE_")) continue;
        any = true;
        const SettingValue value = LookUpSetting(name);
        // The last character of the name is the drive letter: QUILLO_DRIVE_C gives "drive C".
        const std::string drive = "drive " + name.substr(name.size() - 1);
        std::optional<struct stat> info = StatOf(*value.Value);
        const std::string fact = name + "=" + *value.Value + " (" + value.Where() + ")";
        if (!info || !S_ISDIR(info->st_mode))
            Problem(facts, drive, fact + (info ? ", which is no directory" : ", which is not there"),
                    "set " + name + " to the directory the emulator mounts as " + drive + ":");
        else
            Good(facts, drive, fact);
    }
    // No mapping is a good fact, as a board named by plain paths needs none.
    if (!any) Good(facts, "drives", "no DOS drive is mapped (QUILLO_DRIVE_C and the like are not set)");
}

void CheckStatePlace(Facts& facts) {
    // Looked up only for its source, which tells the user's own place from one that was set; the
    // path itself comes from StateDirectory.
    const SettingValue named = LookUpSetting("QUILLO_STATE");
    const std::string state = StateDirectory();
    if (state.empty()) {
        Problem(facts, "state place", "none: neither QUILLO_STATE nor HOME names a directory",
                WhereToSet("QUILLO_STATE=DIR"));
        return;
    }
    const std::string from = state + " (" + (named.Source == SettingSource::Default ? "the user's own" :
                                             "QUILLO_STATE from " + named.Where()) + ")";
    std::optional<struct stat> info = StatOf(state);
    // Good, since the first send makes it. Its source foretells whether it will be private or
    // shared.
    if (!info) {
        Good(facts, "state place", from + ": not there yet, made " +
                                       (named.Source == SettingSource::Default ? "private" : "shared") +
                                       " at the first send");
        return;
    }
    if (!S_ISDIR(info->st_mode)) {
        Problem(facts, "state place", from + ": no directory", "set QUILLO_STATE to a directory");
        return;
    }
    const Person me = Me();
    const bool shared = IsSharedDirectory(state);
    const std::string how = shared ? "shared with group " + GroupName(info->st_gid) : std::string("private");
    // Tested before the permission bits because the cure differs: joining the group helps here,
    // while a change of mode would not. Root and the owner get in without being members.
    if (shared && me.Uid != 0 && info->st_uid != me.Uid && !me.In(info->st_gid)) {
        Problem(facts, "state place", from + ": " + how + ", and you (" + me.Name + ") are not in that group",
                "adduser " + me.Name + " " + GroupName(info->st_gid) + ", then log in again");
        return;
    }
    // For a shared place the fix is mode 2770: full access for owner and group, none for others,
    // and new files taking the directory's group. A private place gets the general advice.
    if (!MayWrite(*info, me)) {
        Problem(facts, "state place", from + ": " + how + ", not writable by you (" + me.Name + "); " + Ownership(*info),
                shared ? "chmod 2770 " + state : LetWrite(state, *info, me));
        return;
    }
    Good(facts, "state place", from + ": " + how + ", writable by you (" + me.Name + "); " + Ownership(*info));
}

// "12 KB", "3.4 MB".
std::string SizeText(std::uint64_t bytes) {
    constexpr const char* Units[] = {"bytes", "KB", "MB", "GB", "TB"};
    double size = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Stops at the last unit, so that very large sizes stay in TB. 3565158 bytes are divided
    // twice, to 3.4, and the unit is MB.
    for (; size >= 1024 && unit + 1 < std::size(Units); ++unit) size /= 1024;
    char text[32];
    // One decimal only below 10 and never for bytes: 12288 gives "12 KB", 1536 gives "1.5 KB" and
    // 7 gives "7 bytes".
    std::snprintf(text, sizeof text, unit == 0 || size >= 10 ? "%.0f %s" : "%.1f %s", size, Units[unit]);
    return text;
}

// The board's store as it is, looked at without a change.
StoreOptions ToLookAt(StoreOptions options) {
    // The options came by value, so the caller's own stay as they were.
    options.OnlyRead = true;
    return options;
}

// Writes set aside this long while another program held the lock tell of
// a lock held far longer than a write's.
constexpr std::int64_t SetAsideLongS = 60;

// The board's memory: its database in the state place, what it holds, of
// which version, and whether this user (and, shared, the group) may write it.
void CheckHistory(Facts& facts) {
    const char* subject = "history";
    const StoreOptions place = BoardStoreOptions();
    if (place.Path.empty()) return;  // told with the state place
    // The database can be in use while messages are not kept in it; that is added to the fact and
    // makes no problem.
    const bool kept = HistoryStoreOptions().has_value();
    const std::string not_kept = kept ? "" : "; no message is kept in it (QUILLO_LOG is empty)";
    const std::optional<struct stat> file = StatOf(place.Path);
    if (!file) {
        // Asked only when messages are kept, as otherwise the older log would not be taken in.
        const bool log = kept && StatOf(place.ImportLog);
        Good(facts, subject,
             place.Path + ": not there yet, made at the first start or send" +
                 (log ? ", " + place.ImportLog + " taken into it then" : std::string()) + not_kept);
        return;
    }
    BoardStore store(ToLookAt(place));
    const StoreAnswer<StoreFacts> found = store.Facts();
    const StoreAnswer<std::vector<SentMessage>> waiting = store.Waiting();
    // A store of an older version may fail to list its waiting messages, and that is no problem,
    // since the next start brings it up to date. The same failure at the current version is one.
    if (!found.Ok() || (!waiting.Ok() && found.Answer.Version == BoardStoreVersion())) {
        const StoreProblem problem = found.Ok() ? waiting.Problem : found.Problem;
        Problem(facts, subject, place.Path + " " + StoreProblemWords(problem), StoreProblemFix(problem));
        return;
    }
    const StoreFacts& held = found.Answer;
    std::string fact = place.Path + ": version " + std::to_string(held.Version);
    // The counts are left out for an older version, where the list of waiting messages may have
    // failed.
    if (held.Version < BoardStoreVersion())
        fact += " (made version " + std::to_string(BoardStoreVersion()) + " at the next start)";
    else
        fact += ", " + std::to_string(held.Messages) + (held.Messages == 1 ? " message, " : " messages, ") +
                std::to_string(waiting.Answer.size()) + " waiting";
    fact += ", " + SizeText(held.Bytes) + not_kept;
    const std::string directory = SplitPath(place.Path).Directory;
    // The bits a file in this directory should have, shared or private.
    const mode_t shared = StateFileMode(directory);
    const Person me = Me();
    // All the bits must be there, not just some: with 0660 asked for, a file of 0640 leaves 0640
    // and fails. This comes before the test for this user, who may be able to write a file that
    // the rest of the group cannot.
    if ((file->st_mode & shared) != shared) {
        // The command is prefixed with the owner's name unless this user may change the mode, as
        // only the owner or root can. Dropping the first digit turns "0660" into "660".
        Problem(facts, subject, fact + "; its group may not write it: " + Ownership(*file),
                (file->st_uid == me.Uid || me.Uid == 0 ? std::string() : "as " + UserName(file->st_uid) + ": ") +
                    "chmod " + Octal(shared).substr(1) + " " + place.Path);
    } else if (!MayWrite(*file, me) || ::access(directory.c_str(), W_OK) != 0) {
        // The directory is asked for as well as the file.
        Problem(facts, subject,
                fact + "; you (" + me.Name + ") cannot write it: a send says the history could not be written",
                "let " + me.Name + " write " + place.Path + " and its directory (see the state place above)");
    } else if (held.SetAsideSince && std::time(nullptr) - *held.SetAsideSince >= SetAsideLongS) {
        // Reached only when some write has been set aside for SetAsideLongS seconds or more; a
        // shorter wait is ordinary and falls to the good fact below.
        Problem(facts, subject,
                fact + "; writes set aside while another program held it locked have waited since " +
                    IsoTime(std::chrono::system_clock::from_time_t(*held.SetAsideSince)),
                StoreProblemFix(StoreProblem::Locked));
    } else {
        Good(facts, subject, fact + "; writable by you (" + me.Name + ")");
    }
}

void CheckToken(Facts& facts) {
    const std::string state = StateDirectory();
    if (state.empty()) return;  // told with the state place
    const std::string path = JoinPath(state, "token");
    struct stat info {};
    // lstat does not follow a link, so a link in the token's place is judged as itself and fails
    // the test for a regular file.
    if (::lstat(path.c_str(), &info) != 0) {
        Good(facts, "web token", path + ": not there yet, made at the first --serve");
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        Problem(facts, "web token", path + ": not a regular file", "remove it: --serve makes a new one");
        return;
    }
    // 027 covers writing by the group and any access by others. 0640 passes, as the group may
    // read; 0644 leaves 4 and 0660 leaves 020, and both are told.
    if ((info.st_mode & 027) != 0) {
        Problem(facts, "web token", path + ": others may read or change it, and --serve refuses it; " + Ownership(info),
                "chmod 640 " + path);
        return;
    }
    // The mode is in order by now, so what is missing is membership: of the group in a shared
    // place, or being the owner in a private one.
    if (::access(path.c_str(), R_OK) != 0) {
        Problem(facts, "web token", path + ": you (" + Me().Name + ") cannot read it to sign in; " + Ownership(info),
                IsSharedDirectory(state) ? "adduser " + Me().Name + " " + GroupName(info.st_gid) + ", then log in again"
                                         : "sign in as " + UserName(info.st_uid));
        return;
    }
    Good(facts, "web token", path + ": readable by you (" + Me().Name + "); " + Ownership(info));
}

// A DOS emulator that keeps a copy of its directory listing shows the BBS
// a new NODE<n>.RA only once it looks again: a message to a caller who was
// on then waits far longer than such messages do.
void CheckDirectoryCache(Facts& facts) {
    // Only a board reached through DOS paths or mapped drives gets this check; for others no fact
    // is added.
    bool dos = IsDosPath(Setting("RA"));
    for (const std::string& name : SettingNames()) dos = dos || name.starts_with("QUILLO_DRIVE_");
    if (!dos) return;
    const char* subject = "directory cache";
    const std::optional<StoreOptions> place = HistoryStoreOptions();
    // A store that is missing, or no history kept, gives an empty list, which ends in the good
    // fact with nothing to judge by. The store's own troubles are told by CheckHistory.
    const std::vector<SentMessage> messages =
        place && StatOf(place->Path) ? BoardStore(ToLookAt(*place)).Newest(HistoryShownMessages).Answer
                                     : std::vector<SentMessage>{};
    const std::vector<NodeRecord> records = ReadRecordsNow().value_or(std::vector<NodeRecord>{});
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // How long a message to a caller who was on took to be read, lately.
    constexpr std::size_t Lately = 50;
    std::vector<std::int64_t> waits;
    // Walks from the newest back and stops at 50 waits. Only messages whose caller was on and
    // whose time of reading is known count, since one left for a later caller says nothing about
    // the cache.
    for (auto it = messages.rbegin(); it != messages.rend() && waits.size() < Lately; ++it)
        if (it->Sent.Caller && it->Read && it->Read->Time) waits.push_back(it->Read->UnixTime - it->Sent.UnixTime);
    // Sorted as a copy for the median, which a few very long waits hardly move, unlike a mean.
    std::vector<std::int64_t> sorted = waits;
    std::sort(sorted.begin(), sorted.end());
    // Of waits of 20, 30 and 4000 seconds this takes 30; of an even number it takes the upper of
    // the middle two.
    const std::int64_t typical = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    constexpr std::int64_t AtLeast = 10 * 60;
    // Ten times the typical wait but at least ten minutes: a typical 30 seconds gives 300 and so
    // 600, while 120 gives 1200.
    const std::int64_t far_longer = std::max<std::int64_t>(10 * typical, AtLeast);
    const std::string fix = "the emulator may keep a copy of the directory's listing: in DOSBox type rescan at its "
                            "prompt (Ctrl-F4) after a send, or mount the drive without it";
    // The newest message that waits, or waited, far longer.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        const SentMessage& message = *it;
        // An undelivered message made no file to be seen, and one without a caller had no one
        // waiting for it.
        if (!message.Sent.Caller || !message.Sent.Delivered()) continue;
        std::int64_t waited = 0;
        if (message.Waiting()) {
            // Still the same caller on the node, who has not been shown it.
            const int node = message.Sent.Node;
            // The name is compared in UTF-8, the form the history keeps. If another caller has the
            // node now, the first one may have left without reading, and the long wait proves
            // nothing.
            if (CallerOn(records, node) != CallerNow::Caller ||
                Cp437ToUtf8(records[static_cast<std::size_t>(node - 1)].Name.view()) != *message.Sent.Caller)
                continue;
            waited = now - message.Sent.UnixTime;
        } else if (message.Read && message.Read->Time && waits.size() >= 3) {
            // A message read in the end is judged only when there are three waits or more, its own
            // often among them; with fewer there is no typical wait to hold it against.
            waited = message.Read->UnixTime - message.Sent.UnixTime;
        } else {
            continue;
        }
        if (waited <= far_longer) continue;
        // Waits are held in seconds and DurationText is given milliseconds. With no read message
        // to compare with, the text says only that the caller was on.
        Problem(facts, subject,
                "the message of " + message.Sent.Time + " to node " + std::to_string(message.Sent.Node) + " (" +
                    *message.Sent.Caller + ") " + (message.Waiting() ? "has waited " : "waited ") +
                    DurationText(waited * 1000).str() +
                    (sorted.empty() ? std::string(" with its caller on")
                                    : ", others some " + DurationText(typical * 1000).str()) +
                    ": the BBS may not see new files in its directory",
                fix);
        // One example is enough, and as the walk runs backwards it is the newest.
        return;
    }
    Good(facts, subject,
         sorted.empty() ? "no message read by a caller who was on, to judge by"
                        : "messages to callers who were on were read after some " + DurationText(typical * 1000).str() +
                              " (" + std::to_string(sorted.size()) + " lately)");
}

// The checks in their order, each adding its facts. A new part of the
// set-up adds its row.
using Check = void (*)(Facts&);
constexpr auto Checks = std::to_array<Check>({
    CheckConfiguration,
    CheckBbsDirectory,
    CheckStatusFile,
    CheckMessageDirectory,  // CONFIG.RA and the directory it names
    CheckDrives,
    CheckStatePlace,
    CheckHistory,
    CheckToken,
    CheckDirectoryCache,
});

}  // namespace

std::vector<CheckFact> CheckSetUp() {
    Facts facts;
    // Runs every check even after a problem, so that one run tells all there is to mend.
    for (Check check : Checks) check(facts);
    return facts;
}

std::string CheckText(const std::vector<CheckFact>& facts) {
    std::string text;
    std::size_t problems = 0;
    for (const CheckFact& fact : facts) {
        // The line end is added after WithoutControls, which would turn it into '?'. Subjects and
        // facts can hold paths and names from files, so their control bytes must not reach the
        // terminal.
        text += WithoutControls(std::string(fact.Ok ? "ok       " : "PROBLEM  ") + fact.Subject + ": " + fact.Fact) + "\n";
        if (!fact.Ok) {
            text += WithoutControls("  fix:   " + fact.Fix) + "\n";
            ++problems;
        }
    }
    // The closing line counts the problems, not the facts: "1 problem." or "3 problems.".
    text += problems == 0 ? "All is well.\n"
                          : std::to_string(problems) + (problems == 1 ? " problem.\n" : " problems.\n");
    return text;
}

std::string CheckJson(const std::vector<CheckFact>& facts) {
    using Json = nlohmann::ordered_json;
    Json checks = Json::array();
    bool ok = true;
    for (const CheckFact& fact : facts) {
        Json one = {{"subject", fact.Subject}, {"ok", fact.Ok}, {"fact", fact.Fact}};
        // The key is there only for a problem, so a reader of the JSON must not expect it in each
        // entry.
        if (!fact.Ok) one["fix"] = fact.Fix;
        checks.push_back(std::move(one));
        ok = ok && fact.Ok;
    }
    Json document = {{"ok", ok}, {"checks", std::move(checks)}};
    // A path may hold bytes that are no UTF-8; replacing them keeps dump from throwing. The
    // document is one line with a line end.
    return document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

int CheckFromShell(const CommandLine& line) {
    const std::vector<CheckFact> facts = CheckSetUp();
    // A failed write to standard output gives the failing status too, so a script never takes a
    // lost report for success.
    if (!PrintOut(line.Json ? CheckJson(facts) : CheckText(facts))) return ExitStatus::BbsFile;
    const bool ok = std::all_of(facts.begin(), facts.end(), [](const CheckFact& fact) { return fact.Ok; });
    return ok ? ExitStatus::Success : ExitStatus::BbsFile;
}

}  // namespace quill
