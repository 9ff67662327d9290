// One download entry: a file copied from sourcepath or downloaded from sourceurl into
// destinationpath. String attributes are kept raw and expanded once, when the file is
// prepared for a run on the owner's thread (the worker uses what was expanded then); log
// lines quote the raw values. A download or copy goes to "<destination>.tmp" first and
// is moved into place only when the whole file arrived (a download with a success
// status), so a failed, cancelled or killed transfer never leaves a destination file. With sha256 set, the
// fetched file is checked before it is put in place and a mismatch leaves no destination;
// a destination already there is checked before it is taken as fetched.
#pragma once

#include <windows.h>

#include <cstdint>
#include <exception>
#include <string>

#include "transfer/internet.h"

class IDownloadCallback;
class TiXmlElement;

// What a run has to do for a file.
enum FileFetch : int32_t { FetchNothing = 0, FetchCopy = 1, FetchDownload = 2 };

class DownloadFile : public ITransferProgress {
 public:
  // Throws "Expected 'download' node[, got '<name>']", the invalid-boolean message, and
  // "Error in 'download' dialog component '<name>', missing source url or path",
  // "Invalid sha256 value: <text>", and "Invalid <name> value: <text>" for a number
  // attribute (stall_timeout, retries, retry_delay, min_rate) that is not a whole number
  // in range.
  void Load(const TiXmlElement* element);
  std::wstring ToString(int indent) const;

  // Expands the texts of one run, on the calling thread: before the run's first look at
  // the file, and before its work starts on a worker. A text that cannot be expanded
  // fails the file where it is used, as it would have failed if expanded there.
  void Prepare();

  // The expanded destinationpath combined with the expanded destinationfilename; when
  // no file name is given, with the file name of the expanded sourceurl's path (query
  // and fragment left out), or of the expanded sourcepath when there is no URL. A source
  // that names no file throws "Download '<componentname>': no file name in '<source>',
  // set destinationfilename"; a name that Cabinet::UnsafeNameReason refuses (a device,
  // a root or drive, "..") throws "Download '<componentname>': invalid destination file
  // name '<name>': <reason>". Every use of an expanded text throws "Download
  // '<componentname>' was not prepared" before Prepare.
  const std::wstring& GetDestinationFileName() const;
  // "<destination>.tmp", where a copy or download is written until it is whole.
  std::wstring TemporaryFileName() const;
  // Nothing, a copy or a download: a download with alwaysdownload and a sourceurl; else
  // nothing when the destination exists (as DestinationExists says), a copy when the
  // sourcepath names a file, a download when there is a sourceurl, and a copy when the
  // sourcepath's file is out of reach but an offline layout beside the executable has it.
  FileFetch RequiredFetch() const;

  // Stores the callback (may be null), then copies, downloads or does nothing. Before it
  // copies or downloads, a copy of an offline layout beside the running executable
  // (#APPPATH\<layout_name>\<destination's file name>) is used instead, logged "Using
  // the layout copy <path>", when it matches sha256 (any copy when there is none); one
  // that does not is logged and left alone. A failed
  // download is tried again as `retries` says, each try logged ("Download '<name>': try
  // 2 of 4 in 2 s after: <error>", "Download '<name>': resuming at <size>") and shown in
  // the progress text; a cancel ends the pause before a try at once.
  void Exec(IDownloadCallback* receiver);
  // For an offline layout in |root|, after Prepare: the destination becomes its place
  // there (LayoutPlace), and destinationpath that place's folder for the log lines.
  void Retarget(const std::wstring& root);
  // Removes sourceurl from the system URL cache when clear_cache is set; failures are
  // only logged. True when an entry was removed.
  bool ClearCache();
  // The transfer's progress reports, with urlmon's BINDSTATUS codes: 2 connecting,
  // 5 downloading data, 11 sending request. E_ABORT asks the transfer to stop.
  HRESULT OnProgress(uint64_t current, uint64_t total, ULONG status_code) override;
  bool IsCancelled() override;

  IDownloadCallback* callback = nullptr;
  std::wstring sourceurl;
  std::wstring sourcepath;
  std::wstring destinationpath;
  std::wstring destinationfilename;
  std::wstring componentname;
  bool alwaysdownload = true;
  bool clear_cache = false;
  // The expected SHA-256 in lower-case hex, or empty for no check; literal, not expanded.
  std::wstring sha256;
  // The error of the last run of a dialog that goes on after one (keep_going).
  std::wstring failure;
  // The folder of this file in an offline layout: its component's id, or the file name
  // of the reference document it fetches (set by its DownloadDialog).
  std::wstring layout_name;
  // Seconds a download may wait for any byte before it fails; literal, not expanded.
  DWORD stall_timeout = kDefaultStallTimeoutSeconds;
  // Tries after the first when a download fails in a way another try may mend
  // (TransferState::retryable), and the seconds before the first of them, doubled
  // before each further one up to a minute (a Retry-After of the server, up to 300 s,
  // instead). A copy, a 4xx answer, a refused redirect and a sha256 mismatch of the
  // whole file are not tried again. Literal, not expanded.
  DWORD retries = 3;
  DWORD retry_delay = 2;
  // The slowest download taken, in bytes per second over each minute of its body; one
  // below it fails (and may be tried again) as a stall does. 0 turns it off. Literal.
  DWORD min_rate = kDefaultMinRate;

 private:
  // Puts the layout copy in place when there is a fitting one (see Exec); false when the
  // file is still to be fetched.
  bool UseLayoutCopy();
  // The copy of an offline layout beside the running executable that stands for the
  // destination (not the destination itself); empty when there is none.
  std::wstring LayoutCopy() const;
  // The copy or the download, as Exec found it required (RequiredFetch).
  void Copy();
  void Download();
  // Copies |source| to the temporary file, verifies it and moves it into place.
  void PutCopyInPlace(const std::wstring& source);
  // The temporary file's name; one left by an earlier run is deleted (and logged) first.
  std::wstring RemoveTemporary() const;
  // Throws "SHA-256 of \"<file>\" is <actual>, expected <sha256>" on a mismatch.
  void Verify(const std::wstring& file) const;
  // Whether the destination file is there. With sha256 it must match as well: one that
  // does not (a left-over or tampered file) is removed, logged, and fetched again, and
  // the fetched file is verified as ever. A file found matching is not hashed again
  // while its size and write time stay.
  bool DestinationExists() const;

  // One text as Prepare expanded it, or the error its expansion raised.
  struct Expanded {
    std::wstring text;
    std::exception_ptr error;
  };
  // |target| from |expand|, or the error it raised.
  template <typename Expand>
  static void ExpandInto(Expand expand, Expanded& target);
  // The text; throws its expansion's error again.
  static const std::wstring& TextOf(const Expanded& expanded);
  // The same, or the not-prepared message before Prepare.
  const std::wstring& Use(const Expanded& expanded) const;

  // What the progress text adds after a failed try (", try 2 of 4, resumed at 1.0MB"),
  // and the last total reported.
  std::wstring progress_note_;
  uint64_t total_ = 0;

  bool prepared_ = false;
  Expanded url_;
  Expanded path_;
  Expanded folder_;
  Expanded destination_;
  Expanded name_;

  struct Verified {
    std::wstring path;
    ULONGLONG size = 0;
    FILETIME written = {};
  };
  mutable Verified verified_;
};

// Where an offline layout in |root| keeps the file |path| names, for the entries laid
// out under |layout_name|: <root>\<layout_name>\<file name of path>. The layout writes
// there and a run from the layout reads there.
std::wstring LayoutPlace(const std::wstring& root, const std::wstring& layout_name, const std::wstring& path);
