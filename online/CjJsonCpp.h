#pragma once
// The program's JSON object: string, string-array, object and object-array members kept in four
// ordered maps, written as compact UTF-8 by jsoncpp (members in ascending byte order of their names).
#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace online {

class CjJsonCpp {
public:
    CjJsonCpp() = default;
    CjJsonCpp(const CjJsonCpp&) = default;
    CjJsonCpp& operator=(const CjJsonCpp&) = default;
    virtual ~CjJsonCpp() = default;

    // One line of UTF-8: no spaces, non-ASCII characters as they are.
    virtual std::string serialize() const;
    QString serializeWide() const;
    Json::Value toJsonValue() const;

    QString& strMember(const QString& key) { return strings_[key]; }
    void setStrMember(const QString& key, const QString& value) { strings_[key] = value; }
    QStringList& strArrayMember(const QString& key) { return stringArrays_[key]; }
    void setStrArrayMember(const QString& key, const QStringList& list) { stringArrays_[key] = list; }
    void appendStrArrayMember(const QString& key, const QString& value) { stringArrays_[key].append(value); }
    CjJsonCpp& objMember(const QString& key) { return objects_[key]; }
    void setObjMember(const QString& key, const CjJsonCpp& object) { objects_[key] = object; }
    void setObjArrayMember(const QString& key, const std::vector<CjJsonCpp>& list) { objectArrays_[key] = list; }
    void mergeStrMembers(const std::map<QString, QString>& pairs);

private:
    std::map<QString, CjJsonCpp> objects_;
    std::map<QString, QString> strings_;
    std::map<QString, QStringList> stringArrays_;
    std::map<QString, std::vector<CjJsonCpp>> objectArrays_;
};

// A usage event: the fixed members "window", "button" and "type" and the details in "ext_data".
class CCodeData : public CjJsonCpp {
public:
    std::string serialize() const override;

    void setWindow(const QString& text) { setStrMember(QStringLiteral("window"), text); }
    void setButton(const QString& text) { setStrMember(QStringLiteral("button"), text); }
    void setType(const QString& text) { setStrMember(QStringLiteral("type"), text); }

    void setExtStr(const QString& key, const QString& value) { ext_data.setStrMember(key, value); }
    void setExtStrArray(const QString& key, const QStringList& list) { ext_data.setStrArrayMember(key, list); }
    void setExtObj(const QString& key, const CjJsonCpp& object) { ext_data.setObjMember(key, object); }
    void setExtObjArray(const QString& key, const std::vector<CjJsonCpp>& list)
    {
        ext_data.setObjArrayMember(key, list);
    }

    CjJsonCpp ext_data;
};

}  // namespace online
