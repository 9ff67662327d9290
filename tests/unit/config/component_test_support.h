// Helpers of the component tests: components loaded from small XML documents the way a
// configuration loads them, with the session's sequence and UI level set per test.
#pragma once

#include <tinyxml.h>

#include <string>

#include "config/component.h"
#include "config/component_factory.h"
#include "config/xml_element.h"
#include "installed_check_support.h"
#include "load_element.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/ui_level_setting.h"

// A component from the root element of the document (UTF-8), created from its `type`.
template <typename T = Component>
shared_any<T> LoadComponentUtf8(const std::string& xml) {
  const shared_any<Component> component = LoadElement<Component>(
      xml, [](const TiXmlElement* root) { return CreateComponent(XmlAttribute(root, "type")); }, TIXML_ENCODING_UTF8);
  // Which class each type makes is the factory's own test.
  return std::static_pointer_cast<T>(component);
}

// The same for a document of plain ASCII text.
template <typename T = Component>
shared_any<T> LoadComponent(const std::wstring& xml) {
  return LoadComponentUtf8<T>(WideToAnsi(xml));
}

// The session state a component reads when it builds its line or names itself.
inline void SetRun(InstallSequence sequence, InstallUILevel level) {
  Session().sequence = sequence;
  UILevelSetting().command_line_level = level;
}

// An msi, msp or msu component (T) whose program ends with |code|: cmd (found in the
// system folder, as every bare name is) stands in for msiexec or wusa, so that the
// Windows Installer judgement of any code can be watched.
template <typename T>
class EndingWith : public T {
 public:
  explicit EndingWith(int code, const std::wstring& component_id = L"c") : code_(code) { this->id = component_id; }
  std::wstring GetCommandLine() const override { return L"cmd /c exit " + NumberText(code_); }

 private:
  int code_;
};
