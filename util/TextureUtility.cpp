/*
 * Resizes textures in place by cutting the target rows into ranges for worker threads, and builds
 * new textures from files, bytes, other textures or pixel filters. A resize checks its arguments,
 * takes the call lock, fills the shared state, marks it active, runs a row worker per range, waits
 * for all of them and hands the finished pixels back. The workers read that state without a lock,
 * so it must be complete before the first one starts. Filters read the source and write a separate
 * texture, ending with Apply. Screenshot tasks reuse the bilinear resize and need a host when
 * started through the async calls.
 */
#include "util/TextureUtility.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/AssetRef.h"
#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Screen.h"
#include "util/Util.h"

namespace velora {

namespace {

// The working state of the resize in progress (see the header for who reads what).
struct ResizeState {
    // Borrowed from the texture being resized, not owned; it is null between resizes.
    const Color* texColors = nullptr;
    std::vector<Color> newColors;
    int w = 0;   // source width
    int h = 0;   // source height; the bilinear workers clamp their second row and column to the image
    int w2 = 0;  // target width
    // Source pixels advanced per target pixel. Going from 4 to 8 gives 4 / 8 = 0.5 for point
    // sampling and (4 - 1) / 8 = 0.375 for bilinear.
    float ratioX = 0, ratioY = 0;
    int finishCount = 0;
    // Tells the row workers that the pointers and sizes above are usable. Resize sets it after
    // every other field and clears it before taking the result away.
    bool active = false;
};

ResizeState gState;
std::mutex gResizeCall;          // one resize at a time
// Null until the first resize. FinishRange can dereference it unchecked because a worker gets that
// far only with active set, and Resize makes the mutex before setting active.
std::mutex* gFinishMutex = nullptr;  // `mutex`: made on first use and kept
int gProcessorOverride = 0;
// May be empty or may return null; TaskHostOrLog handles both.
std::function<Component*()> gTaskHost;
std::function<void()> gScreenRenderer;

void FinishRange() {
    std::lock_guard lock(*gFinishMutex);
    ++gState.finishCount;
}

void CheckTargetSize(int newWidth, int newHeight) {
    if (newWidth < 1 || newHeight < 1 || newWidth > Texture::kMaxSize || newHeight > Texture::kMaxSize) {
        throw std::invalid_argument("TextureUtility: target size " + std::to_string(newWidth) + "x" +
                                    std::to_string(newHeight) + " is outside 1.." +
                                    std::to_string(Texture::kMaxSize));
    }
}

// Takes the same lock as the workers' increments; a plain read in the polling loop would be a data
// race.
int FinishedRanges() {
    std::lock_guard lock(*gFinishMutex);
    return gState.finishCount;
}

void Resize(Texture& texture, int newWidth, int newHeight, bool bilinear) {
    // Both checks throw before the lock is taken or the state touched, so a refused call leaves
    // the texture as it was.
    CheckTargetSize(newWidth, newHeight);
    if (!texture.IsReadable()) throw std::runtime_error("TextureUtility: texture '" + texture.Name() + "' is not readable");
    std::lock_guard call(gResizeCall);

    const std::span<const Color> source = texture.Pixels();
    ResizeState& s = gState;
    s.texColors = source.data();
    // Sized in full here, because several workers write into it by index and it must not
    // reallocate under them. The cast comes first so that the product is not computed in int.
    s.newColors.assign(static_cast<std::size_t>(newWidth) * newHeight, Color{});
    s.w = texture.Width();
    s.h = texture.Height();
    s.w2 = newWidth;
    if (bilinear) {
        // A one-pixel side gives 1 / infinity = 0: every target pixel samples the single column or row.
        s.ratioX = 1.0f / (static_cast<float>(newWidth) / static_cast<float>(texture.Width() - 1));
        s.ratioY = 1.0f / (static_cast<float>(newHeight) / static_cast<float>(texture.Height() - 1));
    } else {
        s.ratioX = static_cast<float>(texture.Width()) / static_cast<float>(newWidth);
        s.ratioY = static_cast<float>(texture.Height()) / static_cast<float>(newHeight);
    }
    // No more ranges than target rows, which keeps the slice below at 1 or more: 3 rows on 8
    // processors become 3 ranges of one row.
    const int cores = std::min(TextureUtility::ProcessorCount(), newHeight);
    s.finishCount = 0;
    if (gFinishMutex == nullptr) gFinishMutex = new std::mutex;  // kept for the process
    s.active = true;

    auto work = bilinear ? &TextureUtility::BilinearScale : &TextureUtility::PointScale;
    if (cores > 1) {
        // The division drops a remainder, and the last range picks it up. 10 rows on 4 cores give
        // a slice of 2: the threads get [0, 2), [2, 4) and [4, 6), and the calling thread does [6,
        // 10).
        const int slice = newHeight / cores;
        std::vector<std::thread> workers;
        workers.reserve(static_cast<std::size_t>(cores - 1));
        for (int i = 0; i < cores - 1; ++i) {
            workers.emplace_back(work, TextureUtility::ThreadData{slice * i, slice * (i + 1)});
        }
        work(TextureUtility::ThreadData{slice * (cores - 1), newHeight});
        while (FinishedRanges() < cores) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The ranges are all counted as done by now, but destroying a std::thread that is still
        // joinable would terminate the process.
        for (std::thread& t : workers) t.join();
    } else {
        work(TextureUtility::ThreadData{0, newHeight});
    }
    s.active = false;

    // The result leaves the shared state, and the borrowed source pointer is dropped, before the
    // texture changes size; the source pixels had to stay in place until the workers were done.
    std::vector<Color> result = std::move(s.newColors);
    s.newColors = {};
    s.texColors = nullptr;
    texture.Resize(newWidth, newHeight);
    texture.SetPixels(std::move(result));
    texture.Apply();
}

std::shared_ptr<Texture> NewTexture(int width, int height, TextureFormat format) {
    return AssetOwnership::Make<Texture>(width, height, format, false);
}

// Alpha is replaced by 1 and not clamped, so the kernel filters give opaque pixels whatever the
// weights did to alpha.
Color Clamp01(Color c) {
    return {std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f), 1.0f};
}

// The 3x3 kernel filters: interior pixels only, each result written one up-left of its centre. Rows
// are the outer loop for the cache's sake; every pixel is computed from the source alone, so the
// order cannot change a result.
std::shared_ptr<Texture> Convolve(const Texture& texture, const float (&k)[3][3], float scale) {
    // A separate target keeps neighbours unfiltered while later pixels still need them. With W =
    // 4, x runs from 1 to 2 and fills columns 0 and 1; the last two columns and rows get no
    // filtered value. A side shorter than 3 skips the loops altogether.
    auto out = TextureUtility::Copy(texture);
    const int W = texture.Width(), H = texture.Height();
    const Color* p = texture.Pixels().data();
    Color* q = out->MutablePixels().data();
    for (int y = 1; y <= H - 2; ++y) {
        const Color* below = p + static_cast<std::size_t>(y - 1) * W;
        const Color* row = below + W;
        const Color* above = row + W;
        Color* target = q + static_cast<std::size_t>(y - 1) * W - 1;
        for (int x = 1; x <= W - 2; ++x) {
            const Color sum = below[x - 1] * k[0][0] + below[x] * k[0][1] + below[x + 1] * k[0][2] +
                              row[x - 1] * k[1][0] + row[x] * k[1][1] + row[x + 1] * k[1][2] +
                              above[x - 1] * k[2][0] + above[x] * k[2][1] + above[x + 1] * k[2][2];
            target[x] = Clamp01(sum * scale);
        }
    }
    out->Apply();
    return out;
}

// Writes each target pixel from the source pixel at the same index, so nothing of the new
// texture's initial content remains. The result of f is stored as it comes, without clamping.
template <class F>
std::shared_ptr<Texture> MapPixels(const Texture& texture, F f) {
    auto out = TextureUtility::Copy(texture);
    const std::span<const Color> p = texture.Pixels();
    const std::span<Color> q = out->MutablePixels();
    for (std::size_t i = 0; i < p.size(); ++i) q[i] = f(p[i]);
    out->Apply();
    return out;
}

}  // namespace

