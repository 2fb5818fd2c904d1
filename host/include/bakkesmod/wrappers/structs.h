#pragma once

#include <cstdint>

// Plain values of the host. Vertical is the third component of a Vector, up positive;
// canvas coordinates grow rightwards and downwards.

struct Vector {
    float X = 0.0F;
    float Y = 0.0F;
    float Z = 0.0F;
};

struct Vector2 {
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

struct Vector2F {
    float X = 0.0F;
    float Y = 0.0F;
};

// Components on a 0 to 255 scale.
struct LinearColor {
    float R = 0.0F;
    float G = 0.0F;
    float B = 0.0F;
    float A = 0.0F;
};

// The car's sticky force: how hard it is held to the ground and to walls.
struct StickyForceData {
    float Ground = 0.0F;
    float Wall = 0.0F;
};
