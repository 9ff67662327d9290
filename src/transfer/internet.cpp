#include "transfer/internet.h"

#include <urlmon.h>
#include <wininet.h>

#include <cwctype>

#include "platform/dll_function.h"
#include "platform/error.h"
#include "platform/handles.h"
#include "platform/text.h"

namespace {

// The program is not linked against wininet.dll; every entry is looked up once.
struct InternetApi {
  DllFunction<decltype(InternetOpenW)> open{L"wininet.dll", "InternetOpenW"};
  DllFunction<decltype(InternetOpenUrlW)> open_url{L"wininet.dll", "InternetOpenUrlW"};
  DllFunction<decltype(HttpQueryInfoW)> query_info{L"wininet.dll", "HttpQueryInfoW"};
  DllFunction<decltype(InternetReadFile)> read_file{L"wininet.dll", "InternetReadFile"};
  DllFunction<decltype(InternetCloseHandle)> close_handle{L"wininet.dll", "InternetCloseHandle"};
  DllFunction<decltype(InternetSetStatusCallbackW)> set_status_callback{L"wininet.dll",
                                                                        "InternetSetStatusCallbackW"};

  bool Complete() const {
    return open.GetAddress() && open_url.GetAddress() && query_info.GetAddress() &&
           read_file.GetAddress() && close_handle.GetAddress() && set_status_callback.GetAddress();
  }
};

const InternetApi& Api() {
  static const InternetApi api;
  return api;
}

struct InternetTraits {
  using Type = HINTERNET;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { Api().close_handle.GetAddress()(h); }
};
using InternetHandle = ScopedObject<InternetTraits>;

// What the status callback saw; it cannot stop WinINet itself, so a stop is kept here
// and raised once the call that reported the stage returns.
struct TransferState {
  ITransferProgress* progress;
  HRESULT stop;
};

void CALLBACK StatusCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
  TransferState* state = reinterpret_cast<TransferState*>(context);
  ULONG code = 0;
  if (status == INTERNET_STATUS_CONNECTING_TO_SERVER) code = 2;   // BINDSTATUS_CONNECTING
  if (status == INTERNET_STATUS_SENDING_REQUEST) code = 11;       // BINDSTATUS_SENDINGREQUEST
  if (code == 0 || FAILED(state->stop)) return;
  HRESULT result = state->progress->OnProgress(0, 0, code);
  if (FAILED(result)) state->stop = result;
}

[[noreturn]] void ThrowInternetError(const std::wstring& context) {
  const DWORD error = GetLastError();
  ThrowError(FormatErrorText(HResultFromWin32(static_cast<int32_t>(error)), context, L"wininet.dll"));
}

void ThrowIfStopped(const TransferState& state, const std::wstring& context) {
  if (FAILED(state.stop)) ThrowError(FormatErrorText(state.stop, context, L"urlmon.dll"));
}

bool QueryNumber(HINTERNET request, DWORD info, DWORD& value) {
  DWORD size = sizeof(value);
  return Api().query_info.GetAddress()(request, info | HTTP_QUERY_FLAG_NUMBER, &value, &size, nullptr) != FALSE;
}

std::wstring QueryText(HINTERNET request, DWORD info) {
  wchar_t buffer[256] = {};
  DWORD size = sizeof(buffer) - sizeof(wchar_t);
  if (!Api().query_info.GetAddress()(request, info, buffer, &size, nullptr)) return std::wstring();
  return std::wstring(buffer, size / sizeof(wchar_t));
}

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
    return progress_.OnProgress(current, total, status_code);
  }
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }

 private:
  ITransferProgress& progress_;
};

bool IsHttpUrl(const std::wstring& url) {
  std::wstring scheme = url.substr(0, url.find(L':'));
  for (wchar_t& c : scheme) c = static_cast<wchar_t>(std::towlower(c));
  return url.find(L':') != std::wstring::npos && (scheme == L"http" || scheme == L"https");
}

// Through urlmon, for file: and other non-HTTP locations, which carry no status to check.
void UrlmonDownloadToFile(const std::wstring& url, const std::wstring& file, ITransferProgress& progress,
                          const std::wstring& context) {
  // urlmon.dll is loaded the first time such a transfer runs, not at every start.
  static const DllFunction<decltype(URLDownloadToFileW)> download{L"urlmon.dll", "URLDownloadToFileW"};
  if (!download.GetAddress()) {
    ThrowError(FormatErrorText(HResultFromWin32(ERROR_PROC_NOT_FOUND), context + L" (urlmon.dll)"));
  }
  BindStatusSink sink(progress);
  HRESULT result = download.GetAddress()(nullptr, url.c_str(), file.c_str(), 0, &sink);
  if (FAILED(result)) ThrowError(FormatErrorText(result, context, L"urlmon.dll"));
}

}  // namespace

void InternetDownloadToFile(const std::wstring& url, const std::wstring& file,
                            ITransferProgress& progress, const std::wstring& context) {
  if (!IsHttpUrl(url)) {
    UrlmonDownloadToFile(url, file, progress, context);
    return;
  }
  const InternetApi& api = Api();
  if (!api.Complete()) {
    ThrowError(FormatErrorText(HResultFromWin32(ERROR_PROC_NOT_FOUND), context));
  }
  InternetHandle session(api.open.GetAddress()(L"Corvane", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!session) ThrowInternetError(context);
  api.set_status_callback.GetAddress()(session.get(), &StatusCallback);

  TransferState state{&progress, S_OK};
  // Always from the server, and kept out of the URL cache: a setup file must be current.
  const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI;
  InternetHandle request(api.open_url.GetAddress()(session.get(), url.c_str(), nullptr, 0, flags,
                                                   reinterpret_cast<DWORD_PTR>(&state)));
  if (!request) {
    ThrowIfStopped(state, context);
    ThrowInternetError(context);
  }
  ThrowIfStopped(state, context);

  // A status that cannot be read is not taken for an error: the length check still guards the body.
  DWORD status = 0;
  if (QueryNumber(request.get(), HTTP_QUERY_STATUS_CODE, status) && (status < 200 || status > 299)) {
    std::wstring reason = QueryText(request.get(), HTTP_QUERY_STATUS_TEXT);
    ThrowError(FormatString(L"%ls: HTTP status %lu", context.c_str(), static_cast<unsigned long>(status)) +
               (reason.empty() ? std::wstring() : L" " + reason));
  }
  DWORD total = 0;
  const bool length_known = QueryNumber(request.get(), HTTP_QUERY_CONTENT_LENGTH, total);
  if (!length_known) total = 0;

  FileHandle output(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!output) ThrowLastError(L"Error creating '" + file + L"'");

  // Small reads, so that a slow transfer still reports (and can be cancelled) often.
  char buffer[8192];
  ULONG current = 0;
  for (;;) {
    DWORD read = 0;
    if (!api.read_file.GetAddress()(request.get(), buffer, sizeof(buffer), &read)) ThrowInternetError(context);
    if (read == 0) break;
    DWORD written = 0;
    if (!WriteFile(output.get(), buffer, read, &written, nullptr) || written != read) {
      ThrowLastError(L"Error writing '" + file + L"'");
    }
    current += read;
    HRESULT result = progress.OnProgress(current, total, 5);  // BINDSTATUS_DOWNLOADINGDATA
    if (FAILED(result)) ThrowError(FormatErrorText(result, context, L"urlmon.dll"));
  }
  if (length_known && current < total) {
    ThrowError(FormatString(L"%ls: received %lu of %lu bytes", context.c_str(),
                            static_cast<unsigned long>(current), static_cast<unsigned long>(total)));
  }
}
