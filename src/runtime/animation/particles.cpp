// Particle effects: emission, simulation and the fixed-capacity particle array.
#include "platform/particles.h"

#include <algorithm>
#include <cmath>

#include "platform/random.h"
#include "platform/time.h"

namespace Engine {

namespace {
constexpr float kDegToRad = 0.0174532925f;

float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
Color Lerp(Color a, Color b, float t) {
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}
// A factor in [1 − randomness, 1]; draws from the engine's random source only when it matters.
float Vary(float randomness) {
    return randomness > 0 ? 1 - randomness * Random::Value() : 1.0f;
}
}  // namespace

// Runs on each Play and Simulate, so a changed maxParticles takes effect without a restart.
// Shrinking drops the particles beyond the new size; an unchanged size costs no allocation.
void ParticleSystem::Reserve() {
    const auto capacity = static_cast<std::size_t>(std::max(0, settings.maxParticles));
    if (particles_.size() == capacity) return;
    particles_.resize(capacity);
    count_ = std::min(count_, capacity);
}

void ParticleSystem::Play() {
    Reserve();
    playing_ = true;
    if (emitting_) return;  // already playing: no restart, no second burst
    emitting_ = true;
    elapsed_ = 0;
    emitCredit_ = 0;
    Emit(settings.burstCount);
}

// Only emission ends. Simulate does not look at playing_ for the particles already alive, so they
// move and fade until their lifetime runs out.
void ParticleSystem::Stop() {
    emitting_ = false;
    playing_ = false;
}

void ParticleSystem::Clear() {
    count_ = 0;
}

void ParticleSystem::OnEnable() {
    if (!settings.playOnAwake) return;
    Clear();
    // Without this, an effect disabled while emitting would make Play return early and skip its
    // burst.
    emitting_ = false;
    Play();
}

void ParticleSystem::Update() {
    Simulate(Time::DeltaTime());
}

void ParticleSystem::Simulate(float dt) {
    if (dt <= 0) return;
    Reserve();
    const Settings& s = settings;
    for (std::size_t i = 0; i < count_;) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The index is not advanced: the particle moved into this slot has not had its step
            // yet.
            p = particles_[--count_];  // order does not matter; keep the live ones packed
            continue;
        }
        p.velocity = p.velocity + s.gravity * dt;
        p.position = p.position + p.velocity * dt;
        const float t = p.age / p.lifetime;
        p.size = Lerp(s.startSize, s.endSize, t);
        p.color = Lerp(s.startColor, s.endColor, t);
        ++i;
    }
    if (emitting_) {
        float span = dt;
        // A last frame that runs past the end counts only in part: with duration 1, elapsed 0.99
        // and dt 0.02, emission covers 0.01 s.
        if (!s.looping) span = std::clamp(s.duration - elapsed_, 0.0f, dt);
        elapsed_ += dt;
        emitCredit_ += std::max(0.0f, s.emissionRate) * span;
        // The fraction carries over, so low rates work at any frame rate: 30 per second at 1/60 s
        // adds 0.5 a frame, one particle every second frame.
        const int due = static_cast<int>(emitCredit_);
        emitCredit_ -= static_cast<float>(due);
        Emit(due);
        if (!s.looping && elapsed_ >= s.duration) emitting_ = false;
    }
    // The effect counts as playing until its last particle has died, not just until emission ends.
    if (playing_ && !emitting_ && count_ == 0) playing_ = false;
}

// Particles beyond the capacity are dropped, not queued. Position and rotation are read once here,
// so later movement of the object leaves emitted particles where they are.
void ParticleSystem::Emit(int count) {
    if (count <= 0) return;
    const Settings& s = settings;
    const Vector3 origin3 = gameObject().Position();
    const Vector2 origin{origin3.x, origin3.y};
    const float baseAngle = s.direction + gameObject().RotationZ();
    for (int k = 0; k < count && count_ < particles_.size(); ++k) {
        Particle& p = particles_[count_++];
        p.position = origin;
        if (s.shapeRadius > 0) {
            // The square root spreads points evenly over the disc; a plain random radius would
            // crowd the centre. A draw of 0.25 gives half the radius, which encloses a quarter of
            // the area.
            const float r = s.shapeRadius * std::sqrt(Random::Value());
            const float a = Random::Range(0.0f, 360.0f) * kDegToRad;
            p.position = origin + Vector2{std::cos(a) * r, std::sin(a) * r};
        }
        const float angle =
            (s.spread > 0 ? baseAngle + Random::Range(-s.spread / 2, s.spread / 2) : baseAngle) * kDegToRad;
        const float speed = s.startSpeed * Vary(s.startSpeedRandomness);
        p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
        // The floor keeps Simulate's division of age by lifetime from dividing by zero.
        p.lifetime = std::max(1e-4f, s.lifetime * Vary(s.lifetimeRandomness));
        p.age = 0;
        p.size = s.startSize;
        p.color = s.startColor;
    }
}

}  // namespace Engine
