// Parts of libstdc++ that corvane.exe defines itself, because libstdc++'s own would
// each bring far more code than they are worth (see scripts/size-map.py):
// - The terminate handler. The default one prints the demangled type of the escaping
//   exception to stderr, which a GUI program does not have, and pulls in the 46 KB
//   demangler. Ours ends the process the same way, through abort().
// - The functions the standard containers and strings call to throw. libstdc++
//   defines them all in one object together with every standard exception class and
//   their copy-on-write string (about 50 KB). Those that carry a message throw the
//   system's error (error.h) with the text libstdc++ would have given; the others
//   throw the standard class itself. All fifteen are defined here, so that
//   libstdc++'s object can never be linked as well: a second definition would
//   stop the link instead of quietly bringing the bytes back.
// - std::string and std::wstring. The headers leave their members to libstdc++'s
//   explicit instantiations, and the object that holds one holds every member (about
//   35 KB each). Instantiated here instead, the members become part of the link-time
//   optimisation, which keeps only those the program calls.
// - The type check of make_shared's control block. Without run-time type information
//   it compares a type_info in libstdc++'s shared_ptr object, which brings that
//   object's atomic shared_ptr locks and a hash function along. The program asks the
//   control block only for the tag itself, which is known by its address.
// The program never needs to tell these errors apart by their type: it parses and
// looks up with its own checked helpers, and every handler catches std::exception.
// Only corvane.exe is linked with this file; the tests and corvane-pack use libstdc++'s.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>

#include "platform/error.h"

namespace {

// libstdc++'s out-of-range messages use %s, %zu and %%; nothing else.
std::string FormatRangeMessage(const char* format, va_list args) {
  std::string text;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      text += va_arg(args, const char*);
      ++p;
    } else if (p[0] == '%' && p[1] == 'z' && p[2] == 'u') {
      text += std::to_string(va_arg(args, size_t));
      p += 2;
    } else if (p[0] == '%' && p[1] == '%') {
      text += '%';
      ++p;
    } else {
      text += *p;
    }
  }
  return text;
}

}  // namespace

template class std::basic_string<char>;
template class std::basic_string<wchar_t>;

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace std {

void __throw_bad_exception() { throw bad_exception(); }
void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }
void __throw_logic_error(const char* message) { ThrowError(string(message)); }
void __throw_domain_error(const char* message) { ThrowError(string(message)); }
void __throw_invalid_argument(const char* message) { ThrowError(string(message)); }
void __throw_length_error(const char* message) { ThrowError(string(message)); }
void __throw_out_of_range(const char* message) { ThrowError(string(message)); }
void __throw_runtime_error(const char* message) { ThrowError(string(message)); }
void __throw_range_error(const char* message) { ThrowError(string(message)); }
void __throw_overflow_error(const char* message) { ThrowError(string(message)); }
void __throw_underflow_error(const char* message) { ThrowError(string(message)); }

void __throw_out_of_range_fmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  string message = FormatRangeMessage(format, args);
  va_end(args);
  ThrowError(std::move(message));
}

bool _Sp_make_shared_tag::_S_eq(const type_info& type) noexcept { return &type == &_S_ti(); }

// std::mutex and std::thread report failures through this; libstdc++'s throws
// std::system_error, whose text is the C library's for the code.
void __throw_system_error(int code) { ThrowError(string(strerror(code))); }

}  // namespace std
