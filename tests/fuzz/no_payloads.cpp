// The fuzz build packs no payloads: the targets never extract one, and the working-copy code that
// can extract them only needs the table to link.
#include "core/payload_store.h"

namespace qhkj::core {

std::span<const PayloadEntry> payloadTable() {
    return {};
}

} // namespace qhkj::core
