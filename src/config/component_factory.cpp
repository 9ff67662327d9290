#include "config/component_factory.h"

#include <functional>
#include <map>

#include "config/cmd_component.h"
#include "config/exe_component.h"
#include "config/msi_component.h"
#include "config/msp_component.h"
#include "config/msu_component.h"
#include "config/openfile_component.h"
#include "platform/error.h"

shared_any<Component> CreateComponent(const std::wstring& type) {
  static const std::map<std::wstring, std::function<shared_any<Component>()>> kTypes{
      {L"cmd", [] { return std::make_shared<CmdComponent>(); }},
      {L"msi", [] { return std::make_shared<MsiComponent>(); }},
      {L"msu", [] { return std::make_shared<MsuComponent>(); }},
      {L"msp", [] { return std::make_shared<MspComponent>(); }},
      {L"openfile", [] { return std::make_shared<OpenFileComponent>(); }},
      {L"exe", [] { return std::make_shared<ExeComponent>(); }},
  };
  auto found = kTypes.find(type);
  if (found == kTypes.end()) ThrowError(L"Unsupported component type: " + type);
  return found->second();
}
