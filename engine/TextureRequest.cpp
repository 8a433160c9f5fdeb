/*
 * Turns a finished HTTP or file answer into a texture: OnResponse decodes the bytes, names the
 * result after the URL and sets texture_ last, so a picture that fails to decode is not exposed.
 */
#include "engine/TextureRequest.h"

#include "engine/AssetRef.h"
#include "engine/Texture.h"

namespace velora {

TextureRequest::TextureRequest(std::string url, bool nonReadable)
    : HttpRequest(std::move(url)), nonReadable_(nonReadable) {
    TreatAsFileRequest();
}

std::shared_ptr<TextureRequest> TextureRequest::GetTexture(std::string url, bool nonReadable) {
    return std::make_shared<TextureRequest>(std::move(url), nonReadable);
}

void TextureRequest::OnResponse() {
    if (Result() != HttpResult::Success) return;
    auto texture = AssetOwnership::Make<velora::Texture>(2, 2, TextureFormat::RGBA32, false);
    std::string error;
    if (!texture->LoadImage(Data(), nonReadable_, &error)) {
        Fail(HttpResult::DataProcessingError, "not a picture: " + error);
        return;
    }
    const std::string& url = Url();
    // Keeps what follows the last separator, then cuts the query or fragment: "pics/cat.png?v=2"
    // becomes "cat.png?v=2", then "cat.png".
    std::string name = url.substr(url.find_last_of("/\\!") == std::string::npos ? 0 : url.find_last_of("/\\!") + 1);
    const auto query = name.find_first_of("?#");
    if (query != std::string::npos) name.erase(query);
    texture->SetName(BundleAsset::StemOf(name));
    texture_ = std::move(texture);
}

}  // namespace velora
