#pragma once
// Checked reading of the game's data and settings files. Every problem names the file, the path
// inside it (`coinWaveData.coinWave[3].yPos`) and what was expected there, and nothing throws. The
// code that reads a file decides, value by value, whether a problem drops that entry (the program
// goes on with a sound default) or refuses the file (the program does not start).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"

namespace Engine::Json {

// The bounds a number must keep; both ends allowed unless `aboveMin`.
struct Range {
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    bool aboveMin = false;

    static Range Positive() { return {0, std::numeric_limits<double>::infinity(), true}; }
    static Range AtLeast(double least) { return {least, std::numeric_limits<double>::infinity(), false}; }
    static Range Between(double least, double most) { return {least, most, false}; }
    bool Contains(double value) const;
    // "a number above 0", "a number from 1 to 8" (with `noun` for "number").
    std::string Describe(std::string_view noun) const;
};

// Files larger than this are refused unread: no data file of the game comes near it.
inline constexpr std::size_t kMaxDataFileBytes = 4u << 20;

class Document;

// A place in a document: a value, or where an absent member would be. Borrows the document, which
// must outlive it.
class Node {
public:
    // "coinWaveData.coinWave[3]"; empty for the whole document.
    const std::string& Path() const { return path_; }
    // There and not null.
    bool Present() const;
    Kind GetKind() const;
    bool IsObject() const { return GetKind() == Kind::Object; }
    bool IsArray() const { return GetKind() == Kind::Array; }
    // Elements of a list, members of an object; 0 otherwise.
    std::size_t Size() const;
    Node operator[](std::string_view key) const;
    Node operator[](std::size_t index) const;
    // Member names of an object, in the file's order.
    std::vector<std::string> Keys() const;

    // Typed reads. An absent value fails as missing; callers test Present() for optional members.
    Engine::Result<double> Number(Range range = {}) const;
    Engine::Result<float> Float(Range range = {}) const;
    Engine::Result<int> Int(Range range = {}) const;
    Engine::Result<std::int64_t> Whole(Range range = {}) const;
    Engine::Result<bool> Boolean() const;
    Engine::Result<std::string> String(bool nonEmpty = false) const;
    // A list of numbers with `least` to `most` entries.
    Engine::Result<std::vector<float>> Floats(std::size_t least = 0,
                                              std::size_t most = std::numeric_limits<std::size_t>::max(),
                                              Range range = {}) const;
    Engine::Result<std::vector<int>> Ints(std::size_t least = 0,
                                          std::size_t most = std::numeric_limits<std::size_t>::max(),
                                          Range range = {}) const;
    // Checks the kind only: "expected an object, found a list".
    Engine::Status Expect(Kind kind) const;

    // The value as compact JSON ("null" when absent).
    std::string Dump() const;

    // A problem at this place: "world.json: coinWave[3].yPos: expected a list, found a string".
    std::string Problem(std::string_view expected) const;
    // What the value is, for problem texts: "a string", "-1", "nothing".
    std::string Found() const;

private:
    friend class Document;
    struct Tree;
    Node(const Tree* tree, const void* value, std::string path);
    const Tree* tree_ = nullptr;
    const void* value_ = nullptr;  // null when absent
    std::string path_;
};

// One data or settings file, parsed, with the problems its reader found. A file that is missing,
// unreadable, not JSON or not a JSON object is refused at once.
class Document {
public:
    // `name` is what problem texts call the file; its path by default.
    static Document Read(const std::filesystem::path& file, std::string name = {});
    static Document Parse(std::string name, std::string_view text);
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    const std::string& Name() const;
    // The text as read (other readers of the same file, such as the sprite library, take it).
    const std::string& Text() const;
    // The whole document; absent when the file was refused before parsing.
    Node Root() const;

    // Records a problem the program goes on past, without the entry it concerns.
    void Drop(std::string problem);
    // Records a problem that keeps the program from starting.
    void Refuse(std::string problem);
    bool Refused() const { return !refusals_.empty(); }
    // Every problem in the order found, refusals included.
    const std::vector<std::string>& Problems() const { return problems_; }
    const std::vector<std::string>& Refusals() const { return refusals_; }
    const std::vector<std::string>& Dropped() const { return dropped_; }

    // Settings: an absent member keeps `out`; a value of the wrong kind or out of range refuses the
    // file and keeps `out` too.
    void Setting(const Node& node, float& out, Range range = {});
    void Setting(const Node& node, int& out, Range range = {});
    void Setting(const Node& node, bool& out);
    void Setting(const Node& node, std::string& out, bool nonEmpty = false);
    // A section that must be an object when present; false (refused) when it is something else.
    bool Section(const Node& node);

private:
    Document();
    std::unique_ptr<Node::Tree> tree_;
    std::vector<std::string> problems_;
    std::vector<std::string> refusals_;
    std::vector<std::string> dropped_;
};

}  // namespace Engine::Json
