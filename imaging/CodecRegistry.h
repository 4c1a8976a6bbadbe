#pragma once
// Which of our own codecs handles a file or an output format. Files are matched by content
// signature first, then by lower-case extension; everything not registered goes to
// ImageMagick. Codecs are created per use, so each converter has its own instances.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ImageCodec.h"

namespace quill {

// Bytes expected at a fixed offset of the file.
struct Signature {
    size_t offset = 0;
    std::string bytes;
    bool Matches(const uint8_t* data, size_t size) const;
};

class CodecRegistry {
public:
    using DecoderFactory = std::function<std::unique_ptr<IImageDecoder>()>;
    using UnwrapperFactory = std::function<std::unique_ptr<IImageUnwrapper>()>;
    using EncoderFactory = std::function<std::unique_ptr<IImageEncoder>()>;

    // The registry of the module with every built-in codec (see BuiltinCodecs.cpp).
    static const CodecRegistry& Builtin();

    // `confirmByProbe`: a signature shared with other coders (a lossless JPEG's "FF D8") matches
    // only when the decoder's Probe accepts the content too.
    void AddDecoder(std::string name, std::vector<std::string> extensions, std::vector<Signature> signatures,
                    DecoderFactory factory, bool confirmByProbe = false);
    void AddUnwrapper(std::string name, std::vector<std::string> extensions, std::vector<Signature> signatures,
                      UnwrapperFactory factory);
    // formatName is an upper-case output format name, e.g. "PDF".
    void AddEncoder(std::string formatName, EncoderFactory factory);

    struct Match {
        std::string name;                        // codec name for messages
        std::unique_ptr<IImageDecoder> decoder;  // exactly one of these two is set
        std::unique_ptr<IImageUnwrapper> unwrapper;
        // Neither set, but the extension names a decoder whose Probe refused the content: why.
        std::string probeError;
        explicit operator bool() const { return decoder || unwrapper; }
    };
    // By signature, then by extension (an extension match must also pass the decoder's Probe;
    // when it does not, the match carries only the codec name and the probe's error).
    Match FindReader(const uint8_t* data, size_t size, std::string_view extension) const;
    std::unique_ptr<IImageEncoder> FindEncoder(std::string_view formatName) const;
    bool HasEncoder(std::string_view formatName) const;

private:
    template <class Factory> struct Entry {
        std::string name;
        std::vector<std::string> extensions;
        std::vector<Signature> signatures;
        Factory factory;
        bool confirmByProbe = false;
        bool MatchesContent(const uint8_t* data, size_t size) const;
        bool MatchesExtension(std::string_view extension) const;
    };

    std::vector<Entry<DecoderFactory>> decoders_;
    std::vector<Entry<UnwrapperFactory>> unwrappers_;
    std::vector<std::pair<std::string, EncoderFactory>> encoders_;
};

// Fills `registry` with the module's own codecs; the one place where a codec is registered.
void RegisterBuiltinCodecs(CodecRegistry& registry);

}  // namespace quill
