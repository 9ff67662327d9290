// The two run modes that only deal with the cabinets embedded in the executable:
// the list-only mode (/DisplayCab) and the extract-only mode (/ExtractCab).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/shared_any.h"
#include "transfer/extract_component.h"

class Configuration;
class InstallConfiguration;

// The progress window that shows |configuration|'s cab texts (ExtractionWindow,
// extract_component.h), made by the user interface for the extract-only mode.
using ExtractionWindowMaker = std::function<ExtractionWindow(const shared_any<InstallConfiguration>& configuration)>;

// The "CUSTOM" "RES_CAB_LIST" text of the executable, which the list-only mode shows.
// Throws the resource loader's messages when the executable carries no list.
std::wstring EmbeddedCabinetList();
// Extracts the configuration's cabinets, then those of every component of every install
// configuration in |configurations|, in order, into "SupportFiles" under the current
// directory, whatever the configurations' cab_path says. Owners without cabinets are
// skipped; the first failing extraction ends the mode with its error. Unless the level
// is silent each extraction shows a window of |make_window| (caption "ExtractCab", the
// status as its message); without one, or when silent, none is shown.
void ExtractAllEmbeddedCabinets(const std::vector<shared_any<Configuration>>& configurations,
                                const ExtractionWindowMaker& make_window);
