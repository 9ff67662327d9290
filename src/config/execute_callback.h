// How the run loop of Components::Exec reports to the user interface. Each operation
// runs on the loop's thread; a false result ends the run at once.
#pragma once

#include <exception>

#include "platform/shared_any.h"

class Component;

class IExecuteCallback {
 public:
  virtual ~IExecuteCallback() = default;
  // Once, before the first component is looked at.
  virtual void OnExecBegin() = 0;
  // For a selected component, after its "EXECUTING" line and before its Exec.
  virtual bool OnExecComponentBegin(const shared_any<Component>& component) = 0;
  // After Exec returned, before Wait.
  virtual bool OnExecComponentWait(const shared_any<Component>& component) = 0;
  // After Wait returned and "SUCCESS" was logged; false when a reboot is to happen.
  virtual bool OnExecComponentSuccess(const shared_any<Component>& component) = 0;
  // After the component failed: whether to go on with the next one.
  virtual bool OnExecComponentError(const shared_any<Component>& component, const std::exception& error) = 0;
};
