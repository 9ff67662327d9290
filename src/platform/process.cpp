#include "platform/process.h"

#include <shellapi.h>

#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/text.h"

std::wstring GetEnvironmentValue(const std::wstring& name) {
  SetLastError(0);
  DWORD length = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (length == 0) {
    DWORD error = GetLastError();
    // Not defined, or defined as empty text: both read as empty.
    if (error == 0 || error == ERROR_ENVVAR_NOT_FOUND) return std::wstring();
    ThrowError(FormatErrorText(HResultFromWin32(static_cast<int32_t>(error)), L"GetEnvironmentVariableW"));
  }
  std::vector<wchar_t> buffer(length);
  SetLastError(0);
  DWORD copied = GetEnvironmentVariableW(name.c_str(), buffer.data(), length);
  // The variable may have grown between the two calls: a result of length or more
  // means the buffer was too small and nothing was copied.
  if (copied == 0 && GetLastError() != 0) ThrowLastError({"GetEnvironmentVariableW"});
  if (copied >= length)
    ThrowError(FormatErrorText(HResultFromWin32(ERROR_INSUFFICIENT_BUFFER), L"GetEnvironmentVariableW"));
  return std::wstring(buffer.data(), copied);
}

namespace {

// A file name with no folder, drive or stream in it.
bool IsBareName(const std::wstring& name) { return !name.empty() && name.find_first_of(L"\\/:") == std::wstring::npos; }

bool IsSlash(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::wstring FindProgramFile(const std::wstring& file_name) {
  if (!IsBareName(file_name)) return std::wstring();
  // The folders to search, each followed by ";", built in place: the two system folders,
  // PATH (its value read where its entries go, each moved down or dropped), the
  // executable's folder. Plain calls and a buffer of the largest value PATH can have.
  constexpr DWORD kPathLimit = 32767;
  std::vector<wchar_t> folders(4 * MAX_PATH + kPathLimit);
  wchar_t* end = folders.data();
  end += GetSystemDirectoryW(end, MAX_PATH);
  *end++ = L';';
  end += GetWindowsDirectoryW(end, MAX_PATH);
  *end++ = L';';
  const DWORD path_length = GetEnvironmentVariableW(L"PATH", end, kPathLimit);
  const wchar_t* const path_end = end + (path_length < kPathLimit ? path_length : 0);
  for (const wchar_t* entry = end; entry < path_end;) {
    const wchar_t* stop = entry;
    while (stop < path_end && *stop != L';') ++stop;
    const wchar_t* first = entry;
    const wchar_t* last = stop;
    if (first < last && *first == L'"') ++first;  // an entry with blanks may stand in quotes
    if (last > first && last[-1] == L'"') --last;
    // Only a fully qualified folder: a relative one ("." included) means the current folder.
    if (last - first >= 3 && ((first[1] == L':' && IsSlash(first[2])) || (IsSlash(first[0]) && IsSlash(first[1])))) {
      while (first < last) *end++ = *first++;
      *end++ = L';';
    }
    entry = stop + 1;
  }
  const DWORD module_length = GetModuleFileNameW(nullptr, end, MAX_PATH);
  wchar_t* name = end + (module_length < MAX_PATH ? module_length : 0);
  while (name > end && name[-1] != L'\\') --name;
  *name = L'\0';
  // SearchPathW looks in these folders alone, in order, and adds ".exe" as CreateProcessW does.
  wchar_t found[MAX_PATH];
  const DWORD length = SearchPathW(folders.data(), file_name.c_str(), L".exe", MAX_PATH, found, nullptr);
  return length > 0 && length < MAX_PATH ? std::wstring(found, length) : std::wstring();
}

std::wstring FindProgram(const std::wstring& command_line) {
  const size_t start = command_line.find_first_not_of(L" \t");
  if (start == std::wstring::npos) return std::wstring();
  const bool quoted = command_line[start] == L'"';
  const size_t begin = start + (quoted ? 1 : 0);
  const size_t end = command_line.find_first_of(quoted ? L"\"" : L" \t", begin);
  const std::wstring first = command_line.substr(begin, end == std::wstring::npos ? end : end - begin);
  const std::wstring program = FindProgramFile(first);
  if (program.empty() && IsBareName(first)) {
    ThrowError(FormatErrorText(HResultFromWin32(ERROR_FILE_NOT_FOUND), Concat({"CreateProcessW: ", command_line})));
  }
  return program;
}

ProcessHandles StartProcess(const std::wstring& command_line, DWORD creation_flags, const std::wstring& program) {
  // A bare program name is never looked for in the current folder, as CreateProcessW
  // would look for it (second, after the executable's folder).
  const std::wstring started_program = program.empty() ? FindProgram(command_line) : program;
  // CreateProcessW may write into the command line, so it gets a copy of its own.
  std::vector<wchar_t> writable(command_line.begin(), command_line.end());
  writable.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started = {};
  if (!CreateProcessW(started_program.empty() ? nullptr : started_program.c_str(), writable.data(), nullptr, nullptr,
                      FALSE, creation_flags, nullptr, nullptr, &startup, &started)) {
    ThrowLastError({"CreateProcessW: ", command_line});
  }
  ProcessHandles handles;
  handles.process.reset(started.hProcess);
  handles.thread.reset(started.hThread);
  return handles;
}

void RunDetached(const std::wstring& command_line, const std::wstring& program) {
  StartProcess(command_line, DETACHED_PROCESS, program);
}

uint32_t RunAndWait(const std::wstring& command_line, const std::wstring& program) {
  const ProcessHandles started = StartProcess(command_line, 0, program);
  WaitForProcess(started.process.get());
  return GetProcessExitCode(started.process.get());
}

void WaitForProcess(HANDLE process) {
  if (WaitForSingleObject(process, INFINITE) == WAIT_FAILED) ThrowLastError({"WaitForSingleObject"});
}

bool TryGetProcessExitCode(HANDLE process, uint32_t& code) {
  DWORD value = 0;
  if (!GetExitCodeProcess(process, &value)) return false;
  code = value;
  return true;
}

uint32_t GetProcessExitCode(HANDLE process) {
  uint32_t code = 0;
  if (!TryGetProcessExitCode(process, code)) ThrowLastError({"GetExitCodeProcess"});
  return code;
}

void ShellOpen(const std::wstring& command, int* result) {
  if (command.empty()) ThrowError("Missing command");
  std::vector<std::wstring> pieces = StartsWith(command, L"\"") ? Split(command, L"\" ", 2) : Split(command, L" ", 2);
  std::wstring file = Trim(pieces[0], L"\"");
  const wchar_t* parameters = pieces.size() > 1 ? pieces[1].c_str() : nullptr;
  INT_PTR code =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, file.c_str(), parameters, nullptr, SW_SHOWNORMAL));
  if (code > 32) {
    if (result) *result = 0;
    return;
  }
  if (result) *result = static_cast<int>(code);
  // The shell gives 0 when it ran out of memory or resources: nothing was opened, so
  // that is reported as the failure it is rather than as success.
  int32_t error = code == 0 ? ERROR_NOT_ENOUGH_MEMORY : static_cast<int32_t>(code);
  ThrowError(FormatErrorText(HResultFromWin32(error), Concat({"Error running ", command})));
}

