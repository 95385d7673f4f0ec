// The preference key file: damaged or missing keys never replace the values they sealed, secret
// files are written whole and kept private, and a data folder keeps the mode it was given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "platform/engine.h"
#include "runtime/files/private_files.h"
#include "runtime/preferences.h"
#include "support/engine_fixture.h"

namespace {

// Damages, deletes and swaps files in a data folder while no runtime is open, then starts a
// runtime and checks what PlayerPrefs, the log and the file modes say. A typical test restarts
// with two keys marked as protected, sets values, resets runtime_, changes the files on disk and
// restarts. Values whose sealing key is gone are kept aside and come back once the same key bytes
// are in place again. The last two tests work in a temporary folder of their own and call
// PrivateFiles directly.
std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates first, so shorter bytes leave no tail of the old content. An existing file keeps its
// mode.
void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The mask 07777 keeps the sticky bit along with the permissions, which a shared folder's 01777
// needs. A path that can't be examined gives 0, which equals none of the modes expected here.
unsigned Mode(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Searching backwards from position 0 can match only at the start of the name. A prefix that ends
// in a dot, such as "secret.json.", leaves out secret.json itself. The folder must exist, or the
// iterator throws.
std::vector<std::filesystem::path> Beside(const std::filesystem::path& file, const std::string& prefix) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    return found;
}

class PrefsKeyTest : public TestSupport::EngineTest {
protected:
    std::filesystem::path Folder() const { return Config().dataDir; }
    std::filesystem::path KeyFile() const { return Folder() / Engine::Preferences::kKeyFileName; }

    // The marks are made again for each new runtime, before the test reads or sets a value.
    void RestartProtected() {
        Restart();
        Engine::PlayerPrefs::Protect("guest");
        Engine::PlayerPrefs::Protect("firebase");
    }
};

struct Damage {
    const char* name;
    // Does to the key file what happened to it; empty bytes with `remove` deletes it.
    bool remove;
    std::string bytes;
};

TEST_F(PrefsKeyTest, ADamagedKeyKeepsItsValuesAsideUntilItIsPutBack) {
    // As long as a real key, so its length alone can't give this damage away.
    const std::string random32(32, '\x5a');
    const std::vector<Damage> damages{{"truncated", false, "short"},
                                      {"empty", false, ""},
                                      {"deleted", true, ""},
                                      {"random bytes of a key's length", false, random32},
                                      {"random bytes of another length", false, std::string(77, '\x17')}};
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Without an empty folder, the files and values kept aside by the case before would be
        // counted again in this one.
        std::filesystem::remove_all(Folder());
        RestartProtected();
        Engine::PlayerPrefs::SetString("guest", "guest-token-of-asha");
        Engine::PlayerPrefs::SetString("firebase", "firebase-token-of-asha");
        Engine::PlayerPrefs::SetInt("trundlo-kms", 12);
        // Held in memory so that the very same bytes can be put back at the end.
        const std::string key = ReadBytes(KeyFile());
        ASSERT_EQ(key.size(), 32u);

        // The runtime is closed before its file is touched, so that the next start is what meets
        // the damage.
        runtime_.reset();
        if (damage.remove)
            std::filesystem::remove(KeyFile());
        else
            WriteBytes(KeyFile(), damage.bytes);
        {
            // Lives only for this restart, so a line logged by another start can't satisfy the
            // check.
            Engine::LogCapture log;
            RestartProtected();
            EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, KeyFile().string()))
                << "the player's log says so";
        }
        EXPECT_TRUE(Engine::PlayerPrefs::HasValuesKeptAside());
        // A value that can't be opened reads like a missing one: the default comes back, not an
        // error or sealed bytes.
        EXPECT_EQ(Engine::PlayerPrefs::GetString("guest"), "");
        EXPECT_EQ(Engine::PlayerPrefs::GetInt("trundlo-kms"), 12) << "plain values stay in use";
        const auto damaged = Beside(KeyFile(), "prefs.key.damaged-");
        // A deleted key leaves no file to set aside; the other kinds of damage leave exactly one,
        // with its bytes unchanged.
        if (damage.remove) {
            EXPECT_TRUE(damaged.empty());
        } else {
            ASSERT_EQ(damaged.size(), 1u);
            EXPECT_EQ(ReadBytes(damaged[0]), damage.bytes) << "the damaged file is kept, not replaced";
        }
        // What a logout would do meanwhile touches nothing kept aside.
        Engine::PlayerPrefs::DeleteKey("guest");
        Engine::PlayerPrefs::DeleteKey("firebase");
        // A plain restart, so the values must count as kept aside even before any key is marked as
        // protected.
        Restart();
        EXPECT_TRUE(Engine::PlayerPrefs::HasValuesKeptAside()) << "still aside on the next start";

        runtime_.reset();
        WriteBytes(KeyFile(), key);
        {
            Engine::LogCapture log;
            RestartProtected();
            // Two, for guest and firebase; the integer was stored plain and stayed in use
            // throughout.
            EXPECT_TRUE(log.Contains(Engine::LogLevel::Warning, "restored 2 protected values"));
        }
        EXPECT_FALSE(Engine::PlayerPrefs::HasValuesKeptAside());
        EXPECT_EQ(Engine::PlayerPrefs::GetString("guest"), "guest-token-of-asha");
        EXPECT_EQ(Engine::PlayerPrefs::GetString("firebase"), "firebase-token-of-asha");
        // Restoring must go on with the key that was put back, not make another.
        EXPECT_EQ(ReadBytes(KeyFile()), key);
    }
}

