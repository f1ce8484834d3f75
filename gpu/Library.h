// The kernel library: compute functions registered by name, and the pipelines made from them.
//
// A kernel's CPU entry runs one whole threadgroup: it is handed the pass's
// bindings, the threadgroup's position in the grid of threadgroups and the
// threadgroup's shape, and loops over the threads of that group itself (so the
// compiler can vectorise the per-thread body). Threads whose position lies
// outside the intended grid run too; kernels must leave them alone.
#pragma once

#include "gpu/Buffer.h"
#include "gpu/Texture.h"
#include "gpu/Types.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace orbelle::gpu {

inline constexpr std::size_t maxBindings = 31;

// What a pass binds, as seen by the kernel while it runs.
class PassArguments {
public:
    // `device` address space: the live bytes of the buffer at index i (reads and writes).
    void* deviceBuffer(std::size_t i) const { return i < maxBindings && buffers[i] ? buffers[i]->contents() : nullptr; }
    // `constant` address space: the buffer's bytes as they were when the pass was
    // encoded. Only small buffers (at most maxConstantBufferLength bytes) that no pass
    // writes are captured; for any other this is the live storage.
    const void* constantBuffer(std::size_t i) const {
        if (i >= maxBindings)
            return nullptr;
        if (captured[i])
            return captured[i]->data();
        return buffers[i] ? buffers[i]->contents() : nullptr;
    }
    std::size_t bufferLength(std::size_t i) const { return i < maxBindings && buffers[i] ? buffers[i]->length() : 0; }
    Texture* texture(std::size_t i) const { return i < maxBindings ? textures[i].get() : nullptr; }

    static constexpr std::size_t maxConstantBufferLength = 4096;

    // Filled by the compute encoder.
    std::array<BufferRef, maxBindings> buffers{};
    std::array<std::shared_ptr<std::vector<std::byte>>, maxBindings> captured{};
    std::array<TextureRef, maxBindings> textures{};
};

// One threadgroup of a dispatch.
struct ThreadgroupContext {
    const PassArguments* arguments;
    Size threadgroupPosition;   // in threadgroups
    Size threadsPerThreadgroup;  // the group's shape in threads
};

using KernelEntry = void (*)(const ThreadgroupContext& context);

// Registers a kernel under its name; returns true so it can initialise a static.
bool registerKernel(const char* name, KernelEntry entry);

class Function {
public:
    Function(std::string name, KernelEntry entry) : name_(std::move(name)), entry_(entry) {}
    const std::string& name() const { return name_; }
    KernelEntry entry() const { return entry_; }

private:
    std::string name_;
    KernelEntry entry_;
};

using FunctionRef = std::shared_ptr<Function>;

// The default library: every registered kernel.
class Library {
public:
    // The function of that name, or null when none is registered.
    FunctionRef newFunctionWithName(const std::string& name) const;
    std::vector<std::string> functionNames() const;
};

using LibraryRef = std::shared_ptr<Library>;

class ComputePipelineState {
public:
    explicit ComputePipelineState(FunctionRef function) : function_(std::move(function)) {}
    std::uint64_t maxTotalThreadsPerThreadgroup() const { return 1024; }
    std::uint64_t threadExecutionWidth() const { return 32; }
    const Function& function() const { return *function_; }

private:
    FunctionRef function_;
};

using ComputePipelineStateRef = std::shared_ptr<ComputePipelineState>;

}  // namespace orbelle::gpu
