/*
 * Keeps decoders, unwrappers and encoders in registration order and picks one for a file or an
 * output format. FindReader makes four passes and returns the first hit: decoder signatures,
 * unwrapper signatures, decoder extensions, then unwrapper extensions. A hit calls the entry's
 * factory, so the caller owns a new codec. Builtin fills one shared registry through
 * RegisterBuiltinCodecs on first use.
 */
#include "CodecRegistry.h"

#include <algorithm>
#include <cstring>

namespace quill {

// Checking offset > size first keeps size - offset from wrapping, and an empty byte string never
// matches. Example: offset 40 with 4 bytes needs a file of at least 44 bytes.
bool Signature::Matches(const uint8_t* data, size_t size) const {
    if (bytes.empty() || offset > size || size - offset < bytes.size()) return false;
    return std::memcmp(data + offset, bytes.data(), bytes.size()) == 0;
}

template <class Factory> bool CodecRegistry::Entry<Factory>::MatchesContent(const uint8_t* data, size_t size) const {
    return std::any_of(signatures.begin(), signatures.end(), [&](const Signature& s) { return s.Matches(data, size); });
}

template <class Factory> bool CodecRegistry::Entry<Factory>::MatchesExtension(std::string_view extension) const {
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// A function-local static is built once, on the first call, in a thread-safe way and is only read
// afterwards.
const CodecRegistry& CodecRegistry::Builtin() {
    static const CodecRegistry registry = [] {
        CodecRegistry r;
        RegisterBuiltinCodecs(r);
        return r;
    }();
    return registry;
}

void CodecRegistry::AddDecoder(std::string name, std::vector<std::string> extensions, std::vector<Signature> signatures,
                               DecoderFactory factory, bool confirmByProbe) {
    decoders_.push_back({std::move(name), std::move(extensions), std::move(signatures), std::move(factory), confirmByProbe});
}

void CodecRegistry::AddUnwrapper(std::string name, std::vector<std::string> extensions, std::vector<Signature> signatures,
                                 UnwrapperFactory factory) {
    unwrappers_.push_back({std::move(name), std::move(extensions), std::move(signatures), std::move(factory)});
}

void CodecRegistry::AddEncoder(std::string formatName, EncoderFactory factory) {
    encoders_.emplace_back(std::move(formatName), std::move(factory));
}

CodecRegistry::Match CodecRegistry::FindReader(const uint8_t* data, size_t size, std::string_view extension) const {
    Match match;
    for (const auto& entry : decoders_) {
        if (!entry.MatchesContent(data, size)) continue;
        auto decoder = entry.factory();
        ProbeResult probe;
        std::string error;
        // A decoder without confirmByProbe is returned on its signature alone. With
        // confirmByProbe, a refusing Probe sends the search on to the next entry.
        if (!entry.confirmByProbe || decoder->Probe(data, size, probe, error))
            return {entry.name, std::move(decoder), nullptr, {}};
    }
    for (const auto& entry : unwrappers_) {
        if (!entry.MatchesContent(data, size)) continue;
        if (auto unwrapper = entry.factory(); unwrapper->Claims(data, size))
            return {entry.name, nullptr, std::move(unwrapper), {}};
    }
    for (const auto& entry : decoders_) {
        if (!entry.MatchesExtension(extension)) continue;
        auto decoder = entry.factory();
        ProbeResult probe;
        std::string error;
        if (decoder->Probe(data, size, probe, error)) return {entry.name, std::move(decoder), nullptr, {}};
        // A refusing Probe is remembered, and each later refusal overwrites it. A failed lookup
        // can then name the codec that matched the extension and say why it rejected the file.
        match.name = entry.name;
        match.probeError = error;
    }
    for (const auto& entry : unwrappers_) {
        if (!entry.MatchesExtension(extension)) continue;
        if (auto unwrapper = entry.factory(); unwrapper->Claims(data, size))
            return {entry.name, nullptr, std::move(unwrapper), {}};
    }
    // At most name and probeError are set here, so the match tests false.
    return match;
}

std::unique_ptr<IImageEncoder> CodecRegistry::FindEncoder(std::string_view formatName) const {
    // The first entry with exactly this name wins; the comparison is case-sensitive, and an
    // unknown name gives null.
    for (const auto& [name, factory] : encoders_) {
        if (name == formatName) return factory();
    }
    return nullptr;
}

bool CodecRegistry::HasEncoder(std::string_view formatName) const {
    return std::any_of(encoders_.begin(), encoders_.end(), [&](const auto& e) { return e.first == formatName; });
}

}  // namespace quill
