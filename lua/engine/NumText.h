// A float as the value types' __tostring writes it (Vec2, Color, ...): "%g", so 0.5 and 100 stay short.
#pragma once

#include <cstdio>
#include <string>

namespace velora {

inline std::string NumText(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

}  // namespace velora
