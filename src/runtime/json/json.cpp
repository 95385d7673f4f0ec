// The JSON facade over nlohmann::ordered_json (key order matters for request bodies and printing).
#include "platform/json.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "runtime/json/json_text.h"

namespace Engine::Json {

using Node = nlohmann::ordered_json;

// NOLINTNEXTLINE(bugprone-exception-escape): the check assumes the JSON node's moves may throw; they do not.
struct Value::Impl {
    Node node;
};

// Counts open brackets in one pass without building anything. Exactly kMaxDepth levels pass and
// one more returns true at once. Brackets need not match in kind here, since the parser rejects
// such text later.
bool TooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so the quote in \" does not end the string and
                // brackets after it are still taken as text.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

bool IsBlankText(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

namespace {

std::optional<std::int64_t> WholeNumber(const Node& node) {
    // is_number_integer is also true for unsigned nodes, so those are excluded here and get the
    // upper limit check below.
    if (node.is_number_integer() && !node.is_number_unsigned()) return node.get<std::int64_t>();
    if (node.is_number_unsigned()) {
        const auto value = node.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (node.is_number_float()) {
        const double value = node.get<double>();
        // 2^63 is exactly representable; everything in [-2^63, 2^63) converts without overflow.
        constexpr double kLimit = 9223372036854775808.0;
        // The range test must come before the cast, because converting a double outside the target
        // range is undefined. The lower limit is allowed and the upper one is not.
        if (!std::isfinite(value) || value != std::trunc(value) || value < -kLimit || value >= kLimit)
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}

std::string DumpNode(const Node& node, int indent) {
    // The replace handler puts a replacement character where a string holds invalid UTF-8; the
    // default handler would throw. An indent of -1 prints everything on one line.
    return node.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace);
}

}  // namespace

Value::Value() : impl_(std::make_unique<Impl>()) {}
Value::~Value() = default;
Value::Value(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Copies the whole tree, so the two values share nothing afterwards.
Value::Value(const Value& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
// The source gets a fresh null node instead of an empty pointer, because the other methods
// dereference impl_ without a check.
Value::Value(Value&& other) noexcept : impl_(std::exchange(other.impl_, std::make_unique<Impl>())) {}
Value& Value::operator=(const Value& other) {
    if (this != &other) *impl_ = *other.impl_;
    return *this;
}
Value& Value::operator=(Value&& other) noexcept {
    // Swapping keeps both pointers filled; the source is left with this value's old contents.
    if (this != &other) std::swap(impl_, other.impl_);
    return *this;
}

Value Value::Boolean(bool value) {
    return Value(std::make_unique<Impl>(Impl{Node(value)}));
}
Value Value::Integer(std::int64_t value) {
    return Value(std::make_unique<Impl>(Impl{Node(value)}));
}
Value Value::String(std::string value) {
    return Value(std::make_unique<Impl>(Impl{Node(std::move(value))}));
}
Value Value::Object() {
    return Value(std::make_unique<Impl>(Impl{Node::object()}));
}
Value Value::Array() {
    return Value(std::make_unique<Impl>(Impl{Node::array()}));
}

// Blank and over-deep texts are refused before the parser sees them, which also gives them clearer
// messages. Exceptions from the parser end here and become a failed Result.
Result<Value> Value::Parse(std::string_view text) {
    if (IsBlankText(text)) return Fail("not JSON (empty)");
    if (TooDeep(text)) return Fail("not JSON (nested more than " + std::to_string(kMaxDepth) + " levels)");
    try {
        auto impl = std::make_unique<Impl>();
        impl->node = Node::parse(text.begin(), text.end());
        return Value(std::move(impl));
    } catch (const nlohmann::json::parse_error& e) {
        return Fail("not JSON (syntax error at byte " + std::to_string(e.byte) + ")");
    } catch (const std::exception&) {
        return Fail("not JSON");
    }
}

Kind Value::GetKind() const {
    const Node& n = impl_->node;
    if (n.is_boolean()) return Kind::Boolean;
    if (n.is_number()) return Kind::Number;
    if (n.is_string()) return Kind::String;
    if (n.is_array()) return Kind::Array;
    if (n.is_object()) return Kind::Object;
    return Kind::Null;
}

std::size_t Value::Size() const {
    const Node& n = impl_->node;
    return n.is_array() || n.is_object() ? n.size() : 0;
}

// A member whose value is null counts as present here.
bool Value::Has(std::string_view key) const {
    const Node& n = impl_->node;
    return n.is_object() && n.find(key) != n.end();
}

// Returns a copy of the member, so changing it does not alter this object. A missing key gives
// nullopt, while a member that is null gives a Value of kind Null.
std::optional<Value> Value::Get(std::string_view key) const {
    const Node& n = impl_->node;
    if (!n.is_object()) return std::nullopt;
    auto it = n.find(key);
    if (it == n.end()) return std::nullopt;
    return Value(std::make_unique<Impl>(Impl{*it}));
}

std::vector<std::string> Value::Keys() const {
    std::vector<std::string> keys;
    const Node& n = impl_->node;
    if (n.is_object())
        for (auto it = n.begin(); it != n.end(); ++it) keys.push_back(it.key());
    return keys;
}

// An index past the end, or a value that is not an array, gives a null Value, which looks the same
// as a null element. Check Size first where the difference matters.
Value Value::At(std::size_t index) const {
    const Node& n = impl_->node;
    if (!n.is_array() || index >= n.size()) return Value();
    return Value(std::make_unique<Impl>(Impl{n[index]}));
}

std::optional<std::string> Value::AsString() const {
    if (!impl_->node.is_string()) return std::nullopt;
    return impl_->node.get<std::string>();
}

std::optional<bool> Value::AsBoolean() const {
    if (!impl_->node.is_boolean()) return std::nullopt;
    return impl_->node.get<bool>();
}

std::optional<std::int64_t> Value::AsInteger() const {
    return WholeNumber(impl_->node);
}

// A string comes back bare and anything else as compact JSON: the string abc gives abc without
// quotes, where Dump would add them.
std::string Value::ToText() const {
    if (impl_->node.is_string()) return impl_->node.get<std::string>();
    return DumpNode(impl_->node, -1);
}

// A value that is not an object is replaced by an empty one first, so its old contents are lost.
// Setting a key that exists overwrites its value and keeps its place in the order.
Value& Value::Set(std::string_view key, Value value) {
    Node& n = impl_->node;
    if (!n.is_object()) n = Node::object();
    n[std::string(key)] = std::move(value.impl_->node);
    return *this;
}

// Like Set, this discards contents of another kind: pushing onto a number leaves an array with
// just the new element.
Value& Value::Push(Value value) {
    Node& n = impl_->node;
    if (!n.is_array()) n = Node::array();
    n.push_back(std::move(value.impl_->node));
    return *this;
}

std::string Value::Dump(int indent) const {
    return DumpNode(impl_->node, indent);
}

bool operator==(const Value& a, const Value& b) {
    // Objects are compared in member order, so {"a":1,"b":2} and {"b":2,"a":1} are not equal.
    return a.impl_->node == b.impl_->node;
}

// On a value that is not an object the error is recorded at once. Later reads then find no members
// and leave their outputs alone, so a chain of reads can still run to its end.
FieldReader::FieldReader(const Value& object, std::string what) : object_(object), what_(std::move(what)) {
    if (!object_.IsObject()) Fail(what_ + " is not a JSON object");
}

void FieldReader::Fail(std::string problem) {
    // Keeps the first problem and ignores later ones, so a chain of reads reports the earliest
    // failure.
    if (error_.empty()) error_ = std::move(problem);
}

// Treats a null member like a missing one, so the typed reads leave the caller's default in place
// for both.
std::optional<Value> FieldReader::Member(std::string_view key) {
    std::optional<Value> value = object_.Get(key);
    if (!value || value->IsNull()) return std::nullopt;
    return value;
}

// The output changes only when the member is a string. A missing or null member is no error, while
// another kind is recorded through Fail.
FieldReader& FieldReader::Read(std::string_view key, std::string& out) {
    if (auto value = Member(key)) {
        if (auto text = value->AsString())
            out = std::move(*text);
        else
            Fail("\"" + std::string(key) + "\" of " + what_ + " is not a string");
    }
    return *this;
}

FieldReader& FieldReader::Read(std::string_view key, bool& out) {
    if (auto value = Member(key)) {
        if (auto flag = value->AsBoolean())
            out = *flag;
        else
            Fail("\"" + std::string(key) + "\" of " + what_ + " is not true or false");
    }
    return *this;
}

// Shared by the integer reads; both limits are inclusive. It returns nothing both for an absent
// member and for a bad one, and only the bad one records an error.
std::optional<std::int64_t> FieldReader::WholeMember(std::string_view key, std::int64_t min,
                                                     std::int64_t max) {
    std::optional<Value> value = Member(key);
    if (!value) return std::nullopt;
    const std::string name = "\"" + std::string(key) + "\" of " + what_;
    if (value->GetKind() != Kind::Number) {
        Fail(name + " is not a number");
        return std::nullopt;
    }
    std::optional<std::int64_t> number = value->AsInteger();
    if (!number) {
        Fail(name + " is not a whole number in range");
        return std::nullopt;
    }
    if (*number < min || *number > max) {
        Fail(name + " is out of range");
        return std::nullopt;
    }
    return number;
}

FieldReader& FieldReader::Read(std::string_view key, std::int64_t& out) {
    if (auto number = WholeMember(key, std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max()))
        out = *number;
    return *this;
}

FieldReader& FieldReader::Read(std::string_view key, std::int32_t& out) {
    // For 2147483648 the value fits 64 bits but exceeds this maximum, so WholeMember reports it as
    // out of range and the cast below is not reached.
    if (auto number = WholeMember(key, std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max()))
        out = static_cast<std::int32_t>(*number);
    return *this;
}

FieldReader& FieldReader::Read(std::string_view key, Value& out) {
    // Goes to Get directly instead of Member, so a null member is stored in the output as a null
    // Value, unlike in the typed reads.
    if (auto value = object_.Get(key)) out = std::move(*value);
    return *this;
}

// Flattens one object level to text: {"a":null,"b":"x","c":[1,2]} gives an empty string for a, x
// for b and [1,2] for c.
Result<StringMap> ParseStringMap(std::string_view text) {
    Result<Value> parsed = Value::Parse(text);
    if (!parsed) return Fail(parsed.error());
    if (!parsed->IsObject()) return Fail("not a JSON object");
    StringMap map;
    for (const std::string& key : parsed->Keys()) {
        // The key comes from Keys of the same object, so Get always finds it.
        const Value value = *parsed->Get(key);
        map[key] = value.IsNull() ? std::string() : value.ToText();
    }
    return map;
}

// Writes each value as a JSON string, so a 5 read by ParseStringMap comes back as "5" and a null
// as "".
std::string ToJson(const StringMap& map) {
    Node node = Node::object();
    for (const auto& [key, value] : map) node[key] = value;
    return DumpNode(node, -1);
}

}  // namespace Engine::Json
