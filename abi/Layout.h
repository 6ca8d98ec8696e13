// Layout rules of the records shared by the program and the engine library.
//
// The records were first laid out for 32-bit addresses.  Here every address
// or function field is a native pointer (8 bytes) and every other field keeps
// its stated width, signedness and order, with no padding.  Each record is a
// template over a pointer model: Native gives the records both deliverables
// use; Wire32 swaps every pointer for a u32 so that static_asserts can pin the
// original 32-bit offsets.  Code names fields, never offsets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zabi {

struct Native {
    template <class T> using Ptr = T*;
    template <class F> using Fn = F*;
};

struct Wire32 {
    template <class T> using Ptr = uint32_t;
    template <class F> using Fn = uint32_t;
};

// Every shared block starts with its NUL-terminated name in a 20-byte field.
inline constexpr size_t kBlockNameSize = 20;

} // namespace zabi
