// Outside text made printable: nothing a server sends can drive a terminal or flood a message.
#include <gtest/gtest.h>

#include <string>

#include "platform/log.h"
#include "platform/text.h"

namespace {

TEST(PrintableText, EscapesControlsAndBadBytesAndKeepsOtherText) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Newline, carriage return and tab each become one space, which is why "\r\t" gives two. Other
    // control characters and invalid bytes become visible escapes. Some literals are split because
    // a hex escape would otherwise swallow the digits after it, and the nul case needs its length
    // of 8 or the string would end at the nul.
    const Case cases[] = {
        {"plain text", "plain text"},
        {"two\nlines\r\tand a tab", "two lines  and a tab"},
        {"\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"bell\x07 del\x7f", "bell\\x07 del\\x7f"},
        {"csi \xc2\x9b"
         "31m",
         "csi \\u009b31m"},  // C1 control, UTF-8 encoded
        {"raw csi \x9b"
         "31m",
         "raw csi \\x9b31m"},  // the 8-bit form, not UTF-8
        {"caf\xc3\xa9 \xe2\x82\xb9 \xf0\x9f\x9b\xba", "caf\xc3\xa9 \xe2\x82\xb9 \xf0\x9f\x9b\xba"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},  // a sequence cut short
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Engine::Text::Printable(c.in), c.out);
    }
}

TEST(PrintableText, CutsAtACharacterBoundary) {
    // The default limit is 500 bytes, and the dots come on top of it. Text exactly at the limit,
    // like the six-byte case below, gets no dots.
    EXPECT_EQ(Engine::Text::Printable(std::string(600, 'x')), std::string(500, 'x') + "...");
    EXPECT_EQ(Engine::Text::Printable("abcdef", 6), "abcdef");
    // The character takes three bytes, so the whole would be 5 against a limit of 4, and the cut
    // falls back to "ab".
    EXPECT_EQ(Engine::Text::Printable("ab\xe2\x82\xb9", 4), "ab...") << "never half a character";
    // The limit counts the escaped form: one input byte becomes the four characters \x1b, and 2 +
    // 4 is over 4.
    EXPECT_EQ(Engine::Text::Printable("ab\x1b", 4), "ab...") << "never half an escape";
}

TEST(PrintableText, TheLogKeepsLineBreaksButNoEscapeReachesASink) {
    Engine::LogCapture log;
    Engine::Debug::LogError("line-one-of-two\nline-two\r\x1b[1Aoverwritten\tend-of-line");
    ASSERT_EQ(log.Lines().size(), 1u);
    // Unlike Printable, the log keeps newline and tab as they are, but a carriage return still
    // becomes a space and the escape byte is spelled out, so text cannot overwrite an earlier
    // line.
    EXPECT_EQ(log.Lines()[0].text, "line-one-of-two\nline-two \\x1b[1Aoverwritten\tend-of-line");
}

}  // namespace
