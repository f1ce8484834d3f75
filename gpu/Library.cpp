// The kernel registry behind the default library.
#include "gpu/Library.h"

#include <map>
#include <mutex>

namespace orbelle::gpu {

namespace {

// Kernels are kept by name in one process-wide map behind a mutex, and every Library object reads
// that same map, so a lookup finds whatever has been registered so far.
struct Registry {
    std::mutex mutex;
    std::map<std::string, KernelEntry> kernels;
};

Registry& registry() {
    static Registry* r = new Registry;  // kernels register during static initialisation
    return *r;
}

}  // namespace

bool registerKernel(const char* name, KernelEntry entry) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Registering a name again replaces its entry for later lookups; a Function already handed out
    // keeps the entry it copied.
    r.kernels[name] = entry;
    return true;
}

FunctionRef Library::newFunctionWithName(const std::string& name) const {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.kernels.find(name);
    if (it == r.kernels.end())
        return nullptr;
    return std::make_shared<Function>(name, it->second);
}

std::vector<std::string> Library::functionNames() const {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    // The map iterates in key order, so the names come out sorted.
    for (const auto& [name, entry] : r.kernels)
        names.push_back(name);
    return names;
}

}  // namespace orbelle::gpu
