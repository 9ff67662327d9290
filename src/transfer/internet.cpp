#include "transfer/internet.h"

#include <urlmon.h>
#include <wininet.h>

#include <atomic>
#include <cstring>
#include <cwctype>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dll_function.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/text.h"

namespace {

// The program is not linked against wininet.dll; every entry is looked up once.
struct InternetApi {
  DllFunction<decltype(InternetOpenW)> open{L"wininet.dll", "InternetOpenW"};
  DllFunction<decltype(InternetOpenUrlW)> open_url{L"wininet.dll", "InternetOpenUrlW"};
  DllFunction<decltype(HttpQueryInfoW)> query_info{L"wininet.dll", "HttpQueryInfoW"};
  DllFunction<decltype(InternetReadFileExW)> read_file{L"wininet.dll", "InternetReadFileExW"};
  DllFunction<decltype(InternetCloseHandle)> close_handle{L"wininet.dll", "InternetCloseHandle"};
  DllFunction<decltype(InternetSetStatusCallbackW)> set_status_callback{L"wininet.dll", "InternetSetStatusCallbackW"};
  DllFunction<decltype(InternetCombineUrlW)> combine_url{L"wininet.dll", "InternetCombineUrlW"};

  bool Complete() const {
    return open.GetAddress() && open_url.GetAddress() && query_info.GetAddress() && read_file.GetAddress() &&
           close_handle.GetAddress() && set_status_callback.GetAddress() && combine_url.GetAddress();
  }
};

// Never released: WinINet's own threads may still be at work on a request the transfer
// gave up on (a stall, a cancel, a failed try) when the process ends, and unloading
// wininet.dll under them with the static objects crashed the process on its way out.
const InternetApi& Api() {
  static const InternetApi& api = *new InternetApi;
  return api;
}

struct InternetTraits {
  using Type = HINTERNET;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { Api().close_handle.GetAddress()(h); }
};
using InternetHandle = ScopedObject<InternetTraits>;

// Large reads keep the number of calls small; with IRF_NO_WAIT a read still returns as
// soon as anything has arrived, so a slow server is reported (and stalls are seen) at once.
constexpr DWORD kReadSize = 1024 * 1024;
// How often a wait for the network looks at the cancel flag and the stall clock.
constexpr DWORD kTickMilliseconds = 100;
constexpr unsigned kStageConnecting = 1;
constexpr unsigned kStageSending = 2;
// How long a request's closing may take to report whether WinINet had to drop the connection.
constexpr DWORD kCloseWaitMilliseconds = 2000;

// One request's meeting point with the status callback, which runs on WinINet's threads.
// A call the transfer gave up on (stall, cancel, error) may still complete later and
// write into the buffer, so the state lives until both sides have let go: the transfer,
// and WinINet with the closing of the request handle, its last callback for the handle.
class RequestState {
 public:
  RequestState()
      : completed(CreateEventW(nullptr, FALSE, FALSE, nullptr)), closed(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!completed || !closed) ThrowLastError({"CreateEvent"});
  }
  RequestState(const RequestState&) = delete;
  RequestState& operator=(const RequestState&) = delete;

  void Release() {
    if (--references_ == 0) delete this;
  }
  // WinINet's share, let go once when the request handle closes.
  void ReleaseForHandle() {
    if (!handle_released_.exchange(true)) Release();
  }

  KernelHandle completed;  // auto-reset: a pending call completed
  KernelHandle closed;     // the request handle's last callback came
  std::atomic<HINTERNET> request{nullptr};
  std::atomic<unsigned> stages{0};   // stages seen and not yet reported
  std::atomic<bool> closing{false};  // the transfer is closing the request handle
  std::atomic<bool> connection_dropped_on_close{false};
  // Of the last completed call; written before `completed` is set.
  DWORD_PTR result = 0;
  DWORD error = 0;
  INTERNET_BUFFERSW buffers{};
  std::vector<char> data;

 private:
  ~RequestState() = default;
  std::atomic<int> references_{2};
  std::atomic<bool> handle_released_{false};
};

