#pragma once

// An output job that does not end by itself, ended by Dispose from another
// thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

#include "kestrom/aviutl/plugins/output_plugin.hpp"

namespace kestrom::aviutl::plugins::testing {

// Runs `job` on a thread of its own, checks after half a second that it
// still runs, disposes of `plugin` from here and waits for the job's end;
// how long the end took from Dispose on.
inline std::chrono::steady_clock::duration DisposeDuringJob(OutputPlugin& plugin, IOutputInfo& job) {
    std::atomic<bool> returned{false};
    std::thread runner([&] {
        try {
            plugin.Execute(&job);
        } catch (const std::exception&) {
        }
        returned = true;
    });
    ::Sleep(500);
    EXPECT_FALSE(returned);
    const auto started = std::chrono::steady_clock::now();
    plugin.Dispose();
    runner.join();
    EXPECT_TRUE(returned);
    return std::chrono::steady_clock::now() - started;
}

}  // namespace kestrom::aviutl::plugins::testing
