/*
 * Renders a list of files in parallel, refusing the whole batch up front when its settings or file
 * names will not work. renderBatch tries the options on a probe processor, has plan pair inputs
 * with outputs, then lets worker threads claim items through a shared atomic index. Each worker
 * renders with a processor of its own and hands the result to the one Report, whose mutex guards
 * the results and the progress figures. Report prints in input order whichever thread ends first,
 * and once the workers are joined conclude turns the results into the exit status.
 */
#include "Batch.h"
#include "AudioInput.h"
#include "Console.h"
#include "Destination.h"
#include "RenderJob.h"
#include "StopSignals.h"

#include <atomic>
#include <map>
#include <thread>
#include <unistd.h>

namespace
{
struct Item
{
    juce::File input, output;
};

/** Pairs every input with its output, refusing the whole batch when two inputs would share an
    output or an output would overwrite an input; makes the folder once nothing is refused. */
std::optional<juce::String> plan (const Options& options, std::vector<Item>& items)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto folder = cwd.getChildFile (options.outputDir);
    if (folder.exists() && ! folder.isDirectory())
        return "--output-dir '" + folder.getFullPathName() + "' is not a folder";

    // Keyed by output path, so inputs that differ only in folder or extension collide: a/kick.wav
    // and b/kick.aiff both lead to kick.wav in the output folder.
    std::map<juce::String, juce::File> inputFor;
    for (const auto& name : options.inputs)
    {
        const auto input = cwd.getChildFile (name);
        const auto output = folder.getChildFile (input.getFileNameWithoutExtension() + ".wav");
        // emplace leaves the map alone when the key is taken, so `earlier` still names the input
        // that claimed this output first.
        const auto [earlier, isNew] = inputFor.emplace (output.getFullPathName(), input);
        if (! isNew)
            return "'" + earlier->second.getFullPathName() + "' and '" + input.getFullPathName()
                + "' would both be written to '" + output.getFullPathName() + "'";
        items.push_back ({ input, output });
    }

    // Compares device and inode instead of spelling, so an output that reaches an input through a
    // link is caught too. An output that does not exist yet has no identity and is skipped.
    for (const auto& item : items)
        if (const auto outputIdentity = identityOf (item.output))
            for (const auto& other : items)
                if (identityOf (other.input) == outputIdentity)
                    return "the output '" + item.output.getFullPathName() + "' would overwrite the input '"
                        + other.input.getFullPathName() + "'";

    if (! folder.isDirectory())
        if (const auto made = folder.createDirectory(); made.failed())
            return "cannot make the folder '" + folder.getFullPathName() + "': " + made.getErrorMessage();
    return std::nullopt;
}

// A file that cannot be opened weighs 0 seconds, so it adds nothing to the bar's total.
double secondsOf (const juce::File& file)
{
    juce::String ignored;
    const auto input = openAudioFile (file, ignored);
    return input != nullptr ? (double) input->length / input->sampleRate : 0.0;
}

/** Prints each file's line in the order the files were given, as soon as the files before it
    are done, and keeps the progress bar for the whole batch. */
class Report
{
public:
    Report (Console& c, const std::vector<Item>& i, bool showProgress)
        : console (c), items (i), results (i.size()), done (i.size())
    {
        // Opens every input once before rendering starts, to weigh the bar by length. Whether
        // `expected` is empty is what later tells advance and finished if there is a bar.
        if (showProgress)
            for (const auto& item : items)
                expected.push_back (secondsOf (item.input));
    }

    void advance (size_t index, double seconds)
    {
        // Can be read before taking the lock because `expected` does not change after the
        // constructor.
        if (expected.empty())
            return;
        const std::scoped_lock hold (lock);
        // Replaces the file's figure, so `seconds` has to be the position reached so far, not an
        // increment.
        done[index] = seconds;
        showProgress();
    }

    void finished (size_t index, RenderResult result)
    {
        const std::scoped_lock hold (lock);
        results[index] = std::move (result);
        if (! expected.empty())
            done[index] = expected[index]; // a failed file counts as done too
        // Prints the unbroken run of results from `printed` on. If three files end in the order 2,
        // 0, 1, the first call prints nothing, the second prints file 0 and the third prints files
        // 1 and 2.
        for (; printed < items.size() && results[printed]; ++printed)
            print (items[printed], *results[printed]);
        ++finishedCount;
        showProgress();
    }