void CALLBACK StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD) {
  RequestState* state = reinterpret_cast<RequestState*>(context);
  if (state == nullptr) return;  // the session's own notifications
  switch (status) {
    case INTERNET_STATUS_HANDLE_CREATED:
      // The information starts with the new handle (INTERNET_ASYNC_RESULT's dwResult).
      state->request = *static_cast<HINTERNET*>(info);
      break;
    case INTERNET_STATUS_CONNECTING_TO_SERVER:
      state->stages |= kStageConnecting;
      break;
    case INTERNET_STATUS_SENDING_REQUEST:
      state->stages |= kStageSending;
      break;
    case INTERNET_STATUS_CLOSING_CONNECTION:
      if (state->closing) state->connection_dropped_on_close = true;
      break;
    case INTERNET_STATUS_REQUEST_COMPLETE: {
      const INTERNET_ASYNC_RESULT* outcome = static_cast<const INTERNET_ASYNC_RESULT*>(info);
      state->result = outcome->dwResult;
      state->error = outcome->dwError;
      SetEvent(state->completed.get());
      break;
    }
    case INTERNET_STATUS_HANDLE_CLOSING:
      if (handle != nullptr && handle == state->request) {
        SetEvent(state->closed.get());
        state->ReleaseForHandle();
      }
      break;
    default:
      break;
  }
}

// Errors that another try cannot mend: an address WinINet cannot use, and the
// certificate and secure-channel errors (a certificate is never taken on trust).
bool IsLastingInternetError(DWORD error) {
  return error == ERROR_INTERNET_INVALID_URL || error == ERROR_INTERNET_UNRECOGNIZED_SCHEME ||
         (error >= ERROR_INTERNET_SEC_CERT_DATE_INVALID && error <= ERROR_INTERNET_INVALID_CA) ||
         (error >= 12055 && error <= 12057) || error == 12157 || (error >= 12169 && error <= 12179);
}

[[noreturn]] void ThrowInternetError(DWORD error, const std::wstring& context, TransferState& state) {
  if (IsLastingInternetError(error)) state.retryable = false;
  ThrowError(ErrorInWords(static_cast<int32_t>(error), context));
}

// A failure that another try would meet again.
[[noreturn]] void Refuse(TransferState& state, TextPieces message) {
  state.retryable = false;
  ThrowError(message);
}

// A failing call on the file the transfer writes.
[[noreturn]] void ThrowFileError(TransferState& state, TextPieces context) {
  const DWORD error = GetLastError();
  state.retryable = false;
  ThrowError(ErrorInWords(static_cast<int32_t>(error), Concat(context)));
}

[[noreturn]] void ThrowStopped(HRESULT result, const std::wstring& context) {
  ThrowError(FormatErrorText(result, context, L"urlmon.dll"));
}

void Report(ITransferProgress& progress, uint64_t current, uint64_t total, ULONG status, const std::wstring& context) {
  const HRESULT result = progress.OnProgress(current, total, status);
  if (FAILED(result)) ThrowStopped(result, context);
}

// One HTTP request of a transfer: the handle and the transfer's share of its state.
class Request {
 public:
  Request(const std::wstring& context, DWORD stall_seconds, ITransferProgress& progress, TransferState& transfer)
      : state_(new RequestState),
        context_(context),
        stall_seconds_(stall_seconds),
        progress_(progress),
        transfer_(transfer) {}
  ~Request() { Close(false); }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  HINTERNET handle() const { return state_->request; }

