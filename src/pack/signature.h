// Whether an executable carries an Authenticode signature. A signature covers the whole
// file, resources included, so rewriting the resources breaks it: a packed bootstrapper
// is signed after packing, never before.
#pragma once

#include "platform/files.h"

namespace pack {

// True when the PE image's certificate table (the security data directory) is not empty.
// Bytes that are not a PE image give false.
bool HasSignature(const ByteBuffer& image);

}  // namespace pack
