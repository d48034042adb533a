# SPDX-License-Identifier: GPL-3.0-or-later
# The hardening a Debian package is built with: stack protector, fortified
# libc calls, a read-only relocation table bound at start, and
# position-independent executables. Every build but the sanitizers' gets it,
# so the package is made from the same build the tests ran on; the sanitizers
# do their own checking and _FORTIFY_SOURCE gets in the way of theirs.
# _FORTIFY_SOURCE needs the optimiser, so a Debug build goes without it.
if(VORLEN_SANITIZE OR VORLEN_TSAN)
  return()
endif()

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
add_link_options(-Wl,-z,relro -Wl,-z,now)
