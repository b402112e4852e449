#include "Artwork.h"
#include "Shading.h"

namespace artgen
{
namespace
{

float smoothMin (float a, float b, float k)
{
    const float h = std::max (k - std::abs (a - b), 0.0f) / k;
    return std::min (a, b) - h * h * k * 0.25f;
}

/** Adds half a step of hashed noise to the alpha before it is rounded to 8 bits, so that smooth
    glows stretched over the meter show no contour lines. Nearly transparent pixels are left alone,
    so edges that fade out stay clear. */
void ditherAlpha (Canvas& canvas, float ceiling, uint32_t seed)
{
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            if (auto& p = canvas.at (x, y); p.a * 255.0f > 1.0f)
                p.a = std::clamp (p.a + (hash01 (x, y, seed) - 0.5f) / 255.0f, 0.0f, ceiling);
}

/** 1 - product of (1 - s): several shadows darkening the same spot. */
float combineShadows (std::initializer_list<float> shadows)
{
    float light = 1.0f;
    for (auto s : shadows)
        light *= 1.0f - s;
    return 1.0f - light;
}

//==============================================================================
// Meter bezel: an 18 px painted-metal rim with a chamfer into the window, and the rim's shadow on
// the meter face. Everything inside 40 px of the edge, so the centre stays clear when stretched.
Canvas drawBezel()
{
    const juce::Rectangle<float> outer (0.0f, 0.0f, 240.0f, 180.0f);
    const auto window = outer.reduced (18.0f);
    const float outerRadius = 16.0f, windowRadius = 6.0f;
    const Material paint { rgba (0.092f, 0.088f, 0.084f), 0.30f, 0.85f, 0.16f, 14.0f, 0.22f };
    const auto light = rackLight();

    const auto height = [&] (float x, float y)
    {
        const float fromEdge = -roundedRectDistance (x, y, outer, outerRadius);
        const float fromWindow = roundedRectDistance (x, y, window, windowRadius);
        const float shoulderRadius = 4.0f;
        const float s = std::min (fromEdge, shoulderRadius);
        const float shoulder = 7.0f - shoulderRadius
            + std::sqrt (std::max (0.0f,
                                   shoulderRadius * shoulderRadius - (shoulderRadius - s) * (shoulderRadius - s)));
        const float chamfer = 1.0f + std::max (fromWindow, 0.0f) * 1.1f;
        return smoothMin (shoulder, chamfer, 2.0f);
    };

    return render (240, 180, true, 4,
                   [&] (float x, float y)
                   {
                       if (roundedRectDistance (x, y, window, windowRadius) < 0.0f)
                       {
                           // The rim shades the face most under its top edge, where the light comes from.
                           const float shadow = combineShadows ({ edgeShadow (y - window.getY(), 22.0f, 0.80f),
                                                                  edgeShadow (window.getBottom() - y, 16.0f, 0.42f),
                                                                  edgeShadow (x - window.getX(), 20.0f, 0.58f),
                                                                  edgeShadow (window.getRight() - x, 20.0f, 0.50f) });
                           return grey (0.0f, shadow);
                       }

                       auto c = shade (paint, normalOf (height, x, y), light);
                       c.a = roundedRectDistance (x, y, outer, outerRadius) < 0.0f ? 1.0f : 0.0f;
                       return c;
                   });
}

//==============================================================================
// Push-button face, 200 x 64 with the body inset 3 px (2 at the top, 4 below for the shadow).
// Raised: a full rounded bevel and a convex face; pressed: a shallow bevel, a face sunk a little
// under its top edge, and less shadow around it.
Canvas drawButton (bool pressed)
{
    const juce::Rectangle<float> body (3.0f, 2.0f, 194.0f, 58.0f);
    const float radius = 12.0f;
    const float bevel = pressed ? 3.0f : 6.0f;
    const float rise = pressed ? 1.3f : 4.2f;
    const Material plastic { pressed ? rgba (0.120f, 0.116f, 0.112f) : rgba (0.160f, 0.155f, 0.148f),
                             0.34f,
                             0.78f,
                             pressed ? 0.04f : 0.12f,
                             12.0f,
                             pressed ? 0.08f : 0.22f,
                             pressed ? 0.8f : 2.0f };
    const auto light = rackLight();

    const auto height = [&] (float x, float y)
    {
        const float inside = -roundedRectDistance (x, y, body, radius);
        const float edge = rise * std::sin (0.5f * pi * clamp01 (inside / bevel));
        const float v = (y - body.getCentreY()) / (0.5f * body.getHeight());
        const float face = (pressed ? -0.6f : 1.6f) * (1.0f - v * v);
        return edge + face * clamp01 (inside / bevel);
    };

    return render (200, 64, true, 4,
                   [&] (float x, float y)
                   {
                       if (roundedRectDistance (x, y, body, radius) < 0.0f)
                       {
                           auto c = shade (plastic, normalOf (height, x, y), light);
                           if (pressed)
                           {
                               const float sunk = 1.0f - edgeShadow (y - body.getY(), 7.0f, 0.35f);
                               c = { c.r * sunk, c.g * sunk, c.b * sunk, 1.0f };
                           }
                           return c;
                       }

                       const float drop = pressed ? 0.6f : 1.2f, spread = pressed ? 1.8f : 3.0f,
                                   strength = pressed ? 0.38f : 0.62f;
                       const float d = roundedRectDistance (x, y - drop, body, radius);
                       const float t = 1.0f - smoothstep (0.0f, spread, d);
                       return grey (0.0f, strength * t * t);
                   });
}

Canvas drawButtonDown() { return drawButton (true); }
Canvas drawButtonUp() { return drawButton (false); }

//==============================================================================
// Reflection on the meter glass: white, only its alpha varies (up to 76 of 255).
Canvas drawGlass()
{
    const float w = 512.0f, h = 320.0f;
    const float maxAlpha = 76.0f / 255.0f;

    auto glass = render (512, 320, true, 2,
                         [&] (float x, float y)
                         {
                             const float u = x / w;

                             // Across-band coordinate of a sheen rising to the right, bowed slightly as on curved glass.
                             const float s = y + 0.24f * x - 18.0f * std::sin (pi * u);
                             const float band = smoothstep (38.0f, 92.0f, s) * (1.0f - smoothstep (118.0f, 126.0f, s));
                             const float streak =
                                 smoothstep (136.0f, 142.0f, s) * (1.0f - smoothstep (146.0f, 152.0f, s));
                             const float alongBand = 0.55f + 0.45f * (1.0f - u);

                             const float haze = 0.05f * (1.0f - smoothstep (0.0f, 0.55f * h, y));
                             const float sides = smoothstep (0.0f, 0.10f * w, x) * smoothstep (0.0f, 0.10f * w, w - x);
                             const float topEdge = 0.20f * (1.0f - smoothstep (0.0f, 7.0f, y)) * sides;

                             const float a = 0.19f * band * alongBand + 0.07f * streak * alongBand + haze + topEdge;
                             return grey (1.0f, std::min (a, maxAlpha));
                         });

    ditherAlpha (glass, maxAlpha, 21);
    return glass;
}

//==============================================================================
// Lamp light: a bright lens of 22.5 px diameter with a soft bloom out to 34 px; white, alpha only.
Canvas drawLampGlow()
{
    return render (48, 48, true, 4,
                   [] (float x, float y)
                   {
                       const float r = std::hypot (x - 24.0f, y - 24.0f);
                       const float lens =
                           (0.93f + 0.07f * clamp01 (1.0f - r / 11.0f)) * (1.0f - smoothstep (10.0f, 11.8f, r));
                       const float bloomT = 1.0f - smoothstep (9.5f, 16.6f, r);
                       const float bloom = 0.42f * bloomT * bloomT;
                       return grey (1.0f, (246.0f / 255.0f) * std::max (lens, bloom));
                   });
}

//==============================================================================
// Unlit lamp: dark red glass lens (22.5 px) set in a narrow dark metal bezel ring (31 px).
Canvas drawLampOff()
{
    const float lensRadius = 11.25f, ringInner = 11.9f, ringOuter = 15.5f;
    const Material metal { rgba (0.20f, 0.195f, 0.19f), 0.30f, 0.85f, 0.35f, 26.0f, 0.15f };
    const auto light = rackLight();

    const auto ringHeight = [&] (float x, float y)
    {
        const float r = std::hypot (x - 24.0f, y - 24.0f);
        const float mid = 0.5f * (ringInner + ringOuter), half = 0.5f * (ringOuter - ringInner);
        const float t = clamp01 (std::abs (r - mid) / half);
        return 2.2f * std::sqrt (1.0f - t * t);
    };

    return render (48, 48, true, 4,
                   [&] (float x, float y)
                   {
                       const float dx = x - 24.0f, dy = y - 24.0f;
                       const float r = std::hypot (dx, dy);

                       if (r > ringOuter)
                       {
                           const float shadow =
                               1.0f - smoothstep (ringOuter - 0.5f, ringOuter + 1.0f, std::hypot (dx, dy - 0.6f));
                           return grey (0.0f, 0.55f * shadow);
                       }

                       if (r > ringInner)
                           return shade (metal, normalOf (ringHeight, x, y), light);

                       if (r > lensRadius)
                           return grey (0.015f);

                       // Dark ruby glass: deepest at the rim, a faint glow where light enters at the lower right,
                       // and one small soft reflection up to the left.
                       const float rn = r / lensRadius;
                       const float body = 1.0f - 0.65f * rn * rn;
                       const float inner = std::exp (-((dx - 3.0f) * (dx - 3.0f) + (dy - 3.5f) * (dy - 3.5f)) / 22.0f);
                       Rgba c = rgba (0.085f * body + 0.10f * inner, 0.022f * body + 0.018f * inner,
                                      0.016f * body + 0.010f * inner);
                       const float spot = std::exp (-((dx + 4.0f) * (dx + 4.0f) + (dy + 4.4f) * (dy + 4.4f)) / 4.5f);
                       const float arc =
                           std::exp (-std::pow ((r - 9.4f) / 0.9f, 2.0f)) * clamp01 (-(dx + dy) / (1.41f * r + 0.001f));
                       return mix (c, grey (1.0f), 0.42f * spot + 0.10f * arc);
                   });
}

//==============================================================================
// Lamp light behind the meter scale, warm amber; alpha only, brightest a little below the middle.
Canvas drawMeterGlow()
{
    const Rgba amber = rgba (1.0f, 204.0f / 255.0f, 122.0f / 255.0f);

    const float maxAlpha = 140.0f / 255.0f;

    auto glow = render (512, 320, true, 2,
                        [&] (float x, float y)
                        {
                            const float u = x / 512.0f, v = y / 320.0f;
                            const float dx = (u - 0.5f) / 0.31f, dy = (v - 0.64f) / 0.36f;
                            const float core = std::exp (-1.0f * (dx * dx + dy * dy));
                            const float window = smoothstep (0.0f, 0.22f, u) * smoothstep (0.0f, 0.22f, 1.0f - u)
                                * smoothstep (0.0f, 0.25f, v) * smoothstep (0.0f, 0.16f, 1.0f - v);
                            Rgba c = amber;
                            c.a = maxAlpha * core * window;
                            return c;
                        });

    ditherAlpha (glow, maxAlpha, 22);
    return glow;
}

//==============================================================================
// Black knurled knob seen from above, radius 100 px in a 320 px square: a smooth, slightly domed
// top face (to r 76), a rounded edge, a tapered knurled skirt (82..98) and a small foot; the drop
// shadow falls a little below. Lit by a near point light above left, so the highlights move
// across the face the way they do on a real knob.
Canvas drawRackKnob()
{
    const float cx = 160.0f, cy = 160.0f;
    const float topRadius = 74.0f, skirtTop = 83.0f, skirtBottom = 97.5f, outerRadius = 100.0f;
    const float topHeight = 30.0f, edgeDrop = 6.0f, taper = 0.62f;
    const int ridges = 110;
    const Vec3 lamp { cx - 300.0f, cy - 420.0f, 650.0f };
    const Vec3 eye { cx, cy, 1500.0f };

    const auto height = [&] (float x, float y)
    {
        const float dx = x - cx, dy = y - cy;
        const float r = std::hypot (dx, dy);

        if (r <= topRadius)
            return topHeight + 3.5f * (1.0f - (r / topRadius) * (r / topRadius));

        if (r <= skirtTop)
        {
            // Rounded top edge: gentle at first, then meeting the skirt at its taper.
            const float t = (r - topRadius) / (skirtTop - topRadius);
            return topHeight - edgeDrop * t * t;
        }

        // Knurled skirt: the grooves run out just below the rounded edge and through the foot.
        const float skirtTopHeight = topHeight - edgeDrop;
        const float phase = std::atan2 (dy, dx) * (float) ridges / (2.0f * pi);
        const float tri = std::abs (phase - std::floor (phase) - 0.5f) * 2.0f; // 1 on a crest, 0 in a groove
        const float ridge = tri * tri * (3.0f - 2.0f * tri);                   // crests and grooves slightly rounded
        const float knurl = 1.4f * (ridge - 1.0f) * smoothstep (skirtTop, skirtTop + 2.0f, r);

        if (r <= skirtBottom)
            return skirtTopHeight - taper * (r - skirtTop) + knurl;

        const float t = clamp01 ((r - skirtBottom) / (outerRadius - skirtBottom));
        const float footTop = skirtTopHeight - taper * (skirtBottom - skirtTop);
        return footTop * (1.0f - 0.6f * t * t) + knurl;
    };

    const Material face { rgba (0.060f, 0.060f, 0.064f), 0.30f, 0.80f, 0.08f, 6.0f, 0.22f, 1.0f };
    const Material knurled { rgba (0.050f, 0.050f, 0.054f), 0.22f, 1.10f, 0.42f, 9.0f, 0.20f, 1.8f };

    return render (320, 320, true, 4,
                   [&] (float x, float y)
                   {
                       const float dx = x - cx, dy = y - cy;
                       const float r = std::hypot (dx, dy);

                       if (r > outerRadius)
                       {
                           const float soft = 1.0f - smoothstep (86.0f, 118.0f, std::hypot (dx, dy - 6.0f));
                           const float contact = 1.0f - smoothstep (99.0f, 106.0f, std::hypot (dx, dy - 2.5f));
                           return grey (0.0f, combineShadows ({ 0.58f * std::pow (soft, 1.5f), 0.45f * contact }));
                       }

                       const float h = height (x, y);
                       const Vec3 n = normalOf (height, x, y);
                       const Vec3 p { x, y, h };
                       const Vec3 toLight = (lamp - p).normalised();
                       const Vec3 toEye = (eye - p).normalised();

                       if (r > topRadius)
                           return shade (r > skirtTop ? knurled : face, n, toLight, toEye);

                       // Satin top face: a broad soft sheen up to the left and the faintest trace of the spun finish.
                       auto c = shade (face, n, toLight, toEye);
                       const float sx = (dx + 26.0f) * 0.8f + (dy + 30.0f) * 0.6f,
                                   sy = -(dx + 26.0f) * 0.6f + (dy + 30.0f) * 0.8f;
                       const float sheen = 0.09f * std::exp (-(sx * sx / 2600.0f + sy * sy / 1100.0f));
                       const float spun =
                           1.0f + 0.05f * valueNoise (r * 1.3f, 3.5f, 11) + 0.04f * valueNoise (r * 0.25f, 7.5f, 12);
                       return rgba (c.r * spun + sheen, c.g * spun + sheen, c.b * spun + sheen * 1.05f);
                   });
}

//==============================================================================
// Brushed aluminium strip: fine horizontal grain that repeats exactly every 256 px across, so the
// editor can tile it. Every term along x is periodic noise with a lattice that wraps at 256 px.
Canvas drawRackPlate()
{
    const int w = 256, h = 2000;

    return render (w, h, false, 1,
                   [&] (float x, float y)
                   {
                       const int row = (int) y;

                       // Each row gets its own streaks; neighbouring rows share part of theirs so grain reads as
                       // lines a pixel or two thick rather than pure noise.
                       const auto streaks = [&] (int rowIndex, uint32_t seed)
                       {
                           return 0.50f * periodicNoise (x, 64.0f, 4, rowIndex, seed)
                               + 0.30f * periodicNoise (x, 32.0f, 8, rowIndex, seed + 1)
                               + 0.20f * periodicNoise (x, 16.0f, 16, rowIndex, seed + 2);
                       };
                       const float own = streaks (row, 100);
                       const float pair = streaks (row / 2, 200);
                       const float band =
                           0.6f * periodicNoise (x, 128.0f, 2, row / 7, 300) + 0.4f * hashSigned (row / 7, 0, 301);

                       const float rowTone = 0.6f * hashSigned (row, 0, 400) + 0.4f * hashSigned (row / 3, 0, 401);
                       const float broad = valueNoise (0.5f, y / 90.0f, 500); // slow drift down the plate

                       // A few long scratches, each a single row a little brighter or darker along part of its length.
                       float scratch = 0.0f;
                       if (hash01 (row, 0, 600) < 0.035f)
                       {
                           const float sign = hash01 (row, 1, 600) < 0.6f ? 1.0f : -1.0f;
                           const float extent = std::max (0.0f, periodicNoise (x, 128.0f, 2, row, 601) + 0.2f);
                           scratch = sign * extent;
                       }

                       const float fine = hashSigned ((int) x, row, 700);

                       const float v = 0.812f + 0.012f * own + 0.009f * pair + 0.006f * band + 0.007f * rowTone
                           + 0.010f * broad + 0.022f * scratch + 0.004f * fine;
                       return rgba (v - 0.010f, v - 0.001f, v + 0.016f);
                   });
}

//==============================================================================
// Frame of a recessed well: the well wall seen from above (9 px, lit on the lower side because
// the light comes from above) and the wall's shadow on the floor, gone 28 px from the edge.
Canvas drawRecess()
{
    const juce::Rectangle<float> outer (0.0f, 0.0f, 320.0f, 320.0f);
    const float radius = 14.0f, wall = 9.0f;
    const auto floor = outer.reduced (wall);
    const Material wallPaint { rgba (0.080f, 0.078f, 0.075f), 0.14f, 1.5f, 0.25f, 9.0f, 0.10f, 1.0f };
    const auto light = rackLight();

    // The wall falls away steeply from the lip and flattens towards the floor.
    const auto depthAt = [&] (float x, float y) { return clamp01 (-roundedRectDistance (x, y, outer, radius) / wall); };
    const auto height = [&] (float x, float y)
    {
        const float t = 1.0f - depthAt (x, y);
        return -8.0f * (1.0f - t * t);
    };

    return render (320, 320, true, 4,
                   [&] (float x, float y)
                   {
                       if (roundedRectDistance (x, y, outer, radius) >= 0.0f)
                           return grey (0.0f, 0.0f);

                       if (roundedRectDistance (x, y, floor, radius - wall) >= 0.0f)
                       {
                           // Less light reaches the foot of the wall than its lip.
                           const auto c = shade (wallPaint, normalOf (height, x, y), light);
                           const float occlusion = 1.0f - 0.6f * depthAt (x, y);
                           return rgba (c.r * occlusion, c.g * occlusion, c.b * occlusion);
                       }

                       const float shadow = combineShadows ({ edgeShadow (y - floor.getY(), 19.0f, 0.85f),
                                                              edgeShadow (floor.getBottom() - y, 11.0f, 0.35f),
                                                              edgeShadow (x - floor.getX(), 15.0f, 0.60f),
                                                              edgeShadow (floor.getRight() - x, 15.0f, 0.55f) });
                       return grey (0.0f, shadow);
                   });
}

//==============================================================================
// Slotted steel screw head, 44 px across: a low dome with one straight slot turned 25 degrees,
// a dark line where it meets the panel, and a small shadow.
Canvas drawScrew()
{
    const float cx = 28.0f, cy = 28.0f, radius = 22.0f;
    const float slotAngle = 25.0f * pi / 180.0f, slotHalfWidth = 2.7f, wallWidth = 1.1f;
    const Material steel { rgba (0.56f, 0.575f, 0.60f), 0.10f, 0.45f, 0.50f, 40.0f, 0.0f, 0.85f, true };
    const auto light = rackLight();

    const auto across = [&] (float x, float y)
    { return -(x - cx) * std::sin (slotAngle) + (y - cy) * std::cos (slotAngle); };

    const auto height = [&] (float x, float y)
    {
        const float r = std::hypot (x - cx, y - cy) / radius;
        const float dome = 2.0f + 3.6f * std::sqrt (std::max (0.0f, 1.0f - r * r));
        const float inSlot = 1.0f - smoothstep (slotHalfWidth - wallWidth, slotHalfWidth, std::abs (across (x, y)));
        return mix (dome, -1.5f, inSlot);
    };

    return render (56, 56, true, 4,
                   [&] (float x, float y)
                   {
                       const float dx = x - cx, dy = y - cy;
                       const float r = std::hypot (dx, dy);

                       if (r > radius)
                       {
                           const float shadow =
                               1.0f - smoothstep (radius - 1.0f, radius + 3.0f, std::hypot (dx - 0.6f, dy - 1.3f));
                           return grey (0.0f, 0.6f * shadow);
                       }

                       auto c = shade (steel, normalOf (height, x, y, 0.15f), light);

                       // Little light reaches the slot floor; the outline darkens the very edge of the head.
                       const float floor = 1.0f
                           - smoothstep (slotHalfWidth - wallWidth - 0.3f, slotHalfWidth - wallWidth + 0.2f,
                                         std::abs (across (x, y)));
                       c = mix (c, grey (0.05f), 0.85f * floor);
                       c = mix (c, grey (0.10f), 0.75f * smoothstep (radius - 1.4f, radius - 0.1f, r));
                       return rgba (c.r, c.g, c.b);
                   });
}

} // namespace

const std::vector<ArtPiece>& rackArtwork()
{
    static const std::vector<ArtPiece> pieces {
        { "bezel.png", drawBezel },          { "button_down.png", drawButtonDown },
        { "button_up.png", drawButtonUp },   { "glass.png", drawGlass },
        { "lamp_glow.png", drawLampGlow },   { "lamp_off.png", drawLampOff },
        { "meterglow.png", drawMeterGlow },  { "rack_knob.png", drawRackKnob },
        { "rack_plate.png", drawRackPlate }, { "recess2.png", drawRecess },
        { "screw.png", drawScrew },
    };
    return pieces;
}

} // namespace artgen
