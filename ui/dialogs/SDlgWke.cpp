#include "SDlgWke.h"

namespace ui {

SDlgWke::SDlgWke(int mode, const QString& productName, const QString& appServiceBase, QWidget* owner)
    : SDlgBase(QStringLiteral("LAYOUT:XML_SUCCESS"), owner), mode_(mode), productName_(productName),
      appServiceBase_(appServiceBase)
{
    // Placeholder body until the web view lands.
}

}  // namespace ui
