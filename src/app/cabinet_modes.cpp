#include "app/cabinet_modes.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "app/variables.h"
#include "config/component.h"
#include "config/install_configuration.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/resource_data.h"
#include "platform/text.h"
#include "transfer/extract_component.h"

void ShowEmbeddedCabinetList() {
  const ByteBuffer data = LoadResourceData(nullptr, L"CUSTOM", L"RES_CAB_LIST");
  // UTF-16LE without a terminator; an odd last byte is no character.
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(&text[0], data.data(), text.size() * sizeof(wchar_t));
  ShowMessageBox(Join(Split(text, L"\r\n"), L"\r\n"), MB_OK | MB_ICONINFORMATION, 0);
}

void ExtractAllEmbeddedCabinets(const std::vector<shared_any<Configuration>>& configurations) {
  std::vector<std::wstring> ids{std::wstring()};
  for (const shared_any<Configuration>& configuration : configurations) {
    if (configuration->type != configuration_install) continue;
    const auto& install = static_cast<const InstallConfiguration&>(*configuration);
    for (const shared_any<Component>& component : install.components) ids.push_back(ExpandAllVariables(component->id));
  }
  const std::wstring target = GetCurrentDirectoryPath() + L"\\SupportFiles";
  for (const std::wstring& id : ids) {
    // No progress window yet: the work runs to its end on its worker, then reports.
    ExtractCabProcessor processor(nullptr, id);
    if (processor.GetCabCount() == 0) continue;
    processor.cab_path = target;
    processor.Exec();
  }
}
