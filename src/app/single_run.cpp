/*
 * Hashes the executable's path and the configuration path into a fixed-length mutex name, then
 * tries to take that mutex so the caller learns whether the same pair is already running.
 */
#include "app/single_run.h"

#include <cstdint>
#include <cwctype>

#include "platform/files.h"
#include "platform/named_mutex.h"
#include "platform/text.h"

const wchar_t kAnotherSetupRunningText[] =
    L"Another setup is running. Wait until it has finished, then start this setup again.";

std::wstring SingleRunMutexName(const std::wstring& executable, const std::wstring& config_file) {
  uint64_t hash = 14695981039346656037ULL;
  // The separator keeps the two paths apart: without it "a" with "bc" and "ab" with "c" would hash
  // alike.
  for (wchar_t c : Concat({executable, "|", config_file})) {
    const wchar_t upper = static_cast<wchar_t>(std::towupper(c));
    hash = (hash ^ static_cast<uint16_t>(upper)) * 1099511628211ULL;
  }
  return FormatString(L"Global\\Corvane-%08lx%08lx", static_cast<unsigned long>(hash >> 32),
                      static_cast<unsigned long>(hash & 0xFFFFFFFFu));
}

KernelHandle TakeSingleRun(const std::wstring& config_file) {
  return TryTakeNamedMutex(SingleRunMutexName(GetModulePath(), config_file));
}
