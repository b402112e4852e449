#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace common
{

/** The one way the product writes a file the user keeps (presets, the settings file): the
    file is either replaced whole or left exactly as it was.

    The bytes go to a hidden temporary beside the target (".NAME.norva-tmp-XXXXXX", which no
    glob like "*.norvapreset" or "*.wav" matches); every write, the flush to disk and the close
    are checked; the temporary takes the old file's permissions (a new file gets the usual ones
    under the umask) and is then renamed over the target. On any failure the temporary is
    removed and the reason names the system's error ("No space left on device"). The framework's
    File::replaceWithText ignores a failed write and renames the empty file over the old one.

    The target must not be a link or anything but a regular file: callers resolve those. */
juce::Result writeFileAtomically (const juce::File& target, const void* data, size_t size);

/** A name for a temporary beside the target: ".NAME.norva-tmp-" and eight random hex digits.
    The renderer's outputs use it too, so every temporary of ours looks alike. */
juce::File hiddenTemporaryFor (const juce::File& target);

inline juce::Result writeFileAtomically (const juce::File& target, const juce::String& text)
{
    return writeFileAtomically (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

namespace testing
{
/** Replaces the system's write for the calls above, so a test can make a disk fill up after so
    many bytes; null puts the system's back. */
using WriteFunction = ssize_t (*) (int fd, const void* data, size_t size);
void setWriteFunction (WriteFunction);
} // namespace testing

} // namespace common
