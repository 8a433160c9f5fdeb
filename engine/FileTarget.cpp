#include "engine/FileTarget.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/ZipLibrary.h"

namespace velora {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "file:///a/b" or "file://localhost/a/b" -> "/a/b"; empty with *error for another host.
std::string PathOfFileUrl(std::string_view url, std::string* error) {
    std::string_view rest = url.substr(5);  // after "file:"
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !StartsWithNoCase(host, "localhost")) {
            *error = "file URL names another host: " + std::string(url);
            return {};
        }
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    if (rest.empty()) {
        *error = "file URL without a path: " + std::string(url);
        return {};
    }
    return PercentDecode(rest);
}

bool ReadPlainFile(const std::string& path, std::size_t maxBytes, std::string* bytes, std::string* error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        *error = "cannot read " + path + ": it is a folder";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) {
        *error = "cannot read " + path + ": not a regular file";
        return false;
    }
    if (static_cast<std::size_t>(size) > maxBytes) {
        *error = "cannot read " + path + ": larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    in.seekg(0);
    bytes->resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(bytes->data(), size)) {
        *error = "cannot read " + path + ": read failed";
        return false;
    }
    return true;
}

bool ReadArchiveEntry(const std::string& archivePath, const std::string& entry, std::size_t maxBytes,
                      std::string* bytes, std::string* error) {
    const ZipLibrary* z = ZipLibrary::Find(*error);
    if (z == nullptr) return false;
    int code = 0;
    std::unique_ptr<zip, decltype(ZipLibrary::discard)> archive(z->open(archivePath.c_str(), ZIP_RDONLY, &code),
                                                                 z->discard);
    if (!archive) {
        zip_error_t ze;
        z->error_init_with_code(&ze, code);
        *error = "cannot open archive " + archivePath + ": " + z->error_strerror(&ze);
        z->error_fini(&ze);
        return false;
    }
    zip_stat_t st;
    z->stat_init(&st);
    if (z->stat(archive.get(), entry.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        *error = "no entry " + entry + " in archive " + archivePath;
        return false;
    }
    if (st.size > maxBytes) {
        *error = "entry " + entry + " of " + archivePath + " is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    std::unique_ptr<zip_file_t, decltype(ZipLibrary::fclose)> file(z->fopen(archive.get(), entry.c_str(), 0), z->fclose);
    if (!file) {
        *error = "cannot open entry " + entry + " of " + archivePath + ": " + z->strerror(archive.get());
        return false;
    }
    bytes->resize(static_cast<std::size_t>(st.size));
    std::size_t got = 0;
    while (got < bytes->size()) {
        const zip_int64_t n = z->fread(file.get(), bytes->data() + got, bytes->size() - got);
        if (n <= 0) {
            *error = "damaged entry " + entry + " in archive " + archivePath;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = HexValue(text[i + 1]);
            const int lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

bool ReadFileTarget(std::string_view target, std::size_t maxBytes, std::string* bytes, std::string* error) {
    bytes->clear();
    if (target.empty()) {
        *error = "empty file path";
        return false;
    }
    if (StartsWithNoCase(target, "jar:")) {
        std::string_view inner = target.substr(4);
        const std::size_t bang = inner.find("!/");
        if (!StartsWithNoCase(inner, "file:") || bang == std::string_view::npos) {
            *error = "not a jar:file://<archive>!/<entry> URL: " + std::string(target);
            return false;
        }
        std::string archive = PathOfFileUrl(inner.substr(0, bang), error);
        if (archive.empty()) return false;
        std::string entry = PercentDecode(inner.substr(bang + 2));
        if (entry.empty()) {
            *error = "jar URL without an entry: " + std::string(target);
            return false;
        }
        return ReadArchiveEntry(archive, entry, maxBytes, bytes, error);
    }
    if (StartsWithNoCase(target, "file:")) {
        std::string path = PathOfFileUrl(target, error);
        if (path.empty()) return false;
        return ReadPlainFile(path, maxBytes, bytes, error);
    }
    return ReadPlainFile(std::string(target), maxBytes, bytes, error);
}

}  // namespace velora
