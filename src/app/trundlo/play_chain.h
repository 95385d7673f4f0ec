#pragma once
// The autopilot's run from the main menu, the same in the window and headless: it waits for the
// startup chain, shops, presses play, plays, takes the continues it is allowed and goes home, then
// prints the summary when asked. Only how a frame is stepped differs.
#include <cstdint>

#include "runtime/runtime.h"
#include "trundlo/options.h"

namespace Calvora::App {

class FrameDriver {
public:
    virtual ~FrameDriver() = default;
    // One counted frame of the run; false when the run cannot go on (a screenshot failed, the
    // window was closed).
    virtual bool Step() = 0;
    // A frame outside the run's count (start-up, the end); waitMs: how long the services may take
    // to answer before it.
    virtual void StepUncounted(int waitMs) = 0;

    std::int64_t count = 0;
};

class RunRecorder;

// With the Boot scene registered and the services started; `recorder` follows the runs and is told
// which continues were taken and what the services answered. Returns the process exit code.
int PlayFromMainMenu(const Options& options, Engine::Runtime& runtime, FrameDriver& frames,
                     RunRecorder& recorder);

}  // namespace Calvora::App