int TextureUtility::ProcessorCount() {
    if (gProcessorOverride > 0) return gProcessorOverride;
    // hardware_concurrency returns 0 when the count is unknown, hence the floor of 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

// Negative counts are stored as 0, which selects the machine's own count.
void TextureUtility::SetProcessorCountForTests(int count) { gProcessorOverride = std::max(0, count); }

void TextureUtility::ScalePoint(Texture& texture, int newWidth, int newHeight) {
    Resize(texture, newWidth, newHeight, false);
}

void TextureUtility::ScaleBilinear(Texture& texture, int newWidth, int newHeight) {
    Resize(texture, newWidth, newHeight, true);
}

void TextureUtility::PointScale(ThreadData range) {
    ResizeState& s = gState;
    if (!s.active) return;
    Color* out = s.newColors.data();
    for (int y = range.start; y < range.end; ++y) {
        // Truncates to a source row first and multiplies by the width afterwards, so base is the
        // start of a row. Shrinking 4 rows to 3 gives ratioY 1.333; y = 2 lands on 2.667 and takes
        // source row 2.
        const int base = static_cast<int>(s.ratioY * static_cast<float>(y)) * s.w;
        for (int x = 0; x < s.w2; ++x) {
            const int index = static_cast<int>(static_cast<float>(base) + s.ratioX * static_cast<float>(x));
            out[static_cast<std::size_t>(y) * s.w2 + x] = s.texColors[index];
        }
    }
    // Reported after the last row is written, since Resize stops polling once the count reaches
    // the number of ranges.
    FinishRange();
}

void TextureUtility::BilinearScale(ThreadData range) {
    ResizeState& s = gState;
    if (!s.active) return;
    Color* out = s.newColors.data();
    for (int y = range.start; y < range.end; ++y) {
        // 3 source rows to 4 target rows give ratioY 2 / 4 = 0.5. Then y = 3 lands on 1.5: yf is
        // 1, the blend is between rows 1 and 2, and ty is 0.5.
        const int yf = static_cast<int>(std::floor(static_cast<float>(y) * s.ratioY));
        // The row and column after the sample are clamped to the image: a one-pixel side (and float
        // rounding at the far edge) would otherwise read past it.
        const Color* r1 = s.texColors + static_cast<std::size_t>(std::min(yf, s.h - 1)) * s.w;
        const Color* r2 = s.texColors + static_cast<std::size_t>(std::min(yf + 1, s.h - 1)) * s.w;
        const float ty = static_cast<float>(y) * s.ratioY - static_cast<float>(yf);
        for (int x = 0; x < s.w2; ++x) {
            const int xf = std::min(static_cast<int>(std::floor(static_cast<float>(x) * s.ratioX)), s.w - 1);
            const int xn = std::min(xf + 1, s.w - 1);
            const float tx = static_cast<float>(x) * s.ratioX - static_cast<float>(xf);
            // Blends along x within both rows, then along y between the two results.
            out[static_cast<std::size_t>(y) * s.w2 + x] = Color::LerpUnclamped(
                Color::LerpUnclamped(r1[xf], r1[xn], tx), Color::LerpUnclamped(r2[xf], r2[xn], tx), ty);
        }
    }
    FinishRange();
}

// Null also stands for a path that is not a regular file and for a failed read. A file that cannot
// be decoded is logged and still yields a texture, so a non-null result does not prove that the
// image was loaded.
std::shared_ptr<Texture> TextureUtility::LoadTexture(const std::string& filePath) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(filePath, ec)) return nullptr;
    const std::optional<Bytes> bytes = Util::GetFileBytes(filePath);
    if (!bytes) return nullptr;
    auto texture = NewTexture(2, 2, TextureFormat::RGBA32);
    std::string error;
    if (!texture->LoadImage(*bytes, false, &error)) Log::Warning("LoadTexture " + filePath + ": " + error);
    return texture;
}

