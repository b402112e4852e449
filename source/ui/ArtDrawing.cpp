#include "ui/ArtDrawing.h"

#include "NorvaArt.h"

namespace art
{

juce::Image image (const char* resourceName)
{
    int size = 0;
    const auto* data = NorvaArt::getNamedResource (resourceName, size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageCache::getFromMemory (data, size);
}

void nine (juce::Graphics& g, const juce::Image& img, juce::Rectangle<float> area, int m)
{
    g.setOpacity (1.0f);
    if (! img.isValid())
        return;

    const int W = img.getWidth(), H = img.getHeight();
    const float d = 0.5f * (float) m;
    const float xs[4] = { area.getX(), area.getX() + d, area.getRight() - d, area.getRight() };
    const float ys[4] = { area.getY(), area.getY() + d, area.getBottom() - d, area.getBottom() };
    const float widths[3] = { xs[1] - xs[0], xs[2] - xs[1], xs[3] - xs[2] };
    const float heights[3] = { ys[1] - ys[0], ys[2] - ys[1], ys[3] - ys[2] };
    const int sourceX[4] = { 0, m, W - m, W };
    const int sourceY[4] = { 0, m, H - m, H };

    // The first two columns and rows overlap the next slice by 0.75 units; the last ones are exact.
    const auto scaleOf = [] (float screen, int source, int index)
    { return (index < 2 ? screen + 0.75f : screen) / (float) source; };
    const auto columnDrawn = [&] (int c) { return widths[c] > 0.0f && (c != 1 || W - 2 * m > 0); };
    const auto rowDrawn = [&] (int r) { return heights[r] > 0.0f && (r != 1 || H - 2 * m > 0); };

    for (int r = 0; r < 3; ++r)
    {
        if (! rowDrawn (r))
            continue;

        for (int c = 0; c < 3; ++c)
        {
            if (! columnDrawn (c))
                continue;

            const juce::Rectangle<int> source (sourceX[c], sourceY[r], sourceX[c + 1] - sourceX[c],
                                               sourceY[r + 1] - sourceY[r]);
            const auto piece = img.getClippedImage (source);
            if (! piece.isValid() || source.isEmpty() || g.isClipEmpty())
                continue;

            const auto t = juce::AffineTransform::scale (scaleOf (widths[c], source.getWidth(), c),
                                                         scaleOf (heights[r], source.getHeight(), r))
                               .translated (xs[c], ys[r]);

            // The overlap hides hairline seams, but where the art is translucent (a soft inner
            // shadow) drawing it twice leaves dark ticks at the joins: each piece stays inside its
            // own cell, widened to whole units, so the overlap only fills a partly covered edge pixel.
            const auto cell = juce::Rectangle<float>::leftTopRightBottom (xs[c], ys[r], xs[c + 1], ys[r + 1]);
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (cell.getSmallestIntegerContainer());
            g.drawImageTransformed (piece, t, false);
        }
    }
}

void tile (juce::Graphics& g, const juce::Image& img, juce::Rectangle<float> area, juce::Point<float> origin)
{
    g.setFillType (juce::FillType (img, juce::AffineTransform::scale (0.5f).translated (origin)));
    g.fillRect (area);
}

} // namespace art
