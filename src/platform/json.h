#pragma once
// JSON for records and request bodies without exposing the parser: parse a text, read fields by
// their exact names, build objects in key order and print them. Nothing here throws to callers;
// a text that is not JSON, or a field of the wrong kind, comes back as a short failure text.
//
//     Engine::Result<Engine::Json::Value> reply = Engine::Json::Value::Parse(body);
//     if (!reply) return Engine::Fail(MalformedReply(reply.error()));
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace Engine::Json {

enum class Kind { Null, Boolean, Number, String, Array, Object };

// Texts nested deeper than this are refused before parsing, so no reader or printer recurses far.
inline constexpr int kMaxDepth = 64;

class Value {
public:
    Value();  // null
    ~Value();
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;

    static Value Boolean(bool value);
    static Value Integer(std::int64_t value);
    static Value String(std::string value);
    static Value Object();
    static Value Array();

    // One JSON text, or why it is not JSON ("not JSON (syntax error at byte 7)").
    static Result<Value> Parse(std::string_view text);

    Kind GetKind() const;
    bool IsNull() const { return GetKind() == Kind::Null; }
    bool IsObject() const { return GetKind() == Kind::Object; }
    bool IsArray() const { return GetKind() == Kind::Array; }
    bool IsString() const { return GetKind() == Kind::String; }

    // Members of an object, elements of an array; 0 for anything else.
    std::size_t Size() const;
    // Object members, looked up by exact name; in insertion order for Keys().
    bool Has(std::string_view key) const;
    [[nodiscard]] std::optional<Value> Get(std::string_view key) const;
    std::vector<std::string> Keys() const;
    // Array elements; null past the end.
    Value At(std::size_t index) const;

    [[nodiscard]] std::optional<std::string> AsString() const;
    [[nodiscard]] std::optional<bool> AsBoolean() const;
    // A whole number that fits 64 signed bits (an integral float such as 1e3 counts as whole).
    [[nodiscard]] std::optional<std::int64_t> AsInteger() const;
    // A string's own text; any other value as compact JSON (null as "null").
    std::string ToText() const;

    // Building. Set turns a null into an object and replaces an existing key in place; Push turns a
    // null into an array.
    Value& Set(std::string_view key, Value value);
    Value& Set(std::string_view key, std::string value) { return Set(key, String(std::move(value))); }
    Value& Set(std::string_view key, const char* value) { return Set(key, String(value)); }
    Value& Set(std::string_view key, std::int64_t value) { return Set(key, Integer(value)); }
    Value& Set(std::string_view key, int value) { return Set(key, Integer(value)); }
    Value& Set(std::string_view key, bool value) { return Set(key, Boolean(value)); }
    Value& Push(Value value);

    // Compact when indent < 0, otherwise one member per line indented by `indent` spaces. Bytes that
    // are not UTF-8 are printed as U+FFFD.
    std::string Dump(int indent = -1) const;

    friend bool operator==(const Value& a, const Value& b);

private:
    struct Impl;
    explicit Value(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Reads the fields of one object by exact name into typed targets. A missing key or a null value
// keeps the target as it was; a value of the wrong kind, or a number that does not fit the target,
// records a problem. Only the first problem is kept; later reads still fill what they can.
class FieldReader {
public:
    // `what` names the object in problem texts ("balance", "account 2").
    explicit FieldReader(const Value& object, std::string what = "reply");

    FieldReader& Read(std::string_view key, std::string& out);
    FieldReader& Read(std::string_view key, bool& out);
    FieldReader& Read(std::string_view key, std::int64_t& out);
    FieldReader& Read(std::string_view key, std::int32_t& out);
    // Any value, kept as it is.
    FieldReader& Read(std::string_view key, Value& out);

    bool Ok() const { return error_.empty(); }
    // Empty while Ok(); otherwise e.g. "\"zinnets\" of balance is not a whole number".
    const std::string& Error() const { return error_; }
    // Records a problem found by the caller (first one wins).
    void Fail(std::string problem);

private:
    std::optional<Value> Member(std::string_view key);
    std::optional<std::int64_t> WholeMember(std::string_view key, std::int64_t min, std::int64_t max);
    const Value& object_;
    std::string what_;
    std::string error_;
};

using StringMap = std::map<std::string, std::string>;

// A JSON object read as a map from string to string: strings keep their text, numbers and booleans
// their JSON text, null reads as empty, arrays and objects as their compact JSON. Fails when the
// text is not JSON or not an object.
Result<StringMap> ParseStringMap(std::string_view text);
// The map as one compact JSON object (keys in the map's order).
std::string ToJson(const StringMap& map);

}  // namespace Engine::Json
