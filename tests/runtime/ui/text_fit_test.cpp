// Fitting a label with a font of fixed advances (10 px a character at size 10, an ellipsis as one
// character, lines 12 px apart): breaks at spaces, shrinking to the floor, long words shortened in
// the middle, lines past the height dropped, and a field scrolled to its caret.
#include "runtime/ui/text_fit.h"

#include <gtest/gtest.h>

namespace {

using Engine::UI::FitFieldLine;
using Engine::UI::FitText;
using Engine::UI::ShortenMiddle;

std::size_t CodePoints(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

const Engine::UI::TextMetrics kMono{
    [](std::string_view line, float px) { return static_cast<float>(CodePoints(line)) * px; },
    [](float px) { return px * 1.2f; }};

TEST(TextFitTest, ATextThatFitsIsLeftAlone) {
    const auto f = FitText(kMono, "Buy 300", 100, 20, 10, 6);
    EXPECT_EQ(f.lines, "Buy 300");
    EXPECT_EQ(f.px, 10);
    // One word: left alone when it fits (within half a pixel), else shrunk like any text.
    struct Case {
        const char* text;
        float width, height, px, width_out, height_out;
    };
    for (const Case& c : {Case{"Faster!", 70.5f, 12.5f, 10, 70, 12}, Case{"59", 200, 100, 40, 80, 48},
                          Case{"Faster!", 69, 100, 10, 63, 10.8f}, Case{"Rocket", 100, 11, 10, 54, 10.8f}}) {
        const auto one = FitText(kMono, c.text, c.width, c.height, c.px, 6);
        EXPECT_EQ(one.lines, c.text) << c.text << " in " << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ(one.width, c.width_out) << c.text << " in " << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ(one.height, c.height_out) << c.text << " in " << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ(one.px * 1.2f, c.height_out) << c.text << " in " << c.width << " x " << c.height;
    }
}

TEST(TextFitTest, LinesBreakAtSpacesAndShrinkOnlyWhenTheyMust) {
    // Two lines fit in 24 px at size 10.
    const auto two = FitText(kMono, "Medium Zinnet Pack", 125, 24, 10, 6);
    EXPECT_EQ(two.lines, "Medium\nZinnet Pack");
    EXPECT_EQ(two.px, 10);
    // One line only: it shrinks until the whole name fits on it.
    const auto one = FitText(kMono, "Medium Zinnet Pack", 130, 12, 10, 6);
    EXPECT_EQ(one.lines, "Medium Zinnet Pack");
    EXPECT_LE(one.px * 18, 130);
    EXPECT_GE(one.px, 6);
}

TEST(TextFitTest, AWordTooLongEvenAtTheFloorIsShortenedInTheMiddleAtFullSize) {
    const std::string hash = "0x" + std::string(64, 'a') + "ff";
    const auto f = FitText(kMono, "Zinnets awarded: " + hash, 200, 100, 10, 6);
    EXPECT_EQ(f.px, 10) << "a long value does not shrink the rest";
    const auto nl = f.lines.find('\n');
    ASSERT_NE(nl, std::string::npos);
    EXPECT_EQ(f.lines.substr(0, nl), "Zinnets awarded:");
    const std::string second = f.lines.substr(nl + 1);
    EXPECT_EQ(second.rfind("0xaa", 0), 0u) << second;
    EXPECT_EQ(second.substr(second.size() - 3), "aff") << "both ends kept";
    EXPECT_NE(second.find("\xE2\x80\xA6"), std::string::npos);
    EXPECT_LE(CodePoints(second) * 10, 200u);
}

TEST(TextFitTest, LinesPastTheHeightAreDroppedWithAnEllipsisAtTheFloor) {
    const auto f = FitText(kMono, "one two three four five six seven eight nine ten", 60, 8, 10, 6);
    EXPECT_EQ(f.px, 6);
    EXPECT_EQ(f.lines.find('\n'), std::string::npos) << "one line fits 8 px at size 6";
    EXPECT_EQ(f.lines.substr(f.lines.size() - 3), "\xE2\x80\xA6");
    EXPECT_LE(CodePoints(f.lines) * 6, 60u);
}

TEST(TextFitTest, ShorteningKeepsWholeCharactersAndHandlesTinyWidths) {
    EXPECT_EQ(ShortenMiddle(kMono, "short", 100, 10), "short");
    const std::string shortened =
        ShortenMiddle(kMono, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 50, 10);
    EXPECT_EQ(CodePoints(shortened), 5u);
    EXPECT_EQ(shortened.rfind("\xC3\xA9\xC3\xA9", 0), 0u);
    EXPECT_EQ(ShortenMiddle(kMono, "abcdef", 5, 10), "\xE2\x80\xA6") << "nothing fits but the mark";
    EXPECT_EQ(FitText(kMono, "", 100, 20, 10, 6).lines, "");
}

TEST(TextFitTest, AFieldScrollsToItsCaret) {
    const std::string email = "alexandra.k@example.com";  // 23 characters
    std::size_t caret = email.size();
    const std::string shown = FitFieldLine(kMono, email, caret, 100, 10);
    EXPECT_EQ(shown,
              "\xE2\x80\xA6"
              "ample.com");
    EXPECT_EQ(caret, shown.size());
    // The caret at the start: the beginning shows, cut where the field ends.
    caret = 0;
    EXPECT_EQ(FitFieldLine(kMono, email, caret, 100, 10), "alexandra.");
    EXPECT_EQ(caret, 0u);
    caret = 5;
    EXPECT_EQ(FitFieldLine(kMono, "abc", caret, 100, 10), "abc") << "a text that fits is left alone";
}

}  // namespace
