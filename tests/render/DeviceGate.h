// Holds the device's worker in a pass until released, so that the passes committed
// meanwhile are certainly still pending: what they read must not depend on timing.
#pragma once

#include "render/MetalKernel.h"
#include "render/kernels/prelude.h"

#include <atomic>
#include <thread>

namespace orbelle::test {

inline std::atomic<bool> gateOpen{true};

}  // namespace orbelle::test

ORBELLE_KERNEL(test_gate) {
    if (gid.x == 0)
        while (!::orbelle::test::gateOpen.load())
            std::this_thread::yield();
}

namespace orbelle::test {

class DeviceGate {
public:
    DeviceGate() {
        static const render::MetalKernel gate("test_gate");
        gateOpen = false;
        auto commandBuffer = gpu::Device::systemDefault()->newCommandQueue()->commandBuffer();
        gate.encode(commandBuffer, {}, {}, gpu::Size{1, 1, 1});
        commandBuffer->commit();
    }
    ~DeviceGate() { open(); }
    void open() { gateOpen = true; }
};

}  // namespace orbelle::test
