// Builds every entry of velmorak.dat, in the order of the data table.
#pragma once

#include <functional>
#include <string>

#include "formats/archive_writer.h"
#include "generators/content.h"

namespace archive {

// The font files the pictures and the scroller font are made from, looked
// for in `fontDir` (the system's font directory unless given).  False and
// `error` when one is missing.
bool findFonts(const std::string& fontDir, generators::Fonts& fonts, std::string& error);

// Called once an entry is made: its name and size.
using Progress = std::function<void(const std::string& name, size_t bytes)>;

// Adds every entry to `archive`; false and `error` on the first failure.
bool buildArchive(formats::ArchiveWriter& archive, const generators::Fonts& fonts, std::string& error,
                  const Progress& progress = {});

}  // namespace archive
