// Scene loads with objects kept across them, and preferences that outlive the process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/engine.h"
#include "runtime/preferences.h"
#include "runtime/runtime.h"
#include "support/engine_fixture.h"

namespace {

// Checks what outlives a scene load and what outlives a runtime. Scene tests register builder
// functions by name and load them, either at once with LoadSceneNow or with LoadScene, which waits
// for the end of the next Step; small components and a FrameSystem note what they see on the way,
// partly in static members that outlast the objects. Preference tests write through PlayerPrefs,
// start a new runtime on the same files and look at the values, bytes and modes. The last test
// checks the masking of secrets in log lines.
class SceneSingleton : public Engine::Component {
public:
    static inline SceneSingleton* _instance = nullptr;
    void Awake() override { _instance = this; }
    void OnDestroy() override {
        if (_instance == this) _instance = nullptr;
    }
};

// Has no callbacks; the tests use it only to see whether its object is still alive.
class Keeper : public Engine::Component {
public:
    int loadsSeen = 0;
};

using SceneTest = TestSupport::EngineTest;

TEST_F(SceneTest, AReloadMakesFreshSingletonsWhileKeptObjectsSurvive) {
    runtime().RegisterScene("Game",
                            [] { Engine::CreateObject("controller")->AddComponent<SceneSingleton>(); });
    runtime().RegisterScene("Boot", [] {
        Engine::GameObject* kept = Engine::CreateObject("kept");
        // Marks the object to stay when the scene that made it is replaced, which is why the Ref
        // taken below stays alive through both loads of "Game".
        kept->DontDestroyOnLoad();
        kept->AddComponent<Keeper>();
        // Asked for while Boot is still being built. The load has to wait, so LoadSceneNow returns
        // before any singleton exists.
        Engine::SceneManager::LoadScene("Game");
    });
    runtime().LoadSceneNow("Boot");
    Engine::Ref<Keeper> keeper(Engine::FindObjectOfType<Keeper>());
    ASSERT_TRUE(keeper);
    EXPECT_EQ(SceneSingleton::_instance, nullptr);
    runtime().Step();  // the load requested while booting happens at the end of this frame
    ASSERT_NE(SceneSingleton::_instance, nullptr);
    EXPECT_EQ(Engine::SceneManager::ActiveSceneName(), "Game");
    // The static pointer will move on to the next instance, so a separate Ref is needed to tell
    // that this one is gone.
    Engine::Ref<SceneSingleton> first(SceneSingleton::_instance);

    Engine::SceneManager::LoadScene("Game");
    EXPECT_TRUE(first.IsAlive());  // deferred
    runtime().Step();
    EXPECT_FALSE(first.IsAlive());
    // The first instance is dead by now and clears the pointer as it goes, so a pointer that isn't
    // null belongs to the reloaded scene.
    ASSERT_NE(SceneSingleton::_instance, nullptr);
    EXPECT_TRUE(keeper.IsAlive());
}

// Records, as it is disabled, whether its object is already marked destroyed.
class LeavingWatcher : public Engine::Component {
public:
    // Static because the watchers are gone by the time the test reads it. Both kinds of watcher
    // write to it, so it is cleared before each round.
    static inline std::vector<bool> disabledAsDestroyed;
    void OnDisable() override { disabledAsDestroyed.push_back(gameObject().IsDestroyed()); }
};

// A scene's active objects are disabled as they are destroyed with it, never as if only switched
// off, whether or not an earlier OnDisable switched something on the way.
TEST_F(SceneTest, ObjectsLeavingWithTheirSceneAreDisabledAsDestroyed) {
    class SwitchingWatcher : public Engine::Component {
    public:
        Engine::GameObject* other = nullptr;
        void OnDisable() override {
            LeavingWatcher::disabledAsDestroyed.push_back(gameObject().IsDestroyed());
            // The other object is leaving with the scene too. Were it not yet marked as destroyed,
            // this call would disable it as if only switched off and record false.
            if (other) other->SetActive(false);
        }
    };
    for (const bool switching : {false, true}) {
        SCOPED_TRACE(switching ? "an OnDisable switches another object" : "nothing switches");
        LeavingWatcher::disabledAsDestroyed.clear();
        runtime().RegisterScene("Street", [switching] {
            Engine::GameObject* first = Engine::CreateObject("first");
            Engine::GameObject* second = Engine::CreateObject("second");
            first->AddComponent<SwitchingWatcher>()->other = switching ? second : nullptr;
            Engine::CreateObject("child", first)->AddComponent<LeavingWatcher>();
            second->AddComponent<LeavingWatcher>();
        });
        runtime().RegisterScene("Empty", [] {});
        runtime().LoadSceneNow("Street");
        // Loading a scene with nothing in it makes the objects of "Street" leave.
        runtime().LoadSceneNow("Empty");
        // One entry each for first, its child and second. In the switching round second is
        // switched off early, which must add neither a fourth entry nor a false one.
        EXPECT_EQ(LeavingWatcher::disabledAsDestroyed, (std::vector<bool>{true, true, true}));
    }
}

// What a system sees of the old scene as a load begins and once it is gone.
class SceneWatcher final : public Engine::FrameSystem {
public:
    // The singleton pointer stands for the old scene: Awake sets it and OnDestroy clears it, so
    // null means that the scene's controller is gone or was never made.
    void OnSceneUnloading() override { unloading.push_back(SceneSingleton::_instance != nullptr); }
    void OnSceneUnloaded() override { unloaded.push_back(SceneSingleton::_instance != nullptr); }
    std::vector<bool> unloading, unloaded;
};

TEST_F(SceneTest, SystemsSeeTheOldSceneAsALoadBeginsAndNotOnceItIsGone) {
    runtime().RegisterScene("Game",
                            [] { Engine::CreateObject("controller")->AddComponent<SceneSingleton>(); });
    SceneWatcher watcher;
    runtime().AddSystem(&watcher);
    runtime().LoadSceneNow("Game");
    Engine::SceneManager::LoadScene("Game");
    runtime().Step();
    // The watcher is a local variable, so the runtime has to let go of its address before the test
    // returns.
    runtime().RemoveSystem(&watcher);
    // There were two loads. No singleton existed when the first began, hence false; when the
    // second began, the one from the first load was still there, hence true.
    EXPECT_EQ(watcher.unloading, (std::vector<bool>{false, true}));
    // False for the second load as well, so this call comes after the old singleton's OnDestroy
    // and before the new one's Awake.
    EXPECT_EQ(watcher.unloaded, (std::vector<bool>{false, false}));
}

TEST_F(SceneTest, AnUnknownSceneIsReportedAndNothingIsUnloaded) {
    Engine::LogCapture log;
    Engine::GameObject* o = Engine::CreateObject("stays");
    Engine::Ref<Keeper> keeper(o->AddComponent<Keeper>());
    Engine::SceneManager::LoadScene("Nowhere");
    runtime().Step();
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "Scene 'Nowhere' couldn't be loaded"));
    // Checked after the Step in which a valid load would have replaced the scene, so the failed
    // one has left the current objects alone.
    EXPECT_TRUE(keeper.IsAlive());
}

