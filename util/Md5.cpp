/*
 * Computes MD5 digests through the functions that Evp() supplies. Each digest starts with NewMd5,
 * takes its input through DigestUpdate and ends in Finish, which turns the result into hex. Owning
 * wrappers release the context and the file descriptor, also when an error is thrown.
 */
#include "util/Md5.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/CryptoLibrary.h"

namespace velora {

namespace {

struct CtxDeleter {
    void operator()(EVP_MD_CTX* c) const { Evp().MD_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_MD_CTX, CtxDeleter>;

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The high nibble comes first: byte 0x3A becomes 3a, and MD5's 16 bytes give 32 digits.
std::string ToHex(const unsigned char* d, unsigned n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s(n * 2, '0');
    for (unsigned i = 0; i < n; ++i) {
        s[2 * i] = kDigits[d[i] >> 4];
        s[2 * i + 1] = kDigits[d[i] & 0x0F];
    }
    return s;
}

Ctx NewMd5() {
    Ctx ctx(Evp().MD_CTX_new());
    if (!ctx || Evp().DigestInit_ex(ctx.get(), Evp().md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest unavailable");
    return ctx;
}

// Ends the digest: the context takes no further data after this.
std::string Finish(EVP_MD_CTX* ctx) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    if (Evp().DigestFinal_ex(ctx, d, &n) != 1) throw std::runtime_error("MD5 digest failed");
    return ToHex(d, n);
}

[[noreturn]] void FailFile(const std::string& path, int err) {
    throw std::runtime_error(path + ": " + std::strerror(err));
}

}  // namespace

std::string Md5::Hex(std::span<const std::uint8_t> bytes) {
    Ctx ctx = NewMd5();
    if (Evp().DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1) throw std::runtime_error("MD5 digest failed");
    return Finish(ctx.get());
}

std::string Md5::Hex(std::string_view bytes) {
    return Hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string Md5::HexOfFile(const std::string& path) {
    Fd f;
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f.fd < 0) FailFile(path, errno);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) FailFile(path, errno);
    ::posix_fadvise(f.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    // Small files (most of a content tree) get a buffer their size; large ones stream in big chunks.
    std::size_t chunk = kChunkBytes;
    // st_size is used only for regular files and just picks the buffer size. The loop runs until
    // read returns 0, so a file that grows meanwhile is still hashed to the end it then has. An
    // empty file gets a one-byte buffer, which keeps the read request above zero length.
    if (S_ISREG(st.st_mode) && st.st_size >= 0 && static_cast<std::uint64_t>(st.st_size) < chunk)
        chunk = static_cast<std::size_t>(st.st_size) + 1;  // +1 sees the end in one read
    std::unique_ptr<unsigned char[]> buf(new unsigned char[chunk]);

    Ctx ctx = NewMd5();
    while (true) {
        const ssize_t r = ::read(f.fd, buf.get(), chunk);
        if (r < 0) {
            // A signal interrupted the read before it delivered data; nothing was consumed, so the
            // same read is repeated.
            if (errno == EINTR) continue;
            FailFile(path, errno);
        }
        if (r == 0) break;
        if (Evp().DigestUpdate(ctx.get(), buf.get(), static_cast<std::size_t>(r)) != 1)
            throw std::runtime_error("MD5 digest failed");
    }
    return Finish(ctx.get());
}

}  // namespace velora
