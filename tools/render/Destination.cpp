/*
 * Decides how an output path is to be written and carries the write through, so that a regular
 * file is replaced only at the very end. resolve leaves `replacement` null for an existing FIFO or
 * character device, which is what isStream tests from then on; otherwise it sets up a temporary
 * beside the real target. The order is resolve, prepare, then createWavWriter and finishWav, or
 * stage, and commit last. Functions that return an optional string report success with an empty
 * one.
 */
#include "Destination.h"
#include "AppendOnlyStream.h"
#include "common/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }
juce::String systemError (int error) { return juce::String::fromUTF8 (std::strerror (error)); }

/** Follows a chain of symbolic links to the name at its end, which may not exist yet. */
std::optional<std::string> endOfLinks (std::string path)
{
    // The limit ends a loop such as a -> b -> a, which realName then reports as ELOOP.
    for (int hop = 0; hop < 40; ++hop)
    {
        struct stat info = {};
        // A name that is missing ends the walk as well, since an output need not exist yet.
        if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return path;

        std::string target (PATH_MAX, '\0');
        const auto n = ::readlink (path.c_str(), target.data(), target.size());
        if (n <= 0)
            return std::nullopt;
        // readlink adds no terminator, so its return value is the only measure of the length.
        target.resize ((size_t) n);
        // A relative target counts from the link's own folder: /out/mix.wav pointing to take.wav
        // gives /out/take.wav.
        path = target.front() == '/' ? target : path.substr (0, path.rfind ('/') + 1) + target;
    }
    return std::nullopt; // links in a loop
}

std::optional<std::string> canonical (const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath (path.c_str(), resolved) == nullptr)
        return std::nullopt;
    return std::string (resolved);
}

/** The file a path leads to once links are followed (it may not exist yet), in a folder that
    exists; none, and `problem`, otherwise. */
std::optional<juce::File> realName (const std::string& path, juce::String& problem)
{
    const auto end = endOfLinks (path);
    if (! end)
    {
        problem = systemError (ELOOP);
        return std::nullopt;
    }

    const auto slash = end->rfind ('/');
    // Keeps at least one character, so that /mix.wav, with its slash at 0, yields the folder "/"
    // and not an empty name.
    const auto folderName = end->substr (0, std::max ((size_t) 1, slash));
    // Only the folder is resolved this way, because realpath fails on a file that does not exist
    // yet.
    const auto folder = canonical (folderName);
    if (! folder)
    {
        // Saved at once, before building the message can change errno.
        const int why = errno;
        problem = why == ENOENT ? "the folder '" + juce::String (folderName) + "' does not exist" : systemError (why);
        return std::nullopt;
    }
    return juce::File (juce::String (*folder)).getChildFile (juce::String (end->substr (slash + 1)));
}

FileIdentity identityFrom (const struct stat& info)
{
    return { (unsigned long long) info.st_dev, (unsigned long long) info.st_ino };
}

// resolve asks only after ruling out regular files, FIFOs and character devices, so the last line
// covers whatever remains.
juce::String kindOf (mode_t mode)
{
    if (S_ISDIR (mode))
        return "a folder";
    if (S_ISSOCK (mode))
        return "a socket";
    if (S_ISBLK (mode))
        return "a block device";
    return "not a regular file";
}

std::optional<juce::String> writeAll (juce::OutputStream& stream, const juce::MemoryBlock& bytes)
{
    if (! stream.write (bytes.getData(), bytes.getSize()))
        return juce::String ("the write failed");
    stream.flush();
    return std::nullopt;
}
} // namespace

std::optional<FileIdentity> identityOf (const juce::File& file)
{
    struct stat info = {};
    // stat follows links, where endOfLinks uses lstat, so a link and its target get the same
    // identity. Any failure gives none, not just a missing file.
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? std::optional (identityFrom (info)) : std::nullopt;
}

std::optional<FileIdentity> identityOf (int descriptor)
{
    struct stat info = {};
    return ::fstat (descriptor, &info) == 0 ? std::optional (identityFrom (info)) : std::nullopt;
}

std::unique_ptr<Destination> Destination::resolve (const juce::File& path, juce::String& error)
{
    const auto name = path.getFullPathName().toStdString();
    // make_unique cannot reach the private constructor.
    std::unique_ptr<Destination> d (new Destination());
    d->given = path;

    struct stat info = {};
    if (::stat (name.c_str(), &info) == 0)
    {
        if (S_ISFIFO (info.st_mode) || S_ISCHR (info.st_mode))
            return d; // written in place, as a stream

        if (! S_ISREG (info.st_mode))
        {
            error = "output " + quoted (path) + " is " + kindOf (info.st_mode)
                + "; norva-render writes to regular files, FIFOs and character devices only";
            return nullptr;
        }
    }
    else if (errno != ENOENT)
    {
        // Any failure other than a missing name ends here. failure() always returns a text, so it
        // can be dereferenced.
        error = *d->failure (systemError (errno));
        return nullptr;
    }

    // A regular file, or nothing yet: the file where any links end is replaced or made, and
    // the links stay.
    juce::String problem;
    // A link whose target is missing also gets this far, since stat reports ENOENT for it; the
    // file is then made where the link points.
    const auto target = realName (name, problem);
    if (! target)
    {
        error = *d->failure (problem);
        return nullptr;
    }
    // Hidden and with an ending of its own, so that no glob of the user's ("stems/*.wav") takes
    // a temporary for a file to render, should one ever be left behind.
    d->replacement = std::make_unique<juce::TemporaryFile> (*target, common::hiddenTemporaryFor (*target));
    return d;
}

