#pragma once
// Where conversion and analysis tasks get their converters: the imaging module by default,
// a recording stand-in in tests.
#include "QuillImageConvert.h"

namespace engine {

class IImgConverterFactory {
public:
    virtual ~IImgConverterFactory() = default;
    virtual IImgConvert* Create() = 0;
    virtual void Release(IImgConvert* converter) = 0;
    // A batch has ended: release what it left behind.
    virtual void BatchFinished() {}
};

// The imaging module's CrceateImgConvert / ReleaseImgConvert.
IImgConverterFactory& ModuleConverterFactory();

}  // namespace engine
