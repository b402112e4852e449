#pragma once

#include "Canvas.h"

namespace artgen
{

/** One image of the rack look: its file name in resources/ and the function that draws it. */
struct ArtPiece
{
    const char* fileName;
    Canvas (*draw)();
};

/** The eleven images, in file-name order. Every image is drawn at two pixels per editor unit. */
const std::vector<ArtPiece>& rackArtwork();

} // namespace artgen
