// The banner that opens a run's log: a rule, the given version line, the copyright
// notice, the operating system (and, for a Windows newer than any known, a line that
// says so), the processor architecture, whether the run has administrator rights, the
// rule again and the install sequence.
#pragma once

#include <string>

void LogBanner(const std::wstring& version_line);
