#pragma once
// A vector in insertion order with an index from key to position, kept consistent.
#include <QString>
#include <map>
#include <stdexcept>
#include <vector>

namespace engine {

// Raised by KvVector::Get for a key that is not present.
class KvVectorError : public std::runtime_error {
public:
    KvVectorError()
        : std::runtime_error("call KvVector<KEY, VALUE>::Get(KEY key): key not found")
        , text(QStringLiteral("call KvVector<KEY, VALUE>::Get(KEY key):\n在数组中找不到对应的key"))
    {
    }
    QString text;
};

template <typename Key, typename Value> class KvVector {
public:
    // Replaces the value of an existing key in place, else appends it.
    void Set(const Key& key, const Value& value)
    {
        auto it = index_.find(key);
        if (it != index_.end()) {
            values_[it->second] = value;
            return;
        }
        values_.push_back(value);
        index_[key] = values_.size() - 1;
    }

    int IndexOf(const Key& key) const
    {
        auto it = index_.find(key);
        return it == index_.end() ? -1 : int(it->second);
    }

    const Value& Get(const Key& key) const
    {
        auto it = index_.find(key);
        if (it == index_.end())
            throw KvVectorError();
        return values_[it->second];
    }

    // Erases the element, every key pointing at it, and closes the gap in the index.
    void RemoveAt(size_t position)
    {
        if (position >= values_.size())
            return;
        values_.erase(values_.begin() + std::ptrdiff_t(position));
        for (auto it = index_.begin(); it != index_.end();) {
            if (it->second == position) {
                it = index_.erase(it);
                continue;
            }
            if (it->second > position)
                --it->second;
            ++it;
        }
    }

    bool Remove(const Key& key)
    {
        const int position = IndexOf(key);
        if (position < 0)
            return false;
        RemoveAt(size_t(position));
        return true;
    }

    void Clear()
    {
        values_.clear();
        index_.clear();
    }

    size_t Size() const { return values_.size(); }
    bool Empty() const { return values_.empty(); }
    const Value& At(size_t position) const { return values_.at(position); }
    const std::vector<Value>& Values() const { return values_; }

private:
    std::vector<Value> values_;
    std::map<Key, size_t> index_;
};

}  // namespace engine
