#pragma once
// A small set of bit flags.

namespace engine {

class CStateUtil {
public:
    virtual ~CStateUtil() = default;
    virtual void Set(int bits) { flags = bits; }
    virtual void Add(int bits) { flags |= bits; }
    virtual void Remove(int bits) { flags &= ~bits; }
    // True when every given bit is set.
    virtual bool Has(int bits) const { return (flags & bits) == bits; }

    int flags = 0;
};

}  // namespace engine
