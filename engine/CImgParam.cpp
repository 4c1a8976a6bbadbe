#include "CImgParam.h"

#include "CDpiChoice.h"
#include "SysPath.h"

#include <thread>

namespace engine {

CImgParam::CImgParam()
    : dpiText(NoDpiAdjustmentText()),
      dir(shell::GetSpecialFolder(shell::SpecialFolder::Desktop)),
      threadCount(DefaultThreadCount())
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
    if (!createSubFolder || bare)
        return dir;
    QString out = dir;
    if (!out.endsWith(u'/'))
        out += u'/';
    return out + QLatin1String(kSubFolderName);
}

}  // namespace engine
