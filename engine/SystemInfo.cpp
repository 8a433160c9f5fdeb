#include "engine/SystemInfo.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>

#include "engine/Application.h"
#include "engine/CryptoLibrary.h"

namespace velora {

namespace {

constexpr std::string_view kIdKey = "velora device identifier v1:";

std::string Hex(const unsigned char* bytes, std::size_t n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

std::optional<std::string> FromMachineId() {
    std::string id = FirstLine("/etc/machine-id");
    if (id.empty()) id = FirstLine("/var/lib/dbus/machine-id");
    if (id.empty()) return std::nullopt;
    const std::string input = std::string(kIdKey) + id;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (Evp().Digest(input.data(), input.size(), digest.data(), &size, Evp().sha256(), nullptr) != 1 || size < 16)
        return std::nullopt;
    return Hex(digest.data(), 16);
}

std::string KeptRandomId() {
    const std::filesystem::path file = std::filesystem::path(Application::PersistentDataFolder()) / "device-id";
    std::string kept = FirstLine(file.string());
    if (kept.size() == 32) return kept;
    std::random_device rd;
    std::array<unsigned char, 16> bytes{};
    for (auto& b : bytes) b = static_cast<unsigned char>(rd());
    std::string id = Hex(bytes.data(), bytes.size());
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream(file) << id << "\n";
    return id;
}

std::mutex idMutex;
std::optional<std::string> cachedId;

std::mutex clipboardMutex;
std::string clipboard;

}  // namespace

const std::string& SystemInfo::DeviceUniqueIdentifier() {
    std::lock_guard lock(idMutex);
    if (!cachedId) {
        std::optional<std::string> id = FromMachineId();
        cachedId = id ? *id : KeptRandomId();
    }
    return *cachedId;
}

void SystemInfo::ResetForTests() {
    std::lock_guard lock(idMutex);
    cachedId.reset();
}

void Clipboard::SetText(std::string text) {
    std::lock_guard lock(clipboardMutex);
    clipboard = std::move(text);
}

std::string Clipboard::Text() {
    std::lock_guard lock(clipboardMutex);
    return clipboard;
}

}  // namespace velora
