#include "ImgConverterFactory.h"

namespace engine {

namespace {

class ModuleFactory : public IImgConverterFactory {
public:
    IImgConvert* Create() override { return CrceateImgConvert(); }
    void Release(IImgConvert* converter) override { ReleaseImgConvert(converter); }
    void BatchFinished() override { OnOverMagick(); }
};

}  // namespace

IImgConverterFactory& ModuleConverterFactory()
{
    static ModuleFactory factory;
    return factory;
}

}  // namespace engine