TEST_F(PrefsKeyTest, ValuesSealedAfterALossAreKeptWhenTheOldKeyComesBack) {
    RestartProtected();
    Engine::PlayerPrefs::SetString("guest", "old-guest");
    const std::string oldKey = ReadBytes(KeyFile());
    runtime_.reset();
    std::filesystem::remove(KeyFile());
    RestartProtected();
    // A registered sign-in meanwhile seals under a new key, beside the old values.
    Engine::PlayerPrefs::SetString("firebase", "made-meanwhile");
    const std::string newKey = ReadBytes(KeyFile());
    ASSERT_EQ(newKey.size(), 32u);
    // If the two keys were equal, the swaps below would prove nothing.
    ASSERT_NE(newKey, oldKey);
    RestartProtected();
    EXPECT_EQ(Engine::PlayerPrefs::GetString("firebase"), "made-meanwhile");
    EXPECT_TRUE(Engine::PlayerPrefs::HasValuesKeptAside());

    runtime_.reset();
    // Replaces the new key, so the roles change over: guest opens again, while firebase, sealed
    // under the key just overwritten, goes aside. Writing newKey back later turns this round once
    // more.
    WriteBytes(KeyFile(), oldKey);
    RestartProtected();
    EXPECT_EQ(Engine::PlayerPrefs::GetString("guest"), "old-guest");
    EXPECT_EQ(Engine::PlayerPrefs::GetString("firebase"), "") << "the new key's value is now aside";
    runtime_.reset();
    WriteBytes(KeyFile(), newKey);
    RestartProtected();
    EXPECT_EQ(Engine::PlayerPrefs::GetString("firebase"), "made-meanwhile") << "and comes back with its key";
}

TEST_F(PrefsKeyTest, AFreshFolderMakesItsKeyOnlyWhenSomethingIsSealed) {
    Restart();
    // A plain start makes no key file; setting a protected value further down is what creates it.
    EXPECT_FALSE(std::filesystem::exists(KeyFile()));
    EXPECT_FALSE(Engine::PlayerPrefs::HasValuesKeptAside());
    RestartProtected();
    Engine::PlayerPrefs::SetString("guest", "guest-token-of-a-fresh-folder");
    EXPECT_EQ(Mode(KeyFile()), 0600u);
    EXPECT_TRUE(Beside(KeyFile(), "prefs.key.").empty()) << "no temp file is left behind";
}

