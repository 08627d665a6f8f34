// The failure report: what a run that fails writes to standard error before it ends
// with status 1. Written without dynamic memory, so that exhausted memory is
// reported too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "failures.h"
#include "platform/process.h"

// Composes the report "Exception <class> in module <module> at <offset>." `line_end`
// "<message>" with "." added unless it is empty or ends in one, `line_end`. Uses no
// dynamic memory. A message that names the longest path the system takes fits whole,
// the system's reason after it; one longer still is cut at its end, never in its line
// ends. Returns the report's length.
std::size_t ComposeFailureReport(const char* class_name, const char* module, std::uintptr_t offset,
                                 const std::string& message, const char* line_end,
                                 char (&report)[kFailureReportSize]);

// Sets memory aside from start-up on for raising and reporting a failure once memory
// is exhausted: the first allocation that fails gives it back before std::bad_alloc is
// raised. False when even that memory cannot be had.
bool SetMemoryAsideForFailures();

// The failure reported when memory is exhausted, made before the run.
const EOutOfMemory& OutOfMemoryFailure();

// Writes the report of `failure` to the standard error stream, then the closing
// empty line, each line ended as the process's lines end. Uses no dynamic memory.
void ReportFailure(const Exception& failure, Process& process);

// Runs `run` and returns 0; when anything escapes it, writes the report and returns 1:
// exhausted memory as EOutOfMemory, any exception that is not the program's as an
// Exception with the exception's own text.
int RunReportingFailures(Process& process, const std::function<void()>& run);
