# Cross-compiling for the devices (32-bit ARM, hard float) with Debian's
# multiarch cross toolchain: see "Building for a device" in docs/device-build.md.
# scripts/cross-armhf installs what this file expects, builds and runs the
# tests under qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

# Most armhf libraries install beside the build machine's own (multiarch).
# The few Debian packages that cannot (MuPDF's archives, chmlib, libunibreak,
# libwv, umockdev) are unpacked by scripts/cross-armhf into a root of their
# own, which the linker, pkg-config and qemu look into before the system.
if(NOT ORVELL_ARMHF_ROOT)
  if(DEFINED ENV{ORVELL_ARMHF_ROOT})
    set(ORVELL_ARMHF_ROOT "$ENV{ORVELL_ARMHF_ROOT}")
  else()
    set(ORVELL_ARMHF_ROOT /opt/orvell-armhf)
  endif()
endif()
set(ORVELL_ARMHF_ROOT "${ORVELL_ARMHF_ROOT}" CACHE PATH "Unpacked armhf packages that are not multiarch")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVELL_ARMHF_ROOT)

set(CMAKE_FIND_ROOT_PATH ${ORVELL_ARMHF_ROOT} /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR}
    "${ORVELL_ARMHF_ROOT}/usr/lib/arm-linux-gnueabihf/pkgconfig:${ORVELL_ARMHF_ROOT}/usr/lib/pkgconfig:/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")

# Qt's code generators (moc, rcc, qmlcachegen) run on the build machine: they
# come from its own Qt packages.
set(QT_HOST_PATH /usr CACHE PATH "Qt host tools")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake CACHE PATH "Qt host tools' CMake files")

# The i.MX cores of the Kobo Libra 2 and the reMarkables. GCC's notes on the
# argument passing it changed in 7.1 do not concern code built by one compiler.
# What differs between a 64-bit build machine and the 32-bit devices (long,
# size_t, pointers, time_t's printf forms) is an error here, not a warning.
set(ORVELL_ARMHF_FLAGS "-march=armv7-a -mfpu=neon -mfloat-abi=hard -Wno-psabi -Werror=format -Werror=narrowing -Werror=overflow -Werror=shift-count-overflow -Werror=int-to-pointer-cast -Werror=type-limits")
set(CMAKE_C_FLAGS_INIT "${ORVELL_ARMHF_FLAGS} -Werror=pointer-to-int-cast")
set(CMAKE_CXX_FLAGS_INIT "${ORVELL_ARMHF_FLAGS}")
set(ORVELL_ARMHF_LINK "-L${ORVELL_ARMHF_ROOT}/usr/lib/arm-linux-gnueabihf -L${ORVELL_ARMHF_ROOT}/usr/lib -Wl,-rpath-link,${ORVELL_ARMHF_ROOT}/usr/lib/arm-linux-gnueabihf:${ORVELL_ARMHF_ROOT}/usr/lib")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${ORVELL_ARMHF_LINK}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${ORVELL_ARMHF_LINK}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${ORVELL_ARMHF_LINK}")

# Test programs run under qemu's user mode, with the root above laid over the
# build machine's / (the armhf C library and the multiarch libraries are there).
# Tests are listed when ctest starts, so the build itself runs nothing armhf.
find_program(ORVELL_QEMU_ARM NAMES qemu-arm-static qemu-arm)
if(ORVELL_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVELL_QEMU_ARM} -L ${ORVELL_ARMHF_ROOT})
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
