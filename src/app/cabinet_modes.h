// The two run modes that only deal with the cabinets embedded in the executable:
// the list-only mode (/DisplayCab) and the extract-only mode (/ExtractCab).
#pragma once

#include <vector>

#include "config/shared_any.h"

class Configuration;

// Shows the "CUSTOM" "RES_CAB_LIST" text of the executable in an information box.
// Throws the resource loader's messages when the executable carries no list.
void ShowEmbeddedCabinetList();
// Extracts the configuration's cabinets, then those of every component of every install
// configuration in |configurations|, in order, into "SupportFiles" under the current
// directory, whatever the configurations' cab_path says. Owners without cabinets are
// skipped; the first failing extraction ends the mode with its error.
void ExtractAllEmbeddedCabinets(const std::vector<shared_any<Configuration>>& configurations);
