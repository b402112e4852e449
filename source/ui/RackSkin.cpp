#include "ui/RackSkin.h"

namespace ui
{
RackSkin& skin()
{
    static RackSkin skinStore;
    return skinStore;
}
} // namespace ui
