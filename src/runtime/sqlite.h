// A SQLite database through its C API, as objects that clean up on every
// way out: the connection closes, a statement goes back to the
// connection's cache reset, a transaction not committed rolls back.
// Failures are thrown as sql::Error with SQLite's extended result code, so
// that a caller handles them once, at its own edge.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace quill::sql {

class Error : public std::runtime_error {
public:
    Error(int code, int system_errno, const std::string& what);
    int Code() const { return code_; }            // extended result code
    int Primary() const { return code_ & 0xff; }  // SQLITE_BUSY, SQLITE_FULL, ...
    int SystemErrno() const { return errno_; }    // the OS's error behind an I/O failure, or 0

private:
    int code_, errno_;
};

class Database;

// A prepared statement in use. Bound values are copied; columns count from 0,
// parameters from 1.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    ~Statement();

    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
    Statement& Bind(int index, const std::string& text) { return Bind(index, std::string_view(text)); }
    Statement& Bind(int index, std::nullopt_t);
    template <typename Value>
    Statement& Bind(int index, const std::optional<Value>& value) {
        return value ? Bind(index, *value) : Bind(index, std::nullopt);
    }
    Statement& BindBlob(int index, std::string_view bytes);
    // The values in order from parameter 1.
    template <typename... Values>
    Statement& With(const Values&... values) {
        int index = 0;
        (Bind(++index, values), ...);
        return *this;
    }

    // True while there is a row to read; false once done.
    bool Step();
    // Runs it to its end.
    void Run();

    bool IsNull(int column) const;
    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::optional<std::string> OptionalText(int column) const;
    std::string Blob(int column) const;

private:
    friend class Database;
    Statement(Database& db, const char* sql, sqlite3_stmt* stmt) : db_(&db), sql_(sql), stmt_(stmt) {}
    Database* db_;
    const char* sql_;
    sqlite3_stmt* stmt_;
};

class Database {
public:
    // flags as sqlite3_open_v2 takes them.
    Database(const std::string& path, int flags);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // sql is a literal: its statement is prepared once and kept for the
    // next use of the same text.
    Statement Prepare(const char* sql);
    // Statements without results or parameters, the schema's say.
    void Execute(const char* sql);
    // A pragma's value, as text.
    std::string Pragma(const std::string& pragma);
    // The rows the last statement changed.
    int Changes() const;
    bool InTransaction() const;
    void SetBusyHandler(int (*handler)(void*, int), void* data);

    [[noreturn]] void Fail(int code) const;

private:
    friend class Statement;
    friend class Transaction;
    sqlite3* db_ = nullptr;
    std::map<const char*, sqlite3_stmt*> cache_;
};

// BEGIN IMMEDIATE: the write lock is taken at once, so that two writers
// never both read and then both try to write.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Database& db_;
    bool open_ = true;
};

}  // namespace quill::sql
