#pragma once
// The files the game refuses to start without, checked before anything runs: the shop's catalog and
// the wallet settings (ZINNETS_CONFIG and the ZINNETS_* variables). The scenes' own files are
// checked when the scenes are registered.
#include <string>

#include "platform/json_reader.h"

namespace Calvora::App {

Engine::Status CheckStartupFiles();

// Prints each line of `problems` to stderr as the game's, then that it does not start; returns the
// exit status 1.
int RefuseToStart(const std::string& problems);

}  // namespace Calvora::App
