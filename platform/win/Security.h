// Security descriptors in their Win32 shape. On this system an object's access list is its mode
// bits: a descriptor carries the bits that objects created with it get.
#pragma once

#include "win32.h"

constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_EXECUTE = 0x20000000;
constexpr DWORD GENERIC_ALL = 0x10000000;
// SYNCHRONIZE (0x00100000) is granted with every list here: waiting needs no right of its own.

// The access list: one grant to every authenticated (local) user.
struct ACL {
    DWORD dwAuthenticatedUsersAccess = 0;
};

struct SECURITY_DESCRIPTOR {
    DWORD Revision = 0;
    BOOL bDaclPresent = FALSE;
    ACL Dacl{};
};
using PSECURITY_DESCRIPTOR = SECURITY_DESCRIPTOR*;

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision);
// Copies the list into the descriptor; a null list with bDaclPresent grants everyone everything.
BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent, const ACL* pDacl,
                               BOOL bDaclDefaulted);

// Beyond Win32: a list that grants authenticated users `dwAccess` (GENERIC_* bits).
BOOL K4InitAuthenticatedUsersAcl(ACL* pAcl, DWORD dwAccess);
// The mode bits for objects created with the attributes: read for GENERIC_READ, write for
// GENERIC_WRITE, for owner, group and others; 0600 without attributes or without a list.
unsigned K4SecurityMode(const SECURITY_ATTRIBUTES* pAttributes);