TEST_F(PrefsKeyTest, LeftoverTempFilesGoAndOpenSecretFilesAreTightened) {
    RestartProtected();
    Engine::PlayerPrefs::SetString("guest", "guest-token-kept");
    runtime_.reset();
    const auto leftover = Folder() / "prefs.key.tmp.1a2b3c";
    // As long as a key, yet it must be deleted and not used: the guest value still opens with the
    // real one.
    WriteBytes(leftover, std::string(32, 'k'));
    ::chmod(KeyFile().c_str(), 0644);
    ::chmod((Folder() / Engine::Preferences::kFileName).c_str(), 0640);
    Engine::LogCapture log;
    RestartProtected();
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_EQ(Mode(KeyFile()), 0600u);
    EXPECT_EQ(Mode(Folder() / Engine::Preferences::kFileName), 0600u);
    // The warning gives the mode that was found, not the one it was changed to, so it has to say
    // 0644 although the file is 0600 by now.
    EXPECT_TRUE(
        log.Contains(Engine::LogLevel::Warning, KeyFile().string() + "' holds secrets but was mode 0644"));
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Warning, "was mode 0640"));
    EXPECT_EQ(Engine::PlayerPrefs::GetString("guest"), "guest-token-kept");
}

TEST(PrivateFilesTest, AnExistingFolderKeepsItsModeAndANewOneIsPrivate) {
    TestSupport::TempDir temp;
    const auto shared = temp.Path() / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    // The mode given to mkdir is cut down by the umask, so chmod sets the exact bits. 01777 is a
    // folder open to everyone with the sticky bit, as /tmp usually is.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    EXPECT_TRUE(Engine::PrivateFiles::MakeFolders(shared));
    EXPECT_EQ(Mode(shared), 01777u);
    {
        // A whole runtime writes its preferences into the shared folder and is closed at the end
        // of the block, before the modes are read.
        Engine::RuntimeConfig config;
        config.dataDir = shared;
        Engine::Runtime runtime(config);
        Engine::PlayerPrefs::SetInt("x", 1);
    }
    EXPECT_EQ(Mode(shared), 01777u) << "preferences in a shared folder leave its mode alone";
    EXPECT_EQ(Mode(shared / Engine::Preferences::kFileName), 0600u);

    // Neither level exists yet, so both have to be made, and the one in between must be as private
    // as the last.
    const auto made = shared / "a" / "b";
    EXPECT_TRUE(Engine::PrivateFiles::MakeFolders(made));
    EXPECT_EQ(Mode(shared / "a"), 0700u);
    EXPECT_EQ(Mode(made), 0700u);
}

TEST(PrivateFilesTest, AWriteReplacesWholeAndAWriteOfANewFileNeverReplaces) {
    TestSupport::TempDir temp;
    const auto file = temp.Path() / "secret.json";
    EXPECT_TRUE(Engine::PrivateFiles::Write(file, "one"));
    EXPECT_TRUE(Engine::PrivateFiles::Write(file, "two"));
    EXPECT_EQ(ReadBytes(file), "two");
    EXPECT_EQ(Mode(file), 0600u);
    // A file that is already there is an outcome, not a failure: the result holds a value and the
    // content stays "two". The missing folder further down is a failure.
    const auto again = Engine::PrivateFiles::WriteNew(file, "three");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, Engine::PrivateFiles::NewFile::AlreadyThere);
    EXPECT_EQ(ReadBytes(file), "two");
    const auto fresh = temp.Path() / "fresh.json";
    const auto made = Engine::PrivateFiles::WriteNew(fresh, "four");
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(*made, Engine::PrivateFiles::NewFile::Written);
    EXPECT_EQ(ReadBytes(fresh), "four");
    EXPECT_EQ(Mode(fresh), 0600u);
    EXPECT_FALSE(Engine::PrivateFiles::WriteNew(temp.Path() / "no-such-folder" / "f", "x"));
    EXPECT_EQ(Beside(file, "secret.json.").size(), 0u) << "no temp file is left behind";
    const Engine::Status nowhere = Engine::PrivateFiles::Write(temp.Path() / "no-such-folder" / "f", "x");
    ASSERT_FALSE(nowhere);
    // The failure text has to contain the path, so that whoever reads it knows which file was
    // meant.
    EXPECT_NE(nowhere.error().find("no-such-folder"), std::string::npos) << nowhere.error();
}

}  // namespace
