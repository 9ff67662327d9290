#include "app/run_result.h"

#include <cstring>
#include <exception>

#include "config/component.h"
#include "config/components.h"
#include "platform/error.h"
#include "platform/exit_code.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"

std::wstring JsonString(const std::wstring& text) {
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\') {
      out += L'\\';
      out += c;
    } else if (c < 0x20) {
      out += FormatString(L"\\u%04x", static_cast<unsigned>(c));
    } else {
      out += c;
    }
  }
  return out += L'"';
}

namespace {

// Appends one of the format's own texts, which are ASCII.
void AppendAscii(std::wstring& out, const char* text) {
  while (*text) out += static_cast<wchar_t>(*text++);
}

// Appends members to one JSON object, a comma before each that does not come first.
class JsonWriter {
 public:
  std::wstring json = L"{";

  // A member |key| whose value is already JSON.
  void Raw(const char* key, const std::wstring& value) {
    Key(key);
    json += value;
  }
  // |value| as a JSON string; null for empty text.
  void Text(const char* key, const std::wstring& value) { Raw(key, value.empty() ? L"null" : JsonString(value)); }
  // A literal of the format as it stands (true, false, null).
  void Literal(const char* key, const char* literal) {
    Key(key);
    AppendAscii(json, literal);
  }
  // One of the format's own names, quoted; nullptr is null.
  void Name(const char* key, const char* name) {
    if (!name) return Literal(key, "null");
    Key(key);
    json += L'"';
    AppendAscii(json, name);
    json += L'"';
  }
  // The object's text, closed.
  std::wstring& Close() { return json += L'}'; }

 private:
  void Key(const char* key) {
    if (json.size() > 1) json += L',';
    json += L'"';
    AppendAscii(json, key);
    json += L"\":";
  }
};

// How the component stands: listed (no outcome) or how it ended.
std::wstring ComponentJson(const Component& component, const char* action, const char* outcome = nullptr,
                           const std::wstring& started = std::wstring(), const std::wstring& error = std::wstring()) {
  int32_t code = -1;
  try {
    code = component.GetExitCode();
  } catch (const std::exception&) {
  }
  JsonWriter w;
  w.Text("id", component.ExpandedId());
  w.Text("display_name", component.GetDisplayName());
  w.Name("action", action);
  w.Name("outcome", outcome);
  w.Raw("exit_code", outcome ? NumberText(code) : L"null");
  w.Text("started", started);
  w.Text("ended", outcome ? FormatUtcTime() : std::wstring());
  w.Text("msi_log", outcome ? component.installer_log : std::wstring());
  w.Text("error", error);
  return w.Close();
}

// Appends |json| to a list of JSON values joined by commas.
void Append(std::wstring& list, const std::wstring& json) {
  if (!list.empty()) list += L',';
  list += json;
}

}  // namespace

RunResult::RunResult() = default;
RunResult::~RunResult() = default;

void RunResult::BeginConfiguration(const std::wstring& caption) {
  running_ = true;
  caption_ = caption;
  result_ = -1;
  listed_.clear();
  components_.clear();
}

void RunResult::EndConfiguration(int32_t result) {
  if (!running_) return;
  Append(finished_, ConfigurationJson(result));
  running_ = false;
}

std::wstring RunResult::ConfigurationJson(int32_t result) const {
  JsonWriter w;
  w.Text("caption", caption_);
  w.Raw("result", NumberText(result));
  std::wstring list;
  for (const std::wstring& component : components_) Append(list, component);
  w.Raw("components", Concat({"[", list, "]"}));
  return w.Close();
}

void RunResult::List(const Components& components, bool install) {
  if (!running_) return;
  listed_.clear();
  components_.clear();
  install_ = install;
  for (const shared_any<Component>& component : components) {
    const char* action = "skipped";
    if (component->selected) {
      action = install ? "install" : "uninstall";
    } else if (install && component->installed) {
      action = "already installed";
    }
    listed_.push_back(component.get());
    components_.emplace_back(ComponentJson(*component, action));
  }
}

void RunResult::Started(const Component& /*component*/) { started_ = FormatUtcTime(); }

void RunResult::Ended(const Component& component, const char* outcome, const std::wstring& error) {
  if (std::strcmp(outcome, "restart") == 0) restart_required = true;
  // Only a checked component runs.
  for (size_t i = 0; i < listed_.size(); ++i) {
    if (listed_[i] == &component) {
      components_[i] = ComponentJson(component, install_ ? "install" : "uninstall", outcome, started_, error);
    }
  }
}

void RunResult::AddError(const std::wstring& text) { Append(errors_, JsonString(text)); }

void RunResult::SetLayout(uint64_t files, uint64_t bytes, uint64_t failed) {
  JsonWriter w;
  w.Raw("files", NumberText(static_cast<unsigned long long>(files)));
  w.Raw("bytes", NumberText(static_cast<unsigned long long>(bytes)));
  w.Raw("failed", NumberText(static_cast<unsigned long long>(failed)));
  layout_ = w.Close();
}

void RunResult::Restarting(int32_t configuration_result, int32_t exit_code) {
  restart_initiated = true;
  result_ = configuration_result;
  Write(exit_code);
}

std::wstring RunResult::ToJson(int32_t exit_code) const {
  JsonWriter w;
  w.Raw("format", L"1");
  w.Raw("exit_code", NumberText(exit_code));
  w.Text("meaning", ExitCodeMeaning(exit_code));
  w.Literal("restart_required", restart_required ? "true" : "false");
  w.Literal("restart_initiated", restart_initiated ? "true" : "false");
  std::wstring configurations = finished_;
  if (running_) Append(configurations, ConfigurationJson(result_));
  w.Raw("configurations", Concat({"[", configurations, "]"}));
  w.Raw("errors", Concat({"[", errors_, "]"}));
  w.Text("listing", listing);
  w.Raw("layout", layout_.empty() ? std::wstring(L"null") : layout_);
  return w.Close() += L"\r\n";
}

void RunResult::Write(int32_t exit_code) const {
  if (path.empty()) return;
  try {
    const std::string json = WideToUtf8(ToJson(exit_code));
    // A name of this run's own beside the file, so that the move stays on its volume.
    const std::wstring temporary = Concat({path, ".", Session().guid, ".tmp"});
    try {
      WriteWholeFile(temporary, json.data(), json.size());
      FileMove(temporary, path);
    } catch (const std::exception&) {
      try {
        if (FileExists(temporary)) RemoveFile(temporary);
      } catch (const std::exception&) {
      }
      throw;
    }
    LogLine({"Result file written: ", path});
  } catch (const std::exception& error) {
    try {
      LogLine({"Error writing the result file \"", path, "\": ", ErrorText(error)});
    } catch (const std::exception&) {
    }
  }
}
