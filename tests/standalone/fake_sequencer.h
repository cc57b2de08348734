/*
 * A scripted SequencerApi for tests. It counts opens and closes, answers open with openProblem,
 * lists two fixed readable ports, records each connection and hands out queued events in order.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/sequencer_api.h"

namespace tk::test {

// A sequencer that hands out the events a test queued.
class FakeSequencer final : public platform::SequencerApi {
public:
    // State that is owned by the test and outlives the fake. lock guards events, so events can be
    // queued while next_event polls.
    struct Shared {
        std::mutex lock;
        std::deque<platform::SequencerEvent> events;
        std::string openProblem;
        std::vector<std::pair<int, int>> connected;
        int opens = 0, closes = 0;
    };
    explicit FakeSequencer(Shared& shared) : s_(shared) {}

    std::string open(const std::string&) override
    {
        ++s_.opens;
        return s_.openProblem;
    }
    std::vector<platform::SequencerPort> readable_ports() override { return {{20, 0, "Keys:in"}, {24, 1, "Pads:in"}}; }
    bool connect_from(const platform::SequencerPort& from) override
    {
        s_.connected.emplace_back(from.Client, from.Port);
        return true;
    }
    bool next_event(int timeoutMs, platform::SequencerEvent& event) override
    {
        {
            std::lock_guard<std::mutex> hold(s_.lock);
            if (!s_.events.empty()) {
                event = s_.events.front();
                s_.events.pop_front();
                return true;
            }
        }
        // When nothing is queued, it sleeps at most 5 ms and then reports no event, so a polling
        // loop neither spins nor waits out long timeouts.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 5)));
        return false;
    }
    void close() override { ++s_.closes; }

private:
    Shared& s_;
};

}  // namespace tk::test
