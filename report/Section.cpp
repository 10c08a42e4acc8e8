/*
 * Defines the out-of-line destructor and the default, empty prepare().
 */
#include "Section.h"

CrvC_Section::~CrvC_Section() = default;

void CrvC_Section::prepare(CrvC_SectionContext &)
{
}
