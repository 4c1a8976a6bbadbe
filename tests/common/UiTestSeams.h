#pragma once
// Test doubles of the window program's seams (CUiRoot's UiSeams): whatever this machine's network
// does, the window sees the answer the test gives.
#include "CUiRoot.h"
#include "NetworkState.h"

namespace ui {

class FixedConnectivity : public IConnectivity {
public:
    explicit FixedConnectivity(Connectivity answer = Connectivity::Online)
        : answer(answer)
    {
    }
    Connectivity Current() const override
    {
        ++asked;
        return answer;
    }

    Connectivity answer;
    mutable int asked = 0;
};

// Seams with the given doubles; they must outlive the root.
inline UiSeams TestSeams(const IConnectivity& connectivity)
{
    UiSeams seams;
    seams.connectivity = &connectivity;
    return seams;
}

// Seams for tests that do not look at the network: always online.
inline UiSeams TestSeams()
{
    static const FixedConnectivity online;
    return TestSeams(online);
}

}  // namespace ui
