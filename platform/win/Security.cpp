// Security descriptors as mode bits: read and write grants to authenticated users become the
// read and write bits of owner, group and others.
#include "platform/win/Security.h"

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision) {
    // Only revision 1 is accepted. SetSecurityDescriptorDacl checks the stored revision, so it
    // refuses a zeroed descriptor that has not passed through here.
    if (pSecurityDescriptor == nullptr || dwRevision != SECURITY_DESCRIPTOR_REVISION)
        return FALSE;
    *pSecurityDescriptor = SECURITY_DESCRIPTOR{};
    pSecurityDescriptor->Revision = dwRevision;
    return TRUE;
}

BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent, const ACL* pDacl,
                               BOOL bDaclDefaulted) {
    if (pSecurityDescriptor == nullptr || pSecurityDescriptor->Revision != SECURITY_DESCRIPTOR_REVISION)
        return FALSE;
    pSecurityDescriptor->bDaclPresent = bDaclPresent;
    // An absent list also clears any grant left from an earlier call. A null list that is present
    // becomes GENERIC_ALL, which K4SecurityMode turns into 0666. bDaclDefaulted has no effect.
    if (!bDaclPresent)
        pSecurityDescriptor->Dacl = ACL{};
    else if (pDacl == nullptr)
        pSecurityDescriptor->Dacl.dwAuthenticatedUsersAccess = GENERIC_ALL;
    else
        pSecurityDescriptor->Dacl = *pDacl;
    return TRUE;
}

BOOL K4InitAuthenticatedUsersAcl(ACL* pAcl, DWORD dwAccess) {
    if (pAcl == nullptr)
        return FALSE;
    pAcl->dwAuthenticatedUsersAccess = dwAccess;
    return TRUE;
}

// The owner keeps 0600 whatever the list says, and grants only add bits: GENERIC_READ gives 0600 |
// 0444 = 0644, GENERIC_WRITE alone gives 0622, both give 0666. GENERIC_EXECUTE adds nothing.
unsigned K4SecurityMode(const SECURITY_ATTRIBUTES* pAttributes) {
    if (pAttributes == nullptr || pAttributes->lpSecurityDescriptor == nullptr)
        return 0600;
    // The attributes carry an untyped pointer, so it must point to a SECURITY_DESCRIPTOR as
    // declared in Security.h.
    const auto* pDescriptor = static_cast<const SECURITY_DESCRIPTOR*>(pAttributes->lpSecurityDescriptor);
    if (!pDescriptor->bDaclPresent)
        return 0600;
    const DWORD dwAccess = pDescriptor->Dacl.dwAuthenticatedUsersAccess;
    unsigned mode = 0600;
    if (dwAccess & (GENERIC_READ | GENERIC_ALL))
        mode |= 0444;
    if (dwAccess & (GENERIC_WRITE | GENERIC_ALL))
        mode |= 0222;
    return mode;
}
