#pragma once
// Whether two values hold the same bytes: for floats, equal ones (bar NaN) in a word compare or
// two, where comparing them as floats takes a compare and two branches each.
#include <cstring>

namespace Engine::detail {

template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace Engine::detail