  // |headers|: further request header lines, each ending in "\r\n".
  void Open(HINTERNET session, const std::wstring& url, const std::wstring& headers) {
    // Always from the server, and kept out of the URL cache: a setup file must be current.
    const DWORD flags =
        INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT;
    ResetEvent(state_->completed.get());
    HINTERNET handle =
        Api().open_url.GetAddress()(session, url.c_str(), headers.empty() ? nullptr : headers.c_str(),
                                    static_cast<DWORD>(headers.size()), flags, reinterpret_cast<DWORD_PTR>(state_));
    if (handle == nullptr) {
      const DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) ThrowInternetError(error, context_, transfer_);
      AwaitCompletion();
      handle = reinterpret_cast<HINTERNET>(state_->result);
      if (handle == nullptr) ThrowInternetError(state_->error, context_, transfer_);
    }
    state_->request = handle;
    ReportStages();
  }

  // The bytes that arrived next, up to kReadSize, in data(); 0 at the end of the body.
  // |tick| runs every 100 ms while the read waits for the network.
  DWORD Read(const std::function<void()>& tick) {
    if (state_->data.empty()) state_->data.resize(kReadSize);
    for (;;) {
      state_->buffers = INTERNET_BUFFERSW{};
      state_->buffers.dwStructSize = sizeof(INTERNET_BUFFERSW);
      state_->buffers.lpvBuffer = state_->data.data();
      state_->buffers.dwBufferLength = kReadSize;
      std::memcpy(state_->data.data(), &marker_, sizeof(marker_));
      if (Api().read_file.GetAddress()(handle(), &state_->buffers, IRF_NO_WAIT, reinterpret_cast<DWORD_PTR>(state_))) {
        return state_->buffers.dwBufferLength;
      }
      const DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) ThrowInternetError(error, context_, transfer_);
      AwaitCompletion(tick);
      if (!state_->result) ThrowInternetError(state_->error, context_, transfer_);
      // A read that had to wait may only tell that data has arrived, copying nothing and
      // leaving the length as it was (WinINet under Wine does): then read what is there.
      const bool untouched = state_->buffers.dwBufferLength == kReadSize &&
                             std::memcmp(state_->data.data(), &marker_, sizeof(marker_)) == 0;
      if (!untouched) return state_->buffers.dwBufferLength;
    }
  }
  const char* data() const { return state_->data.data(); }

  // Closes the request. True when WinINet had to drop the connection while closing it
  // (it keeps or frees a connection whose reply was read to its end before that); false
  // also when that could not be told in time.
  bool CloseAndTellDropped() { return Close(true); }

 private:
  bool Close(bool tell) {
    if (state_ == nullptr) return false;
    RequestState* state = state_;
    state_ = nullptr;
    bool dropped = false;
    state->closing = true;
    if (HINTERNET handle = state->request) {
      Api().close_handle.GetAddress()(handle);
      if (tell && WaitForSingleObject(state->closed.get(), kCloseWaitMilliseconds) == WAIT_OBJECT_0) {
        dropped = state->connection_dropped_on_close;
      }
    }
    state->Release();
    return dropped;
  }

  // Waits for the pending call; throws when progress asks to stop or nothing completes
  // within the stall timeout. Stages seen meanwhile are reported from this thread.
  void AwaitCompletion(const std::function<void()>& tick = nullptr) {
    const ULONGLONG start = GetTickCount64();
    const ULONGLONG limit = static_cast<ULONGLONG>(stall_seconds_) * 1000;
    for (;;) {
      const DWORD waited = WaitForSingleObject(state_->completed.get(), kTickMilliseconds);
      if (waited == WAIT_FAILED) ThrowLastError({"WaitForSingleObject"});
      ReportStages();
      if (waited == WAIT_OBJECT_0) return;
      if (tick) tick();
      if (progress_.IsCancelled()) ThrowStopped(E_ABORT, context_);
      if (GetTickCount64() - start >= limit) {
        ThrowError({context_, ": nothing received for ", NumberText(stall_seconds_),
                    stall_seconds_ == 1 ? L" second" : L" seconds"});
      }
    }
  }

  void ReportStages() {
    const unsigned stages = state_->stages.exchange(0);
    if (stages & kStageConnecting) Report(progress_, 0, 0, 2, context_);  // BINDSTATUS_CONNECTING
    if (stages & kStageSending) Report(progress_, 0, 0, 11, context_);    // BINDSTATUS_SENDINGREQUEST
  }

  RequestState* state_;
  // Written at the start of the buffer before each read, to tell whether a read that
  // waited copied anything; it differs from transfer to transfer.
  const uint64_t marker_ = GetTickCount64() * 0x9E3779B97F4A7C15ULL ^ reinterpret_cast<uintptr_t>(this);
  const std::wstring& context_;
  const DWORD stall_seconds_;
  ITransferProgress& progress_;
  TransferState& transfer_;
};

bool QueryNumber(HINTERNET request, DWORD info, DWORD& value) {
  DWORD size = sizeof(value);
  return Api().query_info.GetAddress()(request, info | HTTP_QUERY_FLAG_NUMBER, &value, &size, nullptr) != FALSE;
}

