// The release's Linux programs carry the C++ library inside and must run on glibc 2.34.
// That library's std::random_device refers to arc4random, which glibc has only since
// 2.36; this definition, which the linker takes before glibc's, keeps the reference
// inside the program. Only the release build (cmake/Release.cmake) links it.
#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// 32 random bits from the system, as glibc's own gives them: it never fails, and ends
// the process where the system has no randomness to give.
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
