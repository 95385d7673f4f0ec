// The checked reader's own guards: files it refuses before reading them, and numbers that do not fit
// what they are read into. Each problem names the file and the path.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/json_reader.h"
#include "support/engine_fixture.h"

namespace {

using Engine::Json::Document;
using Engine::Json::Range;

TEST(JsonReaderTest, RefusesWhatIsNotAReadableObjectBeforeReadingIt) {
    TestSupport::TempDir dir;
    const auto big = dir.Path() / "big.json";
    {
        std::ofstream out(big);
        // The string alone fills the size limit, so the nine bytes of key, quotes and braces
        // around it push the file over.
        out << "{\"a\": \"" << std::string(Engine::Json::kMaxDataFileBytes, 'x') << "\"}";
    }
    // One level more than allowed. The text is also a list and not an object, but the nesting is
    // what gets reported.
    const std::string deep =
        std::string(Engine::Json::kMaxDepth + 1, '[') + std::string(Engine::Json::kMaxDepth + 1, ']');
    const struct {
        Document file;
        std::string problem;
    } cases[] = {
        {Document::Read(dir.Path() / "none.json", "none.json"), "none.json: expected a file, found nothing"},
        {Document::Read(dir.Path(), "dir"), "dir: expected a file, found a folder"},
        {Document::Read(big, "big.json"), "big.json: expected a file of at most 4 MiB, found "},
        {Document::Parse("deep.json", deep),
         "deep.json: expected a JSON object, found lists or objects nested"},
        {Document::Parse("blank.json", " \n"), "blank.json: expected a JSON object, found an empty file"},
        {Document::Parse("list.json", "[1]"), "list.json: expected an object, found a list"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.file.Refusals().size(), 1u) << c.problem;
        // rfind with position 0 tests for a prefix. Some messages go on with a measured amount, so
        // the table holds only their fixed beginning.
        EXPECT_EQ(c.file.Refusals()[0].rfind(c.problem, 0), 0u) << c.file.Refusals()[0];
        // Root() can still be called on a refused document; it just does not act as an object.
        EXPECT_FALSE(c.file.Root().IsObject());
    }
}

TEST(JsonReaderTest, NumbersMustFitWhatTheyAreReadInto) {
    const Document file = Document::Parse("n.json", R"({"huge": 1e300, "big": 3000000000, "half": 0.5,
                                                         "list": [1, "two"], "deep": {"x": [0, {"y": true}]}})");
    const auto root = file.Root();
    // 1e300 fits a double but is far beyond the largest float, about 3.4e38, so Float() refuses
    // what Number() accepts.
    EXPECT_EQ(root["huge"].Float().error(), "n.json: huge: expected a number, found 1e+300");
    EXPECT_TRUE(root["huge"].Number());
    // The largest signed 32-bit value is 2147483647, so Int() refuses 3000000000 and Whole()
    // returns it.
    EXPECT_EQ(root["big"].Int().error(),
              "n.json: big: expected a whole number that fits 32 bits, found 3000000000");
    EXPECT_EQ(*root["big"].Whole(), 3000000000);
    // 0.5 lies inside the range from 0 but is not whole, and the message states both demands at
    // once.
    EXPECT_EQ(root["half"].Int(Range::AtLeast(0)).error(),
              "n.json: half: expected a whole number from 0, found 0.5");
    // 0.5 is exact in binary, so comparing floats with == is sound here.
    EXPECT_EQ(root["half"].Float(Range::Positive()).value(), 0.5f);
    // One wrong element fails the whole list, and the error gives that element's index.
    EXPECT_EQ(root["list"].Ints().error(),
              "n.json: list[1]: expected a whole number, found the string \"two\"");
    EXPECT_EQ(root["deep"]["x"][1]["y"].Float().error(),
              "n.json: deep.x[1].y: expected a number, found true");
    // Stepping past the end of a list, or through a missing name as below, is not an error in
    // itself. It gives an absent value that remembers its path, and the failure appears when that
    // value is read.
    EXPECT_EQ(root["deep"]["x"][5].Float().error(), "n.json: deep.x[5]: expected a number, found nothing");
    EXPECT_EQ(root["missing"]["x"].Boolean().error(),
              "n.json: missing.x: expected true or false, found nothing");
}

}  // namespace
