// A picture downloaded into a texture: an HTTP(S) URL or anything a file request reads (a path,
// file://, jar:file://...!/...). The bytes are decoded (PNG or JPEG) on the main loop when the answer
// arrives, just before the request completes; bytes that are not a picture complete it as a
// DataProcessingError with the decoder's reason.
#pragma once

#include <memory>
#include <string>

#include "engine/HttpRequest.h"

namespace velora {

class Texture;

class TextureRequest final : public HttpRequest {
public:
    // nonReadable: the texture keeps no pixels in memory after its upload (Apply).
    explicit TextureRequest(std::string url, bool nonReadable = false);
    static std::shared_ptr<TextureRequest> GetTexture(std::string url, bool nonReadable = false);

    // The picture once the request succeeded; nullptr before and after a failure.
    const std::shared_ptr<velora::Texture>& Texture() const { return texture_; }

protected:
    void OnResponse() override;

private:
    bool nonReadable_;
    std::shared_ptr<velora::Texture> texture_;
};

}  // namespace velora
