/*
 * Plain aggregates passed and returned by value: the arithmetic builds new values and leaves its
 * operands unchanged.
 */
#pragma once
// Small value types for positions, sizes and colours.
#include <cmath>

namespace Engine {

struct Vector2 {
    float x = 0;
    float y = 0;
    friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
    // Exact comparison, member by member: results that differ only by rounding are unequal, and a
    // NaN member makes a value unequal even to itself.
    friend bool operator==(Vector2 a, Vector2 b) = default;
    // Pythagoras: {3, 4} gives sqrt(9 + 16) = 5.
    float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;
    friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend bool operator==(Vector3 a, Vector3 b) = default;
    Vector2 XY() const { return {x, y}; }
};

// Unlike the vectors, which start at zero, a default colour has every channel at 1.
struct Color {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;
    friend bool operator==(Color a, Color b) = default;
};

}  // namespace Engine
