#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace artgen
{

/** One pixel with straight (not premultiplied) alpha, every channel 0..1. */
struct Rgba
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

inline Rgba rgba (float r, float g, float b, float a = 1.0f) { return { r, g, b, a }; }
inline Rgba grey (float v, float a = 1.0f) { return { v, v, v, a }; }

/** Porter-Duff "over" in straight alpha. */
inline Rgba over (Rgba top, Rgba bottom)
{
    const float a = top.a + bottom.a * (1.0f - top.a);
    if (a <= 0.0f)
        return { top.r, top.g, top.b, 0.0f };

    const auto channel = [&] (float t, float b) { return (t * top.a + b * bottom.a * (1.0f - top.a)) / a; };
    return { channel (top.r, bottom.r), channel (top.g, bottom.g), channel (top.b, bottom.b), a };
}

/** A float image kept in straight alpha, so that the PNGs carry exact colours even where the
    alpha is low or zero. hasAlpha false means an opaque RGB image. */
struct Canvas
{
    Canvas (int w, int h, bool withAlpha) : width (w), height (h), hasAlpha (withAlpha), pixels ((size_t) (w * h)) {}

    Rgba& at (int x, int y) { return pixels[(size_t) (y * width + x)]; }
    const Rgba& at (int x, int y) const { return pixels[(size_t) (y * width + x)]; }

    int width, height;
    bool hasAlpha;
    std::vector<Rgba> pixels;
};

/** Fills a canvas from fn (x, y), evaluated at n x n sample points per pixel (pixel centres at
    +0.5). Samples are averaged with their alpha as weight, so a constant colour stays exact; where
    every sample is transparent the plain average colour is kept. */
template <typename Fn>
Canvas render (int width, int height, bool withAlpha, int n, Fn&& fn)
{
    Canvas canvas (width, height, withAlpha);
    const float weight = 1.0f / (float) (n * n);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            float pr = 0, pg = 0, pb = 0, sa = 0, sr = 0, sg = 0, sb = 0;

            for (int sy = 0; sy < n; ++sy)
            {
                for (int sx = 0; sx < n; ++sx)
                {
                    const Rgba c =
                        fn ((float) x + ((float) sx + 0.5f) / (float) n, (float) y + ((float) sy + 0.5f) / (float) n);
                    const float a = withAlpha ? c.a : 1.0f;
                    pr += c.r * a;
                    pg += c.g * a;
                    pb += c.b * a;
                    sa += a;
                    sr += c.r;
                    sg += c.g;
                    sb += c.b;
                }
            }

            Rgba& out = canvas.at (x, y);
            out.a = sa * weight;
            if (sa > 1.0e-7f)
                out = { pr / sa, pg / sa, pb / sa, out.a };
            else
                out = { sr * weight, sg * weight, sb * weight, 0.0f };
        }
    }

    return canvas;
}

/** The canvas as a JUCE image (premultiplied ARGB, or RGB), for drawing the contact sheet. */
inline juce::Image toImage (const Canvas& canvas)
{
    juce::Image image (canvas.hasAlpha ? juce::Image::ARGB : juce::Image::RGB, canvas.width, canvas.height, true);
    const auto byte = [] (float v) { return (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, v) * 255.0f); };

    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
        {
            const auto& p = canvas.at (x, y);
            image.setPixelAt (
                x, y,
                juce::Colour (byte (p.r), byte (p.g), byte (p.b), canvas.hasAlpha ? byte (p.a) : (juce::uint8) 255));
        }

    return image;
}

} // namespace artgen
