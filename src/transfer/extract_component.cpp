#include "transfer/extract_component.h"

#include "app/log.h"
#include "app/session.h"
#include "app/singletons.h"
#include "app/variables.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"
#include "transfer/cabinet.h"

namespace {

const wchar_t kCabResourceType[] = L"RES_CAB";

std::wstring DisplayKey(const std::wstring& key) { return key.empty() ? L"*" : key; }

}  // namespace

std::wstring MakeComponentKey(const std::wstring& id) {
  std::wstring key = id;
  for (wchar_t& c : key) {
    if (IsCharAlphaNumericW(c)) {
      CharUpperBuffW(&c, 1);
    } else {
      c = L'_';
    }
  }
  return key;
}

// The cabinet layer's callbacks, with the work item as user data.
struct ExtractCallbacks {
  static bool BeforeFile(const Cabinet::FileInfo& file, void* user_data) {
    ExtractComponent* self = static_cast<ExtractComponent*>(user_data);
    LogLine(L"Extracting: " + file.full_path);
    self->OnStatus(file.file_name + L" - " + FormatBytes(file.size));
    self->ThrowIfCancelled();
    return true;
  }
  static void AfterFile(const std::wstring& full_path, void* /*user_data*/) { LogLine(L"Done: " + full_path); }
  static void Progress(const std::wstring& cabinet_path, const std::wstring& /*full_path*/, uint32_t /*total*/,
                       uint32_t /*written*/, float percentage, void* user_data) {
    ExtractComponent* self = static_cast<ExtractComponent*>(user_data);
    self->OnStatus(cabinet_path + L" - " + FormatString(L"%.f%%", static_cast<double>(percentage)));
    self->ThrowIfCancelled();
  }
};

ExtractComponent::ExtractComponent(HMODULE module, const std::wstring& id)
    : component_key_(MakeComponentKey(id)), module_(module != nullptr ? module : GetModuleHandleW(nullptr)) {}

ExtractComponent::~ExtractComponent() {
  // The work uses this object's members: it must end before they go.
  try {
    Wait();
  } catch (const std::exception&) {
  }
}

std::wstring ExtractComponent::GetCabName(unsigned n) const {
  std::wstring name = L"SETUP_";
  if (!component_key_.empty()) name += component_key_ + L"_";
  return name + NumberText(n) + L".CAB";
}

unsigned ExtractComponent::GetCabCount() const {
  unsigned count = 0;
  while (ResourceExists(module_, GetCabName(count + 1), kCabResourceType)) ++count;
  return count;
}

void ExtractComponent::ResolvePath() {
  const std::wstring path = cab_path.empty() ? Session().GetCabPath(false) : cab_path;
  resolved_cab_path_ = ExpandAllVariables(path);
  LogLine(L"Resolved CAB path '" + resolved_cab_path_ + L"' for component '" + DisplayKey(component_key_) + L"'");
  CreateDirectories(resolved_cab_path_);
}

void ExtractComponent::Extract() {
  const std::wstring first = GetCabName(1);
  LogLine(L"Extracting '" + first + L"' for component '" + DisplayKey(component_key_) + L"'");
  Cabinet::CExtractResource extract;
  Cabinet::Callbacks callbacks;
  callbacks.before_file = &ExtractCallbacks::BeforeFile;
  callbacks.after_file = &ExtractCallbacks::AfterFile;
  callbacks.progress = &ExtractCallbacks::Progress;
  extract.SetCallbacks(callbacks);
  extract.SetProgressInterval(progress_interval);
  if (!extract.Initialize()) ThrowError(L"Error initializing cabinet.dll: " + extract.GetErrorText());
  if (!extract.ExtractResource(module_, first, kCabResourceType, resolved_cab_path_, this)) {
    ThrowError(L"Error extracting '" + first + L"': " + extract.GetErrorText());
  }
}

int32_t ExtractComponent::ExecOnThread() {
  ResolvePath();
  if (GetCabCount() != 0) Extract();
  return 0;
}

void ExtractComponent::ThrowIfCancelled() const {
  if (cancelled) ThrowError(cancelled_message.empty() ? std::wstring(L"Cancelled by user") : cancelled_message);
}

ExtractCabProcessor::ExtractCabProcessor(HMODULE module, const std::wstring& id, StatusReceiver receiver)
    : ExtractComponent(module, id), receiver_(std::move(receiver)) {}

ExtractCabProcessor::~ExtractCabProcessor() {
  // OnStatus reaches receiver_, which goes before the base waits.
  try {
    Wait();
  } catch (const std::exception&) {
  }
}

void ExtractCabProcessor::OnStatus(const std::wstring& text) {
  if (receiver_) receiver_(text);
}

void ExtractEmbeddedCabinets(HMODULE module, const std::wstring& id, const std::wstring& cab_path,
                             const std::wstring& cancelled_message, ExtractCabProcessor::StatusReceiver receiver) {
  ExtractCabProcessor processor(module, id, std::move(receiver));
  const unsigned count = processor.GetCabCount();
  const std::wstring display_id = id.empty() ? L"*" : id;
  if (count == 0) {
    LogLine(L"Extracting embedded files for component '" + display_id + L"': NO FILES EMBEDDED");
    return;
  }
  LogLine(L"Extracting embedded files for component '" + display_id + L"': " + NumberText(count) + L" CAB(s)");
  processor.cab_path = ExpandAllVariables(cab_path);
  processor.cancelled_message = ExpandAllVariables(cancelled_message);
  processor.Start();
  processor.End();
}
