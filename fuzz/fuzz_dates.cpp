// Any 32 bits give a date-time value whose calendar date and display date hold the
// packed date's fields, or EConvertError with one of its two messages.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "check.h"
#include "date_text.h"
#include "failures.h"

// Fuzzer entry point: the first four input bytes become one packed time, and the rest of the input
// is ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint32_t time = 0;
  std::memcpy(&time, data, 4);
  DateTimeValue value = 0;
  try {
    value = ToDateTimeValue(time);
  } catch (const EConvertError& failure) {
    Check(failure.Message() == "Invalid argument to date encode" ||
          failure.Message() == "Invalid argument to time encode");
    return 0;
  }
  // 29221 is 1980-01-01 and 75972 is 2108-01-01, the span a 7-bit year field from 1980 can reach.
  Check(value >= 29221.0 && value < 75972.0);

  // The expected fields come straight from the bits, so they do not depend on the code under test;
  // for example, year field 29, month 3 and day 5 give 20090305.
  const std::uint64_t year = 1980 + (time >> 25), month = (time >> 21) & 15,
                      day = (time >> 16) & 31;
  const CalendarDate date = RenderCalendarDate(value);
  Check(date.digits == (year * 100 + month) * 100 + day);

  // '\0' stands for an empty separator, which gives "05032009" instead of "05/03/2009".
  for (const char separator : {'/', '.', '\0'}) {
    const DisplayDate shown =
        RenderDisplayDate(date, separator == '\0' ? "" : std::string_view(&separator, 1));
    Check(shown.length == (separator == '\0' ? 8u : 10u));
    char text[16];
    if (separator == '\0') {
      std::snprintf(text, sizeof text, "%02u%02u%04u", unsigned(day), unsigned(month),
                    unsigned(year));
    } else {
      std::snprintf(text, sizeof text, "%02u%c%02u%c%04u", unsigned(day), separator,
                    unsigned(month), separator, unsigned(year));
    }
    Check(std::memcmp(text, shown.text.data(), shown.length) == 0);
  }
  return 0;
}
