// A shared library opened by its absolute path.
//
// The program loads its engine library from its own folder for every run and
// releases it at the end; the library search path is never consulted, so a
// name that is not an absolute path is refused.
#pragma once

#include <string>

namespace plat {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // Opens the library at an absolute path with every symbol resolved now
    // and none made visible to later libraries.  A library already open is
    // closed first.  False on failure; Error() says why.
    bool Open(const std::string& absolutePath);
    // Releases the library; nothing when none is open.
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }

    // The address of an exported symbol, or null (Error() says why).
    void* Symbol(const char* name);

    // Text of the last failure of Open or Symbol; empty after a success.
    const std::string& Error() const { return error_; }
    const std::string& Path() const { return path_; }

private:
    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
};

} // namespace plat
