/*
 * Checks the small text helpers of the HTTP code with tables of inputs and expected results: the
 * phrase of a status line, the error text made from it, header line parsing and the loopback host
 * test. They work on strings alone, so no server or client is involved.
 */
#include "runtime/net/http_status.h"

#include <gtest/gtest.h>

#include "runtime/net/http_address.h"

namespace Engine::Http {
namespace {

TEST(HttpStatusText, UsesTheServersPhraseOrTheStandardOne) {
    struct Case {
        const char* statusLine;
        long status;
        const char* expected;
    };
    // The server's own phrase wins over the standard one: 409 with "Already Exists" keeps it,
    // minus trailing spaces, while a bare 409 becomes "Conflict". Codes without a standard phrase
    // fall back to their class, so 499 gives "Client Error" and 599 "Server Error".
    const Case cases[] = {
        {"HTTP/1.1 401 Unauthorized\r\n", 401, "401 Unauthorized"},
        {"HTTP/1.1 401 \r\n", 401, "401 Unauthorized"},
        {"HTTP/1.1 404\r\n", 404, "404 Not Found"},
        {"HTTP/2 401\r\n", 401, "401 Unauthorized"},
        {"HTTP/2 409 \r\n", 409, "409 Conflict"},
        {"HTTP/1.1 400 Bad Request\r\n", 400, "400 Bad Request"},
        {"HTTP/1.1 403 Forbidden\r\n", 403, "403 Forbidden"},
        {"HTTP/1.1 500 Internal Server Error\r\n", 500, "500 Internal Server Error"},
        {"HTTP/2 502\r\n", 502, "502 Bad Gateway"},
        {"HTTP/2 503\r\n", 503, "503 Service Unavailable"},
        {"HTTP/1.1 302 Found\r\n", 302, "302 Found"},
        {"HTTP/1.1 409 Already Exists  \r\n", 409, "409 Already Exists"},
        {"HTTP/1.1 499\r\n", 499, "499 Client Error"},
        {"HTTP/1.1 599\r\n", 599, "599 Server Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statusLine);
        EXPECT_EQ(StatusErrorText(c.status, ReasonPhraseOfStatusLine(c.statusLine)), c.expected);
    }
}

TEST(HttpReplyHeaders, ReadsNameAndPrintableValue) {
    struct Case {
        const char* line;
        bool isHeader;
        const char* name;
        const char* value;
    };
    // Line ends and the blank after the colon are dropped. A tab turns into a space and other
    // control bytes into visible escapes, so a, tab, b, 0x7f reads as "a b\x7f" with a literal
    // backslash. An empty value is still a header; an empty name or one with a space is not.
    const Case cases[] = {
        {"Location: /next\r\n", true, "Location", "/next"},
        {"Content-Type:application/json\r\n", true, "Content-Type", "application/json"},
        {"X-Empty:\r\n", true, "X-Empty", ""},
        {"X-Evil: \x1b[31mred\x1b[0m\r\n", true, "X-Evil", "\\x1b[31mred\\x1b[0m"},
        {"X-Mixed: a\tb\x7f\r\n", true, "X-Mixed", "a b\\x7f"},
        {"\r\n", false, "", ""},
        {": no name\r\n", false, "", ""},
        {"Two Words: x\r\n", false, "", ""},
        {"no colon\r\n", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<HeaderField> field = ParseHeaderLine(c.line);
        ASSERT_EQ(field.has_value(), c.isHeader);
        // The assertion above has already matched the result to the table, so an empty one here
        // was expected and has nothing to compare.
        if (!field) continue;
        EXPECT_EQ(field->name, c.name);
        EXPECT_EQ(field->value, c.value);
    }
}

TEST(HttpStatusText, IgnoresLinesThatAreNotStatusLines) {
    // The third line has no status code and the last has only two digits, so its "OK" must not be
    // taken for a phrase.
    for (const char* line : {"Content-Type: text/plain\r\n", "\r\n", "HTTP/1.1\r\n", "HTTP/1.1 20 OK\r\n"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(ReasonPhraseOfStatusLine(line), "");
    }
}

TEST(HttpAddress, KnowsLoopbackHosts) {
    struct Case {
        const char* host;
        bool loopback;
    };
    const Case cases[] = {
        {"127.0.0.1", true},
        {"127.255.1.2", true},
        {"localhost", true},
        {"LocalHost", true},
        {"[::1]", true},
        {"::1", true},
        {"[::ffff:127.0.0.1]", true},
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"126.0.0.1", false},
        {"[::2]", false},
        {"example.com", false},
        {"localhost.example.com", false},
        {"127.0.0.1.example.com", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(IsLoopbackHost(c.host), c.loopback);
    }
}

}  // namespace
}  // namespace Engine::Http
