#include "CImgParam.h"

#include "CDpiChoice.h"
#include "OutputPaths.h"
#include "SysPath.h"

#include <thread>

namespace engine {

CImgParam::CImgParam()
    : dpiText(NoDpiAdjustmentText())
    , dir(shell::GetSpecialFolder(shell::SpecialFolder::Desktop))
    , threadCount(DefaultThreadCount())
{
    // The Desktop comes with a trailing separator; the folder itself is what we keep.
    if (dir.size() > 1 && dir.endsWith(u'/'))
        dir.chop(1);
}

int CImgParam::DefaultThreadCount()
{
    return int(std::thread::hardware_concurrency() / 2);
}

QString CImgParam::OutputDir(bool bare) const
{
    return !createSubFolder || bare ? dir : OutputFolderIn(dir, true);
}

}  // namespace engine
