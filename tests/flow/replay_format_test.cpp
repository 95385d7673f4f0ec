// The replay text: every kind of event comes back as it was written, positions to the last bit.
#include <gtest/gtest.h>

#include "flow/replay_format.h"

namespace {

using namespace Calvora::Trundlo::Replay;

TEST(ReplayFormatTest, EveryEventComesBackAsItWasWritten) {
    Recording r;
    // Larger than the signed 32-bit maximum of 2147483647, so a seed read back as a signed int
    // would not survive.
    r.seed = 4000000000u;
    r.data = {{"game.json", HashBytes("a")}, {"world.json", HashBytes("b")}};
    r.viewWidth = 1366;
    r.viewHeight = 768;
    r.fromMenu = true;
    r.originFrame = 181;
    const auto add = [&](Event e) { r.events.push_back(e); };
    add({.frame = 1, .kind = EventKind::PointerDown, .x = 683.123456f, .y = 0.1f, .pointerId = 3});
    // 767.99994 is the float just below 768, and six significant digits would turn it into 768.
    // This event also shares frame 1 with the one before, so order within a frame must be kept.
    add({.frame = 1, .kind = EventKind::PointerMove, .x = 1e-7f, .y = 767.99994f});
    add({.frame = 2, .kind = EventKind::PointerUp, .x = 683.5f, .y = 384.25f, .pointerId = -1});
    add({.frame = 3, .kind = EventKind::KeyDown, .key = Engine::Input::Key::Space});
    add({.frame = 4, .kind = EventKind::KeyUp, .key = Engine::Input::Key::Escape});
    add({.frame = 5, .kind = EventKind::Focus, .value = 0});
    add({.frame = 5, .kind = EventKind::AppPause, .value = 1});
    add({.frame = 6, .kind = EventKind::View, .value = 1920, .height = 1080});
    add({.frame = 7, .kind = EventKind::Continue, .continueKind = ContinueKind::Ad});
    add({.frame = 8, .kind = EventKind::Continue, .continueKind = ContinueKind::Zinnets});
    add({.frame = 9, .kind = EventKind::Home});
    // Quotes, backslashes and braces inside the answers must not be taken for part of the
    // surrounding text.
    r.answers = R"({"balance_before":500,"messages":["a \"quoted\" text"]})";
    r.endFrame = 12;

    const std::string text = Encode(r);
    auto back = Decode(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, r);
    // Equal recordings must also give equal text, so a decoded replay can be written out again
    // without changes.
    EXPECT_EQ(Encode(*back), text);
}

TEST(ReplayFormatTest, DataMismatchNamesEveryFileThatDiffers) {
    const std::vector<DataVersion> recorded{{"game.json", "1"}, {"world.json", "2"}, {"old.json", "3"}};
    const std::vector<DataVersion> current{{"game.json", "1"}, {"world.json", "9"}, {"new.json", "4"}};
    EXPECT_EQ(DataMismatch(recorded, recorded), "");
    const std::string why = DataMismatch(recorded, current);
    // One file changed, one exists only in the recording and one only in the current data. All
    // three are reported, sorted by name and not in list order.
    EXPECT_NE(why.find("new.json, old.json, world.json"), std::string::npos) << why;
    EXPECT_EQ(why.find("game.json"), std::string::npos) << why;
}

}  // namespace
