#pragma once

#include "platform/registry.h"

#include <memory>
#include <string>

namespace qhkj::platform::win32 {

// The system registry: HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and HKEY_CLASSES_ROOT in the view
// of a 32-bit program (WOW6432Node on a 64-bit system), as the programs we maintain see it.
// Strings are REG_SZ (REG_EXPAND_SZ reads as a string, unexpanded); integers are REG_DWORD when
// they fit in 32 unsigned bits, REG_QWORD otherwise, so that every value reads back as written.
// Values of other types exist but have no type and read as neither. Key and value listings
// raise on a missing key; deleting a missing value is a no-op.
std::unique_ptr<Registry> makeSystemRegistry();

// A registry whose three roots are volatile keys below HKEY_CURRENT_USER\<parent>\<name>: a store
// of its own that the system forgets at the latest when the user logs off, and that is removed
// when the object goes.
std::unique_ptr<Registry> makePrivateRegistry(const std::string& parent, const std::string& name);

} // namespace qhkj::platform::win32
