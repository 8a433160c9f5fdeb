// The settings store: one SQLite table of key -> value, the value column untyped so each value keeps
// the kind it was stored with and SQLite's own conversions answer reads of another kind.
//
// Durability: WAL journal with synchronous=NORMAL. A commit is complete once its frames are written to
// the WAL with write(2); from then on the pages belong to the kernel, so a process that is killed
// (kill -9, a crash) right after a set loses nothing. Only checkpoints fsync. synchronous=FULL would
// add an fsync to every commit (0.2-0.3 ms here, more on phones' flash) to survive power loss as well,
// which a store of cached content versions does not need: after power loss the database is still
// consistent, at most the last commits roll back. OFF would save the checkpoint's fsyncs but can
// leave a corrupt file after power loss.
//
// Exclusive locking: the connection keeps its file lock, so a transaction needs no lock syscalls and
// the WAL index lives in heap memory instead of a shared -shm mapping; that halves the cost of a set
// and makes a get four times cheaper. The price is one process per settings file: a second process
// (or a SQLite shell) waits for the lock, then falls back to memory with a logged error.
//
// A set that triggers the automatic checkpoint (about one in a thousand) copies the WAL back and pays
// its two fsyncs: milliseconds, once in a while, instead of on every write. Closing keeps the WAL file
// and checkpoints only a WAL of more than a few pages, so a run that writes a record or two (every
// boot does) pays no fsync at all in most runs: no WAL to create and sync, no checkpoint and unlink
// at exit.
#include "engine/Settings.h"

#include <filesystem>
#include <mutex>

#include <sqlite3.h>

#include "engine/Application.h"
#include "engine/Log.h"

