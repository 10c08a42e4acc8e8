/*
 * Draws a fresh random UUID and renders it as 32 bare hexadecimal digits.
 */
#include "Identifier.h"

#include <QUuid>

QString CrvC_Identifier::newIdentifier()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}