// The header's text; false when the reply has no such header.
bool QueryText(HINTERNET request, DWORD info, std::wstring& text) {
  std::vector<wchar_t> buffer(256);
  for (;;) {
    DWORD size = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
    if (Api().query_info.GetAddress()(request, info, buffer.data(), &size, nullptr)) {
      text.assign(buffer.data(), size / sizeof(wchar_t));
      return true;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    buffer.resize(size / sizeof(wchar_t) + 2);
  }
}

std::wstring QueryText(HINTERNET request, DWORD info) {
  std::wstring text;
  QueryText(request, info, text);
  return text;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

bool IsHttpUrl(const std::wstring& url) {
  const std::wstring::size_type colon = url.find(L':');
  if (colon == std::wstring::npos) return false;
  const std::wstring scheme = Lower(url.substr(0, colon));
  return scheme == L"http" || scheme == L"https";
}

bool IsHttpsUrl(const std::wstring& url) { return Lower(url.substr(0, 6)) == L"https:"; }

// WinINet takes a reply without an HTTP status line for HTTP/0.9: it makes up the
// status line "HTTP/1.0 200 OK" and passes everything after the first line on as the
// body. Every reply of a real server carries a readable status and header fields.
bool IsHttpReply(HINTERNET request) {
  DWORD status = 0;
  if (!QueryNumber(request, HTTP_QUERY_STATUS_CODE, status)) return false;
  const std::vector<std::wstring> lines = Split(QueryText(request, HTTP_QUERY_RAW_HEADERS_CRLF), L"\r\n");
  int filled = 0;
  for (const std::wstring& line : lines) {
    if (!Trim(line).empty()) ++filled;
  }
  return filled >= 2;
}

bool IsRedirect(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The next URL of a redirect from |url|, a relative Location resolved against it.
std::wstring RedirectTarget(const std::wstring& url, const std::wstring& location, const std::wstring& context,
                            TransferState& state) {
  std::vector<wchar_t> buffer(INTERNET_MAX_URL_LENGTH + 1);
  for (;;) {
    DWORD size = static_cast<DWORD>(buffer.size());
    if (Api().combine_url.GetAddress()(url.c_str(), location.c_str(), buffer.data(), &size, ICU_NO_ENCODE)) {
      return std::wstring(buffer.data(), size);
    }
    const DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER || size <= buffer.size()) {
      ThrowInternetError(error, Concat({context, ": redirect to \"", location, "\""}), state);
    }
    buffer.resize(size + 1);
  }
}

// The announced length of the body, read as 64 bits; false when none is announced or
// the body is chunked (its chunks carry the length then).
bool ContentLength(HINTERNET request, bool chunked, uint64_t& length, const std::wstring& context,
                   TransferState& state) {
  std::wstring text;
  if (chunked || !QueryText(request, HTTP_QUERY_CONTENT_LENGTH, text)) return false;
  if (!ParseDecimal(Trim(text), length)) Refuse(state, {context, ": invalid Content-Length \"", text, "\""});
  return true;
}

// Whether a 206's Content-Range is "bytes <from>-<size - 1>/<size>": the rest of the
// file from |from|; |size| is then the whole file's.
bool IsRestFrom(HINTERNET request, uint64_t from, uint64_t& size) {
  const std::wstring range = Trim(QueryText(request, HTTP_QUERY_CONTENT_RANGE));
  if (!StartsWith(range, L"bytes ")) return false;
  const wchar_t* text = range.c_str() + 6;
  uint64_t first = 0;
  uint64_t last = 0;
  return ReadDecimal(text, first) && *text++ == L'-' && ReadDecimal(text, last) && *text++ == L'/' &&
         ParseDecimal(text, size) && first == from && last + 1 == size;
}

// What a later request may ask the rest of this reply's resource with (If-Range): a
// strong ETag, else Last-Modified; empty when the reply has neither.
std::wstring Validator(HINTERNET request) {
  const std::wstring tag = Trim(QueryText(request, HTTP_QUERY_ETAG));
  if (!tag.empty() && !StartsWith(tag, L"W/")) return tag;
  return Trim(QueryText(request, HTTP_QUERY_LAST_MODIFIED));
}

// Whether the server means to keep the connection open after this reply.
bool ExpectsKeepAlive(HINTERNET request) {
  const std::wstring connection = Lower(QueryText(request, HTTP_QUERY_CONNECTION));
  if (connection.find(L"close") != std::wstring::npos) return false;
  return QueryText(request, HTTP_QUERY_VERSION) == L"HTTP/1.1" || connection.find(L"keep-alive") != std::wstring::npos;
}

// Data reports: at most every 100 ms, by time alone, and the last bytes always. A fast
// transfer gives a few reports, not one per 1% that a window would draw while the
// completion waits behind them.
class ProgressThrottle {
 public:
  ProgressThrottle() : last_time_(GetTickCount64()) {}
  bool Due() const { return GetTickCount64() - last_time_ >= 100; }
  void Reported(uint64_t current) {
    last_bytes_ = current;
    last_time_ = GetTickCount64();
  }
  bool Pending(uint64_t current) const { return current != last_bytes_; }

 private:
  uint64_t last_bytes_ = 0;
  ULONGLONG last_time_;
};

// urlmon's progress sink over ITransferProgress, for the schemes WinINet does not speak.
// It is owned by the caller's stack frame, so AddRef and Release do not count.
class BindStatusSink : public IBindStatusCallback {
 public:
  explicit BindStatusSink(ITransferProgress& progress) : progress_(progress) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOTIMPL;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 0; }
  ULONG STDMETHODCALLTYPE Release() override { return 0; }
  HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnProgress(ULONG current, ULONG total, ULONG status_code, LPCWSTR) override {
    if (progress_.IsCancelled()) return E_ABORT;
    return progress_.OnProgress(current, total, status_code);
  }
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }

 private:
  ITransferProgress& progress_;
};

