#pragma once
// The dice's random source, reseeded from the clock at every table start and
// every roll.
#include <cstdint>
#include <deque>
#include <random>

namespace rb {

class Random {
 public:
  virtual ~Random() = default;
  virtual void seed(uint64_t value) = 0;
  // Uniform in [0, 1).
  virtual double next() = 0;
};

class SystemRandom : public Random {
 public:
  void seed(uint64_t value) override { engine_.seed(value); }
  double next() override { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

 private:
  std::mt19937_64 engine_{1};
};

// Tests: plays back the given values in turn (then 0), ignoring seeds.
class ScriptedRandom : public Random {
 public:
  void seed(uint64_t) override { ++seeds; }
  double next() override {
    if (values.empty()) return 0.0;
    double v = values.front();
    values.pop_front();
    return v;
  }
  // Queues the value that makes floor(6 r) + 1 come out as `face`.
  void push_face(int face) { values.push_back((face - 1) / 6.0 + 0.01); }
  std::deque<double> values;
  int seeds = 0;
};

}  // namespace rb
