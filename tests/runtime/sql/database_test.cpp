// The SQLite layer against a real file: failures throw with SQLite's reason, transactions are all
// or nothing, and the file is private from the start.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <stdexcept>

#include "runtime/sql/database.h"
#include "support/engine_fixture.h"

namespace {

using Engine::Sql::Database;
using Engine::Sql::Error;
using Engine::Sql::Transaction;

// Runs statements and transactions against a new database file in a temporary directory and checks
// the rows that remain. Each test starts with an empty coins table, whose CHECK on the amount
// gives the tests a dependable way to make a statement fail midway. Results are read back through
// the same connection.
class SqlTest : public ::testing::Test {
protected:
    SqlTest() : db_(Database::OpenPrivateFile(dir_.Path() / "data.db")) {
        db_.Exec("CREATE TABLE coins (owner TEXT PRIMARY KEY, amount INTEGER NOT NULL CHECK (amount >= 0))");
    }
    // Gives -1 when the owner has no row. The CHECK keeps stored amounts at 0 or more, so the two
    // can't be confused.
    std::int64_t Amount(const std::string& owner) {
        auto read = db_.Prepare("SELECT amount FROM coins WHERE owner = ?");
        read.Bind(1, owner);
        return read.Step() ? read.Int(0) : -1;
    }

    // Must be declared before db_: the directory has to exist when the file is opened, and the
    // connection closes before the directory object is destroyed.
    TestSupport::TempDir dir_;
    Database db_;
};

TEST_F(SqlTest, RowsRoundTripWithTextIntegersAndNull) {
    db_.Exec("CREATE TABLE notes (id INTEGER, text TEXT)");
    // Parameters count from 1, while columns below count from 0. The explicit length 3 keeps the
    // zero byte; the bare literal would end after the a.
    db_.Prepare("INSERT INTO notes VALUES (?, ?)").Bind(1, 7).Bind(2, std::string("a\0b", 3)).Run();
    // An empty text is stored as NULL here, and 1 << 40 would not survive a 32-bit path.
    db_.Prepare("INSERT INTO notes VALUES (?, ?)").Bind(1, std::int64_t{1} << 40).BindOrNull(2, "").Run();
    auto rows = db_.Prepare("SELECT id, text FROM notes ORDER BY id");
    ASSERT_TRUE(rows.Step());
    EXPECT_EQ(rows.Int(0), 7);
    EXPECT_EQ(rows.Text(1), std::string("a\0b", 3));
    ASSERT_TRUE(rows.Step());
    EXPECT_EQ(rows.Int(0), std::int64_t{1} << 40);
    EXPECT_TRUE(rows.IsNull(1));
    EXPECT_FALSE(rows.Step());
}

TEST_F(SqlTest, EveryKindOfFailureThrowsWithTheReason) {
    try {
        (void)db_.Prepare("SELECT amount FROM nowhere");
        FAIL() << "prepare of a missing table did not throw";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("no such table: nowhere"), std::string::npos) << e.what();
        EXPECT_EQ(e.Code(), SQLITE_ERROR);
    }
    auto insert = db_.Prepare("INSERT INTO coins VALUES (?, ?)");
    // The statement has two parameters. The failed bind leaves it usable, as the next line binds
    // and runs it.
    EXPECT_THROW(insert.Bind(3, 1), Error);  // no such parameter
    insert.Bind(1, "ann").Bind(2, -5);
    try {
        insert.Run();
        FAIL() << "a broken CHECK did not throw";
    } catch (const Error& e) {
        // The low byte is the primary result code. An extended code such as
        // SQLITE_CONSTRAINT_CHECK, 275, is 19 + 256 and masks down to 19.
        EXPECT_EQ(e.Code() & 0xff, SQLITE_CONSTRAINT);
    }
    EXPECT_THROW(db_.Exec("NOT SQL"), Error);
    // The missing parent directory is not created.
    EXPECT_THROW(Database::OpenPrivateFile(dir_.Path() / "missing" / "data.db"), Error);
}

TEST_F(SqlTest, ATransactionKeepsAllOrNothing) {
    {
        Transaction tx(db_);
        db_.Prepare("INSERT INTO coins VALUES ('ann', 10)").Run();
        tx.Commit();
    }
    EXPECT_EQ(Amount("ann"), 10);
    try {
        // The second insert breaks the CHECK, so unwinding destroys tx before the handler runs and
        // the pending 10 - 4 = 6 is rolled back.
        Transaction tx(db_);
        db_.Prepare("UPDATE coins SET amount = amount - 4 WHERE owner = 'ann'").Run();
        db_.Prepare("INSERT INTO coins VALUES ('bob', -4)").Run();  // throws: the debit must not stay
        tx.Commit();
    } catch (const Error&) {
    }
    EXPECT_EQ(Amount("ann"), 10);
    EXPECT_EQ(Amount("bob"), -1);
    {
        Transaction tx(db_);
        db_.Prepare("UPDATE coins SET amount = 0 WHERE owner = 'ann'").Run();
        // Proves that the update did reach the row, so the 10 read afterwards comes from a
        // rollback.
        EXPECT_EQ(db_.Changes(), 1);
    }  // left without a commit, as on an early return
    EXPECT_EQ(Amount("ann"), 10);
}

TEST_F(SqlTest, TheFileIsPrivate) {
    struct stat info {};
    ASSERT_EQ(::stat((dir_.Path() / "data.db").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