// Through urlmon, for file: and other non-HTTP locations, which carry no status to check.
void UrlmonDownloadToFile(const std::wstring& url, const std::wstring& file, ITransferProgress& progress,
                          const std::wstring& context) {
  // urlmon.dll is loaded the first time such a transfer runs, not at every start.
  static const DllFunction<decltype(URLDownloadToFileW)> download{L"urlmon.dll", "URLDownloadToFileW"};
  if (!download.GetAddress()) ThrowError(ErrorInWords(ERROR_PROC_NOT_FOUND, Concat({context, " (urlmon.dll)"})));
  BindStatusSink sink(progress);
  HRESULT result = download.GetAddress()(nullptr, url.c_str(), file.c_str(), 0, &sink);
  if (result == E_ABORT && progress.IsCancelled()) ThrowStopped(result, context);
  if (FAILED(result)) ThrowError(ErrorInWords(result, context, L"urlmon.dll"));
}

// Opens url and follows its redirects into |request|, which then holds a 2xx reply.
// The status of the reply; 206 only when |headers| ask for a range.
DWORD OpenFollowingRedirects(HINTERNET session, const std::wstring& url, const std::wstring& headers,
                             std::unique_ptr<Request>& request, ITransferProgress& progress,
                             const std::wstring& context, DWORD stall_seconds, TransferState& state) {
  std::wstring current = url;
  for (int redirects = 0;; ++redirects) {
    request.reset(new Request(context, stall_seconds, progress, state));
    request->Open(session, current, headers);
    DWORD status = 0;
    QueryNumber(request->handle(), HTTP_QUERY_STATUS_CODE, status);
    // Its status line may come alone, which would not pass for HTTP below.
    if (status == 204) Refuse(state, {context, ": the server sent no content (HTTP status 204 No Content)"});
    if (!IsHttpReply(request->handle())) {
      Refuse(state, {context, ": the reply is not HTTP (no status line and header fields)"});
    }
    std::wstring location;
    if (IsRedirect(status) && QueryText(request->handle(), HTTP_QUERY_LOCATION, location) && !location.empty()) {
      const std::wstring next = RedirectTarget(current, location, context, state);
      if (!IsHttpUrl(next)) {
        Refuse(state, {context, ": redirect to \"", next, "\" refused, only http and https are followed"});
      }
      if (IsHttpsUrl(current) && !IsHttpsUrl(next)) {
        Refuse(state, {context, ": redirect to \"", next, "\" refused, it leaves https"});
      }
      if (redirects == kMaxRedirects) {
        Refuse(state, {context, ": more than ", NumberText(kMaxRedirects), " redirects, the last to \"", next, "\""});
      }
      current = next;
      continue;
    }
    if (status < 200 || status > 299) {
      // A server that is busy or down may answer the next try; it may say when.
      state.retryable = status == 408 || status == 429 || (status >= 500 && status <= 599);
      uint64_t after = 0;
      if (state.retryable && ParseDecimal(Trim(QueryText(request->handle(), HTTP_QUERY_RETRY_AFTER)), after)) {
        state.retry_after = static_cast<DWORD>(after < kMaxRetryAfterSeconds ? after : kMaxRetryAfterSeconds);
      }
      const std::wstring reason = QueryText(request->handle(), HTTP_QUERY_STATUS_TEXT);
      ThrowError({context, ": HTTP status ", NumberText(status), reason.empty() ? L"" : L" ", reason});
    }
    // A part of the file that no range asked for would be saved as the whole file.
    if (status == 206 && headers.empty()) {
      Refuse(state, {context, ": a part of the file that was not asked for (HTTP status 206, Content-Range \"",
                     QueryText(request->handle(), HTTP_QUERY_CONTENT_RANGE), "\")"});
    }
    // Nothing asks WinINet to decode (no Accept-Encoding is sent): the bytes would be
    // saved still encoded.
    const std::wstring encoding = Trim(QueryText(request->handle(), HTTP_QUERY_CONTENT_ENCODING));
    if (!encoding.empty() && Lower(encoding) != L"identity") {
      Refuse(state, {context, ": the reply is encoded (Content-Encoding \"", encoding, "\"), which was not asked for"});
    }
    return status;
  }
}

}  // namespace

