#include "CheckUpdate.h"

namespace ui {

bool CheckUpdate(QWidget*, const QString&, bool)
{
    return false;  // the updater is not built yet
}

}  // namespace ui
