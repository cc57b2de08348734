/*
 * Turns samples built from compressed streams into plain PCM by decoding each stream once into a
 * cache file and pointing the sample at that file. job_of turns a sample and its origin into a
 * DecodeJob. run_job first accepts an existing cache file of plausible size; otherwise it decodes
 * the streams in memory, trims them to one length and writes the cache. apply then rewrites the
 * sample's path, offsets, frame count and loop, or leaves it with no frames on failure. The batch
 * entry merges samples with equal job keys and spreads the jobs over the loading thread and helper
 * threads, which share only an atomic index and a folder map that is read-only by then.
 */
#include "loading/decoding/encoded_samples.h"

// Compressed samples are decoded once into cache files and then read, streamed
// and exported like any other sample.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>
#include <tuple>

#include "engine/records.h"
#include "loading/building/instrument_builder.h"
#include "loading/building/sample_data.h"
#include "loading/decoding/decoded_sample_cache.h"
#include "loading/decoding/encoded_audio.h"
#include "platform/files/byte_source.h"
#include "platform/prompts/user_prompts.h"

namespace tk {

namespace {

namespace fs = std::filesystem;

// Decoding threads besides the loading thread.
constexpr unsigned kMaxHelperThreads = 7;

// One cache file to make: a stream, or the two of a stereo pair.
struct DecodeJob {
    std::string File;
    int Streams = 1;
    // Index 1 is filled only when Streams is 2; job_of leaves it zero otherwise, so single-stream
    // keys never differ by leftover values.
    std::int64_t Offsets[2] = {};
    std::int64_t Lengths[2] = {};
    int Channels = 1;  // of each stream
    int Bits = 16;

    // Equal keys describe identical cache files, so decode_encoded_samples decodes each distinct
    // tuple once however many samples share it.
    auto key() const
    {
        return std::tuple(File, Streams, Offsets[0], Lengths[0], Offsets[1], Lengths[1], Channels, Bits);
    }
    // Bytes per frame of one stream: 2 channels of 16 bits give 4.
    std::int64_t frame_bytes() const { return static_cast<std::int64_t>(Channels) * (Bits / 8); }
};

// StreamBytes is the length of one stream in the cache, the same for both streams of a pair; Note
// holds a non-fatal cut-off message and Why the failure reason.
struct DecodeResult {
    bool Ok = false;
    fs::path Cache;
    std::int64_t StreamBytes = 0;
    std::string Why;
    std::string Note;
};

DecodeJob job_of(const SampleInfo& sample, const SampleOrigin& origin)
{
    DecodeJob job;
    job.File = sample.Path;
    job.Streams = sample.TwoStreams ? 2 : 1;
    job.Offsets[0] = origin.DataOffset;
    job.Lengths[0] = origin.DataLength;
    if (sample.TwoStreams) {
        job.Offsets[1] = origin.PartnerDataOffset;
        job.Lengths[1] = origin.PartnerDataLength;
    }
    job.Channels = sample.Channels;
    job.Bits = sample.Bits;
    return job;
}

// The name carries the source stem, each stream's offset and length in hex, and the bit depth:
// piano.flac with one stream at offset 0x20 of length 0x1000 at 16 bits gives
// piano_00000020_00001000_16.pcm.
fs::path cache_name(const fs::path& folder, const DecodeJob& job)
{
    std::string name = fs::path(job.File).stem().string();
    for (int s = 0; s < job.Streams; ++s) {
        char part[40];
        std::snprintf(part, sizeof part, "_%08llX_%08llX", static_cast<unsigned long long>(job.Offsets[s]),
                      static_cast<unsigned long long>(job.Lengths[s]));
        name += part;
    }
    return folder / (name + "_" + std::to_string(job.Bits) + ".pcm");
}

// Decodes every stream of `job`; the streams are cut to the shortest.
bool decode_streams(const DecodeJob& job, std::vector<std::uint8_t> (&frames)[2], std::string& why, std::string& note)
{
    auto file = platform::FileSource::open(job.File);
    if (!file) {
        why = job.File + " cannot be read";
        return false;
    }
    // -1 means no stream measured yet.
    std::int64_t shortest = -1;
    std::vector<std::uint8_t> stream;
    for (int s = 0; s < job.Streams; ++s) {
        // Read in one piece: the decoder asks for a few kilobytes at a time, and as reads
        // of the file those calls took longer than the decoding itself.
        const std::int64_t there = std::max<std::int64_t>(0, file->size() - std::max<std::int64_t>(0, job.Offsets[s]));
        // The stated length is clamped to the bytes between the offset and the end of the file
        // before allocating, so a length past the end cannot demand a huge buffer.
        stream.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(job.Lengths[s], 0, there)));
        // The buffer shrinks to what read_at actually returned.
        stream.resize(file->read_at(job.Offsets[s], stream.data(), stream.size()));
        const platform::MemorySource memory(stream);
        DecodedFrames decoded;
        if (!decode_encoded({&memory, 0, job.Lengths[s]}, decoded, why)) return false;
        // The cache layout and frame_bytes rely on the stated format, so a stream decoding to
        // another channel count or depth is refused rather than misread.
        if (decoded.Facts.Channels != job.Channels || decoded.Facts.Bits != job.Bits) {
            why = "its stream holds " + std::to_string(decoded.Facts.Channels) + " channels of " +
                  std::to_string(decoded.Facts.Bits) + " bits where " + std::to_string(job.Channels) + " of " +
                  std::to_string(job.Bits) + " were stated";
            return false;
        }
        // The message is overwritten per stream, so when both streams are cut only the second
        // one's count survives.
        if (decoded.Cut)
            note = "its stream goes on past the length it states; it was cut off after " +
                   std::to_string(decoded.FrameCount) + " frames";
        frames[s] = std::move(decoded.Bytes);
        const auto bytes = static_cast<std::int64_t>(frames[s].size());
        shortest = shortest < 0 ? bytes : std::min(shortest, bytes);
    }
    // Both streams are trimmed to the shorter byte length; use_cache places the second stream
    // assuming the first is exactly StreamBytes long.
    for (int s = 0; s < job.Streams; ++s) frames[s].resize(static_cast<std::size_t>(shortest));
    return true;
}

