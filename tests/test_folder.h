// Real folders and real runs of the built program, for the system tests of every
// system: test_folder_posix.cpp and test_folder_win32.cpp implement it. Paths are
// UTF-8 with the system's own separator; times are seconds since 1970, UTC.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A last-change time for documents whose date does not matter: 2009-03-05 07:04:02 UTC.
constexpr std::int64_t kMarch2009 = 1236236642;

// Seconds since 1970 of a time of day in UTC.
std::int64_t UtcTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// A fresh folder in the system's temporary folder that anyone may enter and read,
// removed with all it holds when the test ends.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // The folder's path, without a trailing separator.
  const std::string& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string operator/(std::string_view name) const;

 private:
  std::string path_;
};

// The file name of the built program: "pageindex", or "pageindex.exe" on Windows.
std::string ProgramName();

// Writes a file and sets its last-write and access times.
void WriteDocument(const std::string& path, std::string_view contents, std::int64_t time);
// Writes a document `name` in `folder` that the system counts as hidden: on Linux its
// name gets a leading ".", on Windows the file gets the hidden attribute.
void WriteHiddenDocument(const TempFolder& folder, const std::string& name, std::int64_t time);
// The name under which WriteHiddenDocument writes `name`.
std::string HiddenName(const std::string& name);
// The system's folder separator: "/" on Linux, "\\" on Windows.
std::string Separator();
// A path of the machine the tests run on (a Linux path) as the system names it: itself on
// Linux, through drive Z: under Wine.
std::string HostPath(const std::string& host_path);
// Makes `link` a symbolic link of the system's own making to the file `target`: on
// Windows a reparse point, which the user may make in developer mode. Returns "" or why
// the system makes none.
std::string MakeSymbolicLink(const std::string& target, const std::string& link);
// Makes `path` and the folders it is in that do not exist yet; returns it.
std::string MakeFolder(const std::string& path);
// Whether anything is at `path`.
bool Exists(const std::string& path);
// The whole contents of a file; "" and a failure of the test when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// The names in `folder`, sorted.
std::vector<std::string> FolderNames(const std::string& folder);
// The names in `folder` but the index's hidden temporary files, which are counted in
// `temporaries`.
std::vector<std::string> VisibleNames(const std::string& folder, int* temporaries = nullptr);
// How many of the index's temporary files are in `folder`.
int Temporaries(const std::string& folder);
// Fills `folder` with `count` documents named `stem` and a number, of distinct times.
void WriteDocuments(const TempFolder& folder, int count, const std::string& stem = "document-");
// Copies the built program into `folder` under `name`; returns its path.
std::string InstallProgram(const std::string& folder, const std::string& name = ProgramName());
inline std::string InstallProgram(const TempFolder& folder,
                                  const std::string& name = ProgramName()) {
  return InstallProgram(folder.path(), name);
}

struct RunResult {
  int exit_status = -1;
  std::string out;
  std::string err;
  long peak_kib = 0;  // the run's peak resident memory; measured on Linux only
};

// Runs `program` with `args` in `working_folder`, with exactly the variables of
// `environment`. With `unprivileged`, a run by root drops to user and group 65534
// (Linux only: elsewhere asking for it fails the test).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment, const std::string& working_folder,
                     bool unprivileged = false);

// The environment of a plain run: on Linux a fixed time zone, the test locales and
// C.UTF-8; on Windows the test's own, whose locale and time zone CTest sets.
std::vector<std::string> TestEnvironment();
// The date separator of a plain run's locale.
std::string TestDateSeparator();
// How the lines of a failure report end: LF on Linux, where the journal and cron mail
// read it; CR LF on Windows.
std::string ReportLineEnd();
// A date as a plain run's locale writes it.
std::string Date(const char* day, const char* month, const char* year);
// The system's text, in a plain run's locale, for a file that cannot be created
// because a folder has its name ("Is a directory." on Linux).
std::string FolderInTheWayText();

// Expects that the run failed with exit status 1, nothing on standard output, and
// exactly the report of `class_name` raised in `module` with `message` (its "."
// included) on standard error, its lines ended as the system's; only the code address
// is left open.
void ExpectReport(const RunResult& result, const std::string& class_name,
                  const std::string& message, const std::string& module = ProgramName());

// One line of an index, as the program writes it.
inline std::string Line(const std::string& date, const std::string& target,
                        const std::string& text) {
  return date + " <a href=\"" + target + "\">" + text + "</a><br>\r\n";
}
// The line of a name of printable ASCII, which the line holds unchanged.
inline std::string Line(const std::string& date, const std::string& name) {
  return Line(date, name, name);
}