namespace velora {

namespace {

enum Statement { kSet, kGet, kHas, kDelete, kDeleteAll, kStatementCount };

constexpr const char* kSql[kStatementCount] = {
    // A value stored again unchanged (same kind too) touches no page, so it costs no WAL write.
    ("INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value "
     "WHERE value IS NOT excluded.value OR typeof(value) IS NOT typeof(excluded.value)"),
    "SELECT value FROM settings WHERE key = ?1",
    "SELECT 1 FROM settings WHERE key = ?1",
    "DELETE FROM settings WHERE key = ?1",
    "DELETE FROM settings",
};

struct Store {
    std::mutex mutex;
    sqlite3* db = nullptr;
    sqlite3_stmt* statements[kStatementCount] = {};
    std::string path;  // empty while in memory
    bool warnedUnopened = false;
    int walFrames = 0;  // frames in the WAL after the last commit of this run
};

// The automatic checkpoint's threshold (SQLite's default), and the WAL size from which closing
// checkpoints: below it the next open reads the frames back in well under a millisecond.
constexpr int kAutoCheckpointFrames = 1000;
constexpr int kCloseCheckpointFrames = 32;

// Replaces SQLite's automatic checkpoint (same threshold) to learn the WAL's size.
int OnWalCommit(void* store, sqlite3* db, const char* name, int frames) {
    static_cast<Store*>(store)->walFrames = frames;
    if (frames >= kAutoCheckpointFrames) sqlite3_wal_checkpoint(db, name);
    return SQLITE_OK;
}

Store& S() {
    static Store* store = new Store;
    return *store;
}

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

void CloseDb(Store& s) {
    // A WAL grown past a few pages goes back into the database (and the file to zero length), so
    // the open after it stays cheap; the run's own writes are already safe in the WAL either way.
    if (s.db && s.walFrames >= kCloseCheckpointFrames)
        sqlite3_wal_checkpoint_v2(s.db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    s.walFrames = 0;
    for (auto*& st : s.statements) {
        sqlite3_finalize(st);
        st = nullptr;
    }
    if (s.db) sqlite3_close_v2(s.db);
    s.db = nullptr;
    s.path.clear();
}

// Sets up a freshly opened connection; false with the reason when the file is not a usable database.
bool Prepare(Store& s, bool onDisk, std::string& problem) {
    auto fail = [&] {
        problem = sqlite3_errmsg(s.db);
        return false;
    };
    sqlite3_busy_timeout(s.db, 2000);
    if (onDisk) {
        // The locking mode must be set before the first WAL access to keep the WAL index off shared memory.
        if (!Exec(s.db, "PRAGMA locking_mode=EXCLUSIVE")) return fail();
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(s.db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) return fail();
        int rc = sqlite3_step(check);
        std::string verdict = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0)) : "";
        sqlite3_finalize(check);
        if (rc != SQLITE_ROW) return fail();
        if (verdict != "ok") {
            problem = "damaged database (" + verdict + ")";
            return false;
        }
        if (!Exec(s.db, "PRAGMA journal_mode=WAL") || !Exec(s.db, "PRAGMA synchronous=NORMAL")) return fail();
        // Closing keeps the WAL (see CloseDb): the next open reads its frames back.
        sqlite3_db_config(s.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        int persist = 1;
        sqlite3_file_control(s.db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        sqlite3_wal_hook(s.db, OnWalCommit, &s);
    }
    if (!Exec(s.db, "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID"))
        return fail();
    for (int i = 0; i < kStatementCount; ++i) {
        if (sqlite3_prepare_v3(s.db, kSql[i], -1, SQLITE_PREPARE_PERSISTENT, &s.statements[i], nullptr) != SQLITE_OK)
            return fail();
    }
    return true;
}

void OpenMemory(Store& s, std::string& error) {
    std::string problem;
    sqlite3_open_v2(":memory:", &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (!Prepare(s, false, problem)) error = "Settings: cannot create the in-memory store: " + problem;
}

// Calls made before Open still work, in memory; said once so a forgotten Open does not go unnoticed.
// Log lines are written after the lock is released: a log subscriber may well use the settings.
void EnsureDb(Store& s, std::string& warning, std::string& error) {
    if (s.db) return;
    if (!s.warnedUnopened) {
        s.warnedUnopened = true;
        warning = "Settings: used before Settings::Open; values are kept in memory only";
    }
    OpenMemory(s, error);
}

// Runs op on the ready store under the lock, then writes what it reported.
template <typename Op>
auto Locked(Op op) {
    Store& s = S();
    std::string warning, setupError, error;
    struct Flush {
        std::string &warning, &setupError, &error;
        ~Flush() {
            if (!warning.empty()) Log::Warning(warning);
            if (!setupError.empty()) Log::Error(setupError);
            if (!error.empty()) Log::Error(error);
        }
    } flush{warning, setupError, error};
    std::lock_guard lock(s.mutex);  // released before flush writes
    EnsureDb(s, warning, setupError);
    return op(s, error);
}

// Resets the statement on every path out so it never holds a read lock between calls.
struct Bound {
    Store& s;
    sqlite3_stmt* st;
    Bound(Store& store, Statement which, const std::string* key) : s(store), st(store.statements[which]) {
        if (st && key) sqlite3_bind_text(st, 1, key->data(), static_cast<int>(key->size()), SQLITE_STATIC);
    }
    ~Bound() {
        if (st) {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    }
    int Step() { return st ? sqlite3_step(st) : SQLITE_MISUSE; }
};

std::string Problem(Store& s, const char* what, const std::string& key) {
    std::string line = std::string("Settings: could not ") + what;
    if (!key.empty()) line += " \"" + key + "\"";
    line += ": ";
    line += s.db ? sqlite3_errmsg(s.db) : "no store";
    return line;
}

template <typename BindValue>
void Set(const std::string& key, BindValue bindValue) {
    Locked([&](Store& s, std::string& error) {
        Bound b(s, kSet, &key);
        if (b.st) bindValue(b.st);
        if (b.Step() != SQLITE_DONE) error = Problem(s, "store", key);
    });
}

// Runs the read with the row's value column; false when the key is missing or holds nothing.
template <typename Read>
bool Get(const std::string& key, Read read) {
    return Locked([&](Store& s, std::string& error) {
        Bound b(s, kGet, &key);
        int rc = b.Step();
        if (rc == SQLITE_ROW) {
            if (sqlite3_column_type(b.st, 0) == SQLITE_NULL) return false;
            read(b.st);
            return true;
        }
        if (rc != SQLITE_DONE) error = Problem(s, "read", key);
        return false;
    });
}

// Opens the file in place of the current store; on failure the store goes on in memory.
bool OpenStoreFile(const std::string& file, std::string& problem) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    CloseDb(s);
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
        std::filesystem::create_directories(parent, ec);
        if (ec) problem = "cannot create the folder " + parent.string() + ": " + ec.message();
    }
    if (problem.empty()) {
        int rc = sqlite3_open_v2(file.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc == SQLITE_OK && Prepare(s, true, problem)) {
            s.path = file;
            return true;
        }
        if (problem.empty()) problem = s.db ? sqlite3_errmsg(s.db) : sqlite3_errstr(rc);
        CloseDb(s);
    }
    std::string memoryProblem;
    OpenMemory(s, memoryProblem);
    if (!memoryProblem.empty()) problem += "; " + memoryProblem;
    return false;
}

}  // namespace

bool Settings::Open(const std::string& path) {
    const std::string file = path.empty() ? Application::PersistentDataFolder() + "/settings.db" : path;
    std::string problem;
    if (OpenStoreFile(file, problem)) return true;
    Log::Error("Settings: cannot use " + file + " (" + problem + "); settings are kept in memory for this run");
    return false;
}

void Settings::Close() {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    CloseDb(s);
}

bool Settings::IsOpen() {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    return !s.path.empty();
}

const std::string& Settings::Path() { return S().path; }

void Settings::SetString(const std::string& key, const std::string& value) {
    Set(key, [&](sqlite3_stmt* st) {
        sqlite3_bind_text(st, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    });
}

void Settings::SetInt(const std::string& key, std::int64_t value) {
    Set(key, [&](sqlite3_stmt* st) { sqlite3_bind_int64(st, 2, value); });
}

void Settings::SetFloat(const std::string& key, double value) {
    Set(key, [&](sqlite3_stmt* st) { sqlite3_bind_double(st, 2, value); });
}

std::string Settings::GetString(const std::string& key, const std::string& fallback) {
    std::string out;
    if (!Get(key, [&](sqlite3_stmt* st) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            out.assign(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
        }))
        return fallback;
    return out;
}

std::int64_t Settings::GetInt(const std::string& key, std::int64_t fallback) {
    std::int64_t out = fallback;
    Get(key, [&](sqlite3_stmt* st) { out = sqlite3_column_int64(st, 0); });
    return out;
}

double Settings::GetFloat(const std::string& key, double fallback) {
    double out = fallback;
    Get(key, [&](sqlite3_stmt* st) { out = sqlite3_column_double(st, 0); });
    return out;
}

bool Settings::HasKey(const std::string& key) {
    return Locked([&](Store& s, std::string& error) {
        Bound b(s, kHas, &key);
        int rc = b.Step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) error = Problem(s, "read", key);
        return rc == SQLITE_ROW;
    });
}

void Settings::DeleteKey(const std::string& key) {
    Locked([&](Store& s, std::string& error) {
        Bound b(s, kDelete, &key);
        if (b.Step() != SQLITE_DONE) error = Problem(s, "delete", key);
    });
}

void Settings::DeleteAll() {
    Locked([&](Store& s, std::string& error) {
        Bound b(s, kDeleteAll, nullptr);
        if (b.Step() != SQLITE_DONE) error = Problem(s, "delete all settings", {});
    });
}

void Settings::Save() {}

}  // namespace velora
