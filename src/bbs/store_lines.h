// Lines from files that the board's store takes in: a history log of
// JSON lines, imported once when the database is made, and the writes
// set aside beside the database while another program held its lock.
// Each runs inside the caller's transaction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bbs/store_types.h"
#include "runtime/sqlite.h"

namespace quill::store {

// The log's messages with what became of them, as the log's readers merge
// them (a message with its first read and its first replaced event);
// false when there is no such log. Throws Failure{LogUnreadable} for one
// that is there but cannot be read.
bool ImportLog(sql::Database& db, const std::string& path, StoreImport& found);

// A write that could not wait for the lock, as a line of its file: a
// completed batch of attempts, or a message's fate.
std::string SetAsideLine(const std::vector<NewMessage>& batch);
std::string SetAsideLine(const EventEntry& event);
// Such a line taken in, recorded with the change given; false when it
// changed nothing (a line cut short or damaged, a message the store has
// already, a fate told before).
bool TakeInLine(sql::Database& db, const std::string& line, std::int64_t change);

}  // namespace quill::store
