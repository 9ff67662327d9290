#include "pack/control_resources.h"

#include <windows.h>

#include "config/config_file.h"
#include "config/control_image.h"
#include "config/control_license.h"
#include "config/install_configuration.h"
#include "pack/bitmap_file.h"
#include "pack/resource_writer.h"
#include "platform/error.h"
#include "platform/handles.h"
#include "platform/text.h"
#include "session/variables.h"

namespace pack {
namespace {

// What one license or image control asks for.
struct ControlNeed {
  std::wstring name;  // the expanded resource_id
  std::wstring file;  // the expanded license_file or image_file, from the configuration's folder
  // Points to a string literal given in ControlNeeds, so it needs no owner.
  const wchar_t* origin;
  // True for an image control; decides whether the file is read with ReadBitmap or as plain bytes.
  bool bitmap;
};

std::vector<ControlNeed> ControlNeeds(const ConfigFile& document, const std::wstring& document_folder) {
  std::vector<ControlNeed> needs;
  auto add = [&](const std::wstring& resource_id, const std::wstring& file, const wchar_t* origin, bool bitmap) {
    const std::wstring name = ExpandAllVariables(resource_id);
    if (name.empty()) return;
    const std::wstring expanded_file = ExpandAllVariables(file);
    needs.push_back(ControlNeed{
        name, expanded_file.empty() ? std::wstring() : CombinePath(document_folder, expanded_file), origin, bitmap});
  };
  for (const auto& configuration : document.configurations) {
    // Each object's type field says its class (the program is built without RTTI).
    if (configuration->type != configuration_install) continue;
    const auto& install = static_cast<const InstallConfiguration&>(*configuration);
    for (const auto& control : install.controls) {
      if (control->type() == ControlTypeLicense) {
        const auto& license = static_cast<const ControlLicense&>(*control);
        add(license.resource_id, license.license_file, L"license_file", false);
      } else if (control->type() == ControlTypeImage) {
        const auto& image = static_cast<const ControlImage&>(*control);
        add(image.resource_id, image.image_file, L"image_file", true);
      }
    }
  }
  return needs;
}

bool TemplateHasCustomResource(const std::wstring& template_path, const std::wstring& name) {
  // Loaded as data, the template is mapped without running its code or resolving its imports. If
  // it cannot be loaded, the answer is false, and the caller warns rather than fails.
  ModuleHandle module(LoadLibraryExW(template_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  return module && FindResourceW(module.get(), name.c_str(), L"CUSTOM") != nullptr;
}

// The result points into |resources| and is valid only until the next push_back there, so use it
// before adding anything.
const ControlResource* Find(const std::vector<ControlResource>& resources, const std::wstring& name) {
  for (const ControlResource& resource : resources) {
    if (_wcsicmp(resource.name.c_str(), name.c_str()) == 0) return &resource;
  }
  return nullptr;
}

[[noreturn]] void RefuseTwice(const ControlResource& earlier, const std::wstring& source, const std::wstring& origin) {
  ThrowError(L"Resource " + earlier.name + L" is given twice: " + earlier.source + L" (" + earlier.origin + L") and " +
             source + L" (" + origin + L")");
}

// Controls may share a resource: a second one naming the same file adds nothing.
void Add(std::vector<ControlResource>& resources, const std::wstring& name, const std::wstring& source,
         const std::wstring& origin, bool bitmap) {
  if (IsPackedCustomName(name)) {
    ThrowError(L"Invalid resource name " + name + L" (" + origin + L"): corvane-pack writes that resource itself");
  }
  if (const ControlResource* earlier = Find(resources, name)) {
    if (_wcsicmp(earlier->source.c_str(), source.c_str()) == 0) return;
    RefuseTwice(*earlier, source, origin);
  }
  if (!FileExists(source)) ThrowError(L"Resource file not found: " + source + L" (" + origin + L" " + name + L")");
  // ReadBitmap takes the place of the plain read for images, so a file it refuses stops the pack
  // here.
  resources.push_back(ControlResource{name, source, origin, bitmap ? ReadBitmap(source) : ReadWholeFileShared(source)});
}

}  // namespace

ControlResourcePlan PlanControlResources(const ConfigFile& document, const std::wstring& document_folder,
                                         const std::vector<std::pair<std::wstring, std::wstring>>& given,
                                         const std::wstring& template_path) {
  const std::vector<ControlNeed> needs = ControlNeeds(document, document_folder);
  auto shown_as_bitmap = [&](const std::wstring& name) {
    for (const ControlNeed& need : needs) {
      if (need.bitmap && _wcsicmp(need.name.c_str(), name.c_str()) == 0) return true;
    }
    return false;
  };
  ControlResourcePlan plan;
  const std::wstring switch_origin = L"/Resource";
  for (const auto& [name, file] : given) {
    if (const ControlResource* earlier = Find(plan.resources, name)) RefuseTwice(*earlier, file, switch_origin);
    Add(plan.resources, name, file, switch_origin, shown_as_bitmap(name));
  }
  for (const ControlNeed& need : needs) {
    const ControlResource* packed = Find(plan.resources, need.name);
    if (packed != nullptr && packed->origin == switch_origin) continue;  // /Resource wins over the control's file
    if (!need.file.empty() && FileExists(need.file)) {
      Add(plan.resources, need.name, need.file, need.origin, need.bitmap);
    } else if (packed == nullptr && !TemplateHasCustomResource(template_path, need.name)) {
      plan.warnings.push_back(
          {need.name, Concat({"resource ", need.name, " of a ", need.bitmap ? L"image" : L"license",
                              " control is not packed: no /Resource ", need.name, ", no ", need.origin,
                              need.file.empty() ? std::wstring() : L" " + need.file,
                              ", none in the template: the setup will fail, every run that shows the control ",
                              "ending with Invalid CUSTOM resource: ", need.name})});
    }
  }
  return plan;
}

}  // namespace pack
