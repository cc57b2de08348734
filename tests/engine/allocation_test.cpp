#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/midi_input.h"
#include "support/engine_fixtures.h"

// Counts every heap allocation made by any thread of this test program.
namespace {
std::atomic<long> g_allocations{0};

void* counted_malloc(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

// These operators pair malloc with free by design; where GCC inlines them into
// a new-expression (the ThreadSanitizer build) it takes them for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) { return counted_malloc(size); }
void* operator new[](std::size_t size) { return counted_malloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace tk {
namespace {

TEST(RealTimePath, SteadyRenderingAndMidiMakeNoHeapAllocation)
{
    for (int workers : {0, 2}) {
        test::Rig rig(256);
        rig.renderer->set_multiprocessing(workers);
        SampleInfo s =
            test::make_sample({.Channels = 2, .Frames = 20000, .LoopStart = 1000, .LoopEnd = 19000}, test::sine(0.01));
        Zone z = test::full_zone();
        z.LoopMode = kLoopContinuous;
        z.Attack = 0.01f;
        z.Decay = 0.1f;
        z.Sustain = 0.5f;
        z.Cutoff = 2000.0f;  // the whole chain: filter and modulation too
        z.Resonance = 6.0f;
        z.FilterEnvRatio = 2.0f;
        rig.engine.Parts[0].ModVol = 20;
        test::install_instrument(rig.engine, 0, test::samples_of(std::move(s)), {z});

        std::vector<float> buffers(kMaxOutputChannels * 256);
        float* outputs[kMaxOutputChannels];
        for (int c = 0; c < kMaxOutputChannels; ++c) outputs[c] = buffers.data() + c * 256;
        vst::VstEventList<64> events;
        auto block = [&](int i) {
            events.clear();
            events.add_midi(i % 200, 0x90, static_cast<std::uint8_t>(40 + i % 40), 100);
            events.add_midi(8, 0x80, static_cast<std::uint8_t>(40 + (i + 20) % 40), 0);
            events.add_midi(16, 0xB0, 7, static_cast<std::uint8_t>(i % 128));
            events.add_midi(20, 0xE0, 0, static_cast<std::uint8_t>(i % 128));
            events.add_midi(24, 0xB0, 64, i % 2 ? 127 : 0);
            events.add_midi(28, 0xB0, 1, static_cast<std::uint8_t>(i * 7 % 128));
            events.add_midi(32, 0xB0, 74, static_cast<std::uint8_t>(i * 5 % 128));
            process_events(rig.engine, events.events(), rig.renderer->blocked());
            rig.renderer->process_replacing(outputs, i % 3 ? 256 : 100);  // direct and through the internal block
        };
        for (int i = 0; i < 50; ++i) block(i);  // warm-up: workers started, internal buffers made
        long before = g_allocations.load();
        for (int i = 50; i < 400; ++i) block(i);
        EXPECT_EQ(g_allocations.load() - before, 0) << workers << " workers";
    }
}

}  // namespace
}  // namespace tk
