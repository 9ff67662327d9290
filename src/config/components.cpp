#include "config/components.h"

#include <algorithm>

#include "platform/error.h"
#include "platform/exit_code.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/variables.h"

std::wstring Components::ToString(int indent) const {
  std::wstring text;
  for (const shared_any<Component>& component : *this) text.append(component->ToString(indent)).append(L"\r\n");
  return text;
}

Components Components::GetSupportedComponents(LcidType lcid_type, InstallSequence sequence) const {
  const bool install = sequence == SequenceInstall;
  if (!install && sequence != SequenceUninstall) ThrowUnsupportedSequence(sequence);
  const uint32_t lcid = GetLcid(lcid_type);
  LogLine({"-- Loading supported components (lcid=", NumberText(lcid), ")"});
  Components result;
  for (const shared_any<Component>& component : *this) {
    const bool supported =
        component->IsSupported(lcid) && (install ? component->supports_install : component->supports_uninstall);
    if (supported) result.push_back(component);
    LogLine({"-- ", component->ExpandedId(), " (display_name='", component->GetDisplayName(), "', os_filter_lcid=",
             ExpandAllVariables(component->os_filter_lcid), ", os_filter=", ExpandAllVariables(component->os_filter),
             ", os_filter_min=", OsDescription(component->os_filter_min),
             ", os_filter_max=", OsDescription(component->os_filter_max),
             ", processor_architecture_filter=", ExpandAllVariables(component->processor_architecture_filter),
             "): ", (supported ? L"LOADED" : L"SKIPPED")});
  }
  // An uninstall takes them last to first.
  if (!install) std::reverse(result.begin(), result.end());
  LogLine({"--- Loaded ", NumberText(result.size()), " supported component(s)"});
  return result;
}

namespace {

// The component's exit code; false when it cannot be read.
bool ReadExitCode(const Component& component, int32_t& code) {
  try {
    code = component.GetExitCode();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int32_t Components::Exec(IExecuteCallback* callback) const {
  int32_t result = 0;
  if (callback) callback->OnExecBegin();
  for (const shared_any<Component>& component : *this) {
    if (!component->selected) {
      LogLine({"--- Component ", component->LogName(), ": SKIPPED"});
      continue;
    }
    bool waiting = false;
    bool process_succeeded = false;
    try {
      LogLine({"--- Component ", component->LogName(), ": EXECUTING"});
      if (callback && !callback->OnExecComponentBegin(component)) return result;
      component->Exec();
      if (callback && !callback->OnExecComponentWait(component)) return result;
      waiting = true;
      component->Wait(1000);
      waiting = false;
      process_succeeded = true;
      LogLine({"*** Component ", component->LogName(), ": SUCCESS"});
      if (callback && !callback->OnExecComponentSuccess(component)) return result;
    } catch (const std::exception& error) {
      int32_t code = 0;
      const bool has_code = ReadExitCode(*component, code);
      // After a process that succeeded, its exit code (0, or a restart code such as 3010)
      // would read as success: such a failure has no code of its own. The result is the
      // first failure's exit code, -1 for a code of 0 or one that cannot be read.
      if (result == 0) result = (process_succeeded || !has_code || code == 0) ? -1 : code;
      // A process that ended and was judged by its code: the code in words.
      if (waiting && has_code && !component->IsExecuting()) {
        LogLine({"*** Component ", component->LogName(), ": FAILED, exit code ", ExitCodeText(code)});
        // Why it failed is in there.
        if (!component->installer_log.empty()) LogLine({"-- Windows Installer log: ", component->installer_log});
      } else {
        LogLine({"*** Component ", component->LogName(), ": ERROR - ", ErrorText(error)});
      }
      if (callback && !callback->OnExecComponentError(component, error)) return result;
    }
  }
  return result;
}