std::shared_ptr<Texture> TextureUtility::TexLoadImage(const Texture& texture, std::span<const std::uint8_t> b,
                                                      TextureFormat format) {
    // The passed texture supplies nothing but the starting size. A failed decode is logged and the
    // new texture is returned all the same.
    auto out = NewTexture(texture.Width(), texture.Height(), format);
    std::string error;
    if (!out->LoadImage(b, false, &error)) Log::Warning("TexLoadImage: " + error);
    return out;
}

std::shared_ptr<Texture> TextureUtility::TexRawLoadImage(const Texture& texture, std::span<const std::uint8_t> b,
                                                         TextureFormat format, bool readable) {
    auto out = NewTexture(texture.Width(), texture.Height(), format);
    out->LoadRawTextureData(b);
    out->Apply(false, readable);
    return out;
}

std::shared_ptr<Texture> TextureUtility::TexByteLoadImage(const Texture& texture, std::span<const std::uint8_t> b,
                                                          TextureFormat format, bool readable) {
    auto out = NewTexture(texture.Width(), texture.Height(), format);
    // Each half is rounded down before multiplying: 64 x 64 gives 32 * 32 * 8 = 8192 bytes, 5 x 5
    // gives 2 * 2 * 8 = 32. The length must be checked before the subspan below, whose unsigned
    // offset would otherwise wrap.
    const std::int32_t length = (out->Width() / 2) * (out->Height() / 2) * 8;
    if (static_cast<std::size_t>(length) > b.size()) {
        throw std::invalid_argument("TexByteLoadImage: " + std::to_string(b.size()) + " bytes given, the last " +
                                    std::to_string(length) + " are needed");
    }
    out->LoadRawTextureData(b.subspan(b.size() - static_cast<std::size_t>(length)));
    out->Apply(false, readable);
    return out;
}