using PrefsTest = TestSupport::EngineTest;

TEST_F(PrefsTest, ValuesWrittenByOneProcessAreReadByTheNext) {
    Engine::PlayerPrefs::SetInt("trundlo-kms", 42);
    Engine::PlayerPrefs::SetString("name", "Asha");
    Engine::PlayerPrefs::SetString("gone", "x");
    Engine::PlayerPrefs::DeleteKey("gone");
    // Stands in for the next process: a new runtime opens the files the old one left.
    Restart();
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("trundlo-kms"), 42);
    EXPECT_EQ(Engine::PlayerPrefs::GetString("name"), "Asha");
    EXPECT_FALSE(Engine::PlayerPrefs::HasKey("gone"));
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("missing"), 0);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("missing", 7), 7);
    EXPECT_EQ(Engine::PlayerPrefs::GetString("missing", "dflt"), "dflt");
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("name", -1), -1);  // a string is not an integer
}

TEST_F(PrefsTest, ProtectedValuesAreSealedAtRestInPrivateFiles) {
    Engine::PlayerPrefs::Protect("token");
    Engine::PlayerPrefs::SetString("token", "very-secret-token-value");
    // Taken before the restart, while the test is sure to be asking the runtime that wrote the
    // value.
    const auto file = runtime().Prefs().File();
    Restart();
    Engine::PlayerPrefs::Protect("token");
    EXPECT_EQ(Engine::PlayerPrefs::GetString("token"), "very-secret-token-value");

    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searches the raw file, past the API that would unseal the value, so a plain copy anywhere in
    // it fails the test.
    EXPECT_EQ(bytes.find("very-secret-token-value"), std::string::npos);
    // The key file is checked too, since whoever can read both files has what is needed to open
    // the sealed values.
    for (const auto& path : {file, file.parent_path() / Engine::Preferences::kKeyFileName}) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }
    struct stat dir {};
    ASSERT_EQ(::stat(file.parent_path().c_str(), &dir), 0);
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
}

TEST_F(PrefsTest, ACorruptFileIsReportedAndMovedAsideNotOverwritten) {
    const auto file = runtime().Prefs().File();
    // Closed first, so that the text below replaces the file between two runs and not under an
    // open one.
    runtime_.reset();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "this is not a database, but it is someone's data";
    }
    Engine::LogCapture log;
    // Uses the same configuration, so this start meets the spoiled file while the capture is
    // listening.
    runtime_ = std::make_unique<Engine::Runtime>(Config());
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, file.string()));
    int moved = 0;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        // Only the start of the name is compared, as the test doesn't fix what follows the prefix.
        if (entry.path().filename().string().rfind("prefs.db.corrupt-", 0) != 0) continue;
        ++moved;
        std::ifstream in(entry.path());
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, "this is not a database, but it is someone's data");
    }
    EXPECT_EQ(moved, 1);
    // With the bad file out of the way, preferences must work again in the same run.
    Engine::PlayerPrefs::SetInt("after", 1);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("after"), 1);
}

TEST(LogMaskTest, SecretsNeverReachASink) {
    Engine::LogCapture log;
    Engine::Logging::AddSecret("s3cr3t-refresh");
    Engine::Debug::Log("body {\"refresh_token\":\"s3cr3t-refresh\"}");
    // The line was masked when it was logged, so dropping the secret before the check changes
    // nothing in the capture. It also keeps the secret from staying registered for later tests.
    Engine::Logging::RemoveSecret("s3cr3t-refresh");
    ASSERT_EQ(log.Lines().size(), 1u);
    // Only the secret itself is replaced; the field name and the quotes around it stay readable.
    EXPECT_EQ(log.Lines()[0].text, "body {\"refresh_token\":\"***\"}");
}

}  // namespace
