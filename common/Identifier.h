#pragma once

#include <QString>

// Random identifiers for records that must not point to a person or a
// machine (a user's or a project's identifier in a usage report).
class CrvC_Identifier
{
public:
    // A new random (version 4) UUID as 32 lower-case hexadecimal digits,
    // without braces or dashes.
    static QString newIdentifier();
};