bool IsProcessElevated() {
  KernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.receive())) return false;
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  if (GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &size)) {
    return elevation.TokenIsElevated != 0;
  }
  // Windows XP knows no elevation: an administrator's token has every right.
  SID_IDENTIFIER_AUTHORITY nt_authority = {SECURITY_NT_AUTHORITY};
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                0, &administrators)) {
    return false;
  }
  BOOL member = FALSE;
  const bool checked = CheckTokenMembership(nullptr, administrators, &member) != FALSE;
  FreeSid(administrators);
  return checked && member;
}

namespace {

uint64_t StartTime(HANDLE process) {
  FILETIME times[4] = {};
  GetProcessTimes(process, &times[0], &times[1], &times[2], &times[3]);
  return (static_cast<uint64_t>(times[0].dwHighDateTime) << 32) | times[0].dwLowDateTime;
}

}  // namespace

ProcessIdentity CurrentProcessIdentity() {
  ProcessIdentity identity;
  identity.id = GetCurrentProcessId();
  identity.started = StartTime(GetCurrentProcess());
  return identity;
}

bool IsProcessGone(const ProcessIdentity& process) {
  KernelHandle handle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process.id));
  if (!handle) return GetLastError() == ERROR_INVALID_PARAMETER;  // no process has that id
  uint32_t code = 0;
  return StartTime(handle.get()) != process.started || !TryGetProcessExitCode(handle.get(), code) ||
         code != STILL_ACTIVE;
}

bool IsOwnedByThisUser(const std::wstring& path) {
  alignas(8) unsigned char descriptor[256];
  DWORD size = 0;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  KernelHandle token;
  if (!GetFileSecurityW(ExtendedPath(path).c_str(), OWNER_SECURITY_INFORMATION, descriptor, sizeof(descriptor),
                        &size) ||
      !GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner ||
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.receive())) {
    return false;
  }
  for (TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
    alignas(8) unsigned char information[256];  // TOKEN_USER or TOKEN_OWNER: a SID pointer first
    if (GetTokenInformation(token.get(), kind, information, sizeof(information), &size) &&
        EqualSid(owner, *reinterpret_cast<PSID*>(information))) {
      return true;
    }
  }
  return false;
}

void RebootSystem() {
  KernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.receive())) {
    ThrowLastError({"OpenProcessToken"});
  }
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)) {
    ThrowLastError({"LookupPrivilegeValue(SE_SHUTDOWN_NAME)"});
  }
  if (!AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr)) {
    ThrowLastError({"AdjustTokenPrivileges"});
  }
  if (!ExitWindowsEx(EWX_REBOOT, 0)) ThrowLastError({"ExitWindowsEx"});
}
