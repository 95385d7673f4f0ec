// Seams: the null implementation answers until a provider registers, and each registration puts
// back what was there before it, in whatever order they go.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/seam.h"

namespace {

class Greeter {
public:
    virtual ~Greeter() = default;
    virtual std::string Greet() = 0;
};
class NoGreeter final : public Greeter {
public:
    std::string Greet() override { return ""; }
};
class NamedGreeter final : public Greeter {
public:
    explicit NamedGreeter(std::string name) : name_(std::move(name)) {}
    std::string Greet() override { return name_; }

private:
    std::string name_;
};
using GreeterSeam = Engine::Seam<Greeter, NoGreeter>;

TEST(Seam, TheNullImplementationAnswersUntilAndAfterARegistration) {
    EXPECT_EQ(GreeterSeam::Current().Greet(), "");
    NamedGreeter ann("ann");
    {
        GreeterSeam::Registration registered(ann);
        EXPECT_EQ(GreeterSeam::Current().Greet(), "ann");
    }
    EXPECT_EQ(GreeterSeam::Current().Greet(), "");
}

TEST(Seam, ARegistrationThatGoesPutsBackTheOneBeforeIt) {
    NamedGreeter ann("ann"), bob("bob"), cid("cid");
    std::optional<GreeterSeam::Registration> first, second, third;
    first.emplace(ann);
    second.emplace(bob);
    third.emplace(cid);
    EXPECT_EQ(GreeterSeam::Current().Greet(), "cid");
    third.reset();
    EXPECT_EQ(GreeterSeam::Current().Greet(), "bob");

    // One going out of turn removes only itself: the newer one stays in place.
    third.emplace(cid);
    second.reset();
    EXPECT_EQ(GreeterSeam::Current().Greet(), "cid");
    third.reset();
    EXPECT_EQ(GreeterSeam::Current().Greet(), "ann");
    first.reset();
    EXPECT_EQ(GreeterSeam::Current().Greet(), "");
}

}  // namespace
