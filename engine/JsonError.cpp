#include "engine/JsonError.h"

#include <algorithm>

#include <rapidjson/error/en.h>

namespace velora {

std::string JsonErrorText(std::string_view text, std::size_t offset, rapidjson::ParseErrorCode code) {
    return JsonErrorText(text, offset, std::string_view(rapidjson::GetParseError_En(code)));
}

std::string JsonErrorText(std::string_view text, std::size_t offset, std::string_view reason) {
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "not valid JSON at line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1) +
           " (byte " + std::to_string(offset) + "): " + std::string(reason);
}

}  // namespace velora
