// A shared library held by name.  A name that is not an absolute path is
// looked for in the program's folder only.
#pragma once

#include "platform/base/DynamicLibrary.h"

#include <string>

namespace vesk {

class CLibrary {
public:
    explicit CLibrary(std::string name) : name_(std::move(name)) {}
    virtual ~CLibrary();
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;

    // Releases a loaded library; returns 0.
    virtual int Free();
    // Loads the library; 1 when it is loaded, else 0 (Error() says why).
    virtual int Load();

    bool IsLoaded() const { return module_.IsOpen(); }
    const std::string& Name() const { return name_; }
    // The absolute path the name resolves to.
    std::string Path() const;
    const std::string& Error() const { return error_; }

protected:
    void* Symbol(const char* name);

    std::string name_;
    plat::DynamicLibrary module_;
    std::string error_;
};

} // namespace vesk
