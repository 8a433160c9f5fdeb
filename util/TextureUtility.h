// Image operations on textures in memory: resizes split over worker threads by rows, textures made from
// files and bytes, copies, eight pixel filters and JPEG screenshots of the screen buffer.
//
// A resize keeps its working state in the class for the length of the call, because the row workers
// (PointScale, BilinearScale) are public and read it; calls are serialised so two resizes never share
// it. Workers only read the source and write disjoint target rows; the finish counter is the one shared
// write and sits under the lock. Everything else runs on the main loop.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/Math.h"
#include "engine/Task.h"
#include "engine/Texture.h"

namespace velora {

class Component;

class TextureUtility {
public:
    // One row range of a resize: target rows [start, end).
    struct ThreadData {
        int start = 0;
        int end = 0;
    };

    // Resize in place. Throws std::invalid_argument for a target side below 1 or above the texture
    // limit, std::runtime_error for a texture that cannot be read.
    static void ScalePoint(Texture& texture, int newWidth, int newHeight);
    static void ScaleBilinear(Texture& texture, int newWidth, int newHeight);
    // The row workers of the running resize; outside a resize they do nothing.
    static void PointScale(ThreadData range);
    static void BilinearScale(ThreadData range);

    // nullptr when the file does not exist.
    static std::shared_ptr<Texture> LoadTexture(const std::string& filePath);
    static std::shared_ptr<Texture> TexLoadImage(const Texture& texture, std::span<const std::uint8_t> b,
                                                 TextureFormat format);
    static std::shared_ptr<Texture> TexRawLoadImage(const Texture& texture, std::span<const std::uint8_t> b,
                                                    TextureFormat format, bool readable);
    // Uses the last (width / 2) * (height / 2) * 8 bytes of b; throws std::invalid_argument when b is shorter.
    static std::shared_ptr<Texture> TexByteLoadImage(const Texture& texture, std::span<const std::uint8_t> b,
                                                     TextureFormat format, bool readable);
    static std::shared_ptr<Texture> CopyCompress(const Texture& texture, TextureFormat format);
    static std::shared_ptr<Texture> Copy(const Texture& texture);

    // Filters: a new texture made with Copy; the source is never changed.
    static std::shared_ptr<Texture> SetSepia(const Texture& texture);
    static std::shared_ptr<Texture> SetGrayscale(const Texture& texture);
    static std::shared_ptr<Texture> SetPixelate(const Texture& texture, int size);  // size >= 1
    static std::shared_ptr<Texture> SetNegative(const Texture& texture);
    static std::shared_ptr<Texture> SetFoggy(const Texture& texture);
    static std::shared_ptr<Texture> SetSoft(const Texture& texture);
    static std::shared_ptr<Texture> SetSharp(const Texture& texture);
    static std::shared_ptr<Texture> SetRelief(const Texture& texture);

    // Screenshot tasks: wait for the end of the frame, copy the screen rectangle (pixels, origin at the
    // lower-left), resize bilinearly to `size` unless it is (0, 0), write a quality-100 JPEG to path.
    static Task SaveScreenShot(std::string path, Vec2 size);
    static Task SaveScreenShot(std::string path, Rect rect, Vec2 size);
    // The same tasks started on the component that hosts them (the web request manager); an empty
    // handle, logged, when there is none.
    static TaskHandle SaveScreenShotAsync(std::string path, Vec2 size);
    static TaskHandle SaveScreenShotAsync(std::string path, Rect rect, Vec2 size);

    // Start-up wiring: the component that hosts the screenshot tasks, and what draws the screen buffer
    // before it is read (headless runs draw nothing until asked).
    static void SetTaskHost(std::function<Component*()> host);
    static void SetScreenRenderer(std::function<void()> render);

    // The processor count a resize splits by (the machine's unless set; 0 restores it). Tests.
    static void SetProcessorCountForTests(int count);
    static int ProcessorCount();
};

}  // namespace velora