// Where a library's decoded samples go, found once per library and load.
struct CacheFolder {
    fs::path Path;
    std::string Why;
};

// An empty Path means no writable folder was found; run_job then fails with this Why.
CacheFolder cache_folder_of(const std::string& library)
{
    CacheFolder folder;
    folder.Path = writable_cache_folder(library, kDecodedCacheFolder, folder.Why);
    return folder;
}

DecodeResult run_job(const DecodeJob& job, const CacheFolder& folder)
{
    DecodeResult result;
    if (folder.Path.empty()) {
        result.Why = folder.Why;
        return result;
    }
    result.Cache = cache_name(folder.Path, job);
    // A cache file with a positive stream length that is a whole number of frames counts as
    // already decoded; a zero or partial-frame size falls through to decoding again.
    if (const std::int64_t cached = cached_stream_bytes(result.Cache, job.Streams);
        cached > 0 && cached % job.frame_bytes() == 0) {
        result.StreamBytes = cached;
        result.Ok = true;
        return result;
    }
    std::vector<std::uint8_t> frames[2];
    if (!decode_streams(job, frames, result.Why, result.Note)) return result;
    // Only the first Streams spans are passed on, so the empty frames[1] of a single-stream job is
    // never written.
    std::span<const std::uint8_t> streams[2] = {frames[0], frames[1]};
    if (!write_cache_file(result.Cache, std::span(streams, static_cast<std::size_t>(job.Streams)), result.Why))
        return result;
    // frames[0] has every stream's length because decode_streams trimmed them alike.
    result.StreamBytes = static_cast<std::int64_t>(frames[0].size());
    result.Ok = true;
    return result;
}

void use_cache(SampleInfo& sample, const DecodeResult& result, const DecodeJob& job)
{
    sample.Path = result.Cache.string();
    sample.External = 1;
    sample.FileOffset = static_cast<int>(kCacheGuardBytes);
    // The cache holds a guard, the first stream, another guard, then the second stream: with
    // StreamBytes 4000 the second starts at 2 * kCacheGuardBytes + 4000.
    sample.FileOffset2 = sample.TwoStreams ? static_cast<int>(2 * kCacheGuardBytes + result.StreamBytes) : 0;
    const std::int64_t frames = std::min<std::int64_t>(result.StreamBytes / job.frame_bytes(), kMaxSampleFrames);
    sample.FrameCount = static_cast<int>(frames);
    // Loop points were checked against the stated length; the stream decides.
    sample.LoopEnd = static_cast<int>(std::clamp<std::int64_t>(sample.LoopEnd, 0, frames));
    if (sample.LoopStart < 0 || sample.LoopStart >= sample.LoopEnd) sample.HasLoop = 0;
}

