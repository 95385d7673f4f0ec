// Deep-link parameters and the deep-link test.
#include <gtest/gtest.h>

#include <random>

#include "support/engine_fixture.h"
#include "wallet/uri_parser.h"

namespace {

using ZinnetsSDK::URIParser;
using Params = std::map<std::string, std::string>;

TEST(URIParser, ParsesQueriesAsTheWalletSendsThem) {
    struct Case {
        const char* url;
        Params expected;
    };
    const Case cases[] = {
        {"com.calvora.trundlo://?code=abc123", {{"code", "abc123"}}},
        {"com.calvora.trundlo://?requestId=r1&txId=t9", {{"requestId", "r1"}, {"txId", "t9"}}},
        {"com.calvora.trundlo://", {}},
        {"", {}},
        // A "&" in the path takes the multi-item branch, with the same one pair.
        {"com.calvora.trundlo://a&b?cancel=true", {{"cancel", "true"}}},
        // Unescaping comes first, so an escaped "&" or "=" splits the value.
        {"x://?error=Declined%20by+user", {{"error", "Declined by user"}}},
        {"x://?a=1%262&b=3", {{"a", "1"}, {"2", ""}, {"b", "3"}}},
        {"x://?a=b=c", {{"a", "b"}}},
        // The query ends at a second "?".
        {"x://?a=1?b=2", {{"a", "1"}}},
        // Choices of this parser: no "=" gives an empty value, empty items and keys are skipped,
        // a repeated key keeps its first value, a malformed escape stays as written.
        {"x://?cancel", {{"cancel", ""}}},
        {"x://?&&a=1&&", {{"a", "1"}}},
        {"x://?=v&a=1", {{"a", "1"}}},
        {"x://?txId=first&txId=second", {{"txId", "first"}}},
        {"x://?a=%zz%4&b=%", {{"a", "%zz%4"}, {"b", "%"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(URIParser::ParseURI(c.url), c.expected) << c.url;
}

TEST(URIParser, NeverFailsOnArbitraryBytes) {
    std::mt19937 random(7);
    const std::string alphabet("?&=%+abc0\xff\x00", 11);  // the NUL byte included
    for (int i = 0; i < 2000; ++i) {
        std::string url;
        for (int n = random() % 40; n > 0; --n) url.push_back(alphabet[random() % alphabet.size()]);
        URIParser::ParseURI(url);
    }
}

TEST(URIParser, UnescapesPercentAndPlus) {
    EXPECT_EQ(URIParser::UrlUnescape("a+b%2Fc%e2%82%ac"), "a b/c\xe2\x82\xac");
    EXPECT_EQ(URIParser::UrlUnescape("100%"), "100%");
}

class WalletDeepLinkTest : public TestSupport::EngineTest {};

TEST_F(WalletDeepLinkTest, RecognisesOnlyTheApplicationsOwnScheme) {
    EXPECT_TRUE(URIParser::IsDeepLink("com.calvora.trundlo://?code=1"));
    EXPECT_TRUE(URIParser::IsDeepLink("COM.Calvora.Trundlo://"));
    EXPECT_TRUE(URIParser::IsDeepLink("com.calvora.trundlo:"));
    EXPECT_FALSE(URIParser::IsDeepLink("com.calvora.trundlo"));
    EXPECT_FALSE(URIParser::IsDeepLink("com.calvora.trundlo.evil://?code=1"));
    EXPECT_FALSE(
        URIParser::IsDeepLink("http://127.0.0.1:8787/oauth/authorize?redirect_uri=com.calvora.trundlo://"));
    EXPECT_FALSE(URIParser::IsDeepLink(""));
}

}  // namespace
