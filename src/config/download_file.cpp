#include "config/download_file.h"

#include <tinyxml.h>

#include <exception>

#include "config/xml_element.h"
#include "platform/dll_function.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/hash.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/variables.h"
#include "transfer/download_callback.h"
#include "transfer/extraction.h"

namespace {

const wchar_t* BoolText(bool value) { return value ? L"True" : L"False"; }

// The file name a URL's path ends in: the query and the fragment are no part of it.
std::wstring UrlFileName(const std::wstring& url) { return GetFileNamePart(url.substr(0, url.find_first_of(L"?#"))); }

// Size and last write time, which change whenever the content does; zero when missing.
ULONGLONG FileStamp(const std::wstring& path, FILETIME& written) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!GetFileAttributesExW(ExtendedPath(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  written = data.ftLastWriteTime;
  return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The receiver counts in 32 bits: a file above 4 GB is reported in proportion.
void ReportProgress(IDownloadCallback& callback, uint64_t current, uint64_t total, const std::wstring& text) {
  // Both values are halved together, so their ratio survives. A total of 5368709120 with
  // 2684354560 done becomes 2684354560 with 1342177280 after one step.
  while (current > UINT32_MAX || total > UINT32_MAX) {
    current >>= 1;
    total >>= 1;
  }
  callback.DownloadProgress(static_cast<uint32_t>(current), static_cast<uint32_t>(total), text);
}

// Empty text, or 64 hexadecimal digits in any letter case, returned in lower case.
std::wstring ParseSha256(const std::wstring& text) {
  if (text.empty()) return text;
  std::wstring lower;
  bool valid = text.size() == 64;
  for (wchar_t c : text) {
    // Lower case is needed because the computed hash is later compared with this text character by
    // character.
    if (c >= L'A' && c <= L'F') c = static_cast<wchar_t>(c - L'A' + L'a');
    valid = valid && ((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'));
    lower.push_back(c);
  }
  if (!valid) ThrowError({"Invalid sha256 value: ", text});
  return lower;
}

// The attribute |name| of |element|: empty text gives the default; else a whole number
// of at least |minimum| and at most 9 digits, or "Invalid <name> value: <text>".
DWORD ReadCount(const TiXmlElement* element, const char* name, DWORD default_value, DWORD minimum) {
  const std::wstring text = XmlAttribute(element, name);
  if (text.empty()) return default_value;
  uint64_t value = 0;
  if (text.size() > 9 || !ParseDecimal(text, value) || value < minimum) {
    ThrowError({"Invalid ", Utf8ToWide(name), " value: ", text});
  }
  return static_cast<DWORD>(value);
}

// The pause before try |attempt| + 1: the delay, doubled after each try, at most a
// minute (or the delay itself, when that is longer).
DWORD RetryDelay(DWORD delay, int attempt) {
  DWORD wait = delay;
  for (int i = 1; i < attempt && wait < 60; ++i) wait *= 2;
  return wait > 60 && wait > delay ? 60 : wait;
}

}  // namespace

void DownloadFile::Load(const TiXmlElement* element) {
  ExpectNode(element, L"download");
  componentname = XmlAttribute(element, "componentname");
  sourceurl = XmlAttribute(element, "sourceurl");
  sourcepath = XmlAttribute(element, "sourcepath");
  destinationpath = XmlAttribute(element, "destinationpath");
  destinationfilename = XmlAttribute(element, "destinationfilename");
  alwaysdownload = ParseBool(XmlAttribute(element, "alwaysdownload"), true);
  clear_cache = ParseBool(XmlAttribute(element, "clear_cache"), false);
  sha256 = ParseSha256(XmlAttribute(element, "sha256"));
  stall_timeout = ReadCount(element, "stall_timeout", kDefaultStallTimeoutSeconds, 1);
  retries = ReadCount(element, "retries", 3, 0);
  retry_delay = ReadCount(element, "retry_delay", 2, 0);
  min_rate = ReadCount(element, "min_rate", kDefaultMinRate, 0);
  LogLine({"Loaded 'download' dialog component '", componentname,
           "', source=", !sourceurl.empty() ? sourceurl : sourcepath});
  if (sourceurl.empty() && sourcepath.empty()) {
    ThrowError({"Error in 'download' dialog component '", componentname, "', missing source url or path"});
  }
}

std::wstring DownloadFile::ToString(int indent) const {
  std::wstring text(indent > 0 ? static_cast<size_t>(indent) : 0, L' ');
  text += componentname;
  if (!sha256.empty()) text.append(L", sha256=").append(sha256);
  return text;
}

template <typename Expand>
void DownloadFile::ExpandInto(Expand expand, Expanded& target) {
  // Storing the exception instead of letting it out allows the remaining texts to be expanded, and
  // a text that is not used in a run cannot fail it. Clearing the error on success lets a later
  // Prepare recover from an earlier failure.
  try {
    target.text = expand();
    target.error = nullptr;
  } catch (const std::exception&) {
    target.text.clear();
    target.error = std::current_exception();
  }
}

void DownloadFile::Prepare() {
  ExpandInto([this] { return ExpandAllVariables(sourceurl); }, url_);
  ExpandInto([this] { return ExpandAllVariables(sourcepath); }, path_);
  ExpandInto([this] { return ExpandAllVariables(destinationpath); }, folder_);
  ExpandInto([this] { return ExpandAllVariables(componentname); }, name_);
  ExpandInto(
      [this] {
        const std::wstring& folder = TextOf(folder_);
        std::wstring name;
        if (!destinationfilename.empty()) {
          name = ExpandAllVariables(destinationfilename);
        } else {
          const std::wstring& source = TextOf(sourceurl.empty() ? path_ : url_);
          name = sourceurl.empty() ? GetFileNamePart(source) : UrlFileName(source);
          // Without a name the destination would be the folder itself, which no copy or
          // move can replace: better said before anything is fetched.
          if (name.empty()) {
            ThrowError({"Download '", componentname, "': no file name in '", source, "', set destinationfilename"});
          }
        }
        // The rule of the cabinets' names: a device ("nul.txt" exists everywhere and
        // swallows what is written), a root, a drive or ".." would put the file elsewhere.
        const std::wstring reason = Cabinet::UnsafeNameReason(name);
        if (!reason.empty()) {
          ThrowError({"Download '", componentname, "': invalid destination file name '", name, "': ", reason});
        }
        return CombinePath(folder, name);
      },
      destination_);
  prepared_ = true;
}

const std::wstring& DownloadFile::TextOf(const Expanded& expanded) {
  if (expanded.error) std::rethrow_exception(expanded.error);
  return expanded.text;
}

const std::wstring& DownloadFile::Use(const Expanded& expanded) const {
  if (!prepared_) ThrowError({"Download '", componentname, "' was not prepared"});
  return TextOf(expanded);
}

const std::wstring& DownloadFile::GetDestinationFileName() const { return Use(destination_); }

bool DownloadFile::DestinationExists() const {
  const std::wstring& destination = GetDestinationFileName();
  if (!FileExists(destination)) return false;
  if (sha256.empty()) return true;
  FILETIME written = {};
  const ULONGLONG size = FileStamp(destination, written);
  if (destination == verified_.path && size == verified_.size && CompareFileTime(&written, &verified_.written) == 0) {
    return true;
  }
  const std::wstring actual = FileSha256(destination);
  if (actual == sha256) {
    LogLine({"-- SHA-256 of \"", destination, "\" verified"});
    verified_ = {destination, size, written};
    return true;
  }
  LogLine({"-- SHA-256 of \"", destination, "\" is ", actual, ", expected ", sha256, ": removing it"});
  RemoveFile(destination);
  return false;
}

FileFetch DownloadFile::RequiredFetch() const {
  if (alwaysdownload) return sourceurl.empty() ? FetchNothing : FetchDownload;
  if (DestinationExists()) return FetchNothing;
  if (!sourcepath.empty() && FileExists(Use(path_))) return FetchCopy;
  if (!sourceurl.empty()) return FetchDownload;
  // A share out of reach (an offline network): the copy comes from the layout, if any.
  return !sourcepath.empty() && !LayoutCopy().empty() ? FetchCopy : FetchNothing;
}

void DownloadFile::Exec(IDownloadCallback* receiver) {
  callback = receiver;
  const FileFetch fetch = RequiredFetch();
  if (fetch == FetchNothing || UseLayoutCopy()) return;
  // Only the layout had it, and its copy was not used (logged): nothing to copy from.
  if (fetch == FetchCopy && !FileExists(Use(path_))) return;
  if (fetch == FetchCopy) {
    if (callback) callback->CopyingFile(Use(path_));
    Copy();
  } else {
    if (callback) callback->DownloadingFile(Use(url_));
    Download();
  }
}

std::wstring DownloadFile::LayoutCopy() const {
  if (!Cabinet::UnsafeNameReason(layout_name).empty()) return std::wstring();
  const std::wstring& destination = GetDestinationFileName();
  const std::wstring copy = LayoutPlace(GetModuleDirectory(), layout_name, destination);
  return SameWindowsPath(copy, destination) || !FileExists(copy) ? std::wstring() : copy;
}

bool DownloadFile::UseLayoutCopy() {
  const std::wstring copy = LayoutCopy();
  if (copy.empty()) return false;
  if (callback) callback->CopyingFile(copy);
  CreateDirectories(Use(folder_));
  try {
    PutCopyInPlace(copy);
  } catch (const std::exception& error) {
    LogLine({"-- The layout copy ", copy, " is not used: ", ErrorText(error)});
    return false;
  }
  LogLine({"Using the layout copy ", copy});
  return true;
}

void DownloadFile::Retarget(const std::wstring& root) {
  destination_.text = LayoutPlace(root, layout_name, GetDestinationFileName());
  folder_.text = CombinePath(root, layout_name);
  destinationpath = folder_.text;
}

std::wstring LayoutPlace(const std::wstring& root, const std::wstring& layout_name, const std::wstring& path) {
  return CombinePath(CombinePath(root, layout_name), GetFileNamePart(path));
}

void DownloadFile::Copy() {
  const std::wstring& destination = GetDestinationFileName();
  const bool exists = FileExists(destination);
  const std::wstring& folder = Use(folder_);
  LogLine({"Copying '", componentname, "', source='", Use(path_), "', destination='", folder, "', full='", destination,
           "', always download=", BoolText(alwaysdownload), ", destination exists=", BoolText(exists)});
  CreateDirectories(folder);
  const std::wstring& source = Use(path_);
  const uint64_t size = LargeFileSize(source);
  const std::wstring text = Concat({Use(name_), " (", FormatBytes(size), ")"});
  if (callback) ReportProgress(*callback, 0, size, text);
  PutCopyInPlace(source);
  if (callback) {
    const uint64_t copied = LargeFileSize(destination);
    LogLine({"Copy '", componentname, "', size=", FormatBytes(copied), ": OK"});
    ReportProgress(*callback, copied, size, text);
  }
}

void DownloadFile::Download() {
  const std::wstring& destination = GetDestinationFileName();
  const std::wstring& folder = Use(folder_);
  LogLine({"Downloading '", componentname, "', source='", Use(url_), "', destination='", folder, "', full='",
           destination, "', always download=", BoolText(alwaysdownload)});
  if (!DirectoryExists(folder)) {
    LogLine({"Creating directory '", folder, "'"});
    CreateDirectories(folder);
  }
  const std::wstring temporary = RemoveTemporary();
  ClearCache();
  // The progress reports below use the name; a name that cannot be expanded fails here
  // rather than inside the transfer.
  Use(name_);
  // The temporary file is left behind on failure: the next try goes on from what it
  // holds where the server allows, the next run deletes it above.
  const std::wstring context = Concat({"Error downloading \"", sourceurl, "\" to \"", temporary, "\""});
  TransferLimits limits;
  limits.stall_timeout_seconds = stall_timeout;
  limits.min_rate = min_rate;
  TransferState state;
  const int tries = static_cast<int>(retries) + 1;
  progress_note_.clear();
  for (int attempt = 1;; ++attempt) {
    if (state.have > 0 && !state.validator.empty()) {
      LogLine({"Download '", componentname, "': resuming at ", FormatBytes(state.have)});
      progress_note_ += Concat({", resumed at ", FormatBytes(state.have)});
    }
    try {
      InternetDownloadToFile(Use(url_), temporary, *this, context, limits, state);
      break;
    } catch (const std::exception& error) {
      if (!state.retryable || attempt >= tries || IsCancelled()) throw;
      const DWORD delay = state.retry_after != 0 ? state.retry_after : RetryDelay(retry_delay, attempt);
      const std::wstring next = Concat({"try ", NumberText(attempt + 1), " of ", NumberText(tries)});
      const std::wstring pause = Concat({next, " in ", NumberText(delay), " s"});
      LogLine({"Download '", componentname, "': ", pause, " after: ", ErrorText(error)});
      if (callback) ReportProgress(*callback, state.have, total_, Concat({name_.text, " (", pause, ")"}));
      progress_note_ = Concat({", ", next});
      WaitUnlessCancelled(delay, *this, context);
    }
  }
  Verify(temporary);
  FileMove(temporary, destination);
  LogLine({"Download '", componentname, "', size=", FormatBytes(LargeFileSize(destination)), ": OK"});
}

void DownloadFile::PutCopyInPlace(const std::wstring& source) {
  // Under a temporary name until it is whole and verified, as a download: a copy cut
  // short (a killed run) must not be taken for the file by a later run, and what was
  // checked is what is used.
  const std::wstring temporary = RemoveTemporary();
  CopyToFile(source, temporary, *this, Concat({"Error copying \"", source, "\" to \"", temporary, "\""}));
  Verify(temporary);
  FileMove(temporary, GetDestinationFileName());
}

std::wstring DownloadFile::TemporaryFileName() const { return Concat({GetDestinationFileName(), ".tmp"}); }

std::wstring DownloadFile::RemoveTemporary() const {
  const std::wstring temporary = TemporaryFileName();
  if (FileExists(temporary)) {
    LogLine({"Deleting '", temporary, "'."});
    RemoveFile(temporary);
  }
  return temporary;
}

void DownloadFile::Verify(const std::wstring& file) const {
  if (sha256.empty()) return;
  // A file that fails its check, or could not be checked, must not be run: neither a
  // copied destination nor a temporary download may stay where a later run picks it up.
  std::wstring actual;
  try {
    actual = FileSha256(file);
  } catch (const std::exception&) {
    DeleteFileAt(file);
    throw;
  }
  if (actual != sha256) {
    RemoveFile(file);
    ThrowError({"SHA-256 of \"", file, "\" is ", actual, ", expected ", sha256});
  }
  LogLine({"-- SHA-256 of \"", file, "\" verified"});
}

bool DownloadFile::ClearCache() {
  if (!clear_cache) return false;
  // The function is looked up at run time, and a system without it only loses the cache clearing.
  DllFunction<BOOL WINAPI(LPCWSTR)> delete_entry(L"wininet.dll", "DeleteUrlCacheEntryW");
  if (!delete_entry.GetAddress()) {
    LogLine({"Skipping deleting cache entry for '", sourceurl, "', function not available."});
    return false;
  }
  LogLine({"Deleting cache entry for '", sourceurl, "'."});
  if (delete_entry.GetAddress()(Use(url_).c_str())) return true;
  // Reads the last error directly after the failed call, before another system call can replace
  // it.
  LogLine(LastErrorText(L"Ignoring error clearing cache"));
  return false;
}

bool DownloadFile::IsCancelled() { return callback != nullptr && callback->IsDownloadCancelled(); }

HRESULT DownloadFile::OnProgress(uint64_t current, uint64_t total, ULONG status_code) {
  if (!callback) return S_OK;
  if (callback->IsDownloadCancelled()) return E_ABORT;
  switch (status_code) {
    case 2:  // BINDSTATUS_CONNECTING
      callback->Connecting(url_.text);
      break;
    case 5:  // BINDSTATUS_DOWNLOADINGDATA
      total_ = total;
      ReportProgress(*callback, current, total,
                     Concat({name_.text, " (", FormatBytes(current), " of ", FormatBytes(total), progress_note_, ")"}));
      break;
    case 11:  // BINDSTATUS_SENDINGREQUEST
      callback->SendingRequest(url_.text);
      break;
    default:
      break;
  }
  return S_OK;
}
