/*
 * Turns the four member maps into one jsoncpp value, recursing into nested objects, and writes it
 * unindented. CCodeData serializes a copy of itself with ext_data added as an object member.
 */
#include "CjJsonCpp.h"

#include <json/json.h>

namespace online {

namespace {
std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}
}  // namespace

void CjJsonCpp::mergeStrMembers(const std::map<QString, QString>& pairs)
{
    for (const auto& [key, value] : pairs)
        strings_[key] = value;
}

Json::Value CjJsonCpp::toJsonValue() const
{
    Json::Value value(Json::objectValue);
    // Maps are written in this order, so a name present in two maps keeps the later one: object
    // arrays over objects, over string arrays, over strings.
    for (const auto& [key, text] : strings_)
        value[Utf8(key)] = Utf8(text);
    for (const auto& [key, list] : stringArrays_) {
        Json::Value array(Json::arrayValue);
        for (const QString& text : list)
            array.append(Utf8(text));
        value[Utf8(key)] = array;
    }
    for (const auto& [key, object] : objects_)
        value[Utf8(key)] = object.toJsonValue();
    for (const auto& [key, list] : objectArrays_) {
        Json::Value array(Json::arrayValue);
        for (const CjJsonCpp& object : list)
            array.append(object.toJsonValue());
        value[Utf8(key)] = array;
    }
    return value;
}

std::string CjJsonCpp::serialize() const
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, toJsonValue());
}

QString CjJsonCpp::serializeWide() const
{
    return QString::fromUtf8(serialize());
}

std::string CCodeData::serialize() const
{
    // Works on a copy so serialize stays const; an "ext_data" object set directly is replaced.
    CjJsonCpp whole(*this);
    whole.setObjMember(QStringLiteral("ext_data"), ext_data);
    return whole.CjJsonCpp::serialize();
}

}  // namespace online
