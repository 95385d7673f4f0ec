#pragma once
// A value, or why there is none: what every call that parses or can fail returns. The failure is its
// text unless a layer needs more (the backend's carries the code its client answers with), in which
// case that is the second parameter, as with std::expected<T, E>. Shaped like std::expected (which
// this compiler lacks) so it can be swapped for it later. The type is [[nodiscard]], so a caller
// cannot drop a failure by accident.
//
//     Engine::Result<Balance> r = Balance::FromJson(text);
//     if (!r) return Fail("balance: " + r.error());
//     Use(*r);
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace Engine {

// The failing side of a Result; made with Fail(...) and converted into any Result with that error type.
template <class E>
struct Unexpected {
    E error;
};

inline Unexpected<std::string> Fail(std::string text) {
    return {std::move(text)};
}

// The failing side of a Result whose error is not text.
template <class E>
requires(!std::is_convertible_v<E, std::string>) Unexpected<E> Fail(E error) {
    return {std::move(error)};
}

// Thrown only by value() on a failed Result: reading a value that is not there is a programming error.
class BadResultAccess : public std::logic_error {
public:
    explicit BadResultAccess(const std::string& error)
        : std::logic_error("read the value of a failed result: " + error) {}
};

namespace detail {
template <class T>
struct IsUnexpected : std::false_type {};
template <class E>
struct IsUnexpected<Unexpected<E>> : std::true_type {};
}  // namespace detail

template <class T, class E = std::string>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    // The constraint keeps this from standing in for the copy and move constructors, which the check
    // below does not see.
    template <class U = T>
    requires(std::is_constructible_v<T, U&&> && !detail::IsUnexpected<std::remove_cvref_t<U>>::value &&
             !std::is_same_v<std::remove_cvref_t<U>, Result>)
        Result(U&& value)  // NOLINT(bugprone-forwarding-reference-overload)
        : state_(std::in_place_index<0>, std::forward<U>(value)) {}

    template <class G>
    requires std::is_constructible_v<E, G&&> Result(Unexpected<G> failure)
        : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool has_value() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { return Checked(*this); }
    const T& value() const& { return Checked(*this); }
    T&& value() && { return std::move(Checked(*this)); }
    T& operator*() & { return std::get<0>(state_); }
    const T& operator*() const& { return std::get<0>(state_); }
    T&& operator*() && { return std::move(std::get<0>(state_)); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }

    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
    }
    template <class U>
    T value_or(U&& fallback) && {
        return has_value() ? std::move(**this) : static_cast<T>(std::forward<U>(fallback));
    }

    // The failure; only valid when there is no value.
    E& error() & { return std::get<1>(state_); }
    const E& error() const& { return std::get<1>(state_); }

private:
    template <class Self>
    static auto& Checked(Self& self) {
        if (!self.has_value()) throw BadResultAccess(Describe(self.error()));
        return std::get<0>(self.state_);
    }
    static std::string Describe(const E& error) {
        if constexpr (std::is_convertible_v<const E&, std::string>)
            return error;
        else
            return "(error)";
    }

    std::variant<T, E> state_;
};

// Success with nothing to carry, or the failure.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <class G>
    requires std::is_constructible_v<E, G&&> Result(Unexpected<G> failure)
        : failed_(true), error_(std::move(failure.error)) {}

    bool has_value() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return has_value(); }
    E& error() & { return error_; }
    const E& error() const& { return error_; }

private:
    bool failed_ = false;
    E error_{};
};

using Status = Result<void>;

}  // namespace Engine
