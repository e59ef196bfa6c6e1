# Writes the SHA-256 of LIBRARY into the header OUT, as the test build's
# accepted plug-in digest:  cmake -DLIBRARY=... -DOUT=... -P digest_header.cmake
file(SHA256 "${LIBRARY}" digest)
file(WRITE "${OUT}.new" "// Written by the build: the SHA-256 of ${LIBRARY}.\n#define PANEL_BRIDGE_STANDIN_DIGEST \"${digest}\"\n")
file(RENAME "${OUT}.new" "${OUT}")
