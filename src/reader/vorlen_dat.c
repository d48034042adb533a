/* libvorlendat: the reader of vorlen_dat.h as a library. zlib licence, see
 * vorlen_dat.h. */
#define VORLEN_DAT_IMPLEMENTATION
#include "vorlen_dat.h"
