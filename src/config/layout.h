// An offline layout (/Layout <folder>): everything a run of the document needs without
// the network, for every configuration and component of the document and of its
// reference documents, whatever this machine's filters and installed checks say (a
// layout is made on one machine for many).
//
// Guarantees:
// - The folder receives the bootstrapper, the document's file (not an embedded one), and
//   each download entry's file at <folder>\<layout name>\<destination's file name>
//   (DownloadFile::layout_name: the component's id, or a reference document's file name),
//   fetched or copied as a run would (redirects, stall timeout, retries, sha256), each
//   under a temporary name until it is whole. An entry a run never copies or fetches (no
//   sourceurl, and a sourcepath that alwaysdownload keeps from being copied) is left out.
// - A file already in the folder is kept when it matches the entry's sha256 (or, without
//   one, when it is there at all: every file is put in place whole), so a second layout
//   into the same folder fetches only what is missing or changed.
// - Two entries with one layout name and different sha256 throw "Layout: '<name>' is
//   both '<componentname>' (sha256 <a>) and '<componentname>' (sha256 <b>)" before that
//   name is fetched; with the same or no sha256 the first is laid out.
// - A reference document is read from its layout copy when one of its entries fetched
//   it, else from where its filename says; nesting, the version question and their
//   errors are a run's (ConfigFiles::ResolveReferences).
// - A file that fails is logged ("*** Layout '<name>': <error>") and counted; the others
//   are still laid out.
#pragma once

#include <cstdint>
#include <string>

#include "config/config_file_manager.h"

// What a layout ended with, also for the result file.
struct LayoutSummary {
  unsigned files = 0;   // download entries laid out (in the folder at the end)
  uint64_t bytes = 0;   // their size
  unsigned failed = 0;  // entries that are not in the folder (each logged with its error)
  bool cancelled = false;
  // 0 when every file is there, -2 when cancelled, else -1.
  int32_t ExitCode() const;
  // "Layout: 12 files, 431.2MB, 0 failed"
  std::wstring Text() const;
};

// Lays out the document |manager| has read (LoadDocument; its file, when it has one, is
// copied) and the running executable into |folder|, which is created. The files are
// fetched through the manager's download window when it is set, else without one; the
// references' documents through the manager, which is set up for it. Each file's line
// and the summary are logged.
LayoutSummary MakeLayout(ConfigFileManager& manager, const std::wstring& folder);
