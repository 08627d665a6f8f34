// The release's Linux programs carry the C++ library inside and must run on the oldest
// glibc they are linked against (2.31). That library was built against the building
// machine's newer glibc and refers to a few of its later additions; these definitions,
// which the linker takes before any glibc's, keep those references inside the program.
// Only the release build (cmake/Release.cmake) links them.
#include <sys/random.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// 32 random bits from the system, as glibc's own (2.36) gives them: it never fails, and
// ends the process where the system has no randomness to give.
extern "C" std::uint32_t arc4random() noexcept {
  std::uint32_t value = 0;
  auto* const bytes = reinterpret_cast<unsigned char*>(&value);
  std::size_t got = 0;
  while (got < sizeof value) {
    const ssize_t result = getrandom(bytes + got, sizeof value - got, 0);
    if (result > 0) {
      got += static_cast<std::size_t>(result);
    } else if (errno != EINTR) {
      std::abort();
    }
  }
  return value;
}

// glibc (2.32) keeps this true while the process has one thread, so that the C++ library
// may leave out atomic operations. Ours stays false: they are always made, which is
// correct whatever the threads.
extern "C" {
char __libc_single_threaded = 0;
}

// strtoul as C23 reads numbers (glibc 2.38): with base 0 or 2, "0b" or "0B" before
// binary digits is a prefix as "0x" is before hexadecimal ones.
extern "C" unsigned long __isoc23_strtoul(const char* text, char** end, int base) noexcept {
  const char* digits = text;
  while (std::isspace(static_cast<unsigned char>(*digits))) ++digits;
  const bool negative = *digits == '-';
  if (*digits == '+' || *digits == '-') ++digits;
  if ((base != 0 && base != 2) || digits[0] != '0' || (digits[1] != 'b' && digits[1] != 'B') ||
      (digits[2] != '0' && digits[2] != '1')) {
    return std::strtoul(text, end, base);
  }
  const int saved = errno;
  errno = 0;
  unsigned long value = std::strtoul(digits + 2, end, 2);
  if (errno == ERANGE) return value;
  errno = saved;
  return negative ? 0 - value : value;
}
