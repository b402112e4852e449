/*
 * Swaps a file's content by building the new version under another name: create the temporary,
 * copy permissions, write, flush, close, rename, then sync the folder. A failure at any step up to
 * the rename ends in one place that discards the temporary and returns the system's reason. The
 * flush must come before the rename, or a crash could leave the target's name on data that never
 * reached the disk. The replaceable write function is the only state shared between calls.
 */
#include "common/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace common
{

namespace
{
std::atomic<testing::WriteFunction> writeFunction { nullptr };

ssize_t writeSome (int fd, const void* data, size_t size)
{
    // A single load, so the null test and the call see the same pointer even if it is replaced in
    // between.
    if (auto* replaced = writeFunction.load())
        return replaced (fd, data, size);
    return ::write (fd, data, size);
}

juce::Result failure (const juce::String& what, int error)
{
    return juce::Result::fail (what + ": " + juce::String (std::strerror (error)));
}

/** Opens a new hidden file beside the target, created by this call alone (O_EXCL). */
int createTemporary (const juce::File& target, juce::File& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // Each attempt draws a new random name. Only a name already taken is worth another try; an
        // error such as EACCES returns at once, with errno left for the caller to report.
        temporary = hiddenTemporaryFor (target);
        // 0666 under the umask: what a new file gets from any program.
        const int fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

void syncFolder (const juce::File& folder)
{
    // Makes the rename itself durable; a file system that cannot do this has nothing to lose.
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

juce::File hiddenTemporaryFor (const juce::File& target)
{
    return target.getSiblingFile ("." + target.getFileName() + ".norva-tmp-"
                                  + juce::String::toHexString (juce::Random().nextInt()).paddedLeft ('0', 8));
}

juce::Result writeFileAtomically (const juce::File& target, const void* data, size_t size)
{
    const auto name = "'" + target.getFullPathName() + "'";
    juce::File temporary;
    const int fd = createTemporary (target, temporary);
    if (fd < 0)
        return failure ("cannot create a file beside " + name, errno);

    // The error comes in by value because close and unlink may change errno. Once close has been
    // called, even unsuccessfully, open must be false: the descriptor's number may already belong
    // to another thread's file.
    const auto abandon = [&] (const juce::String& what, int error, bool open)
    {
        if (open)
            ::close (fd);
        ::unlink (temporary.getFullPathName().toRawUTF8());
        return failure (what, error);
    };

    // The old file's permissions stay with the name (a private preset stays private).
    struct stat old = {};
    // When stat fails, as for a new file, the mode given at creation stays. The mask drops the
    // file type bits from st_mode.
    if (::stat (target.getFullPathName().toRawUTF8(), &old) == 0 && ::fchmod (fd, old.st_mode & 07777) != 0)
        return abandon ("cannot give the new " + name + " the old one's permissions", errno, true);

    auto* bytes = static_cast<const char*> (data);
    // A write may take only part: of 10 bytes it accepts 6, and the next pass offers the remaining
    // 4. With size 0 the loop is skipped and the target becomes empty.
    for (size_t left = size; left > 0;)
    {
        const ssize_t written = writeSome (fd, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        // Zero bytes written sets no errno, and retrying could loop forever, so it is reported as
        // a full disk.
        if (written <= 0)
            return abandon ("cannot write " + name, written < 0 ? errno : ENOSPC, true);
        bytes += written;
        left -= (size_t) written;
    }

    if (::fsync (fd) != 0)
        return abandon ("cannot write " + name, errno, true);
    if (::close (fd) != 0)
        return abandon ("cannot write " + name, errno, false);
    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return abandon ("cannot replace " + name, errno, false);

    syncFolder (target.getParentDirectory());
    return juce::Result::ok();
}

namespace testing
{
void setWriteFunction (WriteFunction f) { writeFunction = f; }
} // namespace testing

} // namespace common
