/*
 * Finds the class for a type name in a small table of creating functions; the caller then has to
 * call Load on the new object. Supporting a further type takes its header and one table row.
 */
#include "config/component_factory.h"

#include "config/cmd_component.h"
#include "config/exe_component.h"
#include "config/msi_component.h"
#include "config/msp_component.h"
#include "config/msu_component.h"
#include "config/openfile_component.h"
#include "platform/error.h"

namespace {

// Gives every class a creating function of the same signature, so that plain function pointers fit
// in one table.
template <typename Type>
shared_any<Component> Make() {
  return MakeAs<Component, Type>();
}

// A plain table: a map of std::function would cost more code than the six entries.
const struct {
  const wchar_t* type;
  shared_any<Component> (*make)();
} kTypes[] = {
    {L"cmd", Make<CmdComponent>}, {L"msi", Make<MsiComponent>},           {L"msu", Make<MsuComponent>},
    {L"msp", Make<MspComponent>}, {L"openfile", Make<OpenFileComponent>}, {L"exe", Make<ExeComponent>},
};

}  // namespace

shared_any<Component> CreateComponent(const std::wstring& type) {
  for (const auto& entry : kTypes) {
    if (type == entry.type) return entry.make();
  }
  ThrowError({"Unsupported component type: ", type});
}