// Destroying `replacement` deletes a temporary that was not moved into place.
Destination::~Destination() = default;

std::optional<juce::String> Destination::failure (const juce::String& what) const
{
    return "cannot write to " + quoted (given) + (what.isEmpty() ? juce::String() : ": " + what);
}

std::optional<juce::String> Destination::prepare()
{
    if (isStream())
        return std::nullopt;

    // Opening the stream is what creates the file; it closes again when this method returns.
    juce::FileOutputStream probe (replacement->getFile());
    if (! probe.openedOk())
        return failure (probe.getStatus().getErrorMessage());

    // A replaced output keeps its permissions (a private render stays private). It is a new
    // file, though: other hard links to the old one keep the old content.
    struct stat old = {};
    const auto target = replacement->getTargetFile().getFullPathName();
    // When stat finds no old file there is no mode to copy. The mask drops the file type bits:
    // 0100600 becomes 0600.
    if (::stat (target.toRawUTF8(), &old) == 0
        && ::chmod (replacement->getFile().getFullPathName().toRawUTF8(), old.st_mode & 07777) != 0)
        return failure (systemError (errno));
    return std::nullopt;
}

std::unique_ptr<juce::AudioFormatWriter> Destination::createWavWriter (double sampleRate, int channels,
                                                                       juce::int64 frames, juce::String& error)
{
    std::unique_ptr<juce::OutputStream> stream;
    if (isStream())
    {
        // Worked out before the open, so an unusable rate is refused without waiting for a FIFO's
        // reader.
        const auto layout = finalWavLayout (sampleRate, channels, frames);
        if (! layout)
        {
            error = "cannot write a WAV file at " + juce::String (sampleRate) + " Hz";
            return nullptr;
        }
        const int fd = ::open (given.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
        {
            error = *failure (systemError (errno));
            return nullptr;
        }
        auto* appendOnly = new AppendOnlyStream (fd, layout->header, layout->fileSize);
        stream.reset (appendOnly);
        // Holds a bare pointer to a stream that the writer will own, so it may be called only
        // while the writer lives.
        checkStream = [appendOnly] { return appendOnly->problem(); };
    }
    else
    {
        auto* file = new juce::FileOutputStream (replacement->getFile());
        stream.reset (file);
        // The temporary already exists after prepare(), and FileOutputStream starts at the end of
        // an existing file, hence the rewind and the truncation.
        if (! file->openedOk() || ! file->setPosition (0) || file->truncate().failed())
        {
            error = *failure (file->getStatus().getErrorMessage());
            return nullptr;
        }
        checkStream = [file]
        {
            // Pushes out buffered bytes first, so that a failure in writing them shows in the
            // status.
            file->flush();
            return file->getStatus().failed() ? std::optional<juce::String> (file->getStatus().getErrorMessage())
                                              : std::nullopt;
        };
    }

    // The stream stays owned here until a writer exists, so it is freed when none can be made.
    std::unique_ptr<juce::AudioFormatWriter> writer (::createWavWriter (stream.get(), sampleRate, channels));
    if (writer == nullptr)
    {
        error = "cannot write a WAV file at " + juce::String (sampleRate) + " Hz";
        return nullptr;
    }
    stream.release(); // the writer owns it now
    return writer;
}

std::optional<juce::String> Destination::finishWav (std::unique_ptr<juce::AudioFormatWriter> writer)
{
    // flush() puts the final header in place while the stream can still be asked how it went.
    const bool flushed = writer->flush();
    // Has to come before the reset, which destroys the stream that checkStream looks at.
    const auto problem = checkStream();
    writer.reset();
    if (problem)
        return failure (*problem);
    // Comes second because the stream can name a reason, while a failed flush has none to give.
    if (! flushed)
        return failure ({});
    return std::nullopt;
}

std::optional<juce::String> Destination::stage (const juce::MemoryBlock& bytes)
{
    if (isStream())
    {
        staged = bytes;
        // A flag of its own, because a block of zero bytes still counts as staged.
        hasStaged = true;
        return std::nullopt;
    }

    juce::FileOutputStream file (replacement->getFile());
    if (! file.openedOk() || ! file.setPosition (0) || file.truncate().failed())
        return failure (file.getStatus().getErrorMessage());
    if (const auto problem = writeAll (file, bytes))
        return failure (*problem);
    return file.getStatus().failed() ? failure (file.getStatus().getErrorMessage()) : std::nullopt;
}

std::optional<juce::String> Destination::commit()
{
    if (! isStream())
        return replacement->overwriteTargetFileWithTemporary() ? std::nullopt : failure ({});

    // Nothing is staged when a WAV went straight to the stream, so there is nothing left to send.
    if (! hasStaged)
        return std::nullopt;

    const int fd = ::open (given.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return failure (systemError (errno));
    // The header is empty because the staged bytes are already the complete content.
    AppendOnlyStream stream (fd, {}, (juce::int64) staged.getSize());
    writeAll (stream, staged);
    if (const auto problem = stream.problem())
        return failure (*problem);
    return std::nullopt;
}
