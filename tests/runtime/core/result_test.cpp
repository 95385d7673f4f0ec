// The result type: a value or the failure (its text, or a structured error), never both, and a failure
// cannot pass for a value.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/result.h"

namespace {

using Engine::Fail;
using Engine::Result;

// Takes Result and Status through both outcomes: a success made straight from a value, and a
// failure made with Fail. ParseDigit can return either, so '7' gives '7' - '0' = 7 and 'x' gives
// the failure text. The tests check the outcome before reading the value or the error.
Result<int> ParseDigit(char c) {
    if (c < '0' || c > '9') return Fail(std::string("not a digit: ") + c);
    return c - '0';
}

TEST(Result, CarriesAValueOrTheFailureText) {
    const Result<int> seven = ParseDigit('7');
    ASSERT_TRUE(seven);
    EXPECT_EQ(*seven, 7);
    EXPECT_EQ(seven.value(), 7);

    const Result<int> bad = ParseDigit('x');
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "not a digit: x");
    EXPECT_EQ(bad.value_or(-1), -1);
    // Asking a failure for its value throws, while value_or above falls back to the number it is
    // given.
    EXPECT_THROW((void)bad.value(), Engine::BadResultAccess);
}

TEST(Result, AStringValueIsNotMistakenForAFailure) {
    const Result<std::string> name = std::string("ann");
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "ann");
    // Value and failure text are both strings here, so only the Fail wrapper tells them apart.
    const Result<std::string> none = Fail("no name");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "no name");
}

TEST(Result, HoldsMoveOnlyValuesAndNothingAtAll) {
    Result<std::unique_ptr<int>> owned = std::make_unique<int>(3);
    ASSERT_TRUE(owned);
    // The result is moved from, because a unique_ptr can't be copied out of it.
    std::unique_ptr<int> taken = std::move(owned).value();
    EXPECT_EQ(*taken, 3);

    // With no value to carry, a default-made Status means success.
    const Engine::Status ok;
    EXPECT_TRUE(ok);
    const Engine::Status failed = Fail("disk full");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "disk full");
}

// An error that carries more than text, as the backend's does.
struct Refusal {
    int code = 0;
    std::string detail;
};

TEST(Result, CarriesAStructuredErrorWhole) {
    const Result<std::string, Refusal> refused = Fail(Refusal{7, "too late"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, 7);
    EXPECT_EQ(refused.error().detail, "too late");
    EXPECT_THROW((void)refused.value(), Engine::BadResultAccess);
    const Result<std::string, Refusal> granted = std::string("ok");
    ASSERT_TRUE(granted);
    EXPECT_EQ(*granted, "ok");

    const Result<void, Refusal> passed;
    EXPECT_TRUE(passed);
    const Result<void, Refusal> stopped = Fail(Refusal{3, ""});
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().code, 3);
}

}  // namespace
