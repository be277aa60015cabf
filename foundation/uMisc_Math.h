// Repeatable randomness and cheap trigonometry: a random table a game can replace,
// sine and arctangent tables in 1024ths of a turn, power-2.4 easing tables and the
// interpolation curves of animation keys, screen objects and the camera.
#pragma once
#include <array>
#include <cstdint>

#include "foundation/uStreams.h"

namespace vek {

inline constexpr int kTableSize = 1024;
inline constexpr int kAtanShift = 10;

const std::array<int32_t, kTableSize>& RandomTable();
int32_t RandomIndex();
const std::array<float, kTableSize>& SineTable();
// One entry more than the tangent range: a vector on the diagonal reads entry 1024.
const std::array<int32_t, kTableSize + 1>& AtanTable();
const std::array<float, kTableSize>& EaseTableOut();
const std::array<float, kTableSize>& EaseTableIn();

// Replaces the random table from 1024 little-endian integers at the stream's
// position and restarts the sequence. A missing or short stream keeps the table.
bool LoadRandomTable(TStream* stream);
// The game's own table, "system\etc\RandomTable.dat", when it has one.
bool LoadRandomTableFile();
// Back to the built-in table (start-up and tests).
void ResetRandomTable();

// Advances the shared sequence, then: 0 for n = 0, v rem n for n > 0, and a range
// around 0 for n < 0.
int32_t TableRandom(int32_t n);
float TableSin(int32_t angle);
// The negated cosine; scripts rely on the sign.
float TableCos(int32_t angle);
// Direction of (x, y) in radians, 0 for the zero vector.
float TableAtan2(int32_t x, int32_t y);
// The table direction in 1024ths of a turn (0 for the zero vector).
int32_t TableDirection(int32_t x, int32_t y);

float InterpolateLinear(float from, float to, float t);
float InterpolateEaseOut(float from, float to, float t);
float InterpolateEaseIn(float from, float to, float t);
float InterpolateHermite(float before, float from, float to, float after, float t, float k0,
                         float k1);
float InterpolateBSpline(float before, float from, float to, float after, float t);

}  // namespace vek
