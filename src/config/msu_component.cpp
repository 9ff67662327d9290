#include "config/msu_component.h"

#include "config/xml_element.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/variables.h"

MsuComponent::MsuComponent() : WindowsInstallerComponent(ComponentTypeMsu) {}

void MsuComponent::Load(const TiXmlElement* element) {
  ReadAttribute(element, "package", package);
  cmdparameters.Load(element, "cmdparameters", "cmdparameters_silent", "cmdparameters_basic");
  WindowsInstallerComponent::Load(element);
}

std::wstring MsuComponent::GetCommandLine() const {
  if (Session().sequence != SequenceInstall) ThrowUnsupportedSequence(Session().sequence);
  const std::wstring line = Concat({"wusa.exe ", QuotedPath(ExpandAllVariables(package), false)});
  const std::wstring parameters = cmdparameters.Expand();
  if (!parameters.empty()) LogLine({"-- Additional command-line parameters: ", parameters});
  return AppendTail(line, parameters);
}
