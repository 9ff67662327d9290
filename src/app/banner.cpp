#include "app/banner.h"

#include "platform/os_info.h"
#include "platform/process.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"

void LogBanner(const std::wstring& version_line) {
  const std::wstring rule(67, L'-');
  LogLine(rule);
  LogLine(version_line);
  LogLine({"Copyright (c) Corvane developers. All rights reserved."});
  LogLine({"Operating system: ", GetOperatingSystemDescription()});
  const std::wstring newer = GetNewerWindowsNote();
  if (!newer.empty()) LogLine(newer);
  LogLine({"Processor architecture: ", ProcessorArchitectureName(GetProcessorArchitecture())});
  LogLine({"Elevated: ", IsProcessElevated() ? L"yes" : L"no"});
  LogLine(rule);
  LogLine({"Sequence: ", SequenceName(Session().sequence)});
}
