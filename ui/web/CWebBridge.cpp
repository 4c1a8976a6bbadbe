/*
 * Keeps named functions in a map. call checks the trust callback first, then runs the function
 * bound to that name and returns its result.
 */
#include "CWebBridge.h"

#include "DebugOutput.h"

namespace ui {

CWebBridge::CWebBridge(std::function<bool()> trusted, QObject* parent)
    : QObject(parent)
    , trusted_(std::move(trusted))
{
}

void CWebBridge::Bind(const QString& name, Function function)
{
    functions_[name] = std::move(function);
}

QStringList CWebBridge::Names() const
{
    QStringList names;
    for (const auto& entry : functions_)
        names.append(entry.first);
    return names;
}

QVariant CWebBridge::call(const QString& name, const QVariantList& args)
{
    // Leaving the callback empty refuses every call, just as a false answer does. Both return a
    // null QVariant.
    if (!trusted_ || !trusted_()) {
        shell::DebugOutput(QStringLiteral("web page call '%1' refused: the page is not trusted\n").arg(name));
        return {};
    }
    const auto found = functions_.find(name);
    if (found == functions_.end())
        return {};
    return found->second(args);
}

}  // namespace ui
