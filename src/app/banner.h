// The banner that opens a run's log: a rule, the given version line, the copyright
// notice, the operating system, the rule again and the install sequence.
#pragma once

#include <string>

void LogBanner(const std::wstring& version_line);
