// What the board's store holds and answers, shared by the store and the
// parts it is made of: its problems, the bounds of what it keeps, a
// delivery attempt to record, what an import found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bbs/history.h"
#include "bbs/message_text.h"
#include "bbs/node_record.h"
#include "common/text.h"

namespace quill {

enum class StoreProblem : std::uint8_t {
    None,
    Locked,         // another program held it past the wait
    ReadOnly,       // the database or its directory cannot be written
    Full,           // no room left on its disk
    Damaged,        // not a database, or one with damaged pages
    TooNew,         // made by a newer version of the program: left as it is
    CannotOpen,     // missing directory that cannot be made, a path that is no file
    LogUnreadable,  // the history log to import is there but cannot be read
    Failed,         // anything else SQLite reports
};
// The words after the database's name: "board.db is locked by another
// program"; and what the sysop can do about it.
const char* StoreProblemWords(StoreProblem problem);
const char* StoreProblemFix(StoreProblem problem);

// What one stored message may hold at most, so that no entry can make a
// reader slow: the editor's 700 lines of a text's 255 characters, a name
// as long as the status record's, the rest sized for what they hold.
inline constexpr std::size_t StoredLines = MessageCapacity;
inline constexpr std::size_t StoredLineChars = Text::MaxLength;
inline constexpr std::size_t StoredNameChars = NodeRecordRoom::Name;
inline constexpr std::size_t StoredIdChars = 64;
inline constexpr std::size_t StoredTimeChars = 64;
inline constexpr std::size_t StoredViaChars = 16;
inline constexpr std::size_t StoredPathChars = 4096;
inline constexpr std::size_t StoredReasonChars = StoredPathChars + StoredLineChars;
// A NODE<n>.RA of that many lines, header and prompt included.
std::size_t StoredBytesMost();

// A delivery attempt to record.
struct NewMessage {
    SentEntry Sent;     // an empty Id gets a new one, an empty Time now
    std::string Bytes;  // what its NODE<n>.RA was given; empty when none was written
    // When the file was written (system clock, nanoseconds; 0: now). Of two
    // programs writing one node's file at once, the later write is the
    // one that waits, whichever of them records first.
    std::int64_t DeliveredNs = 0;
};

// What became of a sign-in link's code when it was opened.
enum class SignInCode : std::uint8_t {
    Good,       // it signs in, this once
    Used,       // it signed in before
    Expired,    // its time is up
    OtherHost,  // its link names another host
    Unknown,    // no link has it: a guess, or one long gone
};

// What an import of a history log found.
struct StoreImport {
    std::string Log;  // the log imported (and its older generation)
    std::string Into;  // the database
    std::size_t Messages = 0;
    std::size_t Damaged = 0;   // lines that are no entry, too long, or an id told twice: skipped
    std::vector<std::string> KeptAs;  // the logs' names after it
};

}  // namespace quill
