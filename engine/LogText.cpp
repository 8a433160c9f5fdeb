#include "engine/LogText.h"

#include <cstdio>

namespace velora {
namespace {

// How many bytes of `text` to keep: at most `limit`, never ending inside a UTF-8 sequence.
std::size_t KeptBytes(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t kept = limit;
    while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80) --kept;
    return kept;
}

void AppendEscaped(std::string& out, std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
}

std::string CutMarker(std::string_view text, std::size_t kept) {
    return kept == text.size() ? std::string() : "...(" + std::to_string(text.size()) + " bytes)";
}

}  // namespace

std::string EscapeForLog(std::string_view text, std::size_t limit) {
    const std::size_t kept = KeptBytes(text, limit);
    std::string out;
    out.reserve(kept + 24);
    AppendEscaped(out, text.substr(0, kept));
    return out + CutMarker(text, kept);
}

std::string QuoteForLog(std::string_view text, std::size_t limit) {
    const std::size_t kept = KeptBytes(text, limit);
    std::string out = "\"";
    out.reserve(kept + 26);
    AppendEscaped(out, text.substr(0, kept));
    out += '"';
    return out + CutMarker(text, kept);
}

}  // namespace velora
