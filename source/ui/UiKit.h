#pragma once

// The control kit: the rack look shared by the editor's components.
#include "ui/ArtDrawing.h"
#include "ui/Knob.h"
#include "ui/LevelMeter.h"
#include "ui/Lettering.h"
#include "ui/Palette.h"
#include "ui/RackSkin.h"
#include "ui/Segmented.h"
#include "ui/TandemLook.h"
