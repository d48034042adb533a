/* The reader as a platform without pread gets it. */
#define VORLEN_DAT_USE_STDIO
#define VORLEN_DAT_IMPLEMENTATION
#include "vorlen_dat.h"