void InternetDownloadToFile(const std::wstring& url, const std::wstring& file, ITransferProgress& progress,
                            const std::wstring& context, const TransferLimits& limits, TransferState& state) {
  state.retryable = false;
  state.retry_after = 0;
  if (!IsHttpUrl(url)) {
    state.have = 0;
    state.validator.clear();
    UrlmonDownloadToFile(url, file, progress, context);
    return;
  }
  const InternetApi& api = Api();
  if (!api.Complete()) ThrowError(ErrorInWords(ERROR_PROC_NOT_FOUND, context));
  InternetHandle session(
      api.open.GetAddress()(L"Corvane", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC));
  if (!session) ThrowInternetError(GetLastError(), context, state);
  api.set_status_callback.GetAddress()(session.get(), &StatusCallback);

  // What the file holds is kept for a resume; a whole reply starts it again.
  FileHandle output = OpenFileAt(file, GENERIC_WRITE, 0, OPEN_ALWAYS);
  if (!output) ThrowFileError(state, {"Error creating '", file, "'"});
  LARGE_INTEGER held = {};
  if (!GetFileSizeEx(output.get(), &held) || static_cast<uint64_t>(held.QuadPart) != state.have) state.have = 0;

  // From here on, what fails may pass with another try unless it says otherwise.
  state.retryable = true;
  std::unique_ptr<Request> request;
  uint64_t total = 0;
  bool resumed = false;
  for (;;) {
    const std::wstring headers =
        state.have > 0 && !state.validator.empty()
            ? Concat({"Range: bytes=", NumberText(state.have), "-\r\nIf-Range: ", state.validator, "\r\n"})
            : std::wstring();
    const DWORD status = OpenFollowingRedirects(session.get(), url, headers, request, progress, context,
                                                limits.stall_timeout_seconds, state);
    resumed = status == 206 && IsRestFrom(request->handle(), state.have, total);
    if (status != 206 || resumed) break;
    // Another part than the rest asked for: the file is fetched whole.
    state.have = 0;
    state.validator.clear();
  }
  const bool chunked =
      Lower(QueryText(request->handle(), HTTP_QUERY_TRANSFER_ENCODING)).find(L"chunked") != std::wstring::npos;
  const bool length_known = resumed || ContentLength(request->handle(), chunked, total, context, state);
  uint64_t current = resumed ? state.have : 0;
  LARGE_INTEGER position = {};
  position.QuadPart = static_cast<LONGLONG>(current);
  if (!SetFilePointerEx(output.get(), position, nullptr, FILE_BEGIN) || !SetEndOfFile(output.get())) {
    ThrowFileError(state, {"Error writing '", file, "'"});
  }
  state.have = current;
  state.validator = Validator(request->handle());

  ProgressThrottle throttle;
  // The body's rate over each minute (min_rate); a stall is the stall timeout's.
  ULONGLONG minute_start = GetTickCount64();
  uint64_t minute_bytes = current;
  // After each read, and every 100 ms while a read waits: so bytes that arrived before
  // a long wait are reported while it lasts.
  const std::function<void()> tick = [&] {
    const ULONGLONG now = GetTickCount64();
    if (limits.min_rate != 0 && now - minute_start >= 60000) {
      const uint64_t received = current - minute_bytes;
      if (received < static_cast<uint64_t>(limits.min_rate) * 60) {
        ThrowError({context, ": received ", NumberText(received), " bytes in a minute, slower than min_rate ",
                    NumberText(limits.min_rate), " bytes per second"});
      }
      minute_start = now;
      minute_bytes = current;
    }
    if (throttle.Pending(current) && throttle.Due()) {
      Report(progress, current, total, 5, context);  // BINDSTATUS_DOWNLOADINGDATA
      throttle.Reported(current);
    }
  };
  for (;;) {
    const DWORD read = request->Read(tick);
    if (read == 0) break;
    DWORD written = 0;
    if (!WriteFile(output.get(), request->data(), read, &written, nullptr) || written != read) {
      ThrowFileError(state, {"Error writing '", file, "'"});
    }
    current += read;
    state.have = current;
    if (length_known && current > total) {
      Refuse(state, {context, ": received more than the ", NumberText(total), " bytes announced"});
    }
    tick();
  }
  if (throttle.Pending(current)) Report(progress, current, total, 5, context);
  if (length_known && current < total) {
    ThrowError({context, ": received ", NumberText(current), " of ", NumberText(total), " bytes"});
  }
  // WinINet ends a chunked body that stops short like a whole one. It keeps the
  // connection of a reply read to its last chunk, and has to drop it on closing a
  // request whose reply stopped short.
  const bool keep_alive = ExpectsKeepAlive(request->handle());
  if (request->CloseAndTellDropped() && chunked && keep_alive) {
    ThrowError({context, ": the chunked reply ended before its last chunk"});
  }
  state.retryable = false;
}

