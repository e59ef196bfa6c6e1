// A database opened as a file from outside is: every statement ends at its
// bound, and the file's own triggers and views do not run.
#include "orvell_records/sqlite.h"

#include <gtest/gtest.h>

#include "orvell_testing/files.h"

namespace {

namespace sqlite = orvell_records::sqlite;

constexpr const char* kEndless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n";

TEST(SqliteDatabase, AStatementEndsAtItsBoundAndTheNextHasItsOwn) {
    orvell_testing::TempDir d;
    sqlite::Database db;
    ASSERT_EQ(db.open(d / "x.sqlite", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, sqlite::kLookUpSteps), SQLITE_OK);
    EXPECT_FALSE(db.stopped());
    sqlite::Statement endless(db.get(), kEndless);
    ASSERT_TRUE(endless.ok());
    EXPECT_EQ(endless.step(), SQLITE_INTERRUPT);
    EXPECT_TRUE(db.stopped());
    EXPECT_TRUE(sqlite::is_damage(SQLITE_INTERRUPT));
    // A statement well within the bound, after one that ran to it, runs.
    sqlite::Statement count(db.get(),
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
                            " SELECT count(*) FROM n");
    ASSERT_EQ(count.step(), SQLITE_ROW);
    EXPECT_EQ(count.integer(0), 10000);
    // So does sqlite3_exec's, each of its statements from its own start.
    EXPECT_EQ(sqlite::exec(db.get(), "CREATE TABLE t(x); INSERT INTO t VALUES(1)"), SQLITE_OK);
    EXPECT_EQ(sqlite::exec(db.get(), (std::string("INSERT INTO t ") + kEndless).c_str()), SQLITE_INTERRUPT);
}

TEST(SqliteDatabase, TheFilesTriggersAndViewsDoNotRun) {
    orvell_testing::TempDir d;
    const auto path = d / "planted.sqlite";
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite::exec(raw,
                               "CREATE TABLE books(x); CREATE TABLE log(x);"
                               "CREATE TRIGGER noted AFTER INSERT ON books BEGIN INSERT INTO log VALUES(new.x); END;"
                               "CREATE VIEW listed AS SELECT x FROM books;"),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    sqlite::Database db;
    ASSERT_EQ(db.open(path, SQLITE_OPEN_READWRITE, sqlite::kLookUpSteps), SQLITE_OK);
    ASSERT_EQ(sqlite::exec(db.get(), "INSERT INTO books VALUES(1)"), SQLITE_OK);
    sqlite::Statement logged(db.get(), "SELECT count(*) FROM log");
    ASSERT_EQ(logged.step(), SQLITE_ROW);
    EXPECT_EQ(logged.integer(0), 0) << "the file's trigger ran";
    EXPECT_FALSE(sqlite::Statement(db.get(), "SELECT x FROM listed").ok()) << "the file's view was read";
    // Nor may a statement write the schema, as defensive mode keeps it.
    EXPECT_NE(sqlite::exec(db.get(), "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = ''"), SQLITE_OK);
}

}  // namespace
