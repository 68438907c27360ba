#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// A benchmark's measured child process: its wall time, its own peak memory and how it ended.
struct ChildRun {
    double seconds = 0;
    long maxRssKb = 0;
    int status = -1; // the exit status, -1 when it did not exit normally or could not start
};

// Runs `program` with `args` and waits for it; its standard error (and standard output too, unless
// `keepOutput`) goes to /dev/null.
ChildRun runProgram(const std::string& program, const std::vector<std::string>& args, bool keepOutput = false);

// Waits for a child started at `start` and measures it.
ChildRun waitForChild(pid_t pid, std::chrono::steady_clock::time_point start);