std::shared_ptr<Texture> TextureUtility::CopyCompress(const Texture& texture, TextureFormat format) {
    auto out = NewTexture(texture.Width(), texture.Height(), format);
    // Unlike Copy, this carries the pixels over, into the requested format instead of the
    // source's.
    out->SetPixels(texture.Pixels());
    out->Apply();
    return out;
}

// Takes over size and format but no pixels; callers write those themselves and then call Apply.
std::shared_ptr<Texture> TextureUtility::Copy(const Texture& texture) {
    return NewTexture(texture.Width(), texture.Height(), texture.Format());
}

std::shared_ptr<Texture> TextureUtility::SetSepia(const Texture& texture) {
    return MapPixels(texture, [](const Color& c) {
        // The weights add up to 1, so white gives g = 1 and the tint (1, 0.95, 0.82). Alpha passes
        // through here, while grayscale and negative set it to 1.
        const float g = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
        return Color{g, 0.95f * g, 0.82f * g, c.a};
    });
}

std::shared_ptr<Texture> TextureUtility::SetGrayscale(const Texture& texture) {
    return MapPixels(texture, [](const Color& c) {
        const float v = (c.r + c.g + c.b) / 3.0f;
        return Color{v, v, v, 1};
    });
}

std::shared_ptr<Texture> TextureUtility::SetNegative(const Texture& texture) {
    return MapPixels(texture, [](const Color& c) { return Color{1 - c.r, 1 - c.g, 1 - c.b, 1}; });
}

std::shared_ptr<Texture> TextureUtility::SetPixelate(const Texture& texture, int size) {
    if (size < 1) throw std::invalid_argument("SetPixelate: size must be at least 1, not " + std::to_string(size));
    auto out = Copy(texture);
    const int W = texture.Width(), H = texture.Height();
    const std::span<const Color> p = texture.Pixels();
    const std::span<Color> q = out->MutablePixels();
    for (int bx = 0; bx < W; bx += size) {
        for (int by = 0; by < H; by += size) {
            // Each block takes the colour at its middle, held inside the image for cut-off blocks.
            // With W = 10 and size 4, the block at bx = 8 would sample column 10, so it uses 9,
            // and the fill below covers 2 columns.
            const int sx = std::min(bx + size / 2, W - 1), sy = std::min(by + size / 2, H - 1);
            const Color sample = p[static_cast<std::size_t>(sy) * W + sx];
            for (int y = by; y < std::min(by + size, H); ++y) {
                std::fill_n(q.begin() + static_cast<std::ptrdiff_t>(y) * W + bx, std::min(size, W - bx), sample);
            }
        }
    }
    out->Apply();
    return out;
}

std::shared_ptr<Texture> TextureUtility::SetFoggy(const Texture& texture) {
    auto out = Copy(texture);
    const int W = texture.Width(), H = texture.Height();
    const std::span<const Color> p = texture.Pixels();
    const std::span<Color> q = out->MutablePixels();
    // Seeded once and shared by all calls without a lock, so this filter belongs on one thread.
    static std::minstd_rand random{std::random_device{}()};
    std::uniform_int_distribution<int> draw(0, 123455);
    // Rows outer, as everywhere: the offsets are drawn at random per pixel, so the order is not seen.
    for (int y = 1; y <= H - 2; ++y) {
        for (int x = 1; x <= W - 2; ++x) {
            // One offset from 0 to 18 serves both axes, so the sample lies on the diagonal and
            // stops at the last row and column. The one-pixel border is left unwritten.
            const int k = draw(random) % 19;
            q[static_cast<std::size_t>(y) * W + x] =
                p[static_cast<std::size_t>(std::min(y + k, H - 1)) * W + std::min(x + k, W - 1)];
        }
    }
    out->Apply();
    return out;
}