bool apply(SampleInfo& sample, const DecodeResult& result, const DecodeJob& job, std::string& why)
{
    // A result that decoded fine but exceeds kMaxSampleFrames is refused here, so use_cache's cap
    // never silently shortens a sample.
    if (!result.Ok || result.StreamBytes / job.frame_bytes() > kMaxSampleFrames) {
        why = result.Ok ? "it decodes to more frames than a sample may hold" : result.Why;
        sample.FrameCount = 0;  // its compressed bytes must not play as frames
        return false;
    }
    use_cache(sample, result, job);
    return true;
}

// Runs every job once: on the loading thread, which keeps the window alive
// between its jobs, and on a few helper threads when there is enough to share.
std::vector<DecodeResult> run_jobs(const std::vector<DecodeJob>& jobs, platform::UserPrompts& prompts)
{
    std::vector<DecodeResult> results(jobs.size());
    // Folders are looked up once per distinct file before any thread starts, so the threads only
    // read the map.
    std::map<std::string, CacheFolder> folders;
    for (const DecodeJob& job : jobs)
        if (!folders.contains(job.File)) folders.emplace(job.File, cache_folder_of(job.File));
    std::atomic<std::size_t> next{0};
    auto work = [&](bool loadingThread) {
        // Each index comes from next++ exactly once, and each thread writes only results[j], so
        // the threads need no lock.
        for (std::size_t j = next++; j < jobs.size(); j = next++) {
            results[j] = run_job(jobs[j], folders.at(jobs[j].File));
            // Only the loading thread pumps messages, once after each of its jobs.
            if (loadingThread) prompts.pump_messages(0);
        }
    };
    // hardware_concurrency may report 0; the max keeps hardware - 1 from wrapping.
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    // Helpers are min(jobs / 2, cores - 1, 7): 5 jobs on 8 cores give 2 helpers, and a single job
    // runs on the loading thread alone.
    const auto helpers =
        static_cast<unsigned>(std::min<std::size_t>({jobs.size() / 2, hardware - 1, kMaxHelperThreads}));
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < helpers; ++t) threads.emplace_back(work, false);
    work(true);
    for (auto& thread : threads) thread.join();
    return results;
}

}  // namespace

bool decode_encoded_sample(SampleInfo& sample, const SampleOrigin& origin, std::string& why, std::string& note)
{
    // A sample not built from a compressed stream is left untouched and counts as success.
    if (!origin.Encoded) return true;
    const DecodeJob job = job_of(sample, origin);
    const DecodeResult result = run_job(job, cache_folder_of(job.File));
    note = result.Note;
    return apply(sample, result, job, why);
}

void decode_encoded_samples(Instrument& instrument, const std::vector<SampleOrigin>& origins, ImportReport& report,
                            platform::UserPrompts& prompts)
{
    std::vector<DecodeJob> jobs;
    // jobOf maps a key to its job index; SIZE_MAX in sampleJob marks samples without a job,
    // including those beyond the end of origins.
    std::map<decltype(DecodeJob{}.key()), std::size_t> jobOf;
    std::vector<std::size_t> sampleJob(instrument.Samples.size(), SIZE_MAX);
    for (std::size_t i = 0; i < instrument.Samples.size() && i < origins.size(); ++i) {
        if (!origins[i].Encoded) continue;
        DecodeJob job = job_of(instrument.Samples[i], origins[i]);
        auto [at, added] = jobOf.try_emplace(job.key(), jobs.size());
        if (added) jobs.push_back(std::move(job));
        sampleJob[i] = at->second;
    }
    if (jobs.empty()) return;
    const std::vector<DecodeResult> results = run_jobs(jobs, prompts);
    for (std::size_t i = 0; i < sampleJob.size(); ++i) {
        if (sampleJob[i] == SIZE_MAX) continue;
        SampleInfo& sample = instrument.Samples[i];
        const DecodeResult& result = results[sampleJob[i]];
        // The place is taken before apply, which replaces sample.Path with the cache file, so
        // reports name the source file.
        const FilePlace place = FilePlace::at_byte(origins[i].DataOffset, sample.Path);
        std::string why;
        // apply runs per sample even for a shared job, so each sample gets its own offsets and
        // loop; a failed shared job silences every sample that uses it.
        if (!apply(sample, result, jobs[sampleJob[i]], why))
            report.note("the compressed sample \"" + sample.Name + "\" stays silent: " + why, place);
        else if (!result.Note.empty())
            report.note("the compressed sample \"" + sample.Name + "\": " + result.Note, place);
    }
}

}  // namespace tk
