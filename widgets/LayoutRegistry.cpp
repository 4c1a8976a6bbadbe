#include "LayoutRegistry.h"

#include <QHash>
#include <QWidget>

namespace widgets {

namespace {

QHash<QString, LayoutRegistry::Builder>& Builders()
{
    static QHash<QString, LayoutRegistry::Builder> builders;
    return builders;
}

}  // namespace

void LayoutRegistry::Register(const QString& name, Builder builder)
{
    Builders().insert(name, std::move(builder));
}

bool LayoutRegistry::Has(const QString& name)
{
    return Builders().contains(name);
}

bool LayoutRegistry::Build(const QString& name, QWidget* host)
{
    const auto it = Builders().constFind(name);
    if (it == Builders().constEnd())
        return false;
    // A form renames its host after the form; the host keeps the name code finds it by.
    const QString hostName = host->objectName();
    (*it)(host);
    host->setObjectName(hostName);
    return true;
}

}  // namespace widgets
