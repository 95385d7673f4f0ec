#pragma once
// A particle effect: emits particles from its object's world position and simulates them in world
// space on the scaled frame time, in a fixed-capacity array (no allocation per frame once warm).
// The drawing code reads Particles() and the renderer's sorting layer and order.
#include <span>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"

namespace Engine {

struct Particle {
    Vector2 position;  // world space
    Vector2 velocity;
    float size = 0;  // world units across
    Color color;
    float age = 0;
    float lifetime = 1;
};

class ParticleSystem : public Component {
public:
    struct Settings {
        float emissionRate = 10;       // particles per second while playing
        int burstCount = 0;            // emitted at once by Play
        float lifetime = 1;            // seconds
        float lifetimeRandomness = 0;  // each lifetime is scaled by a factor in [1 − r, 1]
        float startSpeed = 2;
        float startSpeedRandomness = 0;  // each speed is scaled by a factor in [1 − r, 1]
        float direction = 90;            // degrees, world space (90 is up), turned with the object
        float spread = 30;               // degrees: directions are uniform in direction ± spread / 2
        float shapeRadius = 0;           // particles start uniformly inside this circle
        float startSize = 0.2f;
        float endSize = 0.2f;  // size at the end of a particle's life (linear)
        Color startColor{1, 1, 1, 1};
        Color endColor{1, 1, 1, 0};  // colour at the end of a particle's life (linear)
        Vector2 gravity{};           // world units per second²
        int maxParticles = 100;      // capacity; emission pauses while full
        bool looping = true;
        float duration = 5;       // seconds of emission per play of a non-looping effect
        bool playOnAwake = true;  // plays (from empty) whenever the object becomes active
    };

    Settings settings;
    // The renderer's draw order.
    int sortingOrder = 0;
    std::string sortingLayerName = "Default";

    void Play();
    // Stops emitting; live particles run out their lives.
    void Stop();
    // Removes the live particles; emission is unchanged.
    void Clear();
    // From Play until Stop, or until a non-looping effect has emitted for its duration and its last
    // particle has gone.
    bool IsPlaying() const { return playing_; }
    bool IsEmitting() const { return emitting_; }

    std::span<const Particle> Particles() const { return {particles_.data(), count_}; }
    std::size_t ParticleCount() const { return count_; }

    void OnEnable() override;
    void Update() override;
    // Advances by dt seconds (Update uses the scaled frame time).
    void Simulate(float dt);

private:
    void Reserve();
    void Emit(int count);

    std::vector<Particle> particles_;  // sized to the capacity; the first count_ are live
    std::size_t count_ = 0;
    bool playing_ = false;
    bool emitting_ = false;
    float elapsed_ = 0;     // seconds of emission in this play
    float emitCredit_ = 0;  // fraction of a particle owed by the emission rate
};

}  // namespace Engine
