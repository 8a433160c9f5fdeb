// Outside text inside a log line (names from manifests and catalogues, URLs, request targets, server
// texts): control characters and quotes escaped, and cut after a bounded length with a marker giving
// the full size, so a hostile 1 MB name makes a short line and cannot forge a second one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velora {

constexpr std::size_t kLogTextLimit = 200;  // bytes of outside text kept in one log line

// `text` escaped (\" \\ \xNN) and, past `limit` bytes, cut at a character boundary and followed by
// "...(N bytes)".
std::string EscapeForLog(std::string_view text, std::size_t limit = kLogTextLimit);

// The same inside double quotes; the marker goes after the closing quote.
std::string QuoteForLog(std::string_view text, std::size_t limit = kLogTextLimit);

}  // namespace velora
