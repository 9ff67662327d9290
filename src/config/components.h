// The ordered list of a configuration's components (document order, duplicate ids
// allowed) and the loop that runs the selected ones. The list holds handles: lists made
// from it share the component objects and so their run-time state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/component.h"
#include "config/execute_callback.h"
#include "platform/os_info.h"
#include "platform/shared_any.h"
#include "session/session.h"

class Components : public std::vector<shared_any<Component>> {
 public:
  using std::vector<shared_any<Component>>::vector;
  virtual ~Components() = default;

  // Each component's ToString(indent) followed by a line end.
  virtual std::wstring ToString(int indent) const;

  // The components that pass IsSupported for the LCID of that type and take part in
  // |sequence|: in document order for install, reversed for uninstall. Logs one line per
  // component (its display name for the session's sequence) and the count; another
  // sequence throws "Unsupported install sequence: <n>.".
  Components GetSupportedComponents(LcidType lcid_type, InstallSequence sequence) const;

  // Runs every selected component: Exec, Wait, with the callback (may be null) asked
  // around each step. A component's failure (std::exception, from it or from the
  // per-component callbacks) is logged and handed to OnExecComponentError; it never
  // escapes. Gives 0, or the first failure's exit code (-1 for an exit code of 0, and
  // for a failure raised after the component's process was judged a success).
  int32_t Exec(IExecuteCallback* callback) const;
};
