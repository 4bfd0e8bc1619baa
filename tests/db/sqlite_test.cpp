/*
 * Exercises the SQLite wrapper against real databases, mostly in memory: typed reads, binding,
 * error texts, transactions and the online backup. Failures come back as Result values, so tests
 * compare messages instead of catching exceptions. Statements are prepared from a Connection,
 * bound by parameter number and then run or read through a row callback. Files on disk appear only
 * where a path or WAL mode matters.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "db/sqlite.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;
using namespace tavio::db;

namespace {

// Each call opens a separate private database that lives only as long as its connection, so tests
// share no state.
Connection memory_db() {
    auto c = Connection::open_in_memory();
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
}

// One row holding one value of each storage class.
Connection typed_row_db() {
    Connection c = memory_db();
    EXPECT_TRUE(c.execute_batch("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n INTEGER);"
                                "INSERT INTO t VALUES (42, 1.5, 'héllo', x'00ff', NULL);"));
    return c;
}

// Prepares a fresh statement for each read. The column number goes to get unchecked, so a test can
// also ask for a column that does not exist.
template <class T>
Result<T> read(Connection& c, int column) {
    auto st = c.prepare("SELECT i, r, s, b, n FROM t");
    if (!st) return fail(st.error());
    return st->one([&](const Row& r) { return r.get<T>(column); });
}

}  // namespace

TEST(Sqlite, TypedReadsFollowStrictRules) {
    Connection c = typed_row_db();

    EXPECT_EQ(read<std::int64_t>(c, 0).value(), 42);
    EXPECT_EQ(read<int>(c, 0).value(), 42);
    EXPECT_EQ(read<bool>(c, 0).value(), true);
    EXPECT_EQ(read<double>(c, 0).value(), 42.0);  // an integer widens to a real
    EXPECT_EQ(read<double>(c, 1).value(), 1.5);
    EXPECT_EQ(read<std::string>(c, 2).value(), "héllo");
    EXPECT_EQ(read<Blob>(c, 3).value(), (Blob{0x00, 0xff}));
    EXPECT_EQ(read<std::optional<std::int64_t>>(c, 4).value(), std::nullopt);
    EXPECT_EQ(read<std::optional<std::string>>(c, 2).value(), std::optional<std::string>("héllo"));

    // SQLite would convert between these types itself, so the wrapper has to refuse a mismatch. An
    // optional admits NULL and nothing else: text read as an optional integer is still an error.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {read<std::int64_t>(c, 1).error().message, "Invalid column type Real at index: 1, name: r"},
        {read<std::string>(c, 0).error().message, "Invalid column type Integer at index: 0, name: i"},
        {read<std::int64_t>(c, 2).error().message, "Invalid column type Text at index: 2, name: s"},
        {read<std::string>(c, 3).error().message, "Invalid column type Blob at index: 3, name: b"},
        {read<std::int64_t>(c, 4).error().message, "Invalid column type Null at index: 4, name: n"},
        {read<std::optional<std::int64_t>>(c, 2).error().message, "Invalid column type Text at index: 2, name: s"},
        {read<std::int64_t>(c, 9).error().message, "Invalid column index: 9"},
    };
    for (const auto& [got, want] : refused) EXPECT_EQ(got, want);

    // 2 to the power 40 fits the 64-bit column but not an int. Cutting it to 32 bits would give 0,
    // so the read must fail instead.
    ASSERT_TRUE(c.execute("UPDATE t SET i = ?1", std::int64_t{1} << 40));
    EXPECT_EQ(read<int>(c, 0).error().message, "Integer 1099511627776 out of range at index 0");
}

TEST(Sqlite, SingleRowReadsTellNoRowsApart) {
    Connection c = memory_db();
    ASSERT_TRUE(c.execute_batch("CREATE TABLE t (k TEXT PRIMARY KEY, v INTEGER)"));
    // execute returns the number of rows changed.
    ASSERT_EQ(c.execute("INSERT INTO t (k, v) VALUES (?1, ?2)", "a", 1).value(), 1);

    // query_value treats a missing row as an error, which is_no_rows can recognise;
    // query_optional_value turns the same case into an empty optional.
    auto missing = c.query_value<std::int64_t>("SELECT v FROM t WHERE k = ?1", "zzz");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_object_text(), R"({"message":"Query returned no rows","type":"database"})");
    EXPECT_TRUE(is_no_rows(missing.error()));

    EXPECT_EQ(c.query_optional_value<std::int64_t>("SELECT v FROM t WHERE k = ?1", "zzz").value(), std::nullopt);
    EXPECT_EQ(c.query_optional_value<std::int64_t>("SELECT v FROM t WHERE k = ?1", "a").value(), 1);

    // A statement is reusable after every kind of read.
    auto st = c.prepare("SELECT v FROM t WHERE k = ?1").value();
    // The key without a row sits between two hits, so the statement must be reset after a read
    // that found something and after one that did not. SQLite refuses to bind to a statement that
    // is still mid-run.
    for (const char* key : {"a", "zzz", "a"}) {
        st.bind(1, key);
        auto v = st.optional([](const Row& r) { return r.get<std::int64_t>(0); });
        ASSERT_TRUE(v);
        EXPECT_EQ(v->has_value(), std::string(key) == "a");
    }
}

TEST(Sqlite, BindsEveryKindOfValueByNumber) {
    Connection c = memory_db();
    // Columns declared without a type do not convert what they are given, so typeof later shows
    // the storage class that bind chose.
    ASSERT_TRUE(c.execute_batch("CREATE TABLE t (a, b, c, d, e, f, g)"));
    auto st = c.prepare("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)").value();
    // Bound out of order on purpose: the number decides, not the call order.
    st.bind(7, Blob{}).bind(1, 7).bind(2, -2.25).bind(3, std::string("x'y")).bind(4, std::nullopt);
    // A filled optional binds as its value, and a bool is stored as an integer.
    st.bind(5, std::optional<std::int64_t>(9)).bind(6, true);
    ASSERT_EQ(st.run().value(), 1);

    auto types = c.prepare("SELECT typeof(a), typeof(b), typeof(c), typeof(d), typeof(e), typeof(f), typeof(g) FROM t")
                     .value()
                     .one([](const Row& r) -> Result<std::string> {
                         std::string out;
                         // A space follows each name, which is why the expected text ends in one.
                         for (int i = 0; i < 7; ++i) out += TRY(r.get<std::string>(i)) + " ";
                         return out;
                     });
    EXPECT_EQ(types.value(), "integer real text null integer integer blob ");

    // A failed bind is reported when the statement runs, with SQLite's text.
    auto bad = c.prepare("SELECT ?1").value();
    // The statement has a single parameter, so number 5 does not exist. bind returns the statement
    // for chaining, which leaves run to report the error.
    bad.bind(5, 1);
    EXPECT_EQ(bad.run().error().message, "column index out of range");
}

TEST(Sqlite, FailuresCarrySqliteText) {
    Connection c = memory_db();
    ASSERT_TRUE(c.execute_batch("CREATE TABLE t (k TEXT PRIMARY KEY)"));
    ASSERT_TRUE(c.execute("INSERT INTO t VALUES (?1)", "a"));

    auto dup = c.execute("INSERT INTO t VALUES (?1)", "a");
    EXPECT_EQ(dup.error().message, "UNIQUE constraint failed: t.k");
    // The code belongs to the connection's latest failure, so it is read before another call on c
    // can replace it.
    EXPECT_EQ(c.extended_error_code(), SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_EQ(c.prepare("SELEC 1").error().message, "near \"SELEC\": syntax error");
    // A second statement is refused and not silently ignored, while a closing semicolon followed
    // by blanks is accepted.
    EXPECT_EQ(c.prepare("SELECT 1; SELECT 2").error().message, "Multiple statements provided");
    EXPECT_TRUE(c.prepare("SELECT 1;  \n").has_value());

    // A failure without a message from SQLite (no connection to ask) names the code instead.
    EXPECT_EQ(detail::error_from(nullptr, SQLITE_BUSY).message, "Error code 5: database is locked");

    test::TempDir dir;
    // Opening creates a missing database file, as the backup test relies on, but not the
    // directories above it.
    auto missing = Connection::open(dir.path() / "no" / "such" / "dir.db");
    EXPECT_EQ(missing.error().message, "unable to open database file");
}

TEST(Sqlite, TransactionsCommitOrRollBack) {
    Connection c = memory_db();
    ASSERT_TRUE(c.execute_batch("CREATE TABLE t (v INTEGER CHECK (v > 0))"));
    auto count = [&] { return c.query_value<std::int64_t>("SELECT count(*) FROM t").value(); };

    {
        // The transaction belongs to the connection, so statements run on c take part in it while
        // tx is alive.
        auto tx = Transaction::begin(c).value();
        ASSERT_TRUE(c.execute("INSERT INTO t VALUES (1)"));
        // Dropped without commit: rolled back.
    }
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(c.in_transaction());

    // On success the helper commits and passes on the callback's value, here the new row's id.
    auto ok = in_transaction(c, [](Connection& cc) -> Result<std::int64_t> {
        TRY(cc.execute("INSERT INTO t VALUES (1)"));
        return cc.last_insert_rowid();
    });
    EXPECT_EQ(ok.value(), 1);
    EXPECT_EQ(count(), 1);

    auto bad = in_transaction(c, [](Connection& cc) -> Result<void> {
        TRY(cc.execute("INSERT INTO t VALUES (2)"));
        TRY(cc.execute("INSERT INTO t VALUES (0)"));  // the CHECK fails: the first insert goes too
        return {};
    });
    // The caller gets the error that stopped the callback; the rollback does not replace it.
    EXPECT_EQ(bad.error().message, "CHECK constraint failed: v > 0");
    EXPECT_EQ(count(), 1);
    EXPECT_FALSE(c.in_transaction());

    // An exception takes a different way out than a returned error. It must still roll back, and
    // then reach the caller with its type intact.
    EXPECT_THROW(
        (void)in_transaction(c, [](Connection& cc) -> Result<void> {
            (void)cc.execute("INSERT INTO t VALUES (3)");
            throw std::runtime_error("bug");
        }),
        std::runtime_error);
    EXPECT_EQ(count(), 1);
    EXPECT_FALSE(c.in_transaction());
}

TEST(Sqlite, OnlineBackupCopiesAWholeDatabase) {
    test::TempDir dir;
    auto src = Connection::open(dir.path() / "src.db").value();
    // In WAL mode committed rows may still be outside the main file. The backup reads through the
    // connection and so includes them, which copying the file alone might not.
    ASSERT_TRUE(src.execute_batch("PRAGMA journal_mode=WAL; CREATE TABLE t (v TEXT);"
                                  "INSERT INTO t VALUES ('one'), ('two');"));
    auto dest = Connection::open(dir.path() / "copy.db").value();
    // The target starts with a table of its own to show what happens to existing content.
    ASSERT_TRUE(dest.execute_batch("CREATE TABLE old (x); INSERT INTO old VALUES (1);"));

    ASSERT_TRUE(backup_database(src, dest));
    EXPECT_EQ(dest.query_value<std::int64_t>("SELECT count(*) FROM t").value(), 2);
    EXPECT_FALSE(dest.prepare("SELECT * FROM old").has_value());  // replaced, not merged

    // Into memory and back: the way a connection can be parked while its file is replaced.
    auto mem = Connection::open_in_memory().value();
    ASSERT_TRUE(backup_database(src, mem));
    EXPECT_EQ(mem.query_value<std::string>("SELECT v FROM t ORDER BY v LIMIT 1").value(), "one");
}
