// The CUSTOM resources the document's license and image controls show: each
// /Resource NAME file, and for a control whose resource_id no /Resource gives, its
// license_file or image_file when that file exists beside the configuration.
//
// Guarantees (each failure throws a message that names the resource, the file and the cause):
// - Every /Resource file exists and is read whole.
// - A name is packed once: two /Resource switches of one name (letter case ignored, as
//   resource lookup ignores it), or controls that name one resource with different
//   files, are refused; so is a name the pack writes itself (RES_CONFIGURATION, ...).
// - A resource that an image control shows is a BMP file, since the bootstrapper loads
//   it as one.
// - Names and files are expanded on the packing machine, as the log of the loaded control
//   shows them; a relative file is taken from the configuration's folder.
// - A control whose resource comes from nowhere (no /Resource, no file, none in the
//   template) is listed: the setup fails every run that shows that control.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

class ConfigFile;

namespace pack {

struct ControlResource {
  std::wstring name;
  std::wstring source;  // the file it was read from
  std::wstring origin;  // "/Resource", "license_file" or "image_file"
  ByteBuffer data;
};

// A control whose resource the pack cannot give it.
struct UnpackedResource {
  std::wstring name;  // the expanded resource_id
  std::wstring text;  // "resource <name> of a license control is not packed: ..."
};

struct ControlResourcePlan {
  // The /Resource ones in command-line order, then the controls' in document order.
  std::vector<ControlResource> resources;
  std::vector<UnpackedResource> warnings;
};

ControlResourcePlan PlanControlResources(const ConfigFile& document, const std::wstring& document_folder,
                                         const std::vector<std::pair<std::wstring, std::wstring>>& given,
                                         const std::wstring& template_path);

}  // namespace pack
