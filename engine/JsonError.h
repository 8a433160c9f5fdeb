// One wording for JSON that does not parse, wherever it comes from (settings, templates, atlases,
// catalogue files, content sources): "not valid JSON at line 3, column 7 (byte 41): <reason>". Lines
// and columns count from 1; columns count bytes, so a position inside UTF-8 text is still exact.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <rapidjson/error/error.h>

namespace velora {

// `offset` is the parser's byte offset into `text` (the whole text that was parsed).
std::string JsonErrorText(std::string_view text, std::size_t offset, rapidjson::ParseErrorCode code);
// The same with the reason in words (a depth-limited parse of outside text, see JsonInput.h).
std::string JsonErrorText(std::string_view text, std::size_t offset, std::string_view reason);

// The same for a document (or reader) that failed to parse `text`.
template <class Parsed>
std::string JsonErrorText(std::string_view text, const Parsed& parsed) {
    return JsonErrorText(text, parsed.GetErrorOffset(), parsed.GetParseError());
}

}  // namespace velora