    /** The total line; the exit status. */
    int conclude (double elapsedSeconds)
    {
        // Reads the results without the lock, which relies on renderBatch joining the workers
        // first. After a stop signal there is no total, and the status is 1 even if every file was
        // rendered.
        if (stopSignals::received() != 0)
            return 1;
        int rendered = 0, truncated = 0;
        double seconds = 0.0;
        for (const auto& r : results)
            if (r && r->ok())
            {
                ++rendered;
                truncated += r->truncated() ? 1 : 0;
                seconds += (double) r->length / r->sampleRate;
            }
        // An empty result counts as failed as well as one with an error. Truncated files are among
        // the rendered ones and do not change the exit status.
        const auto failed = (int) items.size() - rendered;
        console.line ("total:    " + juce::String ((int) items.size()) + (items.size() == 1 ? " file: " : " files: ")
                      + juce::String (rendered) + " rendered"
                      + (truncated > 0 ? " (" + juce::String (truncated) + " truncated)" : "") + ", "
                      + juce::String (failed) + " failed; " + juce::String (seconds, 2) + " s of audio in "
                      + juce::String (elapsedSeconds, 1) + " s");
        return failed == 0 ? 0 : 1;
    }

private:
    // Runs with `lock` held by finished; the console takes its own mutex inside that one.
    void print (const Item& item, const RenderResult& r)
    {
        const auto input = item.input.getFullPathName();
        if (stopSignals::received() != 0)
            return; // main says it once for the whole batch
        if (! r.ok())
        {
            console.line ("failed:   " + input + ": " + r.error);
            console.error (r.error);
            return;
        }

        auto text = "rendered: " + input + " -> " + item.output.getFullPathName() + ", "
            + juce::String (r.outputChannels) + " ch, " + juce::String (r.sampleRate, 0) + " Hz, "
            + juce::String ((double) r.length / r.sampleRate, 2) + " s, peak " + dbfs (r.inputPeak) + " in, "
            + dbfs (r.outputPeak) + " out";
        if (r.truncated())
            text << "; truncated: its header promises " << juce::String ((double) r.promisedLength / r.sampleRate, 2)
                 << " s";
        console.line (text);
        if (r.truncated())
            console.warning (r.truncationWarning());
    }

    void showProgress()
    {
        double sum = 0.0, total = 0.0;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            sum += done[i];
            total += expected[i];
        }
        // Weighted by length: with a 30 s file done and a 90 s file not begun the bar is at 0.25.
        // When no length is known the total is 0, and the share of finished files avoids dividing
        // by it.
        console.progress (total > 0.0 ? sum / total : (double) finishedCount / (double) items.size(),
                          juce::String (finishedCount) + " of " + juce::String ((int) items.size()) + " files");
    }

    std::mutex lock;
    Console& console;
    // A reference into renderBatch, so the vector must outlive the report and keep its size.
    const std::vector<Item>& items;
    // Empty until the file has finished, which is how finished tells a file still rendering from
    // one that failed.
    std::vector<std::optional<RenderResult>> results;
    std::vector<double> expected, done; // seconds of input per file; expected stays empty without a bar
    size_t printed = 0;
    int finishedCount = 0;
};
} // namespace

int renderBatch (const Options& options)
{
    Console console;

    // The settings are the same for every file: a bad one refuses the batch before it starts.
    SatProcessor probe;
    if (const auto error = applyOptions (probe, options))
    {
        console.error (*error);
        return 1;
    }

    std::vector<Item> items;
    if (const auto error = plan (options, items))
    {
        console.error (*error);
        return 1;
    }
    console.line ("settings: " + describeSettings (probe, options));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    Report report (console, items, isatty (fileno (stderr)) != 0);
    std::atomic<size_t> next { 0 };
    const auto work = [&]
    {
        // The stop test comes before the claim, so no item is taken after a signal has been seen.
        // The atomic increment gives each index to one thread only.
        for (size_t i; stopSignals::received() == 0 && (i = next++) < items.size();)
        {
            SatProcessor processor; // every file starts from a fresh processor, as a single render does
            applyOptions (processor, options);

            RenderRequest request;
            request.input = items[i].input;
            request.output = items[i].output;
            request.blockSize = options.blockSize;
            request.keepLatency = options.keepLatency;
            request.stereo = options.stereo;
            // `i` is captured by value because the loop changes it for the next item.
            request.progress = [&report, i] (double done, double) { report.advance (i, done); };
            report.finished (i, renderFile (processor, request));
        }
    };

    // A setting of 0 or less means one job per CPU. There are never more jobs than files: 8 jobs
    // for 3 files become 3.
    const auto jobs =
        std::min ((size_t) (options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus()), items.size());
    std::vector<std::thread> workers;
    // Counts from 1 because the calling thread works too: 4 jobs start three threads.
    for (size_t j = 1; j < jobs; ++j)
        workers.emplace_back (work);
    work();
    for (auto& w : workers)
        w.join();

    return report.conclude ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
}
