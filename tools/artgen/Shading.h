#pragma once

#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

/** Small maths for the artwork: easing, hashed noise, rounded-rectangle distances and a simple
    lighting model for height fields. Image coordinates: x to the right, y down, z towards the eye. */
namespace artgen
{

constexpr float pi = 3.14159265358979f;

inline float clamp01 (float v) { return std::clamp (v, 0.0f, 1.0f); }
inline float mix (float a, float b, float t) { return a + (b - a) * t; }
inline Rgba mix (Rgba a, Rgba b, float t)
{
    return { mix (a.r, b.r, t), mix (a.g, b.g, t), mix (a.b, b.b, t), mix (a.a, b.a, t) };
}

inline float smoothstep (float edge0, float edge1, float x)
{
    const float t = clamp01 ((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

/** Pixel coverage of a shape from its signed distance (negative inside). */
inline float coverage (float signedDistance) { return clamp01 (0.5f - signedDistance); }

//==============================================================================
struct Vec3
{
    float x, y, z;

    Vec3 operator+ (Vec3 o) const { return { x + o.x, y + o.y, z + o.z }; }
    Vec3 operator- (Vec3 o) const { return { x - o.x, y - o.y, z - o.z }; }
    Vec3 operator* (float s) const { return { x * s, y * s, z * s }; }
    float dot (Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
    float length() const { return std::sqrt (dot (*this)); }
    Vec3 normalised() const
    {
        const float l = length();
        return l > 0.0f ? *this * (1.0f / l) : Vec3 { 0, 0, 1 };
    }
};

//==============================================================================
/** A well-mixed 32-bit integer hash: the same input gives the same output on every machine. */
inline uint32_t hash (uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

/** Hash of a lattice point and a seed, in [0, 1). */
inline float hash01 (int x, int y, uint32_t seed)
{
    return (float) (hash ((uint32_t) x * 0x9e3779b1U ^ hash ((uint32_t) y + 0x632be5abU * seed)) >> 8)
        * (1.0f / 16777216.0f);
}

/** Hash in [-1, 1). */
inline float hashSigned (int x, int y, uint32_t seed) { return 2.0f * hash01 (x, y, seed) - 1.0f; }

/** Smooth 1-D value noise in [-1, 1] along x for one row, with lattice spacing cell; it repeats
    every cells * cell pixels, because the lattice index wraps. */
inline float periodicNoise (float x, float cell, int cells, int row, uint32_t seed)
{
    const float u = x / cell;
    const float fl = std::floor (u);
    const int i0 = (((int) fl % cells) + cells) % cells;
    const int i1 = (i0 + 1) % cells;
    const float t = u - fl;
    const float s = t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
    return mix (hashSigned (i0, row, seed), hashSigned (i1, row, seed), s);
}

/** Smooth 2-D value noise in [-1, 1]. */
inline float valueNoise (float x, float y, uint32_t seed)
{
    const float fx = std::floor (x), fy = std::floor (y);
    const int ix = (int) fx, iy = (int) fy;
    const float tx = x - fx, ty = y - fy;
    const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
    const float top = mix (hashSigned (ix, iy, seed), hashSigned (ix + 1, iy, seed), sx);
    const float bottom = mix (hashSigned (ix, iy + 1, seed), hashSigned (ix + 1, iy + 1, seed), sx);
    return mix (top, bottom, sy);
}

//==============================================================================
/** Signed distance from (px, py) to a rounded rectangle; negative inside. */
inline float roundedRectDistance (float px, float py, juce::Rectangle<float> r, float radius)
{
    const float qx = std::abs (px - r.getCentreX()) - (r.getWidth() * 0.5f - radius);
    const float qy = std::abs (py - r.getCentreY()) - (r.getHeight() * 0.5f - radius);
    const float outside = std::hypot (std::max (qx, 0.0f), std::max (qy, 0.0f));
    const float inside = std::min (std::max (qx, qy), 0.0f);
    return outside + inside - radius;
}

/** Shadow cast inwards by one straight edge: strength at the edge, easing out to nothing at
    reach pixels from it. */
inline float edgeShadow (float distanceFromEdge, float reach, float strength)
{
    if (distanceFromEdge >= reach)
        return 0.0f;
    const float t = 1.0f - clamp01 (distanceFromEdge / reach);
    return strength * t * t * (3.0f - 2.0f * t) * (0.35f + 0.65f * t);
}

//==============================================================================
/** Surface normal of the height field h (x, y) (heights in pixels) by central differences. */
template <typename HeightFn>
Vec3 normalOf (HeightFn&& h, float x, float y, float e = 0.25f)
{
    const float dx = (h (x + e, y) - h (x - e, y)) / (2.0f * e);
    const float dy = (h (x, y + e) - h (x, y - e)) / (2.0f * e);
    return Vec3 { -dx, -dy, 1.0f }.normalised();
}

/** How a surface answers the light. */
struct Material
{
    Rgba albedo;
    float ambient = 0.25f; // light from the room, independent of the normal
    float diffuse = 0.9f;
    float specular = 0.3f; // highlight of the lamp itself
    float shininess = 24.0f;
    float sky = 0.0f;        // extra light on faces turned upwards (the room's ceiling)
    float reflection = 0.0f; // mirror image of the room (see roomLight)
    bool metal = false;      // metals tint their reflections and reflect strongly face-on
};

/** The room as a shiny surface mirrors it: a large soft window up to the left, a bright
    ceiling, a darker floor, and the dark panel itself at grazing angles. r points away from the surface; -y is up. */
inline float roomLight (Vec3 r)
{
    const Vec3 window = Vec3 { -0.45f, -0.62f, 0.64f }.normalised();
    const float softbox = smoothstep (0.82f, 0.97f, r.dot (window));
    const float up = -r.y;
    const float room = 0.30f + 0.38f * clamp01 (up) - 0.20f * clamp01 (-up) - 0.10f * std::exp (-up * up * 30.0f);
    const float panel = smoothstep (-0.1f, 0.45f, r.z); // rays skimming the panel see only the panel
    return (room + 2.6f * softbox) * panel;
}

inline Vec3 reflected (Vec3 toEye, Vec3 n) { return n * (2.0f * n.dot (toEye)) - toEye; }

/** Schlick's approximation: how much more a dielectric reflects at grazing angles. */
inline float fresnel (float cosTheta, float f0)
{
    const float k = 1.0f - clamp01 (cosTheta);
    return f0 + (1.0f - f0) * k * k * k * k * k;
}

/** Blinn-Phong with a white lamp plus the room's reflection; toLight and toEye are unit vectors. */
inline Rgba shade (const Material& m, Vec3 n, Vec3 toLight, Vec3 toEye = { 0, 0, 1 })
{
    const float lambert = std::max (0.0f, n.dot (toLight));
    const Vec3 halfway = (toLight + toEye).normalised();
    const float highlight =
        lambert > 0.0f ? m.specular * std::pow (std::max (0.0f, n.dot (halfway)), m.shininess) : 0.0f;
    const float skyLight = m.sky * clamp01 (-n.y * 0.8f + n.z * 0.2f);
    const float k = m.ambient + m.diffuse * lambert + skyLight;

    Rgba c { m.albedo.r * k + highlight, m.albedo.g * k + highlight, m.albedo.b * k + highlight, 1.0f };

    if (m.reflection > 0.0f)
    {
        const float mirror = m.reflection * roomLight (reflected (toEye, n));
        if (m.metal)
            c = { c.r + m.albedo.r * mirror, c.g + m.albedo.g * mirror, c.b + m.albedo.b * mirror, 1.0f };
        else
        {
            const float f = mirror * fresnel (n.dot (toEye), 0.04f);
            c = { c.r + f, c.g + f, c.b + f, 1.0f };
        }
    }

    return c;
}

/** The light of the rack: from above, a little from the left. Directional, so that nine-slice
    art is lit the same along every edge. */
inline Vec3 rackLight() { return Vec3 { -0.25f, -0.62f, 0.75f }.normalised(); }

} // namespace artgen
