/*
 * Turns a float canvas into PNG bytes through libpng, and into a file on request. encodePng
 * converts the pixels to packed bytes and row pointers, then encodeRows feeds them to libpng,
 * whose output collects in a memory stream. An encoding failure comes back as an empty block,
 * which writePng reports as false.
 */
#include "PngWriter.h"

#include <png.h>

#include <vector>

namespace artgen
{
namespace
{

uint8_t toByte (float v) { return (uint8_t) juce::roundToInt (juce::jlimit (0.0f, 1.0f, v) * 255.0f); }

void appendToStream (png_structp png, png_bytep data, size_t size)
{
    static_cast<juce::MemoryOutputStream*> (png_get_io_ptr (png))->write (data, size);
}

// libpng is given a real function because its default flush would treat the stream pointer as a
// FILE.
void flushNothing (png_structp) {}

/** libpng's encoder over prepared rows. It reports errors by jumping back here, so nothing in
    this frame has a destructor to skip. */
bool encodeRows (png_bytep* rows, int width, int height, bool alpha, juce::MemoryOutputStream* out)
{
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct (png) : nullptr;
    // One test covers both failed allocations, as the destroy call accepts a null png.
    if (info == nullptr)
    {
        png_destroy_write_struct (&png, nullptr);
        return false;
    }
    // Must come before the calls below, since their errors jump here. png and info are not changed
    // after this point, so both still hold good values for the clean-up.
    if (setjmp (png_jmpbuf (png)) != 0)
    {
        png_destroy_write_struct (&png, &info);
        return false;
    }

    png_set_write_fn (png, out, appendToStream, flushNothing);
    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 8,
                  alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level (png, 9);
    png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info (png, info);
    png_write_image (png, rows);
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return true;
}

} // namespace

juce::MemoryBlock encodePng (const Canvas& canvas)
{
    const size_t bpp = canvas.hasAlpha ? 4 : 3;
    const size_t rowLength = (size_t) canvas.width * bpp;
    std::vector<uint8_t> pixels (rowLength * (size_t) canvas.height);
    // These point into pixels, which must not be resized until encoding is done.
    std::vector<png_bytep> rows ((size_t) canvas.height);

    for (int y = 0; y < canvas.height; ++y)
    {
        uint8_t* row = pixels.data() + rowLength * (size_t) y;
        rows[(size_t) y] = row;
        for (int x = 0; x < canvas.width; ++x)
        {
            const auto& p = canvas.at (x, y);
            uint8_t* d = row + (size_t) x * bpp;
            d[0] = toByte (p.r);
            d[1] = toByte (p.g);
            d[2] = toByte (p.b);
            if (canvas.hasAlpha)
                d[3] = toByte (p.a);
        }
    }

    juce::MemoryOutputStream out;
    if (! encodeRows (rows.data(), canvas.width, canvas.height, canvas.hasAlpha, &out))
        return {};
    return out.getMemoryBlock();
}

bool writePng (const Canvas& canvas, const juce::File& file)
{
    // An empty block has to stop here, because replaceWithData with no bytes would delete the
    // existing file.
    const auto bytes = encodePng (canvas);
    return bytes.getSize() > 0 && file.replaceWithData (bytes.getData(), bytes.getSize());
}

} // namespace artgen
