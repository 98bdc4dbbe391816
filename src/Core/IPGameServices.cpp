/*
 * Reports a subsystem left without game services, then aborts.
 */
#include "Core/IPGameServices.h"

#include <cstdio>
#include <cstdlib>

void ReportMissingServices(const char* subsystem)
{
    std::fprintf(stderr, "No game services are installed for %s.\n", subsystem);
    std::abort();
}
