/*
 * Creates identities that isSameSource can tell apart, by storing fresh random UUID bytes in each.
 */
#include "ZedarIdev/cells/MetadataSourceIdentity.h"

#include "ZedarIdev/support/UUID.h"

namespace zedaridev {

MetadataSourceIdentity MetadataSourceIdentity::fresh() {
    MetadataSourceIdentity identity;
    identity.m_identifier = zedaridev::UUID::random().bytes();
    return identity;
}

} // namespace zedaridev
