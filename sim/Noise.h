#pragma once
// The small random noise of the simulated sensors, reproducible from a seed.

#include <cstdint>
#include <random>

namespace qdx::sim {

class Noise {
public:
    explicit Noise(std::uint64_t seed = 1, bool enabled = true)
        : engine_(seed), enabled_(enabled) {}

    // A normally distributed value of the given standard deviation (0 when noise is off).
    double gaussian(double sigma) {
        if (!enabled_ || sigma <= 0)
            return 0;
        return std::normal_distribution<double>(0.0, sigma)(engine_);
    }

private:
    std::mt19937_64 engine_;
    bool enabled_;
};

} // namespace qdx::sim
