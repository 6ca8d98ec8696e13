/*
 * Opens the module from the path its name resolves to, and copies the module's error text into
 * error_ when opening or a symbol lookup fails.
 */
#include "frontend/host/Library.h"

#include "platform/base/ProgramPath.h"

namespace vesk {

CLibrary::~CLibrary() { module_.Close(); }

int CLibrary::Free() {
    module_.Close();
    return 0;
}

int CLibrary::Load() {
    error_.clear();
    if (!module_.Open(Path())) {
        error_ = module_.Error();
        return 0;
    }
    return 1;
}

std::string CLibrary::Path() const { return plat::InProgramDirectory(name_); }

void* CLibrary::Symbol(const char* name) {
    void* address = module_.Symbol(name);
    if (!address) error_ = module_.Error();
    return address;
}

} // namespace vesk
