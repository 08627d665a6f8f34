// Times pageindex on a folder of many documents against the floor: one plain pass
// that reads the same folder and examines every entry once. Each figure is marked
// against its goal for the folder's shape.
//
//   bench [--files N] [--shape distinct|same|long|case|max] [--runs R] [--folder PATH]
//         [--locale NAME]...
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folders the benchmark can make; every shape but the first gives all
// documents one time, so that collation alone orders them.
enum class Shape { kDistinct, kSame, kLong, kCase, kMax };

struct ShapeInfo {
  Shape shape;
  const char* name;
  const char* description;
  // Goals for the CPU time against the floor in C.UTF-8 and in other locales.
  double c_ratio;
  double other_ratio;
};

// The time goals of the shapes that collation makes dear are the ratios measured
// before their memory was bounded: no slower than that.
constexpr ShapeInfo kShapes[] = {
    {Shape::kDistinct, "distinct", "short names, distinct times", 1.2, 1.2},
    {Shape::kSame, "same", "short names, one time", 1.4, 1.4},
    {Shape::kLong, "long", "200-character shared stem, one time", 3.0, 6.0},
    {Shape::kCase, "case", "names differing only in case, one time", 3.0, 8.1},
    {Shape::kMax, "max", "255-byte names sharing all but their number, one time", 2.8, 6.9},
};

struct Options {
  long files = 100000;
  const ShapeInfo* shape = &kShapes[0];
  int runs = 11;
  std::string folder;
  std::vector<std::string> locales;
};

struct Timing {
  double wall = 0;
  double cpu = 0;
  long peak_kib = 0;
};

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The same letters for every name of a folder, `length` of them.
std::string Stem(std::size_t length) {
  std::mt19937_64 random(7);
  std::string stem;
  while (stem.size() < length)
    stem += static_cast<char>((random() & 1 ? 'A' : 'a') + random() % 26);
  return stem;
}

// The name of document `i` of a folder of the given shape.
std::string DocumentName(Shape shape, long i, std::mt19937_64& random) {
  static const char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
  const auto letter = [&] { return kAlphabet[random() % (sizeof kAlphabet - 1)]; };
  std::string number = "-";
  number += std::to_string(i);
  number += ".html";
  std::string name;
  switch (shape) {
    case Shape::kDistinct:
    case Shape::kSame:
      for (auto length = 4 + random() % 28; length > 0; --length) name += letter();
      return name + number;
    case Shape::kLong: return Stem(200) + number;
    case Shape::kMax: return Stem(255 - number.size()) + number;
    case Shape::kCase:
      // One word of 250 letters; the case of each letter is all that tells the names
      // apart, the first 24 letters spelling the number.
      for (int k = 0; k < 250; ++k) {
        const bool upper = k < 24 ? (i >> k) & 1 : random() & 1;
        name += static_cast<char>((upper ? 'A' : 'a') + k % 26);
      }
      return name + ".html";
  }
  return name;
}

// Documents of the given shape, dated 1981-2099 for distinct times.
void MakeFolder(const Options& options) {
  fs::remove_all(options.folder);
  fs::create_directories(options.folder);
  std::mt19937_64 random(42);
  const std::time_t earliest = 347155200;  // 1981-01-01
  const std::time_t latest = 4102444799;   // 2099-12-31
  const std::time_t shared = 1236236642;
  for (long i = 0; i < options.files; ++i) {
    const std::string path = options.folder + "/" + DocumentName(options.shape->shape, i, random);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) {
      std::perror(path.c_str());
      std::exit(1);
    }
    const std::time_t when =
        options.shape->shape != Shape::kDistinct
            ? shared
            : earliest + static_cast<std::time_t>(random() %
                                                  static_cast<unsigned long>(latest - earliest));
    const timespec times[2] = {{when, 0}, {when, 0}};
    futimens(file, times);
    close(file);
  }
}

// One run of the program in the benchmark's locale and a fixed time zone.
Timing TimeProgram(const std::string& program, const std::string& locale) {
  const double start = Now();
  const pid_t child = fork();
  if (child == 0) {
    setenv("LC_ALL", locale.c_str(), 1);
    setenv("LOCPATH", PAGEINDEX_LOCALE_DIR, 1);
    setenv("TZ", "UTC0", 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const double wall = Now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "pageindex failed (status %d)\n", status);
    std::exit(1);
  }
  return {wall, Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss};
}

