/*
 * Keeps each hive as a tree of keys and values in its own SQLite database. A public call finds its
 * Hive through HiveOf and hands a lambda to Transact or TransactOnKey, which locks the hive, opens
 * the database if needed, begins a transaction, runs the lambda and commits or rolls back. Keys
 * are rows linked by parent id; names are matched by a folded form, with the given spelling kept
 * beside it. Callers hold only numeric ids, so a key deleted by another thread or process is
 * noticed by CheckKey at the next use.
 */
#include "platform/registry/RegistryStore.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

// How long SQLite waits for another connection's lock before giving up, here 30 seconds. The
// hive's mutex is held meanwhile, so other threads using that hive wait too.
constexpr int kBusyTimeoutMs = 30000;

// Lowers ASCII letters only; the bytes of multi-byte UTF-8 characters pass through unchanged. The
// result is stored in the fold columns, so a different folding would no longer find existing rows.
std::string Fold(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The parts are views into path, which must outlive them. For "A\B\" the loop takes "A" and "B",
// then starts at 4, the length, finds an empty rest and stops. An empty path gives no parts.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = path.find('\\', start);
    const std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!part.empty()) parts.push_back(part);  // leading, trailing and doubled separators add nothing
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// Creates each missing folder of path with owner-only access.
bool MakeFolders(const std::string& path) {
  // Starts at 1 to step over a leading slash: "/a/b" makes "/a" and then "/a/b". Folders that
  // already exist keep their access mode.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') {
      const std::string part = path.substr(0, pos);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

// Owns one prepared statement. A failed prepare is remembered in rc_ and comes back from Step, so
// callers can chain binds and check only the step. Parameters count from 1, result columns from 0.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return rc_ == SQLITE_OK; }
  Statement& Bind(int i, int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  // SQLITE_TRANSIENT makes SQLite copy the text at once. Callers pass temporaries such as
  // Fold(name), which are gone before Step runs.
  Statement& Bind(int i, std::string_view v) {
    // A null pointer would bind SQL NULL; the empty text is a value.
    sqlite3_bind_text(stmt_, i, v.data() ? v.data() : "", static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // Empty data is bound as a zero-length blob, since a null pointer would become SQL NULL and
  // break the NOT NULL rule of the data column.
  Statement& BindBlob(int i, std::string_view v) {
    sqlite3_bind_blob(stmt_, i, v.data() ? v.data() : "", static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return ok() ? sqlite3_step(stmt_) : rc_; }
  // For a look-up of one row: ERROR_SUCCESS with the row at hand, missing when
  // there is none, ERROR_CANTREAD when the read fails.
  LSTATUS StepToRow(LSTATUS missing) {
    const int rc = Step();
    if (rc == SQLITE_ROW) return ERROR_SUCCESS;
    return rc == SQLITE_DONE ? missing : ERROR_CANTREAD;
  }
  int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
  std::string Text(int col) {
    // Read as bytes with an explicit length, so embedded NULs survive. SQLite gives a null pointer
    // for a zero-length blob, which becomes the empty string.
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

}  // namespace

// One hive: its connection and the lock that serialises this process's use of it.
class RegistryStore::Hive {
 public:
  explicit Hive(RegistryHive which) : which_(which) {}
  ~Hive() {
    // Only the process that opened the connection may close it; in a forked child it is left
    // alone.
    if (db_ && pid_ == ::getpid()) sqlite3_close_v2(db_);
  }

  std::mutex mutex;  // guards everything below

  // Opens the database when needed (first use, a changed folder, or after a fork).
  LSTATUS EnsureOpenLocked() {
    const std::string folder = RegistryStore::HiveFolder();
    const std::string file = folder + "/" + RegistryStore::HiveFileName(which_);
    // The path is worked out anew on each call, so a change of the environment variables takes
    // effect at the next transaction.
    if (db_ && file == file_ && pid_ == ::getpid()) return ERROR_SUCCESS;
    if (db_ && pid_ == ::getpid()) sqlite3_close_v2(db_);
    db_ = nullptr;  // a connection inherited across fork is abandoned, never used or closed
    if (!MakeFolders(folder)) return ERROR_CANTOPEN;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      // SQLite usually hands out a connection even when opening fails, and it still has to be
      // closed.
      sqlite3_close_v2(db);
      return ERROR_CANTOPEN;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // WAL lets readers of other processes go on while one writes.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // BEGIN IMMEDIATE lets two processes open a new hive at once: the second waits and then finds
    // the tables there. UNIQUE(parent, fold) rules out siblings that differ only in ASCII case.
    // AUTOINCREMENT never reuses an id, so a handle to a deleted key cannot come to mean a newer
    // one.
    const char* schema =
        "BEGIN IMMEDIATE;"
        "CREATE TABLE IF NOT EXISTS reg_key(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
        " name TEXT NOT NULL, fold TEXT NOT NULL, UNIQUE(parent, fold));"
        "CREATE TABLE IF NOT EXISTS reg_value(key INTEGER NOT NULL, name TEXT NOT NULL, fold TEXT NOT NULL,"
        " type INTEGER NOT NULL, data BLOB NOT NULL, seq INTEGER NOT NULL, PRIMARY KEY(key, fold));"
        "COMMIT;";
    if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
      // Closing also drops the transaction that a failed schema script may have left open.
      sqlite3_close_v2(db);
      return ERROR_BADDB;
    }
    // Set only once the schema stands; after a failure db_ is still null and the next call tries
    // again.
    db_ = db;
    file_ = file;
    pid_ = ::getpid();
    return ERROR_SUCCESS;
  }

  // Runs body(db) in one transaction under this hive's lock, the database opened
  // first. A write transaction is committed when body succeeds; any other end
  // rolls back.
  template <class Body>
  LSTATUS Transact(bool write, Body&& body);
  // The same on an existing key: a deleted or unknown key fails before body runs.
  template <class Body>
  LSTATUS TransactOnKey(bool write, RegistryKeyId key, Body&& body);

 private:
  RegistryHive which_;
  sqlite3* db_ = nullptr;
  std::string file_;
  pid_t pid_ = 0;
};

namespace {

// A write transaction: IMMEDIATE takes the write lock up front, so two processes
// never both read-then-write and deadlock on the upgrade.
class Transaction {
 public:
  explicit Transaction(sqlite3* db, bool write) : db_(db) {
    ok_ = sqlite3_exec(db, write ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~Transaction() {
    // Also the normal end of a read transaction, which is never committed.
    if (ok_ && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool ok() const { return ok_; }
  bool Commit() {
    // Set before the attempt because a failed COMMIT is rolled back right here, and the destructor
    // must not do it again. Without that rollback the connection could stay inside the transaction
    // and refuse the next BEGIN.
    done_ = true;
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ||
           (sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr), false);
  }

 private:
  sqlite3* db_;
  bool ok_ = false;
  bool done_ = false;
};

// ERROR_SUCCESS when the key exists (the root always does).
LSTATUS CheckKey(sqlite3* db, RegistryKeyId id) {
  // The root has no row in reg_key, so a look-up would wrongly report it deleted.
  if (id == kRegistryRootKey) return ERROR_SUCCESS;
  Statement st(db, "SELECT 1 FROM reg_key WHERE id=?");
  st.Bind(1, id);
  return st.StepToRow(ERROR_KEY_DELETED);
}

LSTATUS FindChild(sqlite3* db, RegistryKeyId parent, std::string_view name, RegistryKeyId& id) {
  Statement st(db, "SELECT id FROM reg_key WHERE parent=? AND fold=?");
  st.Bind(1, parent).Bind(2, Fold(name));
  if (LSTATUS rs = st.StepToRow(ERROR_FILE_NOT_FOUND); rs != ERROR_SUCCESS) return rs;
  id = st.Int(0);
  return ERROR_SUCCESS;
}

LSTATUS Walk(sqlite3* db, RegistryKeyId parent, std::string_view path, RegistryKeyId& id) {
  LSTATUS st = CheckKey(db, parent);
  if (st != ERROR_SUCCESS) return st;
  id = parent;
  for (std::string_view part : SplitPath(path)) {
    // The parent is passed by value and the result by reference, so id can serve as both while
    // stepping down one level.
    st = FindChild(db, id, part, id);
    if (st != ERROR_SUCCESS) return st;
  }
  return ERROR_SUCCESS;
}

// Collects the key ?1 and all its descendants: if 5 has the child 7 and 7 has the child 9, sub
// holds 5, 7 and 9. It is a prefix for the DELETE statements in DeleteSubtree.
const char* kSubtree =
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT reg_key.id FROM reg_key JOIN sub ON reg_key.parent=sub.id) ";

}  // namespace

template <class Body>
LSTATUS RegistryStore::Hive::Transact(bool write, Body&& body) {
  // The transaction is declared after the lock and so ends before the mutex is released. The mutex
  // is not recursive: body must not call back into the store for the same hive.
  std::scoped_lock lock(mutex);
  if (LSTATUS st = EnsureOpenLocked(); st != ERROR_SUCCESS) return st;
  Transaction tx(db_, write);
  if (!tx.ok()) return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
  // Returning without a commit makes the destructor roll back, so a body that fails halfway leaves
  // no partial change.
  if (LSTATUS st = body(db_); st != ERROR_SUCCESS) return st;
  if (write && !tx.Commit()) return ERROR_CANTWRITE;
  return ERROR_SUCCESS;
}

template <class Body>
LSTATUS RegistryStore::Hive::TransactOnKey(bool write, RegistryKeyId key, Body&& body) {
  // The check runs inside the transaction, so in a write no other process can delete the key
  // between the check and body.
  return Transact(write, [&](sqlite3* db) -> LSTATUS {
    if (LSTATUS st = CheckKey(db, key); st != ERROR_SUCCESS) return st;
    return body(db);
  });
}

RegistryStore& RegistryStore::Instance() {
  static RegistryStore* store = new RegistryStore();  // never destroyed: used until the process ends
  return *store;
}

RegistryStore::RegistryStore() = default;
RegistryStore::~RegistryStore() = default;

// The first variable that is set and not empty wins. QX_REGISTRY_DIR is used as it stands, the
// others get a subfolder, and without HOME the path is relative to the working directory.
std::string RegistryStore::HiveFolder() {
  if (const char* dir = std::getenv("QX_REGISTRY_DIR"); dir && *dir) return dir;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::string(xdg) + "/qunx/registry";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/qunx/registry";
}

std::string RegistryStore::HiveFileName(RegistryHive hive) {
  switch (hive) {
    case RegistryHive::ClassesRoot: return "HKEY_CLASSES_ROOT.db";
    case RegistryHive::CurrentUser: return "HKEY_CURRENT_USER.db";
    case RegistryHive::LocalMachine: return "HKEY_LOCAL_MACHINE.db";
  }
  return "HKEY_UNKNOWN.db";
}

// mutex_ covers only the look-up and creation of the slot. The work itself runs under the hive's
// own mutex, so different hives do not block each other.
RegistryStore::Hive& RegistryStore::HiveOf(RegistryHive hive) {
  std::scoped_lock lock(mutex_);
  auto& slot = hives_[static_cast<int>(hive)];
  if (!slot) slot = std::make_unique<Hive>(hive);
  return *slot;
}

LSTATUS RegistryStore::OpenKey(RegistryHive hive, RegistryKeyId parent, std::string_view path, bool create,
                               RegistryKeyId& id, bool* created) {
  if (created) *created = false;
  // The walk uses a local copy; id is written only after the transaction has succeeded. An empty
  // path leaves it at parent, which opens the same key again.
  RegistryKeyId cur = parent;
  bool made = false;
  // Only a create writes; a plain open reads and commits nothing.
  const LSTATUS result = HiveOf(hive).TransactOnKey(create, parent, [&](sqlite3* db) -> LSTATUS {
    for (std::string_view part : SplitPath(path)) {
      RegistryKeyId next = 0;
      const LSTATUS st = FindChild(db, cur, part, next);
      // Only a missing part is created; a failed read ends the walk. For "A\B" with A present, A
      // is found, B is inserted and made becomes true, so one new part is enough to report the key
      // as created.
      if (st == ERROR_FILE_NOT_FOUND && create) {
        Statement ins(db, "INSERT INTO reg_key(parent, name, fold) VALUES(?,?,?)");
        ins.Bind(1, cur).Bind(2, part).Bind(3, Fold(part));
        if (ins.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
        // The id column is the table's rowid, so this is the new key's id. It belongs to the
        // connection, which the hive's mutex keeps other threads from using in between.
        next = sqlite3_last_insert_rowid(db);
        made = true;
      } else if (st != ERROR_SUCCESS) {
        return st;
      }
      cur = next;
    }
    return ERROR_SUCCESS;
  });
  if (result != ERROR_SUCCESS) return result;
  id = cur;
  if (created) *created = made;
  return ERROR_SUCCESS;
}

LSTATUS RegistryStore::SetValue(RegistryHive hive, RegistryKeyId key, std::string_view name, uint32_t type,
                                std::string_view data) {
  return HiveOf(hive).TransactOnKey(true, key, [&](sqlite3* db) -> LSTATUS {
    // A replaced value keeps its place in the enumeration order.
    Statement up(db, "UPDATE reg_value SET name=?, type=?, data=? WHERE key=? AND fold=?");
    // The name is rewritten as well, so the spelling of the latest set is the one enumerated.
    up.Bind(1, name).Bind(2, int64_t{type}).BindBlob(3, data).Bind(4, key).Bind(5, Fold(name));
    if (up.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
    // SQLite counts matched rows even when the new contents are the same, so 0 means that the
    // value does not exist yet.
    if (sqlite3_changes(db) == 0) {
      // seq is one above the highest in the whole table, or 1 when it is empty. A key's numbers
      // may have gaps, but a new value still sorts last.
      Statement ins(db,
                    "INSERT INTO reg_value(key, name, fold, type, data, seq) "
                    "VALUES(?,?,?,?,?, (SELECT COALESCE(MAX(seq),0)+1 FROM reg_value))");
      ins.Bind(1, key).Bind(2, name).Bind(3, Fold(name)).Bind(4, int64_t{type}).BindBlob(5, data);
      if (ins.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
  });
}

LSTATUS RegistryStore::GetValue(RegistryHive hive, RegistryKeyId key, std::string_view name, uint32_t& type,
                                std::string& data) {
  return HiveOf(hive).TransactOnKey(false, key, [&](sqlite3* db) -> LSTATUS {
    Statement sel(db, "SELECT type, data FROM reg_value WHERE key=? AND fold=?");
    sel.Bind(1, key).Bind(2, Fold(name));
    if (LSTATUS st = sel.StepToRow(ERROR_FILE_NOT_FOUND); st != ERROR_SUCCESS) return st;
    type = static_cast<uint32_t>(sel.Int(0));
    data = sel.Text(1);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegistryStore::DeleteValue(RegistryHive hive, RegistryKeyId key, std::string_view name) {
  return HiveOf(hive).TransactOnKey(true, key, [&](sqlite3* db) -> LSTATUS {
    Statement del(db, "DELETE FROM reg_value WHERE key=? AND fold=?");
    del.Bind(1, key).Bind(2, Fold(name));
    if (del.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
    // Deleting a value that is not there is an error, not a silent success.
    return sqlite3_changes(db) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
  });
}

namespace {

// Values go first: both statements find the subtree through reg_key, so once the keys were gone
// their values could no longer be found. Without includeSelf the key's own row stays, but its
// values are deleted.
LSTATUS DeleteSubtree(sqlite3* db, RegistryKeyId id, bool includeSelf) {
  const std::string values = std::string(kSubtree) + "DELETE FROM reg_value WHERE key IN sub";
  const std::string keys = std::string(kSubtree) + (includeSelf ? "DELETE FROM reg_key WHERE id IN sub"
                                                                : "DELETE FROM reg_key WHERE id IN sub AND id<>?1");
  Statement dv(db, values.c_str());
  dv.Bind(1, id);
  if (dv.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
  Statement dk(db, keys.c_str());
  dk.Bind(1, id);
  if (dk.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegistryStore::DeleteKey(RegistryHive hive, RegistryKeyId parent, std::string_view path, bool tree) {
  if (SplitPath(path).empty()) return ERROR_INVALID_PARAMETER;  // a key never deletes itself this way
  // Plain Transact is enough because Walk checks the parent itself.
  return HiveOf(hive).Transact(true, [&](sqlite3* db) -> LSTATUS {
    RegistryKeyId id = 0;
    if (LSTATUS st = Walk(db, parent, path, id); st != ERROR_SUCCESS) return st;
    if (!tree) {
      Statement kids(db, "SELECT 1 FROM reg_key WHERE parent=? LIMIT 1");
      kids.Bind(1, id);
      const int rc = kids.Step();
      // The test and the delete share one write transaction, so no subkey can be added between
      // them.
      if (rc == SQLITE_ROW) return ERROR_ACCESS_DENIED;
      if (rc != SQLITE_DONE) return ERROR_CANTREAD;
    }
    return DeleteSubtree(db, id, true);
  });
}

LSTATUS RegistryStore::ClearKey(RegistryHive hive, RegistryKeyId key) {
  return HiveOf(hive).TransactOnKey(true, key, [&](sqlite3* db) { return DeleteSubtree(db, key, false); });
}

LSTATUS RegistryStore::EnumKey(RegistryHive hive, RegistryKeyId key, uint32_t index, std::string& name) {
  return HiveOf(hive).TransactOnKey(false, key, [&](sqlite3* db) -> LSTATUS {
    // The index is a position in the current order, not a lasting number. With a, b and c,
    // deleting index 0 and then asking for index 1 gives c and skips b.
    Statement sel(db, "SELECT name FROM reg_key WHERE parent=? ORDER BY fold LIMIT 1 OFFSET ?");
    sel.Bind(1, key).Bind(2, int64_t{index});
    if (LSTATUS st = sel.StepToRow(ERROR_NO_MORE_ITEMS); st != ERROR_SUCCESS) return st;
    name = sel.Text(0);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegistryStore::EnumValue(RegistryHive hive, RegistryKeyId key, uint32_t index, std::string& name,
                                 uint32_t& type, std::string& data) {
  return HiveOf(hive).TransactOnKey(false, key, [&](sqlite3* db) -> LSTATUS {
    // Values come in the order they were first set, unlike keys, which are sorted by folded name.
    Statement sel(db, "SELECT name, type, data FROM reg_value WHERE key=? ORDER BY seq LIMIT 1 OFFSET ?");
    sel.Bind(1, key).Bind(2, int64_t{index});
    if (LSTATUS st = sel.StepToRow(ERROR_NO_MORE_ITEMS); st != ERROR_SUCCESS) return st;
    name = sel.Text(0);
    type = static_cast<uint32_t>(sel.Int(1));
    data = sel.Text(2);
    return ERROR_SUCCESS;
  });
}

}  // namespace platform
