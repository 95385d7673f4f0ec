// Checked reading of data files over nlohmann::ordered_json (member order is the file's).
#include "platform/json_reader.h"

#include <cmath>
#include <fstream>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "runtime/json/json_text.h"

namespace Engine::Json {

using JsonTree = nlohmann::ordered_json;

// NOLINTNEXTLINE(bugprone-exception-escape): the check assumes the JSON tree's moves may throw; they do not.
struct Node::Tree {
    // Nodes point into this struct: they take the name for their messages and hold addresses
    // inside root. It must therefore outlive them, and root must not change while they are in use.
    std::string name;
    std::string text;
    JsonTree root;
    // Tells a root that was parsed as null from one that was never parsed; Root gives a Node
    // without a value in the second case.
    bool parsed = false;
};

namespace {

const JsonTree& Of(const void* value) {
    return *static_cast<const JsonTree*>(value);
}

// Cuts by bytes: 60 bytes become the first 40 and three dots. Found passes strings here already
// escaped to ASCII, so the cut cannot split a multi-byte character.
std::string Trimmed(const std::string& text) {
    constexpr std::size_t kShown = 40;
    return text.size() <= kShown ? text : text.substr(0, kShown) + "...";
}

std::string FormatNumber(double value) {
    std::ostringstream out;
    // Fifteen significant digits bring a decimal bound back as it was written: 0.1 prints as 0.1,
    // without the binary rounding tail.
    out << std::setprecision(15) << value;
    return out.str();
}

// A whole number of the tree as 64 bits, when it is one.
std::optional<std::int64_t> WholeOf(const JsonTree& node) {
    // Unsigned comes first because is_number_integer is true for it too, and reading a large
    // unsigned value as signed would wrap to a negative number.
    if (node.is_number_unsigned()) {
        const auto value = node.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (node.is_number_integer()) return node.get<std::int64_t>();
    if (node.is_number_float()) {
        const double value = node.get<double>();
        constexpr double kLimit = 9223372036854775808.0;
        // Rejects fractions, infinities and values the cast cannot represent; 4.0 passes and
        // becomes 4.
        if (!std::isfinite(value) || value != std::trunc(value) || value < -kLimit || value >= kLimit)
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}

}  // namespace

// The upper bound is inclusive, and the lower one is too unless aboveMin is set. With min 0 and
// aboveMin, 0 is refused and 0.001 accepted.
bool Range::Contains(double value) const {
    if (std::isnan(value)) return false;
    if (aboveMin ? !(value > min) : !(value >= min)) return false;
    return value <= max;
}

// Builds the expected part of an error message, leaving out a bound that is infinite: min 0 alone
// gives "a number from 0", or "a number above 0" with aboveMin.
std::string Range::Describe(std::string_view noun) const {
    const bool low = std::isfinite(min);
    const bool high = std::isfinite(max);
    std::string text = "a " + std::string(noun);
    if (low && high) return text + " from " + FormatNumber(min) + " to " + FormatNumber(max);
    if (low) return text + (aboveMin ? " above " : " from ") + FormatNumber(min);
    if (high) return text + " up to " + FormatNumber(max);
    return text;
}

// A null value marks a place that does not exist in the data. The path is kept even then, so a
// later message can still say where the value was looked for.
Node::Node(const Tree* tree, const void* value, std::string path)
    : tree_(tree), value_(value), path_(std::move(path)) {}

// A null in the file counts as absent, the same as a missing member.
bool Node::Present() const {
    return value_ && !Of(value_).is_null();
}

Kind Node::GetKind() const {
    if (!value_) return Kind::Null;
    const JsonTree& v = Of(value_);
    if (v.is_boolean()) return Kind::Boolean;
    if (v.is_number()) return Kind::Number;
    if (v.is_string()) return Kind::String;
    if (v.is_array()) return Kind::Array;
    if (v.is_object()) return Kind::Object;
    return Kind::Null;
}

std::size_t Node::Size() const {
    if (!value_) return 0;
    const JsonTree& v = Of(value_);
    return v.is_array() || v.is_object() ? v.size() : 0;
}

// Never fails: a missing key, or a parent that is not an object, gives a Node without a value.
// Lookups can thus be chained, and the path grows with each step, as in size.width.
Node Node::operator[](std::string_view key) const {
    std::string path = path_.empty() ? std::string(key) : path_ + "." + std::string(key);
    if (!value_ || !Of(value_).is_object()) return Node(tree_, nullptr, std::move(path));
    const JsonTree& v = Of(value_);
    auto it = v.find(key);
    return Node(tree_, it == v.end() ? nullptr : &*it, std::move(path));
}

// Adds the index to the path, so element 2 of sizes is reported as sizes[2]. Past the end it gives
// a Node without a value.
Node Node::operator[](std::size_t index) const {
    std::string path = path_ + "[" + std::to_string(index) + "]";
    if (!value_ || !Of(value_).is_array() || index >= Of(value_).size())
        return Node(tree_, nullptr, std::move(path));
    return Node(tree_, &Of(value_)[index], std::move(path));
}

std::vector<std::string> Node::Keys() const {
    std::vector<std::string> keys;
    if (value_ && Of(value_).is_object())
        for (auto it = Of(value_).begin(); it != Of(value_).end(); ++it) keys.push_back(it.key());
    return keys;
}

// Describes the value for the second half of a message. A missing value reads "nothing" and an
// explicit null reads "null", although GetKind returns Null for both.
std::string Node::Found() const {
    if (!value_) return "nothing";
    const JsonTree& v = Of(value_);
    switch (GetKind()) {
        case Kind::Null:
            return "null";
        case Kind::Boolean:
            return v.get<bool>() ? "true" : "false";
        case Kind::Number:
            return Trimmed(v.dump());
        case Kind::String:
            // Printed as JSON, so control characters in the file reach no terminal raw.
            return "the string " +
                   Trimmed(JsonTree(v.get<std::string>())
                               .dump(-1, ' ', true, nlohmann::detail::error_handler_t::replace));
        case Kind::Array:
            return "a list";
        case Kind::Object:
            return "an object";
    }
    return "something else";
}

std::string Node::Dump() const {
    if (!value_) return "null";
    return Of(value_).dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// Builds messages such as "a.json: sizes[1]: expected a number from 0 to 1, found 3". The path is
// left out at the root, where it is empty.
std::string Node::Problem(std::string_view expected) const {
    std::string text = tree_ ? tree_->name : std::string("data");
    text += ": ";
    if (!path_.empty()) text += path_ + ": ";
    text += "expected " + std::string(expected) + ", found " + Found();
    return text;
}

Engine::Status Node::Expect(Kind kind) const {
    // The test on value_ keeps a missing value from passing as an expected null.
    if (GetKind() == kind && value_) return {};
    // Indexed by the number of the Kind, so the entries must stay in the order of that enum.
    static const char* const kNames[] = {"null",     "true or false", "a number",
                                         "a string", "a list",        "an object"};
    return Engine::Fail(Problem(kNames[static_cast<int>(kind)]));
}

Engine::Result<double> Node::Number(Range range) const {
    if (GetKind() != Kind::Number) return Engine::Fail(Problem(range.Describe("number")));
    const double value = Of(value_).get<double>();
    if (!range.Contains(value)) return Engine::Fail(Problem(range.Describe("number")));
    return value;
}

// The range is checked on the double first. A value like 1e39 can pass an open range and still be
// too large for a float, so the converted value is checked as well.
Engine::Result<float> Node::Float(Range range) const {
    Engine::Result<double> number = Number(range);
    if (!number) return Engine::Fail(number.error());
    if (!std::isfinite(static_cast<float>(*number))) return Engine::Fail(Problem(range.Describe("number")));
    return static_cast<float>(*number);
}

// Accepts 4.0 as 4. A fraction, a value beyond 64 bits and one outside the range all give the same
// message.
Engine::Result<std::int64_t> Node::Whole(Range range) const {
    const std::string wanted = range.Describe("whole number");
    if (GetKind() != Kind::Number) return Engine::Fail(Problem(wanted));
    std::optional<std::int64_t> value = WholeOf(Of(value_));
    if (!value || !range.Contains(static_cast<double>(*value))) return Engine::Fail(Problem(wanted));
    return *value;
}

Engine::Result<int> Node::Int(Range range) const {
    Engine::Result<std::int64_t> value = Whole(range);
    if (!value) return Engine::Fail(value.error());
    // Whole may accept 3000000000 when the range is open, so the narrower type needs its own check
    // before the cast.
    if (*value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return Engine::Fail(Problem(range.Describe("whole number") + " that fits 32 bits"));
    return static_cast<int>(*value);
}

Engine::Result<bool> Node::Boolean() const {
    if (GetKind() != Kind::Boolean) return Engine::Fail(Problem("true or false"));
    return Of(value_).get<bool>();
}

Engine::Result<std::string> Node::String(bool nonEmpty) const {
    const char* wanted = nonEmpty ? "a non-empty string" : "a string";
    if (GetKind() != Kind::String) return Engine::Fail(Problem(wanted));
    std::string text = Of(value_).get<std::string>();
    // Only the length counts, so a string of spaces passes as non-empty.
    if (nonEmpty && text.empty()) return Engine::Fail(Problem(wanted));
    return text;
}

namespace {

// The largest size_t as most means no upper limit. For numbers, 3 and 3 give "a list of 3
// numbers", 1 without a limit gives "a list of 1 or more numbers", and 2 and 4 give "a list of 2
// to 4 numbers".
std::string ListWanted(std::size_t least, std::size_t most, const std::string& each) {
    std::string text = "a list of ";
    if (most == std::numeric_limits<std::size_t>::max()) {
        if (least > 0) text += std::to_string(least) + " or more ";
    } else if (least == most) {
        text += std::to_string(least) + " ";
    } else {
        text += std::to_string(least) + " to " + std::to_string(most) + " ";
    }
    return text + each + "s";
}

template <class T, class ReadOne>
Engine::Result<std::vector<T>> ReadList(const Node& list, std::size_t least, std::size_t most,
                                        const std::string& each, ReadOne readOne) {
    const std::string wanted = ListWanted(least, most, each);
    // Both the kind and the length are checked before any element is read, and a failure here
    // names the list itself.
    if (!list.IsArray() || list.Size() < least || list.Size() > most)
        return Engine::Fail(list.Problem(wanted));
    std::vector<T> values;
    values.reserve(list.Size());
    for (std::size_t i = 0; i < list.Size(); ++i) {
        auto value = readOne(list[i]);
        // The first bad element ends the read, and no partial list is returned. Its message
        // already carries the element's own path, such as scale[1].
        if (!value) return Engine::Fail(value.error());
        values.push_back(*value);
    }
    return values;
}

}  // namespace

Engine::Result<std::vector<float>> Node::Floats(std::size_t least, std::size_t most, Range range) const {
    return ReadList<float>(*this, least, most, "number",
                           [&](const Node& element) { return element.Float(range); });
}

Engine::Result<std::vector<int>> Node::Ints(std::size_t least, std::size_t most, Range range) const {
    return ReadList<int>(*this, least, most, "whole number",
                         [&](const Node& element) { return element.Int(range); });
}

// The tree lives on the heap, so moving a Document leaves its address alone and existing Nodes
// stay usable. A Document that was moved from has no tree, and its Name, Text and Root must not be
// called.
Document::Document() : tree_(std::make_unique<Node::Tree>()) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

// Always returns a Document. Failures are recorded as refusals, and the name and text are kept
// even then.
Document Document::Parse(std::string name, std::string_view text) {
    Document doc;
    doc.tree_->name = std::move(name);
    doc.tree_->text = std::string(text);
    // Refers to the stored name, because the parameter has been moved from.
    const std::string& file = doc.tree_->name;
    if (IsBlankText(text)) {
        doc.Refuse(file + ": expected a JSON object, found an empty file");
        return doc;
    }
    if (TooDeep(text)) {
        doc.Refuse(file + ": expected a JSON object, found lists or objects nested more than " +
                   std::to_string(kMaxDepth) + " deep");
        return doc;
    }
    try {
        doc.tree_->root = JsonTree::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        doc.Refuse(file + ": expected a JSON object, found text that is not JSON (at byte " +
                   std::to_string(e.byte) + ")");
        return doc;
    } catch (const std::exception&) {
        doc.Refuse(file + ": expected a JSON object, found text that is not JSON");
        return doc;
    }
    // Must be set before the check below, since Root gives a missing value until then. A text such
    // as [1] is refused for its kind, yet its tree can still be read.
    doc.tree_->parsed = true;
    if (Engine::Status object = doc.Root().Expect(Kind::Object); !object) doc.Refuse(object.error());
    return doc;
}

Document Document::Read(const std::filesystem::path& file, std::string name) {
    if (name.empty()) name = file.string();
    std::error_code ec;
    const bool regular = std::filesystem::is_regular_file(file, ec);
    const std::uintmax_t size = regular ? std::filesystem::file_size(file, ec) : 0;
    std::ifstream in;
    // The size limit is applied before opening, so an oversized file is never loaded into memory.
    if (regular && !ec && size <= kMaxDataFileBytes) in.open(file, std::ios::binary);
    // A file that was not opened ends here with a Document that has a name and one refusal. Its
    // text is empty and its root is missing.
    if (!in.is_open()) {
        Document doc;
        doc.tree_->name = name;
        if (!regular)
            doc.Refuse(name + ": expected a file, found " +
                       (std::filesystem::exists(file, ec) ? "a folder" : "nothing"));
        else if (size > kMaxDataFileBytes)
            doc.Refuse(name + ": expected a file of at most " + std::to_string(kMaxDataFileBytes >> 20) +
                       " MiB, found " + std::to_string(size) + " bytes");
        else
            doc.Refuse(name + ": expected a readable file, found one that cannot be read");
        return doc;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(std::move(name), text.str());
}

const std::string& Document::Name() const {
    return tree_->name;
}

const std::string& Document::Text() const {
    return tree_->text;
}

Node Document::Root() const {
    // Gives a Node without a value when parsing failed, so reads on it report nothing found
    // instead of looking into an empty tree.
    return Node(tree_.get(), tree_->parsed ? &tree_->root : nullptr, "");
}

// Both Drop and Refuse add to problems_, which keeps all messages in the order they came; the
// second list separates the two sorts. The copy must be made before the move.
void Document::Drop(std::string problem) {
    problems_.push_back(problem);
    dropped_.push_back(std::move(problem));
}

void Document::Refuse(std::string problem) {
    problems_.push_back(problem);
    refusals_.push_back(std::move(problem));
}

// Leaves the output at the caller's default when the setting is absent or null. A bad value is
// recorded as a refusal, and the output is untouched then too, so reading can go on to the next
// setting.
void Document::Setting(const Node& node, float& out, Range range) {
    if (!node.Present()) return;
    if (Engine::Result<float> value = node.Float(range))
        out = *value;
    else
        Refuse(value.error());
}

void Document::Setting(const Node& node, int& out, Range range) {
    if (!node.Present()) return;
    if (Engine::Result<int> value = node.Int(range))
        out = *value;
    else
        Refuse(value.error());
}

void Document::Setting(const Node& node, bool& out) {
    if (!node.Present()) return;
    if (Engine::Result<bool> value = node.Boolean())
        out = *value;
    else
        Refuse(value.error());
}

void Document::Setting(const Node& node, std::string& out, bool nonEmpty) {
    if (!node.Present()) return;
    if (Engine::Result<std::string> value = node.String(nonEmpty))
        out = std::move(*value);
    else
        Refuse(value.error());
}

// An absent section counts as fine: its members are then absent as well, so the settings read from
// it keep their defaults. Only a value of another kind is refused and returns false.
bool Document::Section(const Node& node) {
    if (!node.Present()) return true;
    if (Engine::Status object = node.Expect(Kind::Object)) return true;
    Refuse(node.Problem("an object"));
    return false;
}

}  // namespace Engine::Json
