/*
 * Owns at most one loaded shared library; opening another, moving one in or destroying the object
 * closes it first, after which addresses got from Symbol must not be used. Failures leave their
 * reason in error_.
 */
#include "platform/base/DynamicLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace plat {

DynamicLibrary::~DynamicLibrary() { Close(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool DynamicLibrary::Open(const std::string& absolutePath) {
    Close();
    error_.clear();
    // A name without a slash would make dlopen search the system's library folders.
    if (absolutePath.empty() || absolutePath[0] != '/') {
        error_ = "not an absolute path: \"" + absolutePath + "\"";
        return false;
    }
    dlerror();
    // RTLD_NOW makes unresolved functions fail here rather than at their first call.
    handle_ = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error_ = why ? why : "cannot open " + absolutePath;
        return false;
    }
    path_ = absolutePath;
    return true;
}

void DynamicLibrary::Close() {
    if (handle_) {
        dlclose(handle_);
        handle_ = nullptr;
    }
    path_.clear();
}

void* DynamicLibrary::Symbol(const char* name) {
    if (!handle_) {
        error_ = "no library is open";
        return nullptr;
    }
    // Clears any older error, so that the check after dlsym sees only its own; a null address
    // alone does not prove a failed lookup.
    dlerror();
    void* address = dlsym(handle_, name);
    if (const char* why = dlerror()) {
        error_ = why;
        return nullptr;
    }
    if (!address) {
        error_ = std::string("symbol ") + name + " has no address";
        return nullptr;
    }
    error_.clear();
    return address;
}

} // namespace plat
