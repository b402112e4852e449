#include "PngWriter.h"

#include <array>
#include <cstdlib>

namespace artgen
{
namespace
{

uint32_t crc32 (const uint8_t* data, size_t size, uint32_t crc = 0)
{
    static const auto table = []
    {
        std::array<uint32_t, 256> t {};
        for (uint32_t n = 0; n < 256; ++n)
        {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320U ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();

    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

void writeBigEndian (juce::MemoryOutputStream& out, uint32_t v)
{
    const uint8_t bytes[4] = { (uint8_t) (v >> 24), (uint8_t) (v >> 16), (uint8_t) (v >> 8), (uint8_t) v };
    out.write (bytes, 4);
}

void writeChunk (juce::MemoryOutputStream& out, const char* type, const void* data, size_t size)
{
    juce::MemoryBlock body (type, 4);
    body.append (data, size);
    writeBigEndian (out, (uint32_t) size);
    out.write (body.getData(), body.getSize());
    writeBigEndian (out, crc32 ((const uint8_t*) body.getData(), body.getSize()));
}

uint8_t toByte (float v) { return (uint8_t) juce::roundToInt (juce::jlimit (0.0f, 1.0f, v) * 255.0f); }

int paeth (int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

/** Filters one scanline with each of the five PNG filters and keeps the one whose output has the
    smallest sum of magnitudes, the usual guess at what deflates best. */
std::vector<uint8_t> filterRow (const uint8_t* row, const uint8_t* previous, size_t length, size_t bpp)
{
    std::vector<uint8_t> best;
    long bestScore = -1;

    for (uint8_t type = 0; type < 5; ++type)
    {
        std::vector<uint8_t> filtered (length + 1);
        filtered[0] = type;
        long score = 0;

        for (size_t i = 0; i < length; ++i)
        {
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = previous != nullptr ? previous[i] : 0;
            const int c = (i >= bpp && previous != nullptr) ? previous[i - bpp] : 0;
            const int predictor = type == 0 ? 0
                : type == 1                 ? a
                : type == 2                 ? b
                : type == 3                 ? (a + b) / 2
                                            : paeth (a, b, c);
            const auto value = (uint8_t) (row[i] - predictor);
            filtered[i + 1] = value;
            score += value < 128 ? value : 256 - value;
        }

        if (bestScore < 0 || score < bestScore)
        {
            bestScore = score;
            best = std::move (filtered);
        }
    }

    return best;
}

} // namespace

juce::MemoryBlock encodePng (const Canvas& canvas)
{
    const size_t bpp = canvas.hasAlpha ? 4 : 3;
    const size_t rowLength = (size_t) canvas.width * bpp;

    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream zlib (compressed, 9); // zlib framing, as PNG wants
        std::vector<uint8_t> row (rowLength), previous (rowLength);

        for (int y = 0; y < canvas.height; ++y)
        {
            for (int x = 0; x < canvas.width; ++x)
            {
                const auto& p = canvas.at (x, y);
                uint8_t* d = row.data() + (size_t) x * bpp;
                d[0] = toByte (p.r);
                d[1] = toByte (p.g);
                d[2] = toByte (p.b);
                if (canvas.hasAlpha)
                    d[3] = toByte (p.a);
            }

            const auto filtered = filterRow (row.data(), y > 0 ? previous.data() : nullptr, rowLength, bpp);
            zlib.write (filtered.data(), filtered.size());
            std::swap (row, previous);
        }

        zlib.flush();
    }

    juce::MemoryOutputStream out;
    const uint8_t signature[8] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    out.write (signature, sizeof (signature));

    juce::MemoryOutputStream header;
    writeBigEndian (header, (uint32_t) canvas.width);
    writeBigEndian (header, (uint32_t) canvas.height);
    const uint8_t format[5] = { 8, (uint8_t) (canvas.hasAlpha ? 6 : 2), 0, 0,
                                0 }; // depth, colour type, deflate, adaptive filters, no interlace
    header.write (format, sizeof (format));

    writeChunk (out, "IHDR", header.getData(), header.getDataSize());
    writeChunk (out, "IDAT", compressed.getData(), compressed.getDataSize());
    writeChunk (out, "IEND", nullptr, 0);
    return out.getMemoryBlock();
}

bool writePng (const Canvas& canvas, const juce::File& file)
{
    const auto bytes = encodePng (canvas);
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

} // namespace artgen
