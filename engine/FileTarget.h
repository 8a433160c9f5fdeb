// Reading what a file request names: a plain path, a "file://" URL (percent-decoded; host empty or
// "localhost") or "jar:file://<archive>!/<entry>", an entry of a zip archive (the form packaged
// content inside an application archive is addressed by). Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velora {

// The whole file (or entry) into *bytes; false with *error naming what could not be read and why.
// More than maxBytes is refused rather than read.
bool ReadFileTarget(std::string_view target, std::size_t maxBytes, std::string* bytes, std::string* error);

// "%41%2f" -> "A/"; a '%' not followed by two hex digits stays as it is.
std::string PercentDecode(std::string_view text);

}  // namespace velora