namespace {

struct CopyProgress {
  ITransferProgress& progress;
  ProgressThrottle throttle;
  HRESULT stop;
};

DWORD CALLBACK OnCopyProgress(LARGE_INTEGER total, LARGE_INTEGER copied, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD,
                              HANDLE, HANDLE, LPVOID data) {
  CopyProgress& copy = *static_cast<CopyProgress*>(data);
  if (copy.progress.IsCancelled()) copy.stop = E_ABORT;
  const uint64_t done = static_cast<uint64_t>(copied.QuadPart);
  if (copy.stop == S_OK && copy.throttle.Due()) {
    copy.stop = copy.progress.OnProgress(done, static_cast<uint64_t>(total.QuadPart), 5);
    copy.throttle.Reported(done);
  }
  return FAILED(copy.stop) ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

}  // namespace

void CopyToFile(const std::wstring& source, const std::wstring& file, ITransferProgress& progress,
                const std::wstring& context) {
  CopyProgress copy{progress, ProgressThrottle(), S_OK};
  if (!CopyFileExW(source.c_str(), file.c_str(), &OnCopyProgress, &copy, nullptr, 0)) {
    const DWORD error = GetLastError();
    if (FAILED(copy.stop)) ThrowStopped(copy.stop, context);
    ThrowError(ErrorInWords(static_cast<int32_t>(error), context));
  }
}

void WaitUnlessCancelled(DWORD seconds, ITransferProgress& progress, const std::wstring& context) {
  const ULONGLONG end = GetTickCount64() + seconds * 1000ULL;
  for (;;) {
    if (progress.IsCancelled()) ThrowStopped(E_ABORT, context);
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return;
    Sleep(static_cast<DWORD>(end - now < kTickMilliseconds ? end - now : kTickMilliseconds));
  }
}
