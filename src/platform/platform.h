// The operating system as pageindex uses it, in three parts by what each serves, so
// that the program logic runs unchanged on Linux, on Windows and against a fake in
// tests, and each room takes only the part it uses.
#pragma once

#include "platform/file_system.h"
#include "platform/locale.h"
#include "platform/process.h"

// The system's services: one implementation per system, and an in-memory one in the
// tests.
struct Platform {
  Process& process;
  FileSystem& files;
  Locale& locale;
};

// The real system; made on first use.
Platform SystemPlatform();
