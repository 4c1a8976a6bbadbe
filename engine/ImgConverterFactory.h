#pragma once
// Where conversion and analysis tasks get their converters: the imaging module by default,
// a recording stand-in in tests.
#include "CImgParam.h"
#include "QuillImageConvert.h"

#include <QString>

#include <memory>
#include <optional>

namespace engine {

class IImgConverterFactory {
public:
    virtual ~IImgConverterFactory() = default;
    virtual IImgConvert* Create() = 0;
    virtual void Release(IImgConvert* converter) = 0;
    // Once per process, before the first converter: the module works with files in `moduleImageFolder`.
    virtual void Start(const QString& moduleImageFolder) { }
    // A batch has ended: release what it left behind.
    virtual void BatchFinished() { }
    // What `converter`, one of this factory's, keeps of the source's metadata (a
    // QuillMetadataMode); false on failure. Only the factory knows what its converters are.
    virtual bool SetMetadataMode(IImgConvert& converter, int mode) = 0;
    // The mark `converter` draws over what it writes; false on failure (and from factories
    // whose converters cannot draw one).
    virtual bool SetWatermark(IImgConvert& converter, const WatermarkChoice& mark) { return false; }
    // Why `converter`'s last call failed, as the module's reason code with its values; empty
    // when the converter gives none.
    virtual QString LastErrorReason(IImgConvert&) { return {}; }
    // The bytes `converter`'s next write would make, estimated without writing; none on failure
    // and from factories whose converters cannot tell.
    virtual std::optional<qint64> EstimateBytes(IImgConvert&) { return std::nullopt; }
};

// A converter that goes back to its factory when its owner lets it go.
struct ConverterRelease {
    IImgConverterFactory* factory;
    void operator()(IImgConvert* converter) const { factory->Release(converter); }
};
using ConverterPtr = std::unique_ptr<IImgConvert, ConverterRelease>;

// Null when the factory has no converter to give.
[[nodiscard]] inline ConverterPtr AcquireConverter(IImgConverterFactory& factory)
{
    return ConverterPtr(factory.Create(), ConverterRelease{&factory});
}

// The imaging module: OnInitMagick, CrceateImgConvert / ReleaseImgConvert, OnOverMagick. It is
// the one owner of the module's "magick-" temporary files, deleted at start and after each batch.
IImgConverterFactory& ModuleConverterFactory();

}  // namespace engine
