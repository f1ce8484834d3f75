// Shared-storage buffers: owned zero-filled blocks, or wrapped memory of their owner.
#include "gpu/Buffer.h"

#include "gpu/Memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace orbelle::gpu {

Buffer::Buffer(std::size_t length) : length_(length), owned_(true) {
    pointer_ = detail::allocateZeroed(length);
    if (!pointer_)
        throw std::bad_alloc();
}

Buffer::Buffer(void* pointer, std::size_t length, Deallocator deallocator)
    : pointer_(pointer), length_(length), owned_(false), deallocator_(std::move(deallocator)) {}

Buffer::~Buffer() {
    if (owned_)
        std::free(pointer_);
    else if (deallocator_)
        deallocator_(pointer_, length_);
}

}  // namespace orbelle::gpu
