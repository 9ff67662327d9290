#include "app/cabinet_modes.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "config/component.h"
#include "config/install_configuration.h"
#include "platform/files.h"
#include "platform/resource_data.h"
#include "platform/text.h"
#include "session/ui_level_setting.h"
#include "session/variables.h"
#include "transfer/extract_component.h"

std::wstring EmbeddedCabinetList() { return LoadResourceText(nullptr, L"CUSTOM", L"RES_CAB_LIST"); }

void ExtractAllEmbeddedCabinets(const std::vector<shared_any<Configuration>>& configurations,
                                const ExtractionWindowMaker& make_window) {
  std::vector<std::wstring> ids{std::wstring()};
  for (const shared_any<Configuration>& configuration : configurations) {
    if (configuration->type != configuration_install) continue;
    const auto& install = static_cast<const InstallConfiguration&>(*configuration);
    for (const shared_any<Component>& component : install.components) ids.push_back(ExpandAllVariables(component->id));
  }
  const std::wstring target = Concat({GetCurrentDirectoryPath(), "\\SupportFiles"});
  auto shown = MakeShared<InstallConfiguration>();
  shown->cab_dialog_caption = L"ExtractCab";
  shown->cab_dialog_message = L"%s";
  for (const std::wstring& id : ids) {
    auto processor = MakeShared<ExtractCabProcessor>(nullptr, id);
    if (processor->GetCabCount() == 0) continue;
    processor->cab_path = target;
    RunExtraction(processor, make_window && IsNotSilent() ? make_window(shown) : ExtractionWindow());
  }
}
