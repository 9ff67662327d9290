// The two run modes that only deal with the cabinets embedded in the executable:
// the list-only mode (/DisplayCab) and the extract-only mode (/ExtractCab).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/shared_any.h"

class Configuration;
class ExtractCabProcessor;
class InstallConfiguration;

// The extract-only mode's progress window, which the user interface gives the
// application: it points |status| at itself, starts |processor|, shows
// |configuration|'s cab texts until the work ends, and ends the processor, which throws
// the work's error.
using ExtractionDialog = std::function<void(const shared_any<InstallConfiguration>& configuration,
                                            const shared_any<ExtractCabProcessor>& processor,
                                            std::function<void(const std::wstring& text)>& status)>;

// Shows the "CUSTOM" "RES_CAB_LIST" text of the executable in an information box.
// Throws the resource loader's messages when the executable carries no list.
void ShowEmbeddedCabinetList();
// Extracts the configuration's cabinets, then those of every component of every install
// configuration in |configurations|, in order, into "SupportFiles" under the current
// directory, whatever the configurations' cab_path says. Owners without cabinets are
// skipped; the first failing extraction ends the mode with its error. Unless the level
// is silent each extraction shows |dialog| (caption "ExtractCab", the status as its
// message); without one, or when silent, none is shown.
void ExtractAllEmbeddedCabinets(const std::vector<shared_any<Configuration>>& configurations,
                                const ExtractionDialog& dialog);
