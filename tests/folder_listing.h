// Real folders as the platform lists them, for the tests of its implementations.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/platform.h"

// Every entry that a listing of `folder` (ending in a separator) gives for `ending` and
// `also_starting`, by name; a listing that cannot be opened or breaks off fails the test.
inline std::map<std::string, FolderEntry> ListAll(const std::string& folder,
                                                  std::string_view ending,
                                                  std::string_view also_starting = {}) {
  std::map<std::string, FolderEntry> entries;
  SystemResult<std::unique_ptr<FolderListing>> opened =
      SystemPlatform().files.OpenFolder(folder, ending, also_starting);
  if (!opened.ok()) {
    ADD_FAILURE() << "cannot list " << folder << ": error " << opened.error().code;
    return entries;
  }
  for (;;) {
    const ListingStep step = opened.value()->Next();
    if (std::holds_alternative<ListingEnd>(step)) return entries;
    if (const auto* failure = std::get_if<ListingFailure>(&step)) {
      ADD_FAILURE() << "listing " << folder << " failed: error " << failure->error.code;
      return entries;
    }
    const FolderEntry& entry = std::get<FolderEntry>(step);
    entries[std::string(entry.name)] = entry;
  }
}

// What a listing says an entry is: "file", "folder" or "other", with "hidden " before it;
// "unexamined" for one delivered for its name alone.
inline std::string KindOf(const FolderEntry& entry) {
  if (entry.unexamined) return "unexamined";
  const char* kind = entry.kind == EntryKind::kFile     ? "file"
                     : entry.kind == EntryKind::kFolder ? "folder"
                                                        : "other";
  return (entry.hidden ? "hidden " : "") + std::string(kind);
}
