#pragma once
// A live engine with the local backend on a real SQLite file in the test's data folder. Requests go
// through the client interface and are answered by stepping whole frames.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "services/backend/local_backend.h"
#include "support/engine_fixture.h"

namespace BackendTesting {

namespace B = Engine::Backend;

// Frames a request may take before the test gives up on it.
inline constexpr int kAnswerFrames = 10;
inline constexpr const char* kTitle = "TRUNDLO-TEST";

template <class Result>
struct Answer {
    std::optional<Result> result;
    std::optional<B::BackendError> error;
    int answers = 0;

    bool Ok() const { return result.has_value(); }
    const Result& Value() const { return *result; }
};

class BackendTest : public TestSupport::EngineTest {
protected:
    BackendTest();

    // Starts the backend with these settings (data folder and clock filled in when left empty).
    Calvora::Services::LocalBackend& StartBackend(Calvora::Services::LocalBackendSettings settings);
    // A new process on the same data folder, with the backend started as before and no session.
    void RestartProcess();
    // Writes a catalog file into the test folder and returns its path.
    std::filesystem::path WriteCatalog(const std::string& name, const std::string& json) const;
    // The small catalog most tests sell from.
    std::filesystem::path FixtureCatalog() const;

    B::Client& client() { return *B::DefaultClient(); }
    Calvora::Services::LocalBackend& backend() { return *backend_; }

    // Sends a request, checks it is not answered inside the call, then steps until it is answered
    // and one frame more, checking it is answered exactly once.
    template <class Request, class Result>
    Answer<Result> Ask(void (B::Client::*operation)(const Request&, B::ResultCallback<Result>,
                                                    B::ErrorCallback),
                       const Request& request) {
        auto answer = std::make_shared<Answer<Result>>();
        (client().*operation)(
            request,
            [answer](const Result& r) {
                answer->result = r;
                ++answer->answers;
            },
            [answer](const B::BackendError& e) {
                answer->error = e;
                ++answer->answers;
            });
        EXPECT_EQ(answer->answers, 0) << "answered inside the call";
        EXPECT_TRUE(runtime().StepUntil([&] { return answer->answers > 0; }, kAnswerFrames))
            << "never answered";
        runtime().Step();
        EXPECT_EQ(answer->answers, 1);
        return *answer;
    }

    // Signs in with a custom id, creating the player; returns the player id.
    std::string SignIn(const std::string& customId);

    // Checks an error answer: its code, its short text and a report that names the operation.
    static void ExpectError(const std::optional<B::BackendError>& error, B::ErrorCode code,
                            const std::string& operation) {
        ASSERT_TRUE(error.has_value()) << operation << " succeeded";
        EXPECT_EQ(error->code, code) << error->report;
        EXPECT_FALSE(error->message.empty());
        EXPECT_NE(error->report.find(operation), std::string::npos) << error->report;
        EXPECT_NE(error->report.find(error->message), std::string::npos) << error->report;
        EXPECT_GT(error->report.size(), error->message.size());
    }
    template <class Result>
    static void ExpectError(const Answer<Result>& answer, B::ErrorCode code, const std::string& operation) {
        EXPECT_FALSE(answer.result.has_value());
        ExpectError(answer.error, code, operation);
    }

    std::int64_t now_ = 1'700'000'000;
    Calvora::Services::LocalBackendSettings settings_;
    Calvora::Services::LocalBackend* backend_ = nullptr;
};

}  // namespace BackendTesting
