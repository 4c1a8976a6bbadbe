#pragma once
// The image configuration file ("config_img.ini", section "IMGPARAM") and the settings it holds.
#include "CFileIni.h"
#include "CImgParam.h"

namespace engine {

class CIConfigFile : public shell::CFileIni {
public:
    static constexpr const char* kSection = "IMGPARAM";

    CIConfigFile() = default;
    ~CIConfigFile() override = default;

    // Reads every key over the record's current values, then accepts the format only when it
    // names an output format (else JPG).
    void LoadFromIni();
    // Writes every key; does nothing without a bound file. True when every write succeeded.
    bool SaveToIni();

    CImgParam GetParam() const { return param_; }
    void SetParam(const CImgParam& param) { param_ = param; }

private:
    CImgParam param_;
};

}  // namespace engine
