// One run of a bootstrapper at a time: a second start while the first still runs would
// run the same components again beside it. A run is marked by a machine-wide mutex whose
// name stands for the executable and the document named with /ConfigFile, so the same
// setup.exe started twice meets itself, while different setups (or one executable with
// different documents) run as they always did.
#pragma once

#include <string>

#include "platform/handles.h"

// The exit code of a start that found its bootstrapper running, Windows Installer's
// ERROR_INSTALL_ALREADY_RUNNING.
constexpr int kAnotherSetupRunning = 1618;
// What the second start shows and logs.
extern const wchar_t kAnotherSetupRunningText[];

// "Global\Corvane-" and 16 hexadecimal digits of the FNV-1a hash of the executable's
// path and the /ConfigFile path as written (empty when none), both in upper case.
std::wstring SingleRunMutexName(const std::wstring& executable, const std::wstring& config_file);

// The held mark of this run; an empty owner when another run of the same bootstrapper
// holds it.
KernelHandle TakeSingleRun(const std::wstring& config_file);
