// The real game started on a data folder whose preference key was damaged between two starts: the
// guest is not replaced, the player is told, and the key put back brings the guest and its balance.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_fixture.h"

namespace {

// Starts the game several times on one data folder, changing key files, modes or leftovers between
// starts, and compares what each start reports with what is on disk. Summary runs the game and
// returns its report, WalletUsers counts the accounts in the wallet's database, and Told looks for
// the text below among the reported messages. The key test depends on its order: a first start
// makes the guest and spends, a second runs on the damaged key, a third on the key put back.
constexpr const char* kToldText =
    "Your wallet account cannot be opened: its key file prefs.key is missing or damaged.";

// Standard error is dropped, and the report is the last line of output that is not blank. No pipe
// or no output gives a null value, and a line that is not JSON gives a discarded one without
// throwing, so callers test is_object() first.
nlohmann::json Summary(const std::string& args, const std::filesystem::path& data) {
    const std::string command = std::string(TRUNDLO_EXE) + " --headless --autoplay --summary --data '" +
                                data.string() + "' " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    std::array<char, 8192> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    pclose(pipe);
    const auto end = out.find_last_not_of('\n');
    if (end == std::string::npos) return {};
    // For the output hi, newline, {}, newline, the search goes back from the closing brace at
    // index 4 to the newline at 2, so parsing starts at 3.
    const auto start = out.rfind('\n', end);
    return nlohmann::json::parse(out.substr(start == std::string::npos ? 0 : start + 1), nullptr, false);
}

std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Users the local wallet knows, guests included.
int WalletUsers(const std::filesystem::path& data) {
    sqlite3* db = nullptr;
    int count = -1;
    // Read-only mode does not create a missing database, so counting cannot make one; a failed
    // open or query leaves the count at -1.
    if (sqlite3_open_v2((data / "wallet" / "wallet.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM users", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
}

// Only the start of a message has to match, so more may follow the text. A summary without a list
// of messages counts as not told.
bool Told(const nlohmann::json& summary) {
    if (!summary.is_object() || !summary["messages"].is_array()) return false;
    for (const auto& m : summary["messages"])
        if (m.get<std::string>().rfind(kToldText, 0) == 0) return true;
    return false;
}

struct Damage {
    const char* name;
    bool remove;
    std::string bytes;
};

TEST(DamagedKeyTest, TheOldGuestComesBackWithItsZinnetsOnceTheKeyIsPutBack) {
    // The real key is 32 bytes long, as checked below, so the last case has the right length and
    // only wrong content, while the first has 16 bytes. The deleted case does not use its bytes.
    const std::vector<Damage> damages{{"truncated", false, "0123456789abcdef"},
                                      {"empty", false, ""},
                                      {"deleted", true, ""},
                                      {"random", false, std::string(32, '\x3c')}};
    TestSupport::TempDir root;
    struct Result {
        nlohmann::json first, damaged, restored;
        int usersFirst = 0, usersDamaged = 0, usersRestored = 0;
        std::string keyBefore, keyRestored;
    };
    std::vector<Result> results(damages.size());
    std::vector<std::thread> runs;
    // Each thread takes its own copy of i, writes only its own slot and uses its own folder, and
    // the results vector is not resized meanwhile, which is why there is no lock.
    for (std::size_t i = 0; i < damages.size(); ++i)
        runs.emplace_back([&, i] {
            const auto data = root.Path() / std::to_string(i);
            const auto keyFile = data / "prefs.key";
            Result& r = results[i];
            // The purchase moves the balance off the grant, so a new guest could not pass for the
            // old one when the balances are compared at the end.
            r.first = Summary("--skill 0 --max-frames 60 --seed 2 --shop removeads", data);
            r.usersFirst = WalletUsers(data);
            r.keyBefore = ReadBytes(keyFile);
            if (damages[i].remove) {
                std::filesystem::remove(keyFile);
            } else {
                std::ofstream out(keyFile, std::ios::binary | std::ios::trunc);
                out << damages[i].bytes;
            }
            r.damaged = Summary("--skill 0 --max-frames 60 --seed 2", data);
            r.usersDamaged = WalletUsers(data);
            {
                // The inner block closes the stream, so the key is written out before the game
                // starts again.
                std::ofstream out(keyFile, std::ios::binary | std::ios::trunc);
                out << r.keyBefore;
            }
            r.restored = Summary("--skill 0 --max-frames 60 --seed 2", data);
            r.usersRestored = WalletUsers(data);
            r.keyRestored = ReadBytes(keyFile);
        });
    for (auto& run : runs) run.join();

    for (std::size_t i = 0; i < damages.size(); ++i) {
        SCOPED_TRACE(damages[i].name);
        const Result& r = results[i];
        ASSERT_TRUE(r.first.is_object() && r.damaged.is_object() && r.restored.is_object());
        ASSERT_EQ(r.first["purchases"][0]["status"], "Success") << "the first start spends some of the grant";
        ASSERT_NE(r.first["balance_after"], r.first["balance_before"]);
        ASSERT_EQ(r.keyBefore.size(), 32u);
        EXPECT_FALSE(Told(r.first));

        EXPECT_TRUE(Told(r.damaged)) << r.damaged["messages"].dump();
        EXPECT_TRUE(r.damaged["balance_before"].is_null()) << "no wallet session without the key";
        EXPECT_EQ(r.usersDamaged, r.usersFirst) << "no second guest";

        EXPECT_FALSE(Told(r.restored));
        EXPECT_EQ(r.restored["balance_before"], r.first["balance_after"]) << "the same guest, its Zinnets";
        EXPECT_EQ(r.usersRestored, r.usersFirst);
        EXPECT_EQ(r.keyRestored, r.keyBefore) << "the key put back is not replaced";
    }
}

TEST(DamagedKeyTest, ASharedFolderGivenAsDataKeepsItsModeAndTheFilesInItArePrivate) {
    TestSupport::TempDir root;
    const auto shared = root.Path() / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    // The mode given to mkdir is cut by the umask, so the wide mode with its sticky bit is set by
    // a separate call.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    // A real-money purchase, so the store's key is made too.
    const nlohmann::json s =
        Summary("--skill 0 --max-frames 60 --seed 2 --shop com.calvora.trundlo.smallzinnets", shared);
    ASSERT_TRUE(s.is_object());
    struct stat st {};
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 01777u);
    for (const char* secret : {"prefs.db", "prefs.key", "store/store_key.pem", "wallet/wallet-config.json"}) {
        ASSERT_EQ(::stat((shared / secret).c_str(), &st), 0) << secret;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << secret;
    }
    for (const char* made : {"store", "wallet"}) {
        ASSERT_EQ(::stat((shared / made).c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
    }

    // A start killed in the middle of writing its secrets, and secrets opened up by hand.
    const std::vector<std::filesystem::path> leftovers{shared / "prefs.key.tmp.0a1b2c",
                                                       shared / "store/store_key.pem.tmp.0a1b2c",
                                                       shared / "wallet/wallet-config.json.tmp.0a1b2c"};
    for (const auto& leftover : leftovers) std::ofstream(leftover) << "credentials";
    // The key is read before its mode is loosened, so the last check can tell a tightened file
    // from a newly made one.
    const std::string storeKey = ReadBytes(shared / "store/store_key.pem");
    ASSERT_EQ(::chmod((shared / "store/store_key.pem").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((shared / "wallet/wallet-config.json").c_str(), 0604), 0);
    const nlohmann::json again = Summary("--skill 0 --max-frames 60 --seed 2", shared);
    ASSERT_TRUE(again.is_object());
    EXPECT_EQ(again["balance_before"], s["balance_after"]);
    for (const auto& leftover : leftovers) EXPECT_FALSE(std::filesystem::exists(leftover)) << leftover;
    for (const char* secret : {"store/store_key.pem", "wallet/wallet-config.json"}) {
        ASSERT_EQ(::stat((shared / secret).c_str(), &st), 0) << secret;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << secret;
    }
    EXPECT_EQ(ReadBytes(shared / "store/store_key.pem"), storeKey);
}

}  // namespace