// One plain pass over the folder: every entry read and examined once.
Timing TimeFloor(const std::string& folder) {
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const double start = Now();
  DIR* listing = opendir(folder.c_str());
  long examined = 0;
  while (const dirent* entry = readdir(listing)) {
    struct stat status = {};
    if (fstatat(dirfd(listing), entry->d_name, &status, 0) == 0) examined += status.st_mtime != 0;
  }
  closedir(listing);
  const double wall = Now() - start;
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  if (examined == 0) std::exit(1);
  return {wall,
          Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) -
              Seconds(before.ru_stime),
          0};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

const char* Mark(bool met) { return met ? "met" : "**missed**"; }

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: bench [--files N] [--shape distinct|same|long|case|max] [--runs R]\n"
               "             [--folder PATH] [--locale NAME]...\n");
  std::exit(2);
}

const ShapeInfo* FindShape(const std::string& name) {
  for (const ShapeInfo& shape : kShapes) {
    if (name == shape.name) return &shape;
  }
  Usage();
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--files" && has_value) {
      options.files = std::atol(argv[++i]);
    } else if (arg == "--shape" && has_value) {
      options.shape = FindShape(argv[++i]);
    } else if (arg == "--same-time") {
      options.shape = FindShape("same");
    } else if (arg == "--runs" && has_value) {
      options.runs = std::atoi(argv[++i]);
    } else if (arg == "--folder" && has_value) {
      options.folder = argv[++i];
    } else if (arg == "--locale" && has_value) {
      options.locales.push_back(argv[++i]);
    } else {
      Usage();
    }
  }
  if (options.runs < 1) Usage();
  if (options.folder.empty())
    options.folder = (fs::temp_directory_path() / "pageindex-bench").string();
  if (options.locales.empty()) options.locales = {"C.UTF-8", "en_US.UTF-8"};
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  MakeFolder(options);
  const std::string program = options.folder + "/pageindex";
  fs::copy_file(PAGEINDEX_BINARY, program);
  // The new folder's inodes go to disk first, and one untimed pass reads it into
  // the cache, so that no run pays for the folder's creation.
  sync();
  TimeFloor(options.folder);

  std::printf("%s, %ld files, median of %d alternating runs; CPU time (user+sys)\n\n",
              options.shape->description, options.files, options.runs);
  std::printf(
      "| files | shape | locale | pageindex s cpu (wall) | floor s cpu (wall) | ratio | goal | "
      "peak MiB | index MiB | goal MiB |\n");
  std::printf("|---:|---|---|---:|---:|---:|---|---:|---:|---|\n");
  for (const std::string& locale : options.locales) {
    // Runs of the two alternate, so that a disturbance of the machine hits both alike.
    std::vector<double> cpu, wall, floor_cpu, floor_wall;
    long peak_kib = 0;
    for (int run = 0; run < options.runs; ++run) {
      const Timing one = TimeProgram(program, locale);
      cpu.push_back(one.cpu);
      wall.push_back(one.wall);
      peak_kib = std::max(peak_kib, one.peak_kib);
      const Timing plain = TimeFloor(options.folder);
      floor_cpu.push_back(plain.cpu);
      floor_wall.push_back(plain.wall);
    }
    const double index_mib =
        static_cast<double>(fs::file_size(options.folder + "/pageindex.html")) / 1048576.0;
    const double peak_mib = static_cast<double>(peak_kib) / 1024.0;
    const double ratio = Median(cpu) / Median(floor_cpu);
    const double ratio_goal =
        locale == "C.UTF-8" ? options.shape->c_ratio : options.shape->other_ratio;
    const double memory_goal = 2 * index_mib + 16;
    std::printf(
        "| %ld | %s | %s | %.3f (%.3f) | %.3f (%.3f) | %.2f | ≤ %.1f %s | %.1f | %.1f | ≤ %.1f %s "
        "|\n",
        options.files, options.shape->name, locale.c_str(), Median(cpu), Median(wall),
        Median(floor_cpu), Median(floor_wall), ratio, ratio_goal, Mark(ratio <= ratio_goal),
        peak_mib, index_mib, memory_goal, Mark(peak_mib <= memory_goal));
    std::fflush(stdout);
  }
  fs::remove_all(options.folder);
  return 0;
}
