/*
 * Hands out one shared theme record, built on first call.
 */
#include "ui/RackSkin.h"

namespace ui
{
const RackSkin& skin()
{
    static const RackSkin theme;
    return theme;
}
} // namespace ui
