// The parts of test_folder.h that are the same on every system.
#include "test_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

std::int64_t UtcTime(int year, int month, int day, int hour, int minute, int second) {
  using namespace std::chrono;
  // sys_days counts days since 1970-01-01, so the day count times 86400 plus the time of day gives
  // seconds: 1970-01-02 01:00:00 is 86400 + 3600 = 90000.
  const sys_days date =
      year_month_day(std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                     std::chrono::day(static_cast<unsigned>(day)));
  return date.time_since_epoch().count() * 86400 + hour * 3600 + minute * 60 + second;
}

std::vector<std::string> VisibleNames(const std::string& folder, int* temporaries) {
  std::vector<std::string> names;
  for (std::string& name : FolderNames(folder)) {
    // The index's temporary files are counted, not returned; with a null `temporaries` they are
    // just dropped.
    if (name.starts_with(".pageindex.html.tmp.")) {
      if (temporaries != nullptr) ++*temporaries;
    } else {
      names.push_back(std::move(name));
    }
  }
  return names;
}

int Temporaries(const std::string& folder) {
  int temporaries = 0;
  VisibleNames(folder, &temporaries);
  return temporaries;
}

void WriteDocuments(const TempFolder& folder, int count, const std::string& stem) {
  for (int i = 0; i < count; ++i) {
    // Each document is two seconds newer than the one before: document-0 at kMarch2009, document-1
    // at kMarch2009 + 2, and so on.
    WriteDocument(folder / (stem + std::to_string(i) + ".html"), "x", kMarch2009 + 2 * i);
  }
}

std::string Date(const char* day, const char* month, const char* year) {
  return day + TestDateSeparator() + month + TestDateSeparator() + year;
}

void ExpectReport(const RunResult& result, const std::string& class_name,
                  const std::string& message, const std::string& module) {
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
  const std::string head = "Exception " + class_name + " in module " + module + " at ";
  ASSERT_EQ(result.err.substr(0, head.size()), head) << result.err;
  // The eight characters after the head are the code address; substr yields fewer when err is
  // short, and the size check reports that.
  const std::string address = result.err.substr(head.size(), 8);
  EXPECT_EQ(address.size(), 8u) << result.err;
  EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF"), std::string::npos) << result.err;
  const std::string end = ReportLineEnd();
  // Nothing may follow the address but a period, a line end, the message and one empty line.
  EXPECT_EQ(result.err.substr(head.size() + address.size()), "." + end + message + end + end);
}