std::shared_ptr<Texture> TextureUtility::SetSoft(const Texture& texture) {
    // The weights add up to 16 and the scale is 1 / 16, so an evenly coloured area keeps its
    // colour.
    static constexpr float kSoft[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
    return Convolve(texture, kSoft, 0.0625f);
}

std::shared_ptr<Texture> TextureUtility::SetSharp(const Texture& texture) {
    // 9 - 8 = 1, so even areas stay as they are while differences from the neighbours grow;
    // Clamp01 cuts what leaves 0..1.
    static constexpr float kSharp[3][3] = {{-1, -1, -1}, {-1, 9, -1}, {-1, -1, -1}};
    return Convolve(texture, kSharp, 1.0f);
}

std::shared_ptr<Texture> TextureUtility::SetRelief(const Texture& texture) {
    auto out = Copy(texture);
    const int W = texture.Width(), H = texture.Height();
    const std::span<const Color> p = texture.Pixels();
    const std::span<Color> q = out->MutablePixels();
    for (int y = 0; y <= H - 2; ++y) {
        for (int x = 0; x <= W - 2; ++x) {
            // Compares a pixel with its diagonal neighbour: equal colours give 0.5, and 0.2
            // against 0.9 gives |-0.2| = 0.2. The last row and column have no such neighbour and
            // are not written.
            const Color a = p[static_cast<std::size_t>(y) * W + x];
            const Color b = p[static_cast<std::size_t>(y + 1) * W + x + 1];
            q[static_cast<std::size_t>(y) * W + x] = Color{std::min(1.0f, std::abs(a.r - b.r + 0.5f)),
                                                           std::min(1.0f, std::abs(a.g - b.g + 0.5f)),
                                                           std::min(1.0f, std::abs(a.b - b.b + 0.5f)), 1.0f};
        }
    }
    out->Apply();
    return out;
}

Task TextureUtility::SaveScreenShot(std::string path, Vec2 size) {
    co_await SaveScreenShot(std::move(path),
                            Rect{0, 0, static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())},
                            size);
}

Task TextureUtility::SaveScreenShot(std::string path, Rect rect, Vec2 size) {
    // Parameters are taken by value because the coroutine outlives the caller's arguments across
    // this wait.
    co_await EndOfFrame();
    if (gScreenRenderer) gScreenRenderer();
    // The casts drop fractions: a width of 99.7 makes a 99-pixel texture.
    Texture shot(static_cast<int>(rect.width), static_cast<int>(rect.height), TextureFormat::RGB24, false);
    shot.ReadPixels(rect, 0, 0);
    shot.Apply();
    // A size with a single zero side still goes to the resize, whose size check throws.
    if (size.x != 0 || size.y != 0) ScaleBilinear(shot, static_cast<int>(size.x), static_cast<int>(size.y));
    const Bytes jpeg = shot.EncodeToJPG(100);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    // Closing flushes the buffer, so the test below also catches late write errors as well as a
    // failed open.
    file.close();
    if (!file) Log::Error("SaveScreenShot: cannot write " + path);
}

void TextureUtility::SetTaskHost(std::function<Component*()> host) { gTaskHost = std::move(host); }
void TextureUtility::SetScreenRenderer(std::function<void()> render) { gScreenRenderer = std::move(render); }

namespace {
Component* TaskHostOrLog() {
    // The host is looked up on every call, so one that appears or goes away later is noticed.
    Component* host = gTaskHost ? gTaskHost() : nullptr;
    if (host == nullptr) Log::Error("SaveScreenShotAsync: no web request manager to run the screenshot on");
    return host;
}
}  // namespace

TaskHandle TextureUtility::SaveScreenShotAsync(std::string path, Vec2 size) {
    Component* host = TaskHostOrLog();
    return host ? host->StartTask(SaveScreenShot(std::move(path), size)) : TaskHandle{};
}

TaskHandle TextureUtility::SaveScreenShotAsync(std::string path, Rect rect, Vec2 size) {
    Component* host = TaskHostOrLog();
    return host ? host->StartTask(SaveScreenShot(std::move(path), rect, size)) : TaskHandle{};
}

}  // namespace velora
