/*
 * Wraps a SQLite connection, its prepared statements and a transaction, turning failures into
 * thrown Errors, mostly through Database::Fail. Prepare takes a statement out of the connection's
 * cache or compiles it, the caller binds and steps it, and the Statement's destructor puts it
 * back. Statements and transactions point to their Database, so it must outlive them.
 */
#include "runtime/sqlite.h"

#include <sqlite3.h>

namespace quill::sql {

Error::Error(int code, int system_errno, const std::string& what)
    : std::runtime_error(what), code_(code), errno_(system_errno) {}

// The source gives up its handle, so that only one destructor returns the statement to the cache.
Statement::Statement(Statement&& other) noexcept : db_(other.db_), sql_(other.sql_), stmt_(other.stmt_) {
    other.stmt_ = nullptr;
}

Statement::~Statement() {
    if (!stmt_) return;
    ::sqlite3_reset(stmt_);
    ::sqlite3_clear_bindings(stmt_);
    sqlite3_stmt*& kept = db_->cache_[sql_];
    if (kept)
        ::sqlite3_finalize(stmt_);  // the same text prepared twice at once: one is kept
    else
        kept = stmt_;
}

Statement& Statement::Bind(int index, std::int64_t value) {
    if (int rc = ::sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) db_->Fail(rc);
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
    if (int rc = ::sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        rc != SQLITE_OK)
        db_->Fail(rc);
    return *this;
}

Statement& Statement::Bind(int index, std::nullopt_t) {
    if (int rc = ::sqlite3_bind_null(stmt_, index); rc != SQLITE_OK) db_->Fail(rc);
    return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
    if (int rc = ::sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT); rc != SQLITE_OK)
        db_->Fail(rc);
    return *this;
}

bool Statement::Step() {
    const int rc = ::sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db_->Fail(rc);
}

void Statement::Run() {
    while (Step()) {
    }
}

bool Statement::IsNull(int column) const { return ::sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::int64_t Statement::Int(int column) const { return ::sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) const {
    // The text is fetched before its length: column_text may convert the value to UTF-8, and
    // column_bytes then counts the converted bytes. NULL becomes an empty string, which
    // OptionalText tells apart.
    const unsigned char* text = ::sqlite3_column_text(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(::sqlite3_column_bytes(stmt_, column)))
                : std::string();
}

std::optional<std::string> Statement::OptionalText(int column) const {
    if (IsNull(column)) return std::nullopt;
    return Text(column);
}

std::string Statement::Blob(int column) const {
    const void* bytes = ::sqlite3_column_blob(stmt_, column);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(::sqlite3_column_bytes(stmt_, column)))
                 : std::string();
}

Database::Database(const std::string& path, int flags) {
    const int rc = ::sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc == SQLITE_OK) {
        ::sqlite3_extended_result_codes(db_, 1);
        return;
    }
    // The message belongs to the connection, so Error copies it before the close. A constructor
    // that throws gets no destructor call, which is why the handle is closed here.
    Error error(db_ ? ::sqlite3_extended_errcode(db_) : rc, db_ ? ::sqlite3_system_errno(db_) : 0,
                db_ ? ::sqlite3_errmsg(db_) : ::sqlite3_errstr(rc));
    ::sqlite3_close_v2(db_);
    db_ = nullptr;
    throw error;
}

Database::~Database() {
    for (auto& [sql, stmt] : cache_) ::sqlite3_finalize(stmt);
    ::sqlite3_close_v2(db_);
}

Statement Database::Prepare(const char* sql) {
    sqlite3_stmt*& kept = cache_[sql];
    sqlite3_stmt* stmt = kept;
    // The slot is emptied while the statement is in use, so a second Prepare of the same literal
    // compiles its own instead of sharing bindings and rows. If compiling fails, the slot stays
    // null.
    kept = nullptr;
    if (!stmt)
        if (int rc = ::sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr); rc != SQLITE_OK)
            Fail(rc);
    return Statement(*this, sql, stmt);
}

void Database::Execute(const char* sql) {
    if (int rc = ::sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK) Fail(rc);
}

std::string Database::Pragma(const std::string& pragma) {
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = "PRAGMA " + pragma;
    if (int rc = ::sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr); rc != SQLITE_OK) Fail(rc);
    std::string value;
    // Only the first column of the first row is kept; further rows are stepped through to the end.
    // No row gives an empty string.
    int rc = ::sqlite3_step(stmt);
    if (rc == SQLITE_ROW && ::sqlite3_column_text(stmt, 0))
        value = reinterpret_cast<const char*>(::sqlite3_column_text(stmt, 0));
    while (rc == SQLITE_ROW) rc = ::sqlite3_step(stmt);
    ::sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) Fail(rc);
    return value;
}

int Database::Changes() const { return ::sqlite3_changes(db_); }

bool Database::InTransaction() const { return ::sqlite3_get_autocommit(db_) == 0; }

void Database::SetBusyHandler(int (*handler)(void*, int), void* data) { ::sqlite3_busy_handler(db_, handler, data); }

void Database::Fail(int code) const {
    // The connection's own code is the extended one of the same failure.
    const int extended = ::sqlite3_extended_errcode(db_);
    // The low byte of an extended code is its primary code (2067 & 0xff = 19), so the extended one
    // is used only if it matches the failure at hand.
    throw Error((extended & 0xff) == (code & 0xff) ? extended : code, ::sqlite3_system_errno(db_), ::sqlite3_errmsg(db_));
}

Transaction::Transaction(Database& db) : db_(db) { db_.Execute("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    // SQLite may already have rolled back by itself after some errors, and another ROLLBACK would
    // fail. Its result is ignored, since a destructor must not throw.
    if (open_ && db_.InTransaction()) ::sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
    // When COMMIT throws, open_ stays true and the destructor rolls back.
    db_.Execute("COMMIT");
    open_ = false;
}

}  // namespace quill::sql
